// Making translations fit, driven from the menu: Compress with Dictionary (the
// size label, the guard, the bytes written), Relocate to Free Space on a
// generated expanded image (the bytes at the new place, every reference
// repointed, the refusals), when Relocate is there, and the Find References
// dialog, whose rows show the string holding each reference.

#include <QTreeWidget>
#include <vector>

#include "GuiTestSupport.h"
#include "actions/fit/References.h"
#include "actions/fit/Relocate.h"
#include "dialogs/CReferencesDlg.h"
#include "text/Compressor.h"
#include "text/Encoder.h"
#include "text/StringWalk.h"

using namespace guitest;

namespace {

// Block n of the area starts at kArea + 256 * n in the file, so block 3 is at 0x300500 and block 5
// at 0x300700.
constexpr qint64 kArea = 0x300200;  // the expanded area's first block, $F00000
// Compared as a whole, line break included. On an expanded image a further line follows it, which
// largerTextNamesRelocation appends.
const QString kTooLarge = QStringLiteral(
    "The new text is larger than the old text.\nShorten the text, or uncheck the Prevent Overwrite "
    "box.");
const QString kBracket = QStringLiteral(
    "A bracket error was detected.  Make sure all brackets are correct and try again.");

// Lowest byte first, the order in which a code's address lies in the image: 0xF00000 gives 00 00
// F0 00.
QByteArray Le32(qint64 value) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The image must have been read from file offset 0 and reach past the pointer table, since the
// record's place is computed as a file offset and used directly as an index.
qint64 RecordPointer(const QByteArray& image, int record) {
    const qint64 at = qm::TptRecord::kFirst + qint64{record} * qm::TptRecord::kSize +
                      qm::TptRecord::kPointerOffset;
    qint64 p = 0;
    // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
    // signed: 0xC5 would otherwise set every bit above it too.
    for (int i = 0; i < 4; ++i) p |= qint64{static_cast<uint8_t>(image[at + i])} << (8 * i);
    return p;
}

// Gives no prefix. Callers add the 0x themselves, so that 0x300200 reads "0x300200" as the
// messages and the dialog write it.
QString HexOf(qint64 value) { return QString::number(value, 16).toUpper(); }

// The image's dictionary as the compressor reads it.
struct Words {
    qm::Dictionary dictionary;
    std::unique_ptr<qm::CompressionDictionary> compression;
};
// Opens the image read-only and lets go of it on return, before the editor opens the same file. On
// false, out is left as it was.
bool LoadWords(const QString& path, Words* out) {
    qm::OpenRomResult opened =
        qm::OpenRom(QFile::encodeName(path).toStdString(), qm::RomImage::Access::ReadOnly);
    if (!opened.image) return false;
    out->dictionary = qm::LoadDictionary(*opened.image);
    out->compression = std::make_unique<qm::CompressionDictionary>(out->dictionary.words);
    return true;
}
// The length is the count the encoder reports, not the size of the vector. The text goes through
// Latin-1, so a typed text must stay within that set.
QByteArray Compressed(const Words& words, const QString& text) {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    qm::EncodeCompressedText(*words.compression, text.toLatin1().constData(), bytes, count);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), count);
}
// The uncompressed counterpart of Compressed, with the same rule for the length. Its size is what
// the tests expect in the size label and in the refusal for lack of space.
QByteArray Plain(const QString& text) {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    qm::EncodeText(text.toLatin1().constData(), bytes, count);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), count);
}

// A generated expanded image with codes planted that reach row 1's string
// (at pointer, SNES): a 1B 03 jump to its start in block 3 of the expanded
// area, an 0A jump into its middle in block 5, and an 0A jump to its start
// over a raw string of its own size.
struct Planted {
    QString path;
    qm::build::ImageFacts facts;
    qint64 pointer = 0;
    // These are file offsets of the codes' first bytes, while pointer above is a SNES address. The
    // address inside a code begins 2 bytes on for 1B 03 and 1 byte on for 0A. A raw of -1 means no
    // string has been found to hold that code.
    qint64 jump = kArea + 3 * 256, middle = kArea + 5 * 256, raw = -1;
    QList<int> exactRecords;  // records whose pointer is the string's start
};

