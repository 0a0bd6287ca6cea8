// The About box's clicks with a fixed seed, and the compression notice that
// changes nothing.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSlider>
#include <cstdlib>

#include "Version.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CCompressionDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// Checks the About box against a prediction of its random behaviour and checks that the
// compression notice leaves the editor and the image untouched. The fixed clock gives the dialog a
// known seed, and ExpectedClicks seeds the same C library generator and draws in the same order to
// work out captions and positions. ClickPicture records what the dialog really does. For the
// notice, WindowState turns the editor into a list of strings that can be compared before and
// after the command.
constexpr std::time_t kSeed = 1234567;
std::time_t FixedClock() { return kSeed; }

const char* const kTaunts[10] = {
    "I am the demon child!",
    "Your soul is mine!",
    "This About box will be your final resting place!",
    "Boo!",
    "You inferior mortal!",
    "I have the power to move windows!",
    "No one can come close to my superiority!",
    "Continue to click me, and you shall be destroyed!",
    "Okely dokely!",
    "This is CNN.",
};

struct Click {
    QString caption;
    QPoint position;
};

// What clicks on the picture must do for a generator seeded with kSeed:
// the first draws y then x, every later one a taunt first.
QList<Click> ExpectedClicks(int clicks) {
    std::srand(static_cast<unsigned>(kSeed));
    QList<Click> expected;
    for (int i = 0; i < clicks; ++i) {
        QString caption = QStringLiteral("Quincel has possessed this About box!");
        if (i > 0) caption = QLatin1String(kTaunts[std::rand() % 10]);
        // Two statements, because the order in which function arguments are evaluated is
        // unspecified and x and y could otherwise trade numbers.
        const int y = std::rand() % 200;
        const int x = std::rand() % 200;
        expected.append({caption, QPoint(x, y)});
    }
    return expected;
}

// Title and position are read straight after each click, before the next one replaces them. If the
// picture is not found the list stays empty, which the callers notice by its size or by its first
// value.
QList<Click> ClickPicture(CAboutDlg& dialog, int clicks) {
    QList<Click> seen;
    auto* picture = dialog.findChild<QLabel*>(QStringLiteral("1025"));
    if (!picture) return seen;
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(picture, Qt::LeftButton);
        seen.append({dialog.windowTitle(), dialog.pos()});
    }
    return seen;
}

// Everything of the window a command could change.
QStringList WindowState(const CEditorDlg& window) {
    QStringList state{window.windowTitle(),
                      window.EditBox()->toPlainText(),
                      LabelText(window, IDC_LINE),
                      LabelText(window, IDC_SIZE),
                      LabelText(window, IDC_CURRENT_SIZE),
                      QString::number(window.List()->model()->rowCount()),
                      QString::number(window.GetCurrentEntry()),
                      QString::number(static_cast<int>(window.GetListingMode())),
                      QString::number(static_cast<int>(window.GetDisplayMode())),
                      QString::number(window.GetPreventOverwrites())};
    // Each named action adds its name, enabled state and checked state, such as "name 1 0" for one
    // that is enabled and unchecked. Actions without a name are left out, as a difference in them
    // could not be traced.
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (!action->objectName().isEmpty())
            state << QStringLiteral("%1 %2 %3")
                         .arg(action->objectName())
                         .arg(action->isEnabled())
                         .arg(action->isChecked());
    }
    return state;
}

}  // namespace

class AboutAndCompressionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function. The scope is made first and
    // dropped last, so the fixed clock is set and removed inside it.
    void init() {
        Scope.emplace();
        CAboutDlg::SetClockForTesting(&FixedClock);
    }
    void cleanup() {
        CAboutDlg::SetClockForTesting(nullptr);
        Scope.reset();
    }

    void clicksWithAFixedSeed();
    void onlyThePictureReacts();
    void aboutCommand();
    void compressionNoticeChangesNothing();

private:
    std::optional<guitest::TestScope> Scope;
};

// The expected list is computed once, before a dialog exists, and has to fit both openings, which
// shows that the second opening starts its sequence afresh.
void AboutAndCompressionTest::clicksWithAFixedSeed() {
    const QList<Click> expected = ExpectedClicks(6);
    // Two openings in the same second: the same captions and places, and
    // each opening starts with the possession caption again.
    for (int opening = 0; opening < 2; ++opening) {
        CAboutDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        dialog.show();
        const QList<Click> seen = ClickPicture(dialog, 6);
        QCOMPARE(seen.size(), expected.size());
        for (int i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].caption, expected[i].caption);
            QCOMPARE(seen[i].position, expected[i].position);
        }
    }
}

