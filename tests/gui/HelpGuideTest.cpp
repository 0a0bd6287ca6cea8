// Help: the built guide opens at its contents (menu and F1), a missing guide
// or browser gets a message, and the guide's pages and code table hold up.

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>

#include "dialogs/HelpLauncher.h"
#include "tests/gui/GuiTestSupport.h"
#include "text/ControlCodes.h"

using namespace guitest;

namespace {

// The guide the build puts beside the program: <build>/help, and this test
// runs from <build>/tests/gui.
QString BuiltGuide() {
    // cleanPath works on the text alone, so this gives a path even when no guide was built;
    // initTestCase checks that the page is there.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../help"));
}

// An unreadable file gives an empty string, the same as an empty file.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Pads to two digits and uses capitals, as the code table's cells do: 10 becomes "0A".
QString Hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Gives the help command with the browser replaced by a recorder, then reads the built pages as
// text and compares them with the program's own control code and menu tables. A change to either
// table therefore needs a matching change in the guide.
class HelpGuideTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Prompt::SetScripted(true);
        Opened.clear();
        // The opener reads BrowserWorks when it is called, so a test can still change it after
        // init. It holds this, so cleanup has to take it out again.
        qm::dlg::SetUrlOpenerForTesting([this](const QUrl& url) {
            Opened << url;
            return BrowserWorks;
        });
        // Set anew for each test, since missingGuideOrBrowser leaves it false.
        BrowserWorks = true;
    }
    // Undoes what init set and also the help folders a test may have chosen, so nothing carries
    // over to the next test.
    void cleanup() {
        Prompt::SetScripted(false);
        qm::dlg::SetUrlOpenerForTesting(nullptr);
        qm::dlg::SetHelpFoldersForTesting({});
    }

    void initTestCase();
    void opensAtItsContents();
    void helpKeyOpensIt();
    void missingGuideOrBrowser_data();
    void missingGuideOrBrowser();
    void everyLinkedPageExists();
    void codeReferenceFollowsTheTable();
    void menusAtAGlanceNameEveryItem();
    void pagesNameOnlyItemsThatExist();
    void pagesSayWhatTheProgramDoes();

private:
    QList<QUrl> Opened;
    bool BrowserWorks = true;
};

// When this fails, Qt Test runs none of the test functions, so a missing guide gives one clear
// failure naming the folder.
void HelpGuideTest::initTestCase() {
    QVERIFY2(QFileInfo(BuiltGuide() + QStringLiteral("/index.html")).isFile(),
             qPrintable(QStringLiteral("no guide built in %1").arg(BuiltGuide())));
}

void HelpGuideTest::opensAtItsContents() {
    // The first folder does not exist, so the test also shows that the search goes on to the next
    // one.
    qm::dlg::SetHelpFoldersForTesting(
        {QStringLiteral("/nonexistent/quillmark-help"), BuiltGuide()});
    CEditorDlg window;
    QVERIFY(TriggerAction(window, ID_SHOW_HELP));
    QCOMPARE(Opened.size(), 1);
    QVERIFY(Opened[0].isLocalFile());
    const QString page = Opened[0].toLocalFile();
    // Canonical paths are compared, because links or ".." can spell the same file in two ways.
    QCOMPARE(QFileInfo(page).canonicalFilePath(),
             QFileInfo(BuiltGuide() + QStringLiteral("/index.html")).canonicalFilePath());
    QVERIFY(ReadText(page).contains(QLatin1String("<h2>Contents</h2>")));
    QVERIFY(Prompt::TakeShown().isEmpty());
}

void HelpGuideTest::helpKeyOpensIt() {
    qm::dlg::SetHelpFoldersForTesting({BuiltGuide()});
    CEditorDlg window;
    window.show();
    // Qt matches a shortcut only in the active window, so F1 has to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(Opened.size(), 1);
    QCOMPARE(Opened[0].fileName(), QStringLiteral("index.html"));
}