// Needs a fresh Planted: a raw already set would stop the search for a string, and exactRecords is
// only appended to. Returns false as soon as anything the tests rely on can't be set up, so
// callers wrap it in QVERIFY.
bool MakePlanted(const ImageFolder& folder, const QString& name, Planted* p, bool fillArea) {
    qm::build::ImageOptions options;
    options.expanded = true;
    p->path = folder.Make(name, options, &p->facts);
    // Row 1 is the one relocated, so the listing must have at least two pointers.
    if (p->path.isEmpty() || p->facts.listedPointers.size() < 2) return false;
    p->pointer = p->facts.listedPointers[1];
    const qint64 target = qm::SnesToFileOffset(static_cast<int32_t>(p->pointer));
    // The loop runs on after a match, but p->raw is then no longer negative, so only the first
    // suitable string is overwritten. It has to start more than 64 bytes past the start of row 1's
    // string, and 8 bytes leave room for the 6 the code and its end take.
    for (const auto& placed : p->facts.rawStrings)
        if (placed.size >= 8 && placed.offset > target + 64 && p->raw < 0) {
            // As long as the string it replaces, so the raw listing steps as before.
            QByteArray code = QByteArray("\x0A") + Le32(p->pointer);
            // The pieces add up to the old size: one byte 0A, four of address, size - 6 of filler
            // and the end. For a string of 10 bytes that is 1 + 4 + 4 + 1.
            code += QByteArray(placed.size - 6, char(0x78)) + QByteArray(1, '\x02');
            if (!PatchFile(p->path, placed.offset, code)) return false;
            p->raw = placed.offset;
        }
    // Without this code the relocation's question would count one code instead of two.
    if (p->raw < 0) return false;
    // The second code aims 2 bytes past the string's start. It therefore refers to the string
    // without being a reference to its start, and relocation must leave it alone.
    if (!PatchFile(p->path, p->jump, QByteArray("\x1B\x03") + Le32(p->pointer) + '\x02') ||
        !PatchFile(p->path, p->middle, QByteArray("\x0A") + Le32(p->pointer + 2) + '\x02'))
        return false;
    // Every other block used: no run of two free blocks is left.
    if (fillArea)
        for (int i = 1; i < 4095; i += 2)
            if (i != 3 && i != 5 && !PatchFile(p->path, kArea + 256 * i, QByteArray("\x78\x02")))
                return false;
    // Read up to 0x400200, which is kArea plus 4096 blocks of 256 bytes, so the pointer table and
    // the expanded area are both inside.
    const QByteArray image = ReadBytes(p->path, 0, 0x400200);
    for (int r = 0; r < qm::TptRecord::kCount; ++r)
        if (RecordPointer(image, r) == p->pointer) p->exactRecords << r;
    // Tests use exactRecords[0] without looking, so an image in which no record points to the
    // string counts as a failure.
    return !p->exactRecords.isEmpty();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, which then runs once per row.
class FitCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tests show an editor window and destroy it at their end. With Qt's default, closing the last
    // window would ask the application to quit while other tests are still to run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Runs before each data row, not just once per test function, so no row starts with the scope
    // of the one before.
    void init() { scope_ = std::make_unique<TestScope>(); }
    // Called after the test function has returned, when its local dialog is already destroyed, so
    // the scope outlives the editor it serves.
    void cleanup() { scope_.reset(); }
    void compression_data();
    void compression();
    void relocation_data();
    void relocation();
    void relocationAsksAboutSlips_data();
    void relocationAsksAboutSlips();
    void largerTextNamesRelocation();
    void relocateIsThereForAMovableRow_data();
    void relocateIsThereForAMovableRow();
    void referencesShowTheirHolders_data();
    void referencesShowTheirHolders();
    void noReferences();

private:
    // One folder serves the whole run, so each image needs a file name of its own. Tests with data
    // rows take it from the row's tag, which means a new tag must not repeat one used elsewhere.
    ImageFolder folder_;
    std::unique_ptr<TestScope> scope_;
};

