// Text typed in the edit box and not applied is never thrown away without a
// word: every way of leaving it asks "Apply the changes to line N?", and Yes,
// No and Cancel do what they say. The label under the box shows the change.

#include <QLineEdit>

#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

const QString kTyped = QStringLiteral("Ok[02]");

// Row 0 holds "Alpha[02]"; the typing replaces it by kTyped.
void TypeOverRow0(CEditorDlg& window) { TypeOver(window, kTyped); }

}  // namespace

class UnappliedEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { Scope.reset(); }

    void everyWayOutAsks_data();
    void everyWayOutAsks();
    void yesThatIsRefusedStays();
    void unchangedTextAsksNothing();
    void changedTextIsMarked();

private:
    bool Leave(CEditorDlg& window, const QString& route);
    bool Left(const CEditorDlg& window, const QString& route) const;

    ImageFolder Folder;
    QString Pristine;
    QString ImagePath;  // a fresh copy for each test
    QList<qint64> Offsets;
    std::optional<guitest::TestScope> Scope;
};

void UnappliedEditTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    Pristine = MakePlacedImage(Folder, QStringLiteral("pristine.smc"),
                               {{Chars("Alpha") + Hex("02")}, {Chars("Beta") + Hex("02")}},
                               &Offsets, {}, nullptr, true);
    QVERIFY(!Pristine.isEmpty());
}

void UnappliedEditTest::init() {
    Scope.emplace();
    ImagePath = Folder.Path(QStringLiteral("edits.smc"));
    QFile::remove(ImagePath);
    QVERIFY(QFile::copy(Pristine, ImagePath));
}

// One way of leaving the typed text: what the user does.
bool UnappliedEditTest::Leave(CEditorDlg& window, const QString& route) {
    QTableView* list = window.List();
    if (route == QLatin1String("click another row")) {
        const QRect rect = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        return true;
    }
    if (route == QLatin1String("arrow key in the list")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        return true;
    }
    if (route == QLatin1String("letter key in the list")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_B);
        return true;
    }
    if (route == QLatin1String("a search match")) return window.SelectEntry(1), true;
    if (route == QLatin1String("File/Open")) return OpenThroughMenu(window, ImagePath);
    if (route == QLatin1String("File/Close")) return TriggerAction(window, ID_FILE_CLOSE);
    if (route == QLatin1String("Exit")) return TriggerAction(window, ID_FILE_EXIT);
    if (route == QLatin1String("close box")) return window.close(), true;
    if (route == QLatin1String("another listing"))
        return TriggerAction(window, ID_RAW_TEXT_LISTING);
    if (route == QLatin1String("another display"))
        return TriggerAction(window, ID_DISPLAY_CODES_ONLY);
    qWarning("no route %s", qPrintable(route));
    return false;
}

// Whether the window went where the user asked to go.
bool UnappliedEditTest::Left(const CEditorDlg& window, const QString& route) const {
    if (route.contains(QLatin1String("row")) || route.contains(QLatin1String("key")) ||
        route == QLatin1String("a search match"))
        return window.GetCurrentEntry() == 1 && window.EditBox()->toPlainText() == "Beta[02]";
    if (route == QLatin1String("File/Open"))  // opened afresh: the text is the image's
        return !window.HasUnappliedEdit() && window.GetCurrentEntry() == 0;
    if (route == QLatin1String("File/Close")) return !window.GetRomImage();
    if (route == QLatin1String("Exit") || route == QLatin1String("close box"))
        return !window.isVisible();
    if (route == QLatin1String("another listing"))
        return window.GetListingMode() == qm::ListingMode::RawText;
    if (route == QLatin1String("another display"))
        return window.GetDisplayMode() == qm::DisplayMode::CodesOnly;
    return false;
}

void UnappliedEditTest::everyWayOutAsks_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("answer");
    const struct {
        const char* name;
        QMessageBox::StandardButton button;
    } answers[] = {
        {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}, {"Cancel", QMessageBox::Cancel}};
    for (const char* route :
         {"click another row", "arrow key in the list", "letter key in the list", "a search match",
          "File/Open", "File/Close", "Exit", "close box", "another listing", "another display"})
        for (const auto& answer : answers)
            QTest::addRow("%s, %s", route, answer.name)
                << QString::fromLatin1(route) << int(answer.button);
}

