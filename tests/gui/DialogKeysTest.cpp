// Every dialog by keyboard: Enter presses the button that has the focus, and
// the default button only when no button has it; Escape cancels; F1 opens
// the help from every dialog.

#include <QLineEdit>

#include "app/SearchCommands.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CCompressionDlg.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CSearchDlg.h"
#include "dialogs/CTptEntryDlg.h"
#include "dialogs/HelpLauncher.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// What the keys did to the dialog.
enum Outcome : int {
    Accepted,  // closed through its OK button
    Rejected,  // closed through Cancel or Escape
    // The dialog stays open in this case too; the message is what tells it from StaysOpen.
    Found,     // Search ran Find (and said "String not found.")
    StaysOpen  // nothing at all
};

// Return is the key of the main block and Enter the one on the keypad. Qt has separate codes for
// them, so both need a test row.
Qt::Key KeyNamed(const QString& name) {
    if (name == QLatin1String("Tab")) return Qt::Key_Tab;
    if (name == QLatin1String("Backtab")) return Qt::Key_Backtab;
    if (name == QLatin1String("Return")) return Qt::Key_Return;
    if (name == QLatin1String("Enter")) return Qt::Key_Enter;
    if (name == QLatin1String("Space")) return Qt::Key_Space;
    if (name == QLatin1String("Escape")) return Qt::Key_Escape;
    // A misspelt key in the table leaves a warning in the log, and the key sent then matches none
    // of the named ones.
    qWarning("no key %s", qPrintable(name));
    return Qt::Key_unknown;
}

// finder: the search over the window that the Search dialog runs.
std::unique_ptr<QDialog> MakeDialog(const QString& id, SearchTarget& finder) {
    if (id == QLatin1String("153")) {
        auto search = std::make_unique<CSearchDlg>();
        // The dialog gets only a pointer, so the caller's finder has to outlive it. Both callers
        // declare the finder before the dialog, which destroys it last.
        search->SetOwner(&finder);
        auto* field = search->findChild<QLineEdit*>(QStringLiteral("1050"));
        // This text occurs in neither entry of the test image ("Alpha" and "Beta"), so a search
        // that runs is sure to end in the message Found expects.
        field->setText(QStringLiteral("no such text"));
        return search;
    }
    if (id == QLatin1String("157")) {
        auto editor = std::make_unique<CTptEntryDlg>();
        editor->SetEntry({qm::SnesAddress(0xC6A2F3), 300, 7});
        return editor;
    }
    if (id == QLatin1String("163")) return std::make_unique<CCompressionDlg>();
    if (id == QLatin1String("100")) return std::make_unique<CAboutDlg>();
    if (id == QLatin1String("141")) return std::make_unique<CDetailsDlg>();
    // An unknown id gives null, which the callers check before they show the dialog.
    return nullptr;
}

}  // namespace

// The tests share one image file that is built once, so none of them may leave it changed. The
// window and dialogs are built anew for every data row.
class DialogKeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Scope.emplace(); }
    void cleanup() {
        Scope.reset();
        // The opener set by helpKey() refers to a local list of that test. Clearing it here, which
        // also happens after a failed check, keeps it from being called once the list is gone.
        qm::dlg::SetUrlOpenerForTesting(nullptr);
        qm::dlg::SetHelpFoldersForTesting({});
    }

    void buttonsByKeyboard_data();
    void buttonsByKeyboard();
    void cancelByKeyboardWritesNothing();
    void helpKey_data();
    void helpKey();

private:
    // Kept as a member so that the image file stays available until the last test has run.
    ImageFolder Folder;
    QString ImagePath;
    std::optional<guitest::TestScope> Scope;
};

// Runs once, ahead of the first init(), so no TestScope exists yet while the image is written.
void DialogKeysTest::initTestCase() {
    ImagePath = MakePlacedImage(Folder, QStringLiteral("keys.smc"),
                                {{Chars("Alpha") + Hex("02")}, {Chars("Beta") + Hex("02")}},
                                nullptr, {}, nullptr, true);
    QVERIFY(!ImagePath.isEmpty());
}

