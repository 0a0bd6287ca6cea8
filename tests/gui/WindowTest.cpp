// The window a person lives in: the focus order, the shortcuts and where they
// show, F3, a match selected in the edit box, resizing, and the size and place
// kept between runs.

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>

#include "app/Places.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CSearchDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

QString Selected(const CEditorDlg& window) { return window.EditBox()->textCursor().selectedText(); }

// Presses Find in the Search dialog with text, then closes it.
std::function<int(QDialog&)> FindWith(const QString& text, int presses = 1) {
    return [=](QDialog& dialog) {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("1050"));
        auto* find = dialog.findChild<QPushButton*>(QStringLiteral("1049"));
        if (!field || !find) return int(QDialog::Rejected);
        field->setText(text);
        for (int i = 0; i < presses; ++i) find->click();
        return int(QDialog::Rejected);
    };
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabLeavesTheList();
    void shortcutsShownInTheMenus_data();
    void shortcutsShownInTheMenus();
    void shortcutsWork();
    void enterOnApplyChangesApplies();
    void findSelectsTheMatchAndF3GoesOn();
    void searchOnAnEmptyListing();
    void theListAndTheEditBoxGrow();
    void placesAreKept();

private:
    ImageFolder Folder;
    QString Pristine;
    QString ImagePath;  // a fresh copy for each test
    QList<qint64> Offsets;
    std::optional<CEditorDlg> Window;
    std::optional<guitest::TestScope> Scope;
};

void WindowTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    Pristine = MakePlacedImage(Folder, QStringLiteral("window.smc"),
                               {{Chars("An apple") + Hex("02")},
                                {Chars("pear") + Hex("02")},
                                {Chars("Hey") + Hex("00") + Chars("APPLE pie") + Hex("02")},
                                {Chars("crab apple") + Hex("02")}},
                               &Offsets, {}, nullptr, true);
    QVERIFY(!Pristine.isEmpty());
}

void WindowTest::init() {
    Scope.emplace();
    ImagePath = Folder.Path(QStringLiteral("copy.smc"));
    QFile::remove(ImagePath);
    QVERIFY(QFile::copy(Pristine, ImagePath));
    Window.emplace();
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(&*Window));
    QVERIFY(OpenThroughMenu(*Window, ImagePath));
    Prompt::TakeShown();
}

void WindowTest::cleanup() {
    Window.reset();
    qm::gui::SetPlaceSettings(nullptr);
    Scope.reset();
}

// Tab and Shift+Tab go list, edit box, Apply Changes, and round, and leave
// the selected row where it was.
void WindowTest::tabLeavesTheList() {
    CEditorDlg& w = *Window;
    w.SelectEntry(1);
    QWidget* list = w.List();
    QWidget* edit = w.EditBox();
    QWidget* apply = FindControl<QPushButton>(w, IDC_APPLY);
    list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    for (QWidget* next : {edit, apply, list, edit}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    for (QWidget* previous : {list, apply, edit, list}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), previous);
    }
    QCOMPARE(w.GetCurrentEntry(), 1);
}

void WindowTest::shortcutsShownInTheMenus_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("keys");
    QTest::newRow("Open") << int(ID_FILE_OPEN) << "&File"
                          << "Ctrl+O";
    QTest::newRow("Close") << int(ID_FILE_CLOSE) << "&File"
                           << "Ctrl+W";
    QTest::newRow("Search") << int(ID_SEARCH) << "&Edit"
                            << "Ctrl+F";
    QTest::newRow("Find Next") << int(ID_FIND_NEXT) << "&Edit"
                               << "F3";
    QTest::newRow("Apply Changes") << int(ID_APPLY_CHANGES) << "&Edit"
                                   << "Ctrl+Return";
}

void WindowTest::shortcutsShownInTheMenus() {
    QFETCH(int, id);
    QFETCH(QString, menu);
    QFETCH(QString, keys);
    QAction* action = FindAction(*Window, id);
    QVERIFY(action);
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), keys);
    // The item is in its menu, where the menu shows the keys beside its text.
    QMenu* found = nullptr;
    for (QAction* top : Window->menuBar()->actions())
        if (top->text() == menu) found = top->menu();
    QVERIFY(found);
    QVERIFY(found->actions().contains(action));
}