void AboutAndCompressionTest::onlyThePictureReacts() {
    CAboutDlg dialog;
    dialog.show();
    const QPoint start = dialog.pos();
    auto* credits = dialog.findChild<QLabel*>(QStringLiteral("credits"));
    QVERIFY(credits);
    QVERIFY(credits->text().startsWith(
        QStringLiteral("Quillmark %1\n").arg(QLatin1String(qm::kVersion))));
    QTest::mouseClick(credits, Qt::LeftButton);
    // A spot near the corner of the dialog itself, outside the picture.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    QCOMPARE(dialog.pos(), start);

    // The clicks elsewhere drew nothing: the picture still gives the first click.
    const QList<Click> seen = ClickPicture(dialog, 1);
    // ExpectedClicks is called after the real click, since its reseeding would hide numbers drawn
    // by the clicks elsewhere. value(0) yields an empty Click for an empty list, where indexing
    // would be out of range.
    QCOMPARE(seen.value(0).position, ExpectedClicks(1).value(0).position);

    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("I love you, Quincel!"));
    QVERIFY(ok->isDefault());
    ok->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void AboutAndCompressionTest::aboutCommand() {
    CEditorDlg window;
    // The command returns although a dialog was opened, because the dialog is recorded instead of
    // waiting for a user.
    QVERIFY(TriggerAction(window, ID_HELP_ABOUT));
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::Dialog);
    QCOMPARE(shown[0].text, QStringLiteral("100"));
    QCOMPARE(shown[0].caption, QStringLiteral("About"));
}

void AboutAndCompressionTest::compressionNoticeChangesNothing() {
    ImageFolder folder;
    const QString path =
        MakePlacedImage(folder, QStringLiteral("joy.smc"), {{Chars("Happy") + Hex("02")}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(0);
    const QStringList before = WindowState(window);
    const QByteArray image = ReadBytes(path, 0, 0x400200);

    bool played = false;
    // Stands in for the user while the command has its dialog open, so it must be installed before
    // the command is triggered. The number it returns is the dialog's result.
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        // Another dialog, or a missing control below, ends the handler with played still false,
        // and the check after the command then fails.
        if (!qobject_cast<CCompressionDlg*>(&dialog)) return int(QDialog::Rejected);
        dialog.show();
        auto* bait = dialog.findChild<QPushButton*>(QStringLiteral("1059"));
        auto* boo = dialog.findChild<QCheckBox*>(QStringLiteral("1055"));
        auto* slider = dialog.findChild<QSlider*>(QStringLiteral("1053"));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1060"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        if (!bait || !boo || !slider || !edit || !ok) return int(QDialog::Rejected);
        bait->click();
        boo->click();
        slider->setValue(slider->maximum());
        QTest::keyClicks(edit, QStringLiteral("boo"));
        // Evaluated before OK is clicked, because the dialog has to be still visible after all the
        // gizmos were used. The button captions and the title must not have changed either.
        played = bait->text() == QLatin1String("Monkey bait") &&
                 boo->text() == QLatin1String("Boo!") && dialog.isVisible() &&
                 dialog.windowTitle() == QLatin1String("Happy-Land is joy full place!");
        ok->click();
        return dialog.result();
    });
    QVERIFY(TriggerAction(window, ID_USE_COMPRESSION));
    QVERIFY(played);
    QCOMPARE(WindowState(window), before);
    // The menu item must not stay checked, or it would look as if compression had been switched
    // on.
    QVERIFY(!FindAction(window, ID_USE_COMPRESSION)->isChecked());
    QCOMPARE(ReadBytes(path, 0, 0x400200), image);

    // A second notice, built but not shown, is enough to look for the message among its labels.
    CCompressionDlg notice;
    bool hasText = false;
    for (const QLabel* label : notice.findChildren<QLabel*>())
        hasText |= label->text() ==
                   QLatin1String(
                       "Hey, I ain't doing compression since you can use an extra meg of space "
                       "now!  So play with these gizmos instead!");
    QVERIFY(hasText);
}

// The class is declared in this source file, so the generated meta-object code has to be included
// below it.
QTEST_MAIN(AboutAndCompressionTest)
#include "AboutAndCompressionTest.moc"