void HelpGuideTest::missingGuideOrBrowser_data() {
    QTest::addColumn<bool>("guideThere");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no guide") << false << "Help Not Found";
    QTest::newRow("no browser") << true << "Help Not Shown";
}

void HelpGuideTest::missingGuideOrBrowser() {
    QFETCH(bool, guideThere);
    QFETCH(QString, caption);

    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    qm::dlg::SetHelpFoldersForTesting({guideThere ? BuiltGuide() : empty.path()});
    // The browser fails in both cases, but with no guide the opener is not even called: Opened
    // stays empty and the caption speaks of the missing guide.
    BrowserWorks = false;
    CEditorDlg window;
    QVERIFY(TriggerAction(window, ID_SHOW_HELP));
    QCOMPARE(Opened.size(), guideThere ? 1 : 0);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, caption);
    QCOMPARE(shown[0].icon, PromptIcon::Warning);
    // The message says where to look.
    QVERIFY(shown[0].text.contains(guideThere ? QStringLiteral("index.html") : empty.path()));
}

void HelpGuideTest::everyLinkedPageExists() {
    const QDir guide(BuiltGuide());
    const QStringList pages = guide.entryList({QStringLiteral("*.html")});
    // Guards against a wrong or empty folder, where the loops below would have nothing to check.
    QVERIFY(pages.contains(QStringLiteral("codes.html")));
    // Captures the target up to any "#": "codes.html#top" gives "codes.html", and a bare "#top"
    // does not match, as it stays on its page.
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)(#[^\"]*)?\""));
    int links = 0;
    for (const QString& page : pages) {
        const QString text = ReadText(guide.filePath(page));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            ++links;
            // Targets are looked up from the guide's folder, so a web address would fail here too.
            QVERIFY2(guide.exists(target), qPrintable(page + QStringLiteral(" -> ") + target));
        }
    }
    // index.html names every other page.
    const QString contents = ReadText(guide.filePath(QStringLiteral("index.html")));
    for (const QString& page : pages) {
        if (page != QLatin1String("index.html"))
            QVERIFY2(contents.contains(QStringLiteral("href=\"%1\"").arg(page)), qPrintable(page));
    }
    // If the pattern matched nothing, the loop above would pass without having checked a link.
    QVERIFY(links > 0);
}

// One row per row of the interpreter's table, in its order.
void HelpGuideTest::codeReferenceFollowsTheTable() {
    const QString codes = ReadText(BuiltGuide() + QStringLiteral("/codes.html"));
    QVERIFY(!codes.isEmpty());
    // With the counts equal, a row the page has beyond the table's is caught as well; the loop
    // looks only for the table's rows.
    QCOMPARE(codes.count(QLatin1String("<tr><td")), qm::ControlCodeTableSize);
    qsizetype at = 0;
    for (int i = 0; i < qm::ControlCodeTableSize; ++i) {
        const qm::ControlCodeRow& row = qm::ControlCodeTable[i];
        // Zero and above is printed in hex, kAnySubCode as words, and any other negative value
        // leaves the cell empty.
        const QString sub = row.subCode >= 0                 ? Hex2(row.subCode)
                            : row.subCode == qm::kAnySubCode ? QStringLiteral("any other")
                                                             : QString();
        const QString cells =
            QStringLiteral("<tr><td class=\"hex\">%1</td><td class=\"hex\">%2</td><td>%3</td>")
                .arg(Hex2(row.code), sub)
                .arg(row.n);
        // The search goes on from the last match, so a row standing too early in the page is not
        // found.
        at = codes.indexOf(cells, at);
        QVERIFY2(at >= 0, qPrintable(cells));
        // The description's own words, its number fields aside.
        const QString words = QString::fromLatin1(row.description)
                                  .split(QStringLiteral("%.2X"))
                                  .first()
                                  .toHtmlEscaped();
        // The words have to come after the start of the row just found, so the same words in an
        // earlier row do not count.
        QVERIFY2(codes.indexOf(words, at) > at, row.description);
    }
}