void DialogKeysTest::buttonsByKeyboard_data() {
    QTest::addColumn<QString>("dialog");  // object name
    QTest::addColumn<QString>("start");   // the widget given the focus; empty: as opened
    // Key names separated by single spaces and sent from left to right, each to the widget that
    // has the focus by then.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("outcome");

    // Search: the text field, then Find, then Cancel.
    QTest::newRow("search: Enter in the text") << "153"
                                               << ""
                                               << "Return" << int(Found);
    // The dialog opens with the focus in the text field, so one Tab reaches Find and two reach
    // Cancel.
    QTest::newRow("search: Enter on Find") << "153"
                                           << ""
                                           << "Tab Return" << int(Found);
    // Cancel has the focus, so Enter must press it and not run Find, as it does from the text
    // field.
    QTest::newRow("search: Enter on Cancel") << "153"
                                             << ""
                                             << "Tab Tab Return" << int(Rejected);
    QTest::newRow("search: Space on Cancel") << "153"
                                             << ""
                                             << "Tab Tab Space" << int(Rejected);
    // Going backwards from the first field wraps round to the last control, Cancel.
    QTest::newRow("search: Shift+Tab to Cancel") << "153"
                                                 << ""
                                                 << "Backtab Return" << int(Rejected);
    QTest::newRow("search: Escape") << "153"
                                    << ""
                                    << "Escape" << int(Rejected);
    // Entry editor: pointer, sprite, movement, Cancel, Apply Changes.
    QTest::newRow("editor: Enter in the pointer") << "157"
                                                  << ""
                                                  << "Return" << int(Accepted);
    QTest::newRow("editor: keypad Enter in a field") << "157"
                                                     << ""
                                                     << "Tab Enter" << int(Accepted);
    // Three Tabs lead from the pointer over sprite and movement to Cancel; a fourth reaches Apply
    // Changes.
    QTest::newRow("editor: Enter on Cancel") << "157"
                                             << ""
                                             << "Tab Tab Tab Return" << int(Rejected);
    QTest::newRow("editor: Space on Cancel") << "157"
                                             << ""
                                             << "Tab Tab Tab Space" << int(Rejected);
    QTest::newRow("editor: Enter on Apply Changes") << "157"
                                                    << ""
                                                    << "Tab Tab Tab Tab Return" << int(Accepted);
    QTest::newRow("editor: Escape") << "157"
                                    << ""
                                    << "Escape" << int(Rejected);
    // Compression notice: OK and a button that does nothing.
    QTest::newRow("notice: Enter on OK") << "163"
                                         << "1"
                                         << "Return" << int(Accepted);
    // The focused button takes the Enter, so OK must not be pressed in its place and the notice
    // stays open.
    QTest::newRow("notice: Enter on Monkey bait") << "163"
                                                  << "1059"
                                                  << "Return" << int(StaysOpen);
    QTest::newRow("notice: Space on Monkey bait") << "163"
                                                  << "1059"
                                                  << "Space" << int(StaysOpen);
    QTest::newRow("notice: Enter in a gizmo's field") << "163"
                                                      << "1060"
                                                      << "Return" << int(Accepted);
    // A check box is a button class in Qt as well, but here Enter has to go past it to the default
    // OK.
    QTest::newRow("notice: Enter on the check box") << "163"
                                                    << "1055"
                                                    << "Return" << int(Accepted);
    QTest::newRow("notice: Escape") << "163"
                                    << "1"
                                    << "Escape" << int(Rejected);
    // About: its one button.
    QTest::newRow("about: Enter on its button") << "100"
                                                << "1"
                                                << "Return" << int(Accepted);
    QTest::newRow("about: Escape") << "100"
                                   << "1"
                                   << "Escape" << int(Rejected);
    // Details: no buttons; Enter does nothing, Escape closes.
    QTest::newRow("details: Enter") << "141"
                                    << ""
                                    << "Return" << int(StaysOpen);
    QTest::newRow("details: Escape") << "141"
                                     << ""
                                     << "Escape" << int(Rejected);
}