// Over "Hello[02]" (6 bytes): a dictionary word of six or more letters fits
// only compressed.
void FitCommandsTest::compression_data() {
    QTest::addColumn<int>("toggles");    // Compress with Dictionary, after typing
    QTest::addColumn<QString>("typed");  // %1 is the word
    QTest::addColumn<bool>("written");

    // Even the shortest word taken, six letters, needs 7 bytes with its end code, one more than
    // there are.
    QTest::newRow("off: the letters are too large") << 0 << "%1[02]" << false;
    QTest::newRow("on: the reference fits") << 1 << "%1[02]" << true;
    QTest::newRow("on and off again") << 2 << "%1[02]" << false;
    // The nine added letters outweigh the saving: 2 bytes of reference, 9 letters and the end make
    // 12, unless the dictionary happens to shorten them.
    QTest::newRow("on: still too large compressed") << 1 << "%1xqzxqzxqz[02]" << false;
}

void FitCommandsTest::compression() {
    QFETCH(int, toggles);
    QFETCH(QString, typed);
    QFETCH(bool, written);

    KnownImage known;
    QVERIFY(MakeKnownImage(folder_, QString::fromLatin1(QTest::currentDataTag()) + ".smc", &known));
    QString word;
    // Takes the first word that qualifies, as the isEmpty() test stops later ones from replacing
    // it. Only ordinary characters are allowed, so the word can be typed as it stands, without
    // bracket codes.
    for (const std::string& w : known.facts.words)
        if (word.isEmpty() && w.size() >= 6 &&
            std::all_of(w.begin(), w.end(), [](char c) { return qm::IsOrdinaryCharacter(c); }))
            word = QString::fromStdString(w);
    QVERIFY2(!word.isEmpty(), "no long word in the generated dictionary");
    typed = typed.arg(word);
    Words words;
    QVERIFY(LoadWords(known.path, &words));
    const QByteArray compressed = Compressed(words, typed);
    // Each trigger flips the option, which starts off: one leaves it on, two leave it off again.
    const bool on = toggles % 2 == 1;
    const QByteArray before = ReadBytes(known.path, 0, 0x300200);

    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, known.path));
    dlg.SelectEntry(known.helloRow);
    TypeOver(dlg, typed);
    // The option is changed after the typing, so the label checked below has to follow the option
    // itself and not just the next edit.
    for (int i = 0; i < toggles; ++i) QVERIFY(TriggerAction(dlg, ID_COMPRESS_WITH_DICTIONARY));
    QCOMPARE(FindAction(dlg, ID_COMPRESS_WITH_DICTIONARY)->isChecked(), on);
    QCOMPARE(LabelText(dlg, IDC_CURRENT_SIZE),
             on ? QStringLiteral("Current Size: %1 (compressed)").arg(compressed.size())
                : QStringLiteral("Current Size: %1 (uncompressed)").arg(Plain(typed).size()));

    QVERIFY(TriggerAction(dlg, ID_APPLY_CHANGES));
    const QList<Prompt::Shown> messages = Messages();
    const QByteArray after = ReadBytes(known.path, 0, 0x300200);
    // The refusal must leave the file as it was down to the last byte read, not merely the string.
    if (!written) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, kTooLarge);
        QVERIFY2(after == before, "a refused apply wrote");
        return;
    }
    QCOMPARE(messages.size(), 0);
    QCOMPARE(compressed.size(), 3);  // one reference and the end
    QCOMPARE(after.mid(known.helloOffset, 3), compressed);
    // The old string had 6 bytes and the new one has 3. The comparison after it starts right
    // behind the new end code, so the 3 bytes left over from the old string must still be there,
    // not cleared.
    QVERIFY(after.left(known.helloOffset) == before.left(known.helloOffset));
    QVERIFY(after.mid(known.helloOffset + 3) == before.mid(known.helloOffset + 3));
    QCOMPARE(dlg.EditBox()->toPlainText(), typed);  // read back from the image
}