void UnappliedEditTest::everyWayOutAsks() {
    QFETCH(QString, route);
    QFETCH(int, answer);

    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    const QByteArray before = ReadBytes(ImagePath, 0, 0x400200);
    TypeOverRow0(window);
    QCOMPARE(window.EditBox()->toPlainText(), kTyped);
    Prompt::TakeShown();

    Prompt::SetNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(Leave(window, route));
    const QList<Prompt::Shown> asked = Messages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QStringLiteral("Apply the changes to line 1?"));
    QCOMPARE(asked[0].caption, QStringLiteral("Unapplied Changes"));
    QCOMPARE(asked[0].icon, PromptIcon::Question);

    // Yes writes the text as Apply Changes does; No and Cancel write nothing.
    QByteArray expected = before;
    if (answer == QMessageBox::Yes) expected.replace(Offsets[0], 3, Chars("Ok") + Hex("02"));
    QCOMPARE(ReadBytes(ImagePath, 0, 0x400200), expected);

    // Cancel stays with the text; the others go on.
    QCOMPARE(Left(window, route), answer != QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(window.GetCurrentEntry(), 0);
        QCOMPARE(window.EditBox()->toPlainText(), kTyped);
        QVERIFY(window.isVisible());
        QVERIFY(window.GetRomImage());
        // Nothing more is asked until the user leaves again.
        QVERIFY(Messages().isEmpty());
    }
}

void UnappliedEditTest::yesThatIsRefusedStays() {
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    const QByteArray before = ReadBytes(ImagePath, 0, 0x400200);
    const QString tooLong = QStringLiteral("Far longer than Alpha[02]");
    window.EditBox()->setPlainText(tooLong);
    Prompt::TakeShown();
    Prompt::SetNextAnswer(QMessageBox::Yes);
    window.SelectEntry(1);
    const QList<Prompt::Shown> shown = Messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("Apply the changes to line 1?"));
    QCOMPARE(shown[1].caption, QStringLiteral("Pre-Write Error"));
    QCOMPARE(window.GetCurrentEntry(), 0);
    QCOMPARE(window.EditBox()->toPlainText(), tooLong);
    QCOMPARE(ReadBytes(ImagePath, 0, 0x400200), before);
}

void UnappliedEditTest::unchangedTextAsksNothing() {
    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    // Typed and taken back: the text is the string's again.
    window.EditBox()->setFocus();
    QTest::keyClicks(window.EditBox(), QStringLiteral("x"));
    QTest::keyClick(window.EditBox(), Qt::Key_Backspace);
    Prompt::TakeShown();
    window.SelectEntry(1);
    QCOMPARE(window.GetCurrentEntry(), 1);
    // Applied text is no longer a change either.
    TypeOverRow0(window);  // over row 1's text now
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    QVERIFY(TriggerAction(window, ID_FILE_CLOSE));
    QVERIFY(Messages().isEmpty());
}

// The label under the edit box is bold while the text holds a change; the
// window's caption stays as it is.
void UnappliedEditTest::changedTextIsMarked() {
    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, ImagePath));
    const QLabel* label = FindControl<QLabel>(window, IDC_CURRENT_SIZE);
    QVERIFY(label);
    const QString caption = window.windowTitle();
    QVERIFY(!label->font().bold());

    TypeOverRow0(window);
    QVERIFY(label->font().bold());
    QCOMPARE(label->text(), QStringLiteral("Current Size: 3 (uncompressed)"));
    QCOMPARE(window.windowTitle(), caption);

    QTest::keyClick(window.EditBox(), Qt::Key_Z, Qt::ControlModifier);  // undo to the string
    QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("Alpha[02]"));
    QVERIFY(!label->font().bold());

    TypeOverRow0(window);
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    QCOMPARE(window.EditBox()->toPlainText(), kTyped);
    QVERIFY(!label->font().bold());
    QCOMPARE(window.windowTitle(), caption);
}

QTEST_MAIN(UnappliedEditTest)
#include "UnappliedEditTest.moc"
