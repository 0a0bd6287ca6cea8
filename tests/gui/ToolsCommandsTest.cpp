// Expand ROM and Dump to text file: what they write, the menu changes, the
// messages, and the failures that must not pass for success.

#include <QDir>
#include <QFileInfo>

#include "Version.h"
#include "dialogs/EightBit.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// Reads the file as raw bytes and splits it at '\n'; the last line end is chopped first, or
// split() would add an empty entry after it: "a\nb\n" gives two entries, not three. A file that
// cannot be opened gives an empty list, and one without a final line end, an empty file included,
// gives a single marker entry. A caller that compares the entry count with more than one row
// therefore fails on either.
QList<QByteArray> Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray all = file.readAll();
    if (!all.endsWith('\n')) return {"<no final line end>"};
    all.chop(1);
    return all.isEmpty() ? QList<QByteArray>{} : all.split('\n');
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and once for each data row,
// so every case starts with a new TestScope.
class ToolsCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void expandRom();
    void expandRomFailure();
    void dump_data();
    void dump();
    void dumpFailure_data();
    void dumpFailure();

private:
    // Optional because the test object lives through the whole run, while the scope has to be
    // built and destroyed around each case.
    std::optional<guitest::TestScope> Scope;
};

void ToolsCommandsTest::expandRom() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("small.smc"));
    QVERIFY(!path.isEmpty());
    // 3146240 is 0x300200: 3 MiB plus 0x200 bytes. After the expansion the file must be 0x400200
    // bytes, exactly 1 MiB longer.
    QCOMPARE(QFileInfo(path).size(), 3146240);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(!Enabled(window, ID_EXPANDED_ROM_LISTING));
    // The row count and the edit box text are kept to prove later that the expansion alone leaves
    // both as they were.
    const int rows = window.List()->model()->rowCount();
    const QString shown = window.EditBox()->toPlainText();

    // Discards what was recorded while the image was opened, so the next TakeShown() returns only
    // what the command itself shows.
    Prompt::TakeShown();
    QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
    const QList<Prompt::Shown> messages = Prompt::TakeShown();
    // Then the offer to fix the header, which the unanswered box declines.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].text, QStringLiteral("ROM expanded to 0x4001FF bytes.\nHave a nice day!"));
    QCOMPARE(messages[0].caption, QStringLiteral("ROM Expanded"));
    QCOMPARE(messages[1].icon, PromptIcon::Question);
    QCOMPARE(QFileInfo(path).size(), 0x400200);
    // 0x4001FF is the last offset of a file of 0x400200 bytes, so this also proves that the filler
    // reaches the very end.
    QCOMPARE(ReadBytes(path, 0x4001FF, 1), QByteArray(1, 0x02));

    // The two menu items swap: an expanded image cannot be expanded again, and its new listing,
    // disabled before, can now be chosen.
    QVERIFY(!Enabled(window, ID_EXPAND_ROM));
    QVERIFY(Enabled(window, ID_EXPANDED_ROM_LISTING));
    // The listing stays until the user picks the new one, which lists the filler.
    QCOMPARE(window.GetListingMode(), qm::ListingMode::PointerTable);
    QCOMPARE(window.List()->model()->rowCount(), rows);
    QCOMPARE(window.EditBox()->toPlainText(), shown);
    QVERIFY(TriggerAction(window, ID_EXPANDED_ROM_LISTING));
    QCOMPARE(window.List()->model()->rowCount(), 4095);
    QCOMPARE(LabelText(window, IDC_SIZE), QStringLiteral("Size: 256"));
}

// The file is gone and a folder stands at its path: nothing can be appended,
// so a message, and the window keeps the image it has open.
void ToolsCommandsTest::expandRomFailure() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("vanishing.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    const int rows = window.List()->model()->rowCount();
    // The image must be open before its file goes; the failure has to arise in the command and not
    // while loading.
    QVERIFY(QFile::remove(path));
    // Removing the file alone would leave the path free for a new file to be created there. A
    // folder of that name cannot be opened for writing.
    QVERIFY(QDir().mkdir(path));

    Prompt::TakeShown();
    QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
    const QList<Prompt::Shown> messages = Prompt::TakeShown();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Expand ROM Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY(messages[0].text.startsWith(QLatin1String("The ROM could not be expanded.")));
    QVERIFY(messages[0].text.contains(QLatin1String("vanishing.smc")));
    // The folder is still there, so the failed command did not replace it with a file.
    QVERIFY(QFileInfo(path).isDir());

    QVERIFY(window.GetRomImage());
    QCOMPARE(window.windowTitle(),
             QStringLiteral("Quillmark %1 - %2")
                 .arg(QLatin1String(qm::kVersion), QStringLiteral("File Loaded")));
    QVERIFY(Enabled(window, ID_EXPAND_ROM));
    QVERIFY(!Enabled(window, ID_EXPANDED_ROM_LISTING));
    // No file can be read at the path any more, so going to raw text and back gets the same rows
    // only from what the window already holds.
    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    QVERIFY(TriggerAction(window, ID_POINTER_TABLE_LISTING));
    QCOMPARE(window.List()->model()->rowCount(), rows);
}