void FitCommandsTest::relocation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("fillArea");  // no run of two free blocks left
    QTest::addColumn<int>("answer");     // to the question; 0: none is asked
    QTest::addColumn<QString>("refusal");

    // 45 characters and the end code make 46 bytes, which fit in a single block.
    const QString text = QStringLiteral("A new line, longer than the old one ever was.[02]");
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    const QString none;
    QTest::newRow("moved") << text << false << false << yes << none;
    QTest::newRow("moved compressed") << text << true << false << yes << none;
    QTest::newRow("answered No") << text << false << false << no << none;
    // Longer than one block.
    const QString longText = QString(QStringLiteral("abcdefghij")).repeated(30) + "[02]";
    // 300 letters and the end code make 301 bytes, so two free blocks in a row are needed and the
    // 256 bytes of one are not enough. The refusal names that size.
    QTest::newRow("no free space")
        << longText << false << true << 0
        << QString::fromStdString(qm::NoFreeSpaceMessage(Plain(longText).size()));
    // The bracket is never closed, so the text can't be encoded and the command must stop before
    // it asks anything.
    QTest::newRow("bracket error") << "Hi[02" << false << false << 0 << kBracket;
}

void FitCommandsTest::relocation() {
    QFETCH(QString, typed);
    QFETCH(bool, compress);
    QFETCH(bool, fillArea);
    QFETCH(int, answer);
    QFETCH(QString, refusal);

    Planted p;
    QVERIFY(
        MakePlanted(folder_, QString::fromLatin1(QTest::currentDataTag()) + ".smc", &p, fillArea));
    Words words;
    QVERIFY(LoadWords(p.path, &words));
    // Worked out apart from the editor, from the same image. The rows that expect a refusal return
    // before this value is looked at, so it doesn't matter that one of them has a broken bracket.
    const QByteArray encoded = compress ? Compressed(words, typed) : Plain(typed);
    const QByteArray before = ReadBytes(p.path, 0, 0x400200);

    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, p.path));
    if (compress) QVERIFY(TriggerAction(dlg, ID_COMPRESS_WITH_DICTIONARY));
    dlg.SelectEntry(1);
    TypeOver(dlg, typed);
    // A refusal comes without a question, so for those rows no answer is set.
    if (answer) Prompt::SetNextAnswer(QMessageBox::StandardButton(answer));
    QVERIFY(TriggerAction(dlg, ID_RELOCATE));

    const QList<Prompt::Shown> messages = Messages();
    const QByteArray after = ReadBytes(p.path, 0, 0x400200);
    // The command must refuse with this one message, and neither the area nor any pointer may have
    // been touched.
    if (!refusal.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, refusal);
        QVERIFY2(after == before, "a refused relocation wrote");
        return;
    }
    // Two codes reach the start (the jump and the raw one); the one into
    // the middle is left.
    QVERIFY(messages.size() >= 1);
    QCOMPARE(messages[0].icon, PromptIcon::Question);
    QCOMPARE(messages[0].text,
             QStringLiteral("Write line 2 at $F00000 and repoint %1 pointer-table records and 2 "
                            "codes?")
                 .arg(p.exactRecords.size()));
    if (answer == QMessageBox::No) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(after == before, "answered No, and it wrote");
        return;
    }
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[1].caption, QStringLiteral("Relocate to Free Space"));
    // Only the beginning is compared, and it stops at "record", so both the singular and the
    // plural pass. The size is that of the bytes written, which is the compressed size when the
    // option is on.
    QVERIFY2(messages[1].text.startsWith(
                 QStringLiteral("The text was moved to $F00000 (file offset 0x300200), %1 bytes.\n"
                                "Repointed %2 pointer-table record")
                     .arg(encoded.size())
                     .arg(p.exactRecords.size())),
             qPrintable(messages[1].text));
    // The code that still points into the old string has to be reported by its offset, because the
    // user must deal with it by hand.
    QVERIFY2(messages[1].text.contains(QStringLiteral("code at 0x%1").arg(HexOf(p.middle))),
             qPrintable(messages[1].text));

    // Every changed byte is the text at its new place or an address now $F00000.
    QCOMPARE(after.mid(kArea, encoded.size()), encoded);
    // Ranges of file offsets that may differ, the second number being the first byte no longer
    // allowed.
    QList<QPair<qint64, qint64>> allowed{{kArea, kArea + encoded.size()}};
    for (const int r : p.exactRecords) {
        QCOMPARE(RecordPointer(after, r), 0xF00000);
        // The same place RecordPointer reads from. All 4 bytes are allowed, although some may keep
        // their old value.
        const qint64 at = qm::TptRecord::kFirst + qint64{r} * qm::TptRecord::kSize +
                          qm::TptRecord::kPointerOffset;
        allowed.append({at, at + 4});
    }
    // The address follows the two bytes 1B 03 in the jump and the single byte 0A in the raw
    // string.
    for (const qint64 code : {p.jump + 2, p.raw + 1}) {
        QCOMPARE(after.mid(code, 4), Le32(0xF00000));
        allowed.append({code, code + 4});
    }
    // Goes over every byte instead of the known places, so a stray write shows up with its offset.
    // Repointing the code at p.middle would fail here too, as its address is in none of the
    // ranges.
    for (qint64 at = 0; at < after.size(); ++at) {
        if (after[at] == before[at]) continue;
        bool ok = false;
        for (const auto& range : allowed) ok = ok || (at >= range.first && at < range.second);
        QVERIFY2(ok, qPrintable(QStringLiteral("changed 0x%1").arg(HexOf(at))));
    }
    // The row stays, and now reads the text from its new place.
    QCOMPARE(dlg.GetCurrentEntry(), 1);
    // The open session must have taken over the new address as well. Otherwise the next edit of
    // this row would go to the old place.
    QCOMPARE(dlg.GetSession().EntryTable.entries[1].pointer.value(), 0xF00000);
    QCOMPARE(dlg.EditBox()->toPlainText(), typed);
}