void DialogKeysTest::buttonsByKeyboard() {
    QFETCH(QString, dialog);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(int, outcome);

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    // Declared before the dialog that points to it, so it is destroyed after the dialog.
    SearchCommands finder(window);
    std::unique_ptr<QDialog> shown = MakeDialog(dialog, finder);
    QVERIFY(shown);
    // show() returns at once, unlike exec(), so the test can send keys and look at the dialog
    // afterwards.
    shown->show();
    // Without an active window QApplication::focusWidget() may be null, and the keys would miss
    // the control under test.
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    if (!start.isEmpty()) {
        auto* first = shown->findChild<QWidget*>(start);
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), first);
    }
    // Drops whatever was recorded while the window opened; the checks below count only the
    // messages caused by the keys.
    Prompt::TakeShown();
    bool finished = false;
    // result() is 0, the same as Rejected, before a dialog is ever closed. This flag is what
    // proves that it really closed.
    connect(shown.get(), &QDialog::finished, this, [&] { finished = true; });
    for (const QString& key : keys.split(QLatin1Char(' '))) {
        // Looked up again for every key because Tab moves the focus. When no widget has it, the
        // dialog itself receives the key.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shown.get();
        QTest::keyClick(target, KeyNamed(key));
    }

    const QList<Prompt::Shown> messages = Prompt::TakeShown();
    switch (outcome) {
        case Accepted:
            QVERIFY(finished);
            QCOMPARE(shown->result(), int(QDialog::Accepted));
            QVERIFY(messages.isEmpty());
            break;
        case Rejected:
            QVERIFY(finished);
            QCOMPARE(shown->result(), int(QDialog::Rejected));
            QVERIFY(messages.isEmpty());
            break;
        case Found:
            QVERIFY(!finished);
            // Exactly one message shows that Enter ran the search once, not once for the field and
            // again for the default button.
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].text, QStringLiteral("String not found."));
            break;
        case StaysOpen:
            QVERIFY(!finished);
            QVERIFY(shown->isVisible());
            QVERIFY(messages.isEmpty());
            break;
    }
}

// As a user does it in the window: Tab to Cancel and Enter leaves the record
// as it was, though every field was changed.
void DialogKeysTest::cancelByKeyboardWritesNothing() {
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    // 0x400200 is 4194816 bytes, that is 4 MB plus 512. The read starts at 0, so a write anywhere
    // in that range would show.
    const QByteArray before = ReadBytes(ImagePath, 0, 0x400200);
    bool finished = false;
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        dialog.show();
        // Leaving early keeps finished false, so the check after the command fails and the test
        // cannot pass without having sent its keys.
        if (!QTest::qWaitForWindowActive(&dialog)) return int(QDialog::Rejected);
        for (int id : {1052, 1053, 1054}) {
            auto* field = dialog.findChild<QLineEdit*>(QString::number(id));
            // Every field gets a new value, the sprite 9 in place of 1 for instance, so a record
            // written by mistake would differ from the old one.
            field->setText(id == 1052 ? QStringLiteral("F00300") : QStringLiteral("9"));
        }
        // Three Tabs go from the pointer to Cancel, as in the editor rows of
        // buttonsByKeyboard_data(). The focus is read afresh each time because each Tab moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Taken inside the handler, while the dialog is still there to be asked.
        finished = !dialog.isVisible();
        return dialog.result();
    });
    QVERIFY(TriggerAction(window, ID_EDIT_TPT_ENTRY));
    QVERIFY(finished);
    QCOMPARE(ReadBytes(ImagePath, 0, 0x400200), before);
    // The file alone would not show a change held only in memory, so the session's own record is
    // checked as well.
    QCOMPARE(window.GetSession().EntryTable.entries[0].sprite, 1);
}

void DialogKeysTest::helpKey_data() {
    QTest::addColumn<QString>("dialog");
    // The id serves as the row's name and as its value, so a failure names the dialog.
    for (const char* id : {"153", "157", "163", "100", "141"})
        QTest::newRow(id) << QString::fromLatin1(id);
}

void DialogKeysTest::helpKey() {
    QFETCH(QString, dialog);
    QList<QUrl> opened;
    // Takes the place of the real opener, so the address is only recorded and no browser starts.
    // Returning true reports success to the caller.
    qm::dlg::SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTemporaryDir guide;
    QVERIFY(guide.isValid());
    // An empty file is enough, since the test looks at the name of the opened page and not at its
    // content.
    QFile index(guide.filePath(QStringLiteral("index.html")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    // Has to be set before F1 is pressed. The folder is deleted when the test returns, and
    // cleanup() then clears the list that names it.
    qm::dlg::SetHelpFoldersForTesting({guide.path()});

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    SearchCommands finder(window);
    std::unique_ptr<QDialog> shown = MakeDialog(dialog, finder);
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shown.get();
    QTest::keyClick(target, Qt::Key_F1);
    // A single entry shows that one key press is not handled both by the focused control and by
    // the dialog around it.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].fileName(), QStringLiteral("index.html"));
    // Help must not close the dialog or take the place of its answer.
    QVERIFY(shown->isVisible());
}

// This gives the file a main() of its own, so it has to be built as a separate program from the
// other test file, which has one too.
QTEST_MAIN(DialogKeysTest)
#include "DialogKeysTest.moc"