// The listing mode travels as an int and is cast back in dump(). Each listing has its own file
// name, and the raw text row also turns on the codes-only display to show that the display does
// not change what is written.
void ToolsCommandsTest::dump_data() {
    QTest::addColumn<int>("listing");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("codesOnlyDisplay");
    QTest::addColumn<QByteArray>("firstLine");  // empty: not known beforehand

    QTest::newRow("pointer table")
        << int(qm::ListingMode::PointerTable) << "ptrlist.txt" << false << QByteArray("Alpha[02]");
    QTest::newRow("raw text, codes-only display")
        << int(qm::ListingMode::RawText) << "rawlist.txt" << true << QByteArray();
    QTest::newRow("expanded ROM") << int(qm::ListingMode::ExpandedRom) << "explist.txt" << false
                                  << QByteArray("Alpha[02]");
}

void ToolsCommandsTest::dump() {
    QFETCH(int, listing);
    QFETCH(QString, fileName);
    QFETCH(bool, codesOnlyDisplay);
    QFETCH(QByteArray, firstLine);

    ImageFolder folder;
    // The first string lands in the first row of both the pointer table and the expanded listing,
    // which is why those two data rows can name "Alpha[02]" as the first line.
    const QString path = MakePlacedImage(
        folder, QStringLiteral("dump.smc"),
        {{Chars("Alpha") + Hex("02")}, {Hex("1C 02 05") + Chars("Beta") + Hex("00 02")}});
    QVERIFY(!path.isEmpty());
    // An older, longer dump of the same name is replaced without a question.
    const QString dumpPath = folder.Path(fileName);
    // The old file has 20000 lines of 11 bytes, 220000 bytes in all. If the dump overwrote only
    // its start, the leftover lines would break the line count below.
    QVERIFY(PatchFile(dumpPath, 0, QByteArray("stale line\n").repeated(20000)));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // A newly opened image shows the pointer table, so only the other two listings need a menu
    // action.
    if (qm::ListingMode(listing) == qm::ListingMode::RawText)
        QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    if (qm::ListingMode(listing) == qm::ListingMode::ExpandedRom)
        QVERIFY(TriggerAction(window, ID_EXPANDED_ROM_LISTING));
    if (codesOnlyDisplay) QVERIFY(TriggerAction(window, ID_DISPLAY_CODES_ONLY));

    Prompt::TakeShown();
    QVERIFY(TriggerAction(window, ID_DUMP_TO_TEXT_FILE));
    const QList<Prompt::Shown> messages = Prompt::TakeShown();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text,
             QStringLiteral("Text has been dumped to %1!\nHave a nice day!").arg(fileName));
    QCOMPARE(messages[0].caption, QStringLiteral("Text dumped"));

    const QList<QByteArray> lines = Lines(dumpPath);
    const int rows = window.List()->model()->rowCount();
    // More than two rows also rules out a match with the empty list or the single marker that
    // Lines() returns for a bad file.
    QVERIFY(rows > 2);
    QCOMPARE(lines.size(), rows);
    if (!firstLine.isEmpty()) QCOMPARE(lines[0], firstLine);
    // Every line is its row in text-and-codes form, whatever the display.
    if (codesOnlyDisplay) QVERIFY(TriggerAction(window, ID_DISPLAY_TEXT_AND_CODES));
    // Samples the start, the middle and the end, so a line lost or doubled on the way shows up as
    // a shift. With 10 rows these are 0, 1, 5 and 9.
    for (int row : {0, 1, rows / 2, rows - 1}) {
        window.SelectEntry(row);
        // The file holds eight-bit text, so the edit box text is converted to the same form before
        // the bytes are compared.
        QCOMPARE(lines[row], QByteArray::fromStdString(
                                 qm::gui::QStringToEightBit(window.EditBox()->toPlainText())));
    }
}

void ToolsCommandsTest::dumpFailure_data() {
    QTest::addColumn<bool>("removeFolder");  // else a folder takes the file's name
    QTest::newRow("file name taken by a folder") << false;
    QTest::newRow("folder removed") << true;
}

void ToolsCommandsTest::dumpFailure() {
    QFETCH(bool, removeFolder);

    ImageFolder folder;
    // The image gets a subfolder of its own, so the "folder removed" case can delete everything
    // around it while the ImageFolder stays.
    QVERIFY(QDir(folder.Path(QString())).mkdir(QStringLiteral("images")));
    const QString path = folder.Make(QStringLiteral("images/dump.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    const QString images = folder.Path(QStringLiteral("images"));
    // Both obstacles are set up after the image is open. The dump goes beside the image, so either
    // one blocks images/ptrlist.txt.
    if (removeFolder)
        QVERIFY(QDir(images).removeRecursively());
    else
        QVERIFY(QDir(images).mkdir(QStringLiteral("ptrlist.txt")));

    Prompt::TakeShown();
    QVERIFY(TriggerAction(window, ID_DUMP_TO_TEXT_FILE));
    const QList<Prompt::Shown> messages = Prompt::TakeShown();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Dump Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY(messages[0].text.startsWith(QLatin1String("The text could not be dumped to ")));
    QVERIFY(messages[0].text.contains(QLatin1String("ptrlist.txt")));
    // A failure must not carry the closing words of the success message.
    QVERIFY(!messages[0].text.contains(QLatin1String("Have a nice day")));
    // Tests isFile() and not mere existence, because in one case a folder of that name is rightly
    // there and in the other nothing is.
    QVERIFY(!QFileInfo(folder.Path(QStringLiteral("images/ptrlist.txt"))).isFile());
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// the class.
QTEST_MAIN(ToolsCommandsTest)
#include "ToolsCommandsTest.moc"