void FitCommandsTest::relocationAsksAboutSlips_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(QMessageBox::Yes);
    QTest::newRow("No") << int(QMessageBox::No);
}

// A text that lost its [02] is asked about before the relocation's own
// question; No writes nothing.
void FitCommandsTest::relocationAsksAboutSlips() {
    QFETCH(int, answer);
    Planted p;
    QVERIFY(MakePlanted(folder_, QString::fromLatin1(QTest::currentDataTag()) + ".smc", &p, false));
    const QString typed = QStringLiteral("A new line, longer than the old one ever was.");
    const QByteArray before = ReadBytes(p.path, 0, 0x400200);

    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, p.path));
    dlg.SelectEntry(1);
    TypeOver(dlg, typed);
    // The answers are used in the order they are set, so the first goes to the pre-write check.
    // After a No the relocation's question never comes.
    Prompt::SetNextAnswer(QMessageBox::StandardButton(answer));
    Prompt::SetNextAnswer(QMessageBox::Yes);  // to the relocation's question
    QVERIFY(TriggerAction(dlg, ID_RELOCATE));

    const QList<Prompt::Shown> messages = Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages[0].caption, QStringLiteral("Pre-Write Check"));
    QCOMPARE(messages[0].text,
             QStringLiteral("Line 2 does not end with [02] as the string did: the game would read "
                            "on into the bytes after it.\n\nWrite it anyway?"));
    // No is the default, so pressing Enter without reading does not write a string that lacks its
    // end.
    QCOMPARE(messages[0].defaultButton, QMessageBox::No);
    const QByteArray after = ReadBytes(p.path, 0, 0x400200);
    if (answer == QMessageBox::No) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(after == before, "answered No, and it wrote");
        return;
    }
    QCOMPARE(messages.size(), 3);  // the check, the relocation's question, what it did
    // Without [02] the expected bytes are the 45 characters alone: once confirmed, the text goes
    // in as typed.
    QCOMPARE(after.mid(kArea, Plain(typed).size()), Plain(typed));
}

// On an expanded image, the refusal of a larger text names the way out.
void FitCommandsTest::largerTextNamesRelocation() {
    Planted p;
    QVERIFY(MakePlanted(folder_, QStringLiteral("larger.smc"), &p, false));
    const QByteArray before = ReadBytes(p.path, 0, 0x400200);
    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, p.path));
    dlg.SelectEntry(1);
    // 200 letters and the end code, 201 bytes, are meant to exceed whatever row 1's string holds.
    TypeOver(dlg, QString(QStringLiteral("abcdefghij")).repeated(20) + "[02]");
    QVERIFY(TriggerAction(dlg, ID_APPLY_CHANGES));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text,
             kTooLarge +
                 QStringLiteral("\nEdit > Relocate to Free Space moves it to the expanded area."));
    QVERIFY(ReadBytes(p.path, 0, 0x400200) == before);
}