void WindowTest::shortcutsWork() {
    CEditorDlg& w = *Window;
    // Ctrl+Return in the edit box applies what it holds.
    w.EditBox()->setFocus();
    QTRY_VERIFY(w.EditBox()->hasFocus());
    w.EditBox()->selectAll();
    QTest::keyClicks(w.EditBox(), QStringLiteral("An[02]"));
    QTest::keyClick(w.EditBox(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(ReadBytes(ImagePath, Offsets[0], 3), Chars("An") + Hex("02"));
    QVERIFY(!w.HasUnappliedEdit());
    w.EditBox()->selectAll();
    QTest::keyClicks(w.EditBox(), QStringLiteral("Ax[02]"));
    QTest::keyClick(w.EditBox(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(ReadBytes(ImagePath, Offsets[0], 3), Chars("Ax") + Hex("02"));

    // Ctrl+F opens Search; Ctrl+O the Open dialog; Ctrl+W closes.
    Prompt::TakeShown();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::Dialog);
    QCOMPARE(shown[0].caption, QStringLiteral("Search"));
    QCOMPARE(shown[1].kind, Prompt::Shown::Kind::OpenFile);
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!w.GetRomImage());
}

// Enter on a focused Apply Changes presses it.
void WindowTest::enterOnApplyChangesApplies() {
    CEditorDlg& w = *Window;
    w.EditBox()->setFocus();
    QTRY_VERIFY(w.EditBox()->hasFocus());
    w.EditBox()->selectAll();
    QTest::keyClicks(w.EditBox(), QStringLiteral("Ah[02]"));
    QTest::keyClick(w.EditBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FindControl<QPushButton>(w, IDC_APPLY));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(ReadBytes(ImagePath, Offsets[0], 3), Chars("Ah") + Hex("02"));
}

void WindowTest::findSelectsTheMatchAndF3GoesOn() {
    CEditorDlg& w = *Window;
    // F3 before any search opens the Search dialog; its Find selects the
    // match in the edit box.
    Prompt::SetNextDialogHandler(FindWith(QStringLiteral("apple")));
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.GetCurrentEntry(), 2);
    QCOMPARE(Selected(w), QStringLiteral("APPLE"));
    QCOMPARE(w.EditBox()->textCursor().selectionStart(), 7);  // after "Hey[00]"
    QVERIFY(Prompt::TakeShown().size() == 1);                 // the dialog only

    // F3 goes on from the current row with the last search text.
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.GetCurrentEntry(), 3);
    QCOMPARE(Selected(w), QStringLiteral("apple"));
    QVERIFY(Prompt::TakeShown().isEmpty());
    QTest::keyClick(&w, Qt::Key_F3);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("String not found."));
    QCOMPARE(w.GetCurrentEntry(), 3);

    // From a row the user chose.
    w.SelectEntry(0);
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.GetCurrentEntry(), 2);
    // In codes only the box shows bytes: the row is found, nothing selected.
    QVERIFY(TriggerAction(w, ID_DISPLAY_CODES_ONLY));
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(w.GetCurrentEntry(), 3);
    QCOMPARE(Selected(w), QString());
}

void WindowTest::searchOnAnEmptyListing() {
    const QString empty =
        MakePlacedImage(Folder, QStringLiteral("empty.smc"), {}, nullptr, {}, nullptr, true);
    QVERIFY(!empty.isEmpty());
    CEditorDlg& w = *Window;
    QVERIFY(OpenThroughMenu(w, empty));
    QCOMPARE(w.List()->model()->rowCount(), 0);
    Prompt::TakeShown();
    Prompt::SetNextDialogHandler(FindWith(QStringLiteral("a")));
    QVERIFY(TriggerAction(w, ID_SEARCH));
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::Dialog);
    QCOMPARE(shown[1].text, QStringLiteral("String not found."));
    QCOMPARE(shown[1].caption, QStringLiteral("String not found"));
}

// The laid-out size is the first and the smallest; what the window grows,
// the list and the edit box take, and the button keeps to the corner.
void WindowTest::theListAndTheEditBoxGrow() {
    CEditorDlg& w = *Window;
    QCOMPARE(w.size(), w.minimumSize());
    QWidget* list = w.List();
    QWidget* edit = w.EditBox();
    QWidget* apply = FindControl<QPushButton>(w, IDC_APPLY);
    QWidget* current = FindControl<QLabel>(w, IDC_CURRENT_SIZE);
    const QRect list0 = list->geometry(), edit0 = edit->geometry(), apply0 = apply->geometry();
    const QRect current0 = current->geometry();

    w.resize(w.size() + QSize(200, 300));
    QTRY_COMPARE(list->width(), list0.width() + 200);
    QCOMPARE(list->height(), list0.height() + 150);
    QCOMPARE(edit->geometry(), edit0.adjusted(0, 150, 200, 300));
    QCOMPARE(apply->geometry(), apply0.translated(200, 300));
    QCOMPARE(current->pos(), current0.topLeft() + QPoint(0, 300));
    QVERIFY(list->geometry().bottom() < edit->geometry().top());

    // Never smaller than the layout.
    w.resize(100, 100);
    QCOMPARE(w.size(), w.minimumSize());
    QCOMPARE(list->geometry(), list0);
}

// Both windows come back at the size and place they were left at.
void WindowTest::placesAreKept() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("places.ini")), QSettings::IniFormat);

    CEditorDlg& w = *Window;
    const QSize bigger = w.size() + QSize(120, 80);
    w.resize(bigger);
    w.SavePlace(settings);
    CEditorDlg again;
    again.RestorePlace(settings);
    QCOMPARE(again.size(), bigger);

    // The Details window: resized the first time, so the second time.
    qm::gui::SetPlaceSettings(&settings);
    QSize grown, first, minimum;
    QSize pageBefore, pageAfter;
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        dialog.show();
        auto* details = qobject_cast<CDetailsDlg*>(&dialog);
        if (!details) return int(QDialog::Rejected);
        details->ShowPage(CDetailsDlg::InterpreterPage);
        auto* tabs = dialog.findChild<QWidget*>(QStringLiteral("1043"));
        auto* page = tabs->findChild<QPlainTextEdit*>(QStringLiteral("1"));
        pageBefore = page->size();
        first = dialog.size();
        minimum = dialog.minimumSize();
        grown = dialog.size() + QSize(150, 100);
        dialog.resize(grown);
        pageAfter = page->size();
        return int(QDialog::Rejected);
    });
    QVERIFY(TriggerAction(w, ID_VIEW_DETAILS));
    QVERIFY(first.isValid());
    QCOMPARE(first, minimum);  // the laid-out size, the smallest
    QCOMPARE(pageAfter, pageBefore + QSize(150, 100));
    QSize restored;
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        restored = dialog.size();
        return int(QDialog::Rejected);
    });
    QVERIFY(TriggerAction(w, ID_VIEW_DETAILS));
    QCOMPARE(restored, grown);
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
