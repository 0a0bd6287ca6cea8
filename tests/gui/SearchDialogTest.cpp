// Search: press after press through the matches after the mark, until
// "String not found.", with the dialog open throughout.

#include <QDir>
#include <QLineEdit>

#include "app/SearchCommands.h"
#include "dialogs/CSearchDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// One press of Find: the current entry after it, or -1 when the press
// brought up "String not found." (which then leaves the entry alone).
struct Press {
    int current;
    bool notFound;
};

}  // namespace

class SearchDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }
    void initTestCase();

    void walk_data();
    void walk();
    void texts();
    void enterPressesFind();

private:
    // Opens Search on the image with the mark on start and presses Find
    // presses times.
    QList<Press> Search(const QString& text, int start, int presses, bool* stayedOpen);

    ImageFolder Folder;
    QString ImagePath;
    QString Word;  // dictionary entry 1, stored as a reference in row 4
    std::optional<guitest::TestScope> Scope;
};

void SearchDialogTest::initTestCase() {
    qm::build::ImageFacts facts;
    // Rows: 0 and 1 hold "apple" in two cases, 2 none, 3 a code group 1C,
    // 4 a dictionary word, 5 "apple" again, last.
    ImagePath = MakePlacedImage(Folder, QStringLiteral("search.smc"),
                                {{Chars("An apple") + Hex("02")},
                                 {Chars("APPLE pie") + Hex("02")},
                                 {Chars("pear") + Hex("00 02")},
                                 {Chars("Hey ") + Hex("1C 02 05 02")},
                                 {Chars("<") + Hex("15 01") + Chars(">") + Hex("02")},
                                 {Chars("crab apple") + Hex("02")}},
                                nullptr, {}, &facts, true);
    QVERIFY(!ImagePath.isEmpty());
    QVERIFY(!facts.words.empty() && facts.words[0].size() >= 2);
    Word = QString::fromStdString(facts.words[0]);
}

QList<Press> SearchDialogTest::Search(const QString& text, int start, int presses,
                                      bool* stayedOpen) {
    QList<Press> result;
    CEditorDlg window;
    if (!OpenThroughMenu(window, ImagePath)) {
        qWarning("image not opened");
        return result;
    }
    window.SelectEntry(start);
    *stayedOpen = true;
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        auto* search = qobject_cast<CSearchDlg*>(&dialog);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1050"));
        auto* find = dialog.findChild<QPushButton*>(QStringLiteral("1049"));
        if (!search || !edit || !find) return int(QDialog::Rejected);
        connect(&dialog, &QDialog::finished, &dialog, [&] { *stayedOpen = false; });
        edit->setText(text);
        for (int i = 0; i < presses; ++i) {
            Prompt::TakeShown();
            find->click();
            const QList<Prompt::Shown> shown = Prompt::TakeShown();
            const bool notFound = shown.size() == 1 &&
                                  shown[0].text == QLatin1String("String not found.") &&
                                  shown[0].caption == QLatin1String("String not found");
            result.append({window.GetCurrentEntry(), notFound});
        }
        return int(QDialog::Rejected);
    });
    TriggerAction(window, ID_SEARCH);
    return result;
}

void SearchDialogTest::walk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("rows");  // current entry after each press; -1: not found

    QTest::newRow("every match, then not found") << "apple" << 0 << QList<int>{1, 5, -1, -1};
    QTest::newRow("letter case ignored") << "aPpLe P" << 0 << QList<int>{1, -1};
    QTest::newRow("empty text: the next row") << "" << 2 << QList<int>{3, 4};
    QTest::newRow("code group, lower case") << "[1c" << 0 << QList<int>{3, -1};
    QTest::newRow("bytes inside a group") << "1c 02 05 02]" << 0 << QList<int>{3, -1};
    QTest::newRow("the marked row is not examined") << "An apple" << 0 << QList<int>{-1};
    QTest::newRow("no wrap to the top") << "An apple" << 1 << QList<int>{-1};
}

void SearchDialogTest::walk() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QList<int>, rows);

    bool stayedOpen = false;
    const QList<Press> presses = Search(text, start, rows.size(), &stayedOpen);
    QCOMPARE(presses.size(), rows.size());
    int current = start;
    for (int i = 0; i < rows.size(); ++i) {
        const bool expectNotFound = rows[i] < 0;
        if (!expectNotFound) current = rows[i];
        QCOMPARE(presses[i].notFound, expectNotFound);
        QCOMPARE(presses[i].current, current);
    }
    QVERIFY(stayedOpen);
}

void SearchDialogTest::texts() {
    // A word the image stores as a dictionary reference is found by its letters.
    bool stayedOpen = false;
    QList<Press> presses =
        Search(QLatin1Char('<') + Word.toLower() + QLatin1Char('>'), 0, 1, &stayedOpen);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].current, 4);

    // The mark on the last row: "String not found." at once.
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    const int last = window.GetSession().EntryTable.count() - 1;
    QCOMPARE(last, 5);
    window.SelectEntry(last);
    SearchCommands finder(window);
    CSearchDlg dialog;
    dialog.SetOwner(&finder);
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1050"));
    QVERIFY(edit);
    Prompt::TakeShown();
    dialog.OnFind();
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("String not found."));
    QCOMPARE(window.GetCurrentEntry(), last);

    // The dialog's own texts, and the search text's limit of 3999 characters.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Search"));
    auto* find = dialog.findChild<QPushButton*>(QStringLiteral("1049"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("2"));
    QVERIFY(find && cancel);
    QCOMPARE(find->text(), QStringLiteral("&Find"));
    QVERIFY(find->isDefault());
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    bool hasLabel = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        hasLabel |= label->text() == QLatin1String("Find what:");
    QVERIFY(hasLabel);
    edit->setText(QString(5000, QLatin1Char('a')));
    QCOMPARE(edit->text().size(), 3999);
}

void SearchDialogTest::enterPressesFind() {
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, ImagePath));
    window.SelectEntry(0);
    SearchCommands finder(window);
    CSearchDlg dialog;
    dialog.SetOwner(&finder);
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1050"));
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("crab"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.GetCurrentEntry(), 5);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(SearchDialogTest)
#include "SearchDialogTest.moc"