// The contents page's table of menus names every item of the menu table,
// in the row of its menu, so a new command cannot be left out of the guide.
void HelpGuideTest::menusAtAGlanceNameEveryItem() {
    const QString contents = ReadText(BuiltGuide() + QStringLiteral("/index.html"));
    // The lazy second group ends at the first closing cell, and the option lets that cell run over
    // several lines.
    const QRegularExpression rowOf(QStringLiteral("<tr><td>([^<]+)</td><td>(.*?)</td></tr>"),
                                   QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, QString> items;
    for (auto it = rowOf.globalMatch(contents); it.hasNext();) {
        const auto match = it.next();
        // simplified() turns line breaks into single spaces, so an item wrapped in the page's
        // source still matches.
        items[match.captured(1)] = match.captured(2).simplified();
    }
    for (const CommandBinding& row : CEditorDlg::CommandTable()) {
        if (row.id == 0) continue;
        // The "&" marks the access key and does not appear in the guide: "&Go To..." is looked for
        // as "Go To...".
        const QString menu = QString::fromLatin1(row.menu).remove(QLatin1Char('&'));
        const QString text = QString::fromLatin1(row.text).remove(QLatin1Char('&'));
        QVERIFY2(items.contains(menu), qPrintable(menu));
        QVERIFY2(items[menu].contains(text), qPrintable(menu + QStringLiteral(" > ") + text));
    }
}

// Every "Menu > Item" a page names in bold is an item of that menu, as the
// menu table spells it.
void HelpGuideTest::pagesNameOnlyItemsThatExist() {
    // Holds a list for each menu, so contains() below asks for a whole item: "Go To" does not pass
    // for "Go To...". The contents page test searches a cell's text instead.
    QHash<QString, QStringList> items;
    for (const CommandBinding& row : CEditorDlg::CommandTable())
        if (row.id != 0)
            items[QString::fromLatin1(row.menu).remove(QLatin1Char('&'))]
                << QString::fromLatin1(row.text).remove(QLatin1Char('&'));
    // The pages are read as source, so the ">" between menu and item is matched as "&gt;".
    const QRegularExpression claim(QStringLiteral("<b>(\\w+) &gt; ([^<]+)</b>"));
    const QDir guide(BuiltGuide());
    QStringList claims;
    for (const QString& page : guide.entryList({QStringLiteral("*.html")})) {
        const QString text = ReadText(guide.filePath(page));
        for (auto it = claim.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const QString menu = match.captured(1), item = match.captured(2).simplified();
            claims << page + QStringLiteral(": ") + menu + QStringLiteral(" > ") + item;
            // value() gives an empty list for an unknown menu, so a wrong menu name fails like a
            // wrong item.
            QVERIFY2(items.value(menu).contains(item), qPrintable(claims.last()));
        }
    }
    // Shows that the pattern still fits the pages' markup; on failure the claims it did find are
    // listed.
    QVERIFY2(claims.size() > 20, qPrintable(claims.join(QLatin1Char('\n'))));
}

// What the guide once said and the program no longer does.
void HelpGuideTest::pagesSayWhatTheProgramDoes() {
    const QDir guide(BuiltGuide());
    const char* const stale[] = {"no undo", "never writes dictionary references",
                                 "discarded without a question", "does not compress text"};
    for (const QString& page : guide.entryList({QStringLiteral("*.html")})) {
        // Joined into single-spaced text first, so a phrase broken across two lines is still
        // found.
        const QString text = ReadText(guide.filePath(page)).simplified();
        for (const char* words : stale)
            QVERIFY2(!text.contains(QLatin1String(words), Qt::CaseInsensitive),
                     qPrintable(page + QStringLiteral(": ") + QLatin1String(words)));
    }
}

QTEST_MAIN(HelpGuideTest)
#include "HelpGuideTest.moc"