void FitCommandsTest::relocateIsThereForAMovableRow_data() {
    QTest::addColumn<bool>("expanded");
    // Words separated by spaces, carried out in order before the menu item is looked at. An empty
    // text checks the state right after opening.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("not expanded") << false << "" << false;
    QTest::newRow("expanded, pointer table") << true << "" << true;
    QTest::newRow("expanded, raw listing") << true << "raw" << true;
    QTest::newRow("expanded listing") << true << "expanded" << false;
    QTest::newRow("back to the pointer table") << true << "expanded pointer" << true;
    QTest::newRow("after Expand ROM") << false << "expand" << true;
    QTest::newRow("closed") << true << "close" << false;
    // A raw string nothing reaches could be moved, but never shown.
    QTest::newRow("raw row nothing points to") << true << "raw lonely" << false;
    QTest::newRow("raw row a record points to, after one nothing does")
        << true << "raw lonely reached" << true;
    // The same row is visited before and after the jump is written. An answer kept from the first
    // visit would leave the item disabled and fail the test.
    QTest::newRow("raw row another row's new jump reaches")
        << true << "raw lonely jump lonely" << true;
}

void FitCommandsTest::relocateIsThereForAMovableRow() {
    QFETCH(bool, expanded);
    QFETCH(QString, steps);
    QFETCH(bool, enabled);
    qm::build::ImageOptions options;
    options.expanded = expanded;
    // Uses a plain generated image instead of MakePlanted, because a raw string nothing reaches is
    // needed here and the planted codes would only add references.
    const QString path =
        folder_.Make(QString::fromLatin1(QTest::currentDataTag()) + ".smc", options);
    QVERIFY(!path.isEmpty());

    // Raw rows: one whose string nothing reaches, and another, with room
    // for a jump, to write one to it.
    int lonely = -1, room = -1;
    qint64 lonelyPointer = 0;
    {
        // This block has its own session and closes the image at its end, before the editor opens
        // and writes the same file.
        qm::OpenRomResult opened =
            qm::OpenRom(QFile::encodeName(path).toStdString(), qm::RomImage::Access::ReadOnly);
        QVERIFY(opened.image);
        qm::Session session(std::move(opened.image));
        qm::LabelList labels;
        qm::FillListing(session, qm::ListingMode::RawText, labels);
        // Starts at row 1 because row 0 serves as the row a record points to. It stops once both
        // rows are found.
        for (int row = 1; row < session.EntryTable.count() && (lonely < 0 || room < 0); ++row) {
            const int32_t pointer = session.EntryTable.entries[size_t(row)].pointer.value();
            const int32_t size = qm::WalkString(*session.image, qm::SnesToFileOffset(pointer));
            // The two rows can't be the same, since the one taken as lonely skips the other
            // branch. A later string that nothing reaches may still be taken for the jump.
            if (lonely < 0 && !qm::FindReferences(*session.image, qm::SnesAddress(pointer)).ok) {
                lonely = row;
                lonelyPointer = pointer;
            } else if (room < 0 && size >= 8) {
                // 0A, four address bytes and 02 take 6 bytes, so 8 are enough for the jump to be
                // applied in place.
                room = row;
            }
        }
    }
    QVERIFY(lonely > 0 && room > 0);

    CEditorDlg dlg;
    QVERIFY(OpenThroughMenu(dlg, path));
    // Steps that are plain menu commands. The other three, lonely, reached and jump, select or
    // edit rows and are handled in the loop.
    const QHash<QString, int> ids{{QStringLiteral("raw"), ID_RAW_TEXT_LISTING},
                                  {QStringLiteral("expanded"), ID_EXPANDED_ROM_LISTING},
                                  {QStringLiteral("pointer"), ID_POINTER_TABLE_LISTING},
                                  {QStringLiteral("expand"), ID_EXPAND_ROM},
                                  {QStringLiteral("close"), ID_FILE_CLOSE}};
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("lonely")) {
            dlg.SelectEntry(lonely);
        } else if (step == QLatin1String("reached")) {
            dlg.SelectEntry(0);  // $C51B12, a record's
        } else if (step == QLatin1String("jump")) {
            dlg.SelectEntry(room);
            // Writes the address as bracket codes, lowest byte first: $C51B12 becomes [0A 12 1B C5
            // 00 02].
            QString jump = QStringLiteral("[0A");
            for (const char b : Le32(lonelyPointer))
                jump += QStringLiteral(" %1").arg(uint8_t(b), 2, 16, QLatin1Char('0')).toUpper();
            TypeOver(dlg, jump + QStringLiteral(" 02]"));
            QVERIFY(TriggerAction(dlg, ID_APPLY_CHANGES));
            // The jump must be applied without a refusal or a question, or the row selected next
            // would still have nothing pointing to it.
            QCOMPARE(Messages().size(), 0);
        } else {
            QVERIFY(TriggerAction(dlg, ids.value(step)));
        }
    }
    QCOMPARE(FindAction(dlg, ID_RELOCATE)->isEnabled(), enabled);
}

