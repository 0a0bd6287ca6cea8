// Edit > Go To as a user drives it: Ctrl+G, a line, an identifier or an
// address typed in the dialog, and the list's row selected, asking about
// unapplied edits first.

#include <QLineEdit>

#include "dialogs/CGoToDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

// Drives the Go To command of an editor window on one small image of three strings and checks
// where the list's mark lands and which messages appear. initTestCase builds the image once, and
// each test opens it in a window of its own. Order matters inside a test: the image is opened,
// AnswerGoTo queues the dialog's answer, and only then is the command given, because the dialog is
// answered while the command runs. The functions ending in _data supply the rows for the test of
// the same name.
class GoToTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void selectsTheRowTyped_data();
    void selectsTheRowTyped();
    void asksAboutUnappliedEditsFirst_data();
    void asksAboutUnappliedEditsFirst();
    void ctrlGOpensIt();

private:
    ImageFolder Folder;
    QString ImagePath;
    // An optional, so init can build the scope and cleanup can end it around each test function,
    // even one that failed a check.
    std::optional<guitest::TestScope> Scope;
};

namespace {

// Answers the next Go To dialog: types text and presses Enter, or Cancel
// when text is null. *seen tells whether the dialog came.
void AnswerGoTo(const QString& text, bool* seen = nullptr) {
    // Runs later, when the command opens its dialog, so text is copied in, while the bool behind
    // seen has to outlive the command.
    Prompt::SetNextDialogHandler([text, seen](QDialog& dialog) {
        auto* goTo = qobject_cast<CGoToDlg*>(&dialog);
        // Set before the early returns, so a Cancel case still reports that the dialog came.
        if (seen) *seen = goTo != nullptr;
        if (!goTo || text.isNull()) return int(QDialog::Rejected);
        auto* field = goTo->findChild<QLineEdit*>(QStringLiteral("target"));
        if (!field) return int(QDialog::Rejected);
        goTo->show();
        field->setFocus();
        field->insert(text);  // keyClicks takes no letter past ASCII
        QTest::keyClick(field, Qt::Key_Return);
        return goTo->result();
    });
}

}  // namespace

void GoToTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Rows 0 to 2: records 0F8B92, 0F8BA3, 0F8BB4; strings at $F00000,
    // $F00100, $F00200.
    ImagePath = MakePlacedImage(
        Folder, QStringLiteral("goto.smc"),
        {{Chars("Alpha") + Hex("02")}, {Chars("Beta") + Hex("02")}, {Chars("Yo") + Hex("02")}},
        nullptr, {}, nullptr, true);
    QVERIFY(!ImagePath.isEmpty());
}

void GoToTest::selectsTheRowTyped_data() {
    QTest::addColumn<QString>("typed");  // null: Cancel
    QTest::addColumn<int>("row");        // where the mark ends
    QTest::addColumn<QString>("message");

    // Lines are typed from 1 and rows count from 0, so "2" selects row 1.
    QTest::newRow("a line") << "2" << 1 << QString();
    QTest::newRow("the last line") << " 3 " << 2 << QString();
    // Records lie 17 bytes (11 hex) apart: 0F8BB4 is 0F8B92 plus 22 hex, two records on, hence row
    // 2.
    QTest::newRow("a record's identifier") << "tpt 0F8BB4" << 2 << QString();
    QTest::newRow("an address") << "$F00100" << 1 << QString();
    // One byte into the string at $F00200, and in small letters: neither keeps row 2 from being
    // found.
    QTest::newRow("an address inside a string") << "$f00201" << 2 << QString();
    QTest::newRow("a line past the end") << "9" << 0 << "There is no line 9: the list has 3 lines.";
    QTest::newRow("an identifier of another listing")
        << "raw $F00100" << 0
        << "\"raw $F00100\" names a string of the raw text listing, and the list shows the "
           "pointer table listing.";
    QTest::newRow("not a target")
        << "Beta" << 0
        << "\"Beta\" is not a line number, an identifier such as \"raw $C51B12\" or an address "
           "such as $C51B12.";
    QTest::newRow("not a target, as typed")
        << QStringLiteral("caf\u00e9") << 0
        << QStringLiteral(
               "\"caf\u00e9\" is not a line number, an identifier such as \"raw "
               "$C51B12\" or an address such as $C51B12.");
    QTest::newRow("Cancel") << QString() << 0 << QString();
}

void GoToTest::selectsTheRowTyped() {
    QFETCH(QString, typed);
    QFETCH(int, row);
    QFETCH(QString, message);

    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    QCOMPARE(window.GetCurrentEntry(), 0);
    // Drops what opening the image recorded, so the count below covers Go To alone.
    Prompt::TakeShown();

    bool seen = false;
    AnswerGoTo(typed, &seen);
    QVERIFY(TriggerAction(window, ID_GO_TO));
    // Without this, a command that opened no dialog would pass the Cancel case, which expects row
    // 0 and no message.
    QVERIFY(seen);
    const QList<Prompt::Shown> shown = Messages();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].caption, QStringLiteral("Go To"));
    }
    QCOMPARE(window.GetCurrentEntry(), row);
    QCOMPARE(window.GetShownEntry(), row);
}

void GoToTest::asksAboutUnappliedEditsFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("row");
    QTest::newRow("Cancel stays") << int(QMessageBox::Cancel) << 0;
    QTest::newRow("No goes") << int(QMessageBox::No) << 2;
}

void GoToTest::asksAboutUnappliedEditsFirst() {
    QFETCH(int, answer);
    QFETCH(int, row);
    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    const QByteArray before = WholeFile(ImagePath);
    TypeOver(window, QStringLiteral("Ok[02]"));
    Prompt::TakeShown();

    // Both answers are queued beforehand, as the question and the dialog come up before the
    // trigger returns.
    AnswerGoTo(QStringLiteral("3"));
    Prompt::SetNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(TriggerAction(window, ID_GO_TO));
    const QList<Prompt::Shown> asked = Messages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QStringLiteral("Apply the changes to line 1?"));
    QCOMPARE(window.GetCurrentEntry(), row);
    // After Cancel the typed text must still be in the box; after No the box belongs to row 2.
    if (row == 0) QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("Ok[02]"));
    QCOMPARE(WholeFile(ImagePath), before);
}

// Presses the keys instead of using TriggerAction, so the shortcut itself is tested, with the
// focus on the list.
void GoToTest::ctrlGOpensIt() {
    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    QCOMPARE(FindAction(window, ID_GO_TO)->text(), QStringLiteral("&Go To..."));
    window.List()->setFocus();
    bool seen = false;
    AnswerGoTo(QStringLiteral("2"), &seen);
    QTest::keyClick(window.List(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(seen);
    QCOMPARE(window.GetCurrentEntry(), 1);
}

QTEST_MAIN(GoToTest)
#include "GoToTest.moc"