// Each reference's row, activated as a user does, shows the string that
// holds it: a record's row of the pointer table listing, a code's string in
// the raw or the expanded listing.
void FitCommandsTest::referencesShowTheirHolders_data() {
    QTest::addColumn<QString>("reference");  // record, jump, raw, middle
    QTest::addColumn<bool>("doubleClick");   // else Enter

    QTest::newRow("record, Enter") << "record" << false;
    QTest::newRow("jump in the expanded area, double click") << "jump" << true;
    QTest::newRow("code in a raw string, Enter") << "raw" << false;
    QTest::newRow("jump into the middle, double click") << "middle" << true;
}

void FitCommandsTest::referencesShowTheirHolders() {
    QFETCH(QString, reference);
    QFETCH(bool, doubleClick);

    Planted p;
    QVERIFY(MakePlanted(folder_, QString::fromLatin1(QTest::currentDataTag()) + ".smc", &p, false));
    // The start of the record, without kPointerOffset: the dialog lists a record by this offset,
    // and the listing's entry has it as its location.
    const qint64 record = qm::TptRecord::kFirst + qint64{p.exactRecords[0]} * qm::TptRecord::kSize;
    const QHash<QString, qint64> at{{QStringLiteral("record"), record},
                                    {QStringLiteral("jump"), p.jump},
                                    {QStringLiteral("raw"), p.raw},
                                    {QStringLiteral("middle"), p.middle}};
    // Where the holder is: its listing and its string's start.
    const QHash<QString, QPair<qm::ListingMode, qint64>> holders{
        {QStringLiteral("record"), {qm::ListingMode::PointerTable, -1}},
        {QStringLiteral("jump"), {qm::ListingMode::ExpandedRom, p.jump}},
        {QStringLiteral("raw"), {qm::ListingMode::RawText, p.raw}},
        {QStringLiteral("middle"), {qm::ListingMode::ExpandedRom, p.middle}}};

    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, p.path));
    dlg.SelectEntry(1);
    // Start from the raw listing, so that a record's row switches back too.
    if (reference == QLatin1String("record")) {
        QVERIFY(TriggerAction(dlg, ID_RAW_TEXT_LISTING));
        int row = -1;
        // The raw listing has its own row numbers, so the string is looked up by its address and
        // not by the row it had in the pointer table.
        for (int i = 0; i < dlg.GetSession().EntryTable.count() && row < 0; ++i)
            if (dlg.GetSession().EntryTable.entries[size_t(i)].pointer.value() == p.pointer)
                row = i;
        QVERIFY(row >= 0);
        dlg.SelectEntry(row);
    }

    // Taken before the dialog opens, because activating a reference changes both the listing and
    // the row.
    const qm::ListingMode startMode = dlg.GetListingMode();
    const int startRow = dlg.GetCurrentEntry();

    QStringList listed;
    bool activated = false;
    // Has to be set before the command is triggered, since the dialog is handled within that call.
    // Each early return leaves activated false, so a wrong dialog or a missing row fails the check
    // further down.
    Prompt::SetNextDialogHandler([&](QDialog& shown) {
        auto* dialog = qobject_cast<CReferencesDlg*>(&shown);
        if (!dialog) return int(QDialog::Rejected);
        QTreeWidget* list = dialog->List();
        QTreeWidgetItem* target = nullptr;
        // Goes through all rows without stopping at the match, so that listed is complete for the
        // count and for the failure text.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            listed << item->text(CReferencesDlg::AtColumn);
            if (item->text(CReferencesDlg::AtColumn) ==
                QStringLiteral("0x%1").arg(HexOf(at.value(reference))))
                target = item;
        }
        if (!target) return int(QDialog::Rejected);
        dialog->show();
        // The mouse events are aimed at the row's rectangle, which is reliable only once the
        // window is on screen and laid out.
        if (!QTest::qWaitForWindowExposed(dialog)) return int(QDialog::Rejected);
        list->setCurrentItem(target);
        if (doubleClick) {
            const QPoint centre = list->visualItemRect(target).center();
            // A widget gets the press and release before the double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        } else {
            // Return goes to the list itself, so the key must activate the current row and not
            // press a default button of the dialog.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        }
        activated = dialog->isVisible();  // Enter must not close it
        return int(QDialog::Rejected);
    });
    QVERIFY(TriggerAction(dlg, ID_FIND_REFERENCES));

    // Every record reaching the string, the three codes, in file order.
    QVERIFY2(listed.contains(QStringLiteral("0x%1").arg(HexOf(at.value(reference)))),
             qPrintable(listed.join(QLatin1Char(' '))));
    // The 3 are the planted codes. More is allowed, as the generated image may contain other
    // references to the same string.
    QCOMPARE(listed.size() >= p.exactRecords.size() + 3, true);
    QVERIFY(activated);
    const auto [mode, start] = holders.value(reference);
    QCOMPARE(dlg.GetListingMode(), mode);
    const int cur = dlg.GetCurrentEntry();
    QVERIFY(cur >= 0);
    const qm::TextEntry& entry = dlg.GetSession().EntryTable.entries[size_t(cur)];
    // Several records can share one pointer, so only the location tells that the right one is
    // shown. A code's row is told by where its string starts in the file.
    if (mode == qm::ListingMode::PointerTable)
        QCOMPARE(qint64{entry.location.value()}, record);
    else
        QCOMPARE(qm::SnesToFileOffset(entry.pointer), start);
    QCOMPARE(Messages().size(), 0);

    // Back to the listing the user came from: the row it showed, not line 1.
    QVERIFY(TriggerAction(dlg, startMode == qm::ListingMode::PointerTable ? ID_POINTER_TABLE_LISTING
                                                                          : ID_RAW_TEXT_LISTING));
    QCOMPARE(dlg.GetListingMode(), startMode);
    QCOMPARE(dlg.GetCurrentEntry(), startRow);
    // The row counted as current and the row whose text is shown are asked for separately, and
    // both must have come back.
    QCOMPARE(dlg.GetShownEntry(), startRow);
}

void FitCommandsTest::noReferences() {
    Planted p;
    QVERIFY(MakePlanted(folder_, QStringLiteral("none.smc"), &p, false));
    CEditorDlg dlg;
    QVERIFY(OpenThroughMenu(dlg, p.path));
    // The expanded area's first filler string: nothing reaches it.
    QVERIFY(TriggerAction(dlg, ID_EXPANDED_ROM_LISTING));
    // Switching the listing must land on its first row, which is the one the search is then run
    // for.
    QCOMPARE(dlg.GetCurrentEntry(), 0);
    // Discards whatever was shown so far, so that the count below covers the search alone.
    Prompt::TakeShown();
    QVERIFY(TriggerAction(dlg, ID_FIND_REFERENCES));
    // A message, and no dialog.
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    // The kind sets a message box apart from a dialog: an empty reference list must not be opened.
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::Message);
    QCOMPARE(shown[0].text, QStringLiteral("No references found."));
    QCOMPARE(shown[0].caption, QStringLiteral("Find References"));
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(FitCommandsTest)
#include "FitCommandsTest.moc"
