// Relocate to Free Space: the bytes it writes (and no others), what it
// repoints and leaves, its question and message, and every refusal leaving
// the image as it was.

#include <gtest/gtest.h>

#include "ExpandedFixture.h"
#include "actions/fit/Relocate.h"
#include "text/CharTable.h"
#include "text/Compressor.h"
#include "text/Encoder.h"

namespace qm::test {
namespace {

constexpr int32_t kS = kFirstString;  // "Hello" and a jump to its own start: 11 bytes
// The delta turns a file offset into a cartridge address: 0x51D12 becomes $C51B12. Inside codes
// and records the address stands low byte first, which is why the expected groups read 12 1B C5
// 00.
constexpr int32_t kSnes = kS + kSnesToFileDelta;
// Plain, this takes 16 bytes: 15 characters and the end byte 02. Both layout words, "Good" and
// "friend", occur in it, so the same text also shows compression at work.
const char* const kText = "Goodbye, friend[02]";

// Seven references lead into the string at kS. Records 0 and 10 and two codes outside it name its
// start and can be repointed. Its own jump, a code to kS + 5 and record 11 at kS + 3 have to stay.
// The expected lists, counts and messages below depend on this arrangement.
struct Layout {
    Fixture f;
    // File offsets of the strings in order. They lie end to end, so the 11 bytes at 0x51D12 put
    // at[1] at 0x51D1D, and its 8 bytes put at[2] at 0x51D25.
    std::vector<int32_t> at;
    Layout() {
        Expand(f);
        f.SetWords({"friend", "Good"});
        at = f.Strings({
            Cat(Cat(Chars("Hello"), Jump(Hex("0A"), kSnes)), Hex("02")),  // record 0
            Cat(Cat(Chars("Go"), Jump(Hex("0A"), kSnes)), Hex("02")),     // record 1
            Cat(Jump(Hex("08"), kSnes + 5), Hex("02")),                   // record 2
        });
        f.Record(10, kSnes, 0, 0);
        // Three bytes into "Hello", so a moved copy gives this record no new address to take: the
        // plan must list it as left.
        f.Record(11, kSnes + 3, 0, 0);
        // This code has two bytes before its address, the others have one. A repoint that assumed
        // a one-byte code would write over the 03.
        f.Put(Block(3), Cat(Jump(Hex("1B 03"), kSnes), Hex("02")));
    }
    // Reference offsets give the start of a record, but a repoint changes just the pointer inside
    // it. Record 10 starts 170 bytes after the first one, and its pointer lies kPointerOffset
    // bytes further on.
    int32_t RecordPointer(int record) const {
        return TptRecord::kFirst + record * TptRecord::kSize + TptRecord::kPointerOffset;
    }
};

// Keeps the order of the references, so comparing the result with a literal list checks their
// order and number as well as their places.
std::vector<int32_t> Offsets(const std::vector<Reference>& refs) {
    std::vector<int32_t> offsets;
    for (const Reference& r : refs) offsets.push_back(r.offset.value());
    return offsets;
}

// Planning and writing are checked apart: first the plan's fields and an unchanged file, then the
// message, and last the whole file against an expected copy built by hand from the bytes read at
// the start.
TEST(Relocate, WritesTheTextAndRepointsAndChangesNothingElse) {
    Layout layout;
    TempDir dir;
    Session session(layout.f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const std::string path = dir.File("image.smc");
    const std::vector<uint8_t> before = ReadBytes(path);

    const RelocationPlan plan = PlanRelocation(*image, SnesAddress(kSnes), kText, nullptr);
    ASSERT_TRUE(plan.ok) << plan.message;
    // Compared as a plain truth value, so a failure prints the short note and not two dumps of a
    // whole image.
    EXPECT_TRUE(ReadBytes(path) == before) << "planning wrote";
    EXPECT_EQ(plan.oldSize, 11);
    // The destination and the file offset are one place in two forms: 0x300200 plus the delta
    // 0xBFFE00 is $F00000, the first block of the area.
    EXPECT_EQ(plan.destination.value(), kAreaSnes);
    EXPECT_EQ(plan.fileOffset.value(), Block(0));
    EXPECT_EQ(plan.byteCount, 16);
    EXPECT_EQ(Offsets(plan.records),
              (std::vector<int32_t>{TptRecord::kFirst, TptRecord::kFirst + 170}));
    // The first code follows the two letters "Go", hence + 2. The other opens its block. Both
    // offsets name the code byte, not the address behind it.
    EXPECT_EQ(Offsets(plan.codes), (std::vector<int32_t>{layout.at[1] + 2, Block(3)}));
    // Into its middle, and the jump inside the old string, which keeps its bytes.
    EXPECT_EQ(Offsets(plan.left),
              (std::vector<int32_t>{kS + 5, layout.at[2], TptRecord::kFirst + 11 * 17}));
    EXPECT_EQ(plan.codes[1].group, "[1B 03 12 1B C5 00]");
    // The 7 is the line number the caller wants shown. The question counts just what will be
    // repointed and does not mention the three references that stay.
    EXPECT_EQ(RelocationQuestion(plan, 7),
              "Write line 7 at $F00000 and repoint 2 pointer-table records and 2 codes?");

    const RelocationResult r = Relocate(*image, plan);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.caption, "Relocate to Free Space");
    // The places follow from the layout: 0x51D17 is kS + 5, 0x51D25 is at[2], and 0xF8C4D is 11
    // records of 17 bytes past the first at 0xF8B92. References left behind are listed in file
    // order with the address they keep.
    EXPECT_EQ(r.message,
              "The text was moved to $F00000 (file offset 0x300200), 16 bytes.\n"
              "Repointed 2 pointer-table records and 2 codes.\n"
              "Left as they are, pointing into the old string:\n"
              "  code at 0x51D17 [0A 12 1B C5 00] to $C51B12\n"
              "  code at 0x51D25 [08 17 1B C5 00] to $C51B17\n"
              "  record at 0xF8C4D to $C51B15");

    // Starting from the old bytes means that whatever is not put here must be unchanged, including
    // the old string itself with its inner jump and the three references left alone.
    std::vector<uint8_t> want = before;
    auto put = [&](int32_t at, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), want.begin() + at);
    };
    std::vector<uint8_t> text;
    int32_t count = 0;
    EncodeText(kText, text, count);
    put(Block(0), text);
    put(layout.RecordPointer(0), Le32(kAreaSnes));
    put(layout.RecordPointer(10), Le32(kAreaSnes));
    // The address follows "Go" and the 0A, so it starts three bytes in. In block 3 it follows 1B
    // 03, so two bytes in.
    put(layout.at[1] + 3, Le32(kAreaSnes));
    put(Block(3) + 2, Le32(kAreaSnes));
    const std::vector<uint8_t> after = ReadBytes(path);
    // The sizes must match before the loop indexes both copies. The loop then stops at the first
    // differing byte and gives its offset in hex.
    ASSERT_EQ(after.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(after[i], want[i]) << "file offset 0x" << std::hex << i;
}

// Moves one string twice, compressed and then plain, to show that the second plan sees the state
// the first write left behind.
TEST(Relocate, CompressedTextAndTheNextRelocationGoesFurther) {
    Layout layout;
    TempDir dir;
    auto listed = layout.f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();  // loads the dictionary
    ASSERT_TRUE(image);
    // Built from the words the session holds, so the image has to be loaded first, or there would
    // be no words to compress with.
    const CompressionDictionary dictionary(session.TextDictionary.words);
    std::vector<uint8_t> compressed;
    int32_t count = 0;
    EncodeCompressedText(dictionary, kText, compressed, count);
    // "bye, " takes 5 bytes and the end byte 1, which leaves 4 for the two words, against 16 bytes
    // uncompressed.
    ASSERT_EQ(count, 10);  // "Good" and "friend" as words

    // Plans and writes in one call. The plan comes back inside the result, so its bytes and
    // destination can still be checked.
    const RelocationResult first = RelocateString(*image, SnesAddress(kSnes), kText, &dictionary);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.plan.bytes, compressed);
    ImageReader reader(*image, Block(0));
    for (uint8_t b : compressed) ASSERT_EQ(reader.Get(), b);

    // The moved string moves on: its own block is no longer free, and what
    // pointed at it follows.
    const RelocationResult second =
        RelocateString(*image, SnesAddress(kAreaSnes), "Bye[02]", nullptr);
    ASSERT_TRUE(second.ok) << second.message;
    // Block 0 now holds the first copy, so the next free block is block 1, although 10 bytes fill
    // little of block 0.
    EXPECT_EQ(second.plan.fileOffset.value(), Block(1));
    EXPECT_EQ(second.plan.records.size(), 2u);
    EXPECT_EQ(second.plan.codes.size(), 2u);
    // Nothing is left this time: the new text has no jump of its own, and the references into the
    // middle still point into the old bytes at kS, not into the copy.
    EXPECT_TRUE(second.plan.left.empty());
    reader.Seek(layout.RecordPointer(10));
    // One block further on: the record must now hold $F00100, stored low byte first.
    for (uint8_t b : Le32(kAreaSnes + 256)) ASSERT_EQ(reader.Get(), b);
}

// Record 12 points at block 0, which still holds filler. A search that looked at the bytes alone
// would offer that block as the new home of the very string being moved. Since a record reaches
// it, it counts as taken and block 1 is chosen.
TEST(Relocate, AFillerStringNeverLandsOnItself) {
    Layout layout;
    layout.f.Record(12, kAreaSnes, 0, 0);
    TempDir dir;
    Session session(layout.f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const RelocationPlan plan = PlanRelocation(*image, SnesAddress(kAreaSnes), "Hi[02]", nullptr);
    ASSERT_TRUE(plan.ok) << plan.message;
    EXPECT_EQ(plan.fileOffset.value(), Block(1));
    EXPECT_EQ(Offsets(plan.records), (std::vector<int32_t>{TptRecord::kFirst + 12 * 17}));
    EXPECT_TRUE(plan.codes.empty() && plan.left.empty());
}

// A run of relocations planned from one scan, kept up to date, plans what
// a fresh scan before each would: the same references (texts that bring
// codes of their own, codes repointed), the same free blocks (a moved
// filler string's block comes free again) and the same destinations.
TEST(Relocate, OneScanForManyPlansAsAFreshScanForEach) {
    Layout layout;
    // Makes a filler block into a string before the first scan. With the code in block 3, blocks 3
    // and 5 start out taken, which shapes the destinations below.
    layout.f.Record(12, kAreaSnes + 5 * 256, 0, 0);
    TempDir dir;
    Session session(layout.f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const std::string longText = std::string(300, 'a') + "[02]";
    // Move 1 takes block 0 and its code claims block 2. Move 2 needs 301 bytes, so two blocks in a
    // row: 1 and 4 stand alone, and 6 with 7 is the first pair. Move 3 takes block 1. Move 4, with
    // 201 bytes, fits into block 4. Move 5 leaves block 6 for block 5, which move 2 gave up.
    const struct {
        int32_t pointer;
        std::string text;
        int32_t fileOffset;
    } moves[] = {
        {kSnes, "Hi[0A 00 02 F0 00] there[02]", Block(0)},  // its code reaches block 2
        {kAreaSnes + 5 * 256, longText, Block(6)},          // leaves block 5, two blocks
        {FileOffsetToSnes(layout.at[1]), "Go on[02]", Block(1)},
        {FileOffsetToSnes(layout.at[2]), std::string(200, 'b') + "[02]", Block(4)},
        {kAreaSnes + 6 * 256, "[0A 00 00 F0 00][02]", Block(5)},  // into block 5, free again
    };
    // Made once, before any write. From here on the scan is right only if each write is reported
    // to it.
    RelocationScan scan(*image);
    for (const auto& move : moves) {
        SCOPED_TRACE(move.text.substr(0, 20));
        // Both plans are made before anything is written, so they describe the same image. This
        // one scans afresh, and the next one relies on the kept scan.
        const RelocationPlan fresh =
            PlanRelocation(*image, SnesAddress(move.pointer), move.text.c_str(), nullptr);
        const RelocationPlan kept =
            PlanRelocation(*image, scan, SnesAddress(move.pointer), move.text.c_str(), nullptr);
        ASSERT_TRUE(fresh.ok) << fresh.message;
        ASSERT_TRUE(kept.ok) << kept.message;
        EXPECT_EQ(kept.fileOffset.value(), move.fileOffset);
        EXPECT_EQ(kept.fileOffset.value(), fresh.fileOffset.value());
        EXPECT_EQ(Offsets(kept.records), Offsets(fresh.records));
        EXPECT_EQ(Offsets(kept.codes), Offsets(fresh.codes));
        EXPECT_EQ(Offsets(kept.left), Offsets(fresh.left));
        ASSERT_TRUE(Relocate(*image, kept).ok);
        // Has to come after the write and before the next plan. Without it the scan would still
        // list the old addresses and offer the block just filled.
        scan.Relocated(*image, kept);

        // The kept references are compared field by field with a new scan after each move, so a
        // slip shows at the move that caused it and not at a later one.
        const std::vector<Reference> now = ScanReferences(*image);
        const std::vector<Reference> all = scan.references.All();
        ASSERT_EQ(all.size(), now.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(all[i].kind, now[i].kind) << i;
            EXPECT_EQ(all[i].offset, now[i].offset) << i;
            EXPECT_EQ(all[i].addressOffset, now[i].addressOffset) << i;
            EXPECT_EQ(all[i].target, now[i].target) << i;
            EXPECT_EQ(all[i].group, now[i].group) << i;
        }
        // The free map is worked out from the references as well as the image, so it is checked
        // against one built from the fresh list.
        EXPECT_EQ(scan.freeSpace.Space().free, FindFreeSpace(*image, now).free);
    }
}

// One refused relocation. A null setup leaves the layout as it is. The text is a bare pointer, so
// the string behind it must live as long as the cases.
struct RefusalCase {
    const char* name;
    void (*setup)(Fixture&);
    int32_t pointer;
    const char* text;
    const char* message;
    const char* caption;
};

// GoogleTest finds this by argument type and shows the case by name, where it would otherwise
// print the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused plan is handed on to Relocate on purpose: it must return the plan's own message and
// leave the file alone, so a caller that skips the check on the plan still writes nothing.
TEST_P(Refusal, WritesNothingAndSaysWhy) {
    const RefusalCase& c = GetParam();
    Layout layout;
    if (c.setup) c.setup(layout.f);
    TempDir dir;
    Session session(layout.f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // Read after the setup has shaped the image, so the later comparison covers just what planning
    // and relocating do.
    const std::vector<uint8_t> before = ReadBytes(dir.File("image.smc"));

    const RelocationPlan plan = PlanRelocation(*image, SnesAddress(c.pointer), c.text, nullptr);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.message, c.message);
    EXPECT_EQ(plan.caption, c.caption);
    const RelocationResult r = Relocate(*image, plan);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == before);
}

// 299 letters and the end byte make 300 bytes: one block of 256 and 44 bytes of the next. The
// cases keep a pointer into this string, so it has to stay at namespace scope.
const std::string kLong = std::string(299, 'a') + "[02]";  // two blocks' worth

// A string of the raw ranges behind the layout's, that no record reaches.
constexpr int32_t kLonely = kS + 0x80;
// The layout's strings end 25 bytes after kS, so 0x80 bytes on is clear of them. The address is
// $C51B92.
constexpr int32_t kLonelySnes = kLonely + kSnesToFileDelta;
const char* const kNothingPoints =
    "Nothing points to the start of this string, so a moved copy would never be shown.";
void Lonely(Fixture& f) { f.Put(kLonely, Cat(Chars("Lonely"), Hex("02"))); }
// Its only jump to its start lies inside it, and stays with the old bytes.
void JumpsToItself(Fixture& f) {
    f.Put(kLonely, Cat(Cat(Chars("Ab"), Jump(Hex("0A"), kLonelySnes)), Hex("02")));
}
// The code lies outside the string, in block 5, but aims two bytes past its start. It therefore
// counts as a reference that would stay, not as one that could lead to a moved copy.
void OnlyAJumpIntoItsMiddle(Fixture& f) {
    Lonely(f);
    f.Put(Block(5), Cat(Jump(Hex("0A"), kLonelySnes + 2), Hex("02")));
}

// The image ends exactly where block 0 would begin, so the area has no bytes at all.
void ThreeMegabytes(Fixture& f) { f.bytes.resize(0x300200); }
// 0x4001FE is one below the smallest size accepted, which pins the limit from below.
void OneByteShort(Fixture& f) { f.bytes.resize(0x4001FE); }
// Puts a short string into each odd block from 1 to 4093, so the even blocks between them stay
// free but stand alone. A text that needs two blocks in a row then finds no place, though much of
// the area is empty.
void SingleFreeBlocks(Fixture& f) {
    for (int i = 1; i < 4095; i += 2) f.Put(Block(i), Hex("78 02"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, Refusal,
    ::testing::Values(
        RefusalCase{
            "BracketError", nullptr, kSnes, "Hi[02",
            "A bracket error was detected.  Make sure all brackets are correct and try again.",
            "Pre-Write Error"},
        RefusalCase{"LineBreak", nullptr, kSnes, "Hi\r\nthere[02]",
                    "The game cannot show a line break at line 1, column 3.\n"
                    "Raw bytes are written as a bracketed group such as [19].",
                    "Pre-Write Error"},
        RefusalCase{"AccentedLetter", nullptr, kSnes, "Caf\xE9[02]",
                    "The game cannot show '\xC3\xA9' (U+00E9) at line 1, column 4.\n"
                    "Raw bytes are written as a bracketed group such as [19].",
                    "Pre-Write Error"},
        RefusalCase{"BraceOnTheSecondLine", nullptr, kSnes, "[00\r\n]ab{[02]",
                    "The game cannot show '{' (U+007B) at line 2, column 4.\n"
                    "Raw bytes are written as a bracketed group such as [19].",
                    "Pre-Write Error"},
        RefusalCase{"NoBytes", nullptr, kSnes, "[ ]",
                    "The text encodes to no bytes; there is nothing to write.", "Pre-Write Error"},
        RefusalCase{"NotExpanded", ThreeMegabytes, kSnes, "Hi[02]",
                    "Relocating needs an expanded image of at least 0x4001FF bytes; this image has "
                    "0x300200. Expand it first.",
                    "Relocate to Free Space"},
        RefusalCase{"OneByteShortOfExpanded", OneByteShort, kSnes, "Hi[02]",
                    "Relocating needs an expanded image of at least 0x4001FF bytes; this image has "
                    "0x4001FE. Expand it first.",
                    "Relocate to Free Space"},
        RefusalCase{"NoRunLongEnough", SingleFreeBlocks, kSnes, kLong.c_str(),
                    "No free space of 300 bytes is left in the expanded area.",
                    "Relocate to Free Space"},
        RefusalCase{"StringOutsideTheImage", nullptr, 0xBFFD00, "Hi[02]",
                    "The string at $BFFD00 lies outside the image.", "Relocate to Free Space"},
        RefusalCase{"NothingPointsToTheString", Lonely, kLonelySnes, "Hi[02]", kNothingPoints,
                    "Relocate to Free Space"},
        RefusalCase{"OnlyItsOwnCodeJumpsToItsStart", JumpsToItself, kLonelySnes, "Hi[02]",
                    kNothingPoints, "Relocate to Free Space"},
        RefusalCase{"OnlyAJumpIntoItsMiddle", OnlyAJumpIntoItsMiddle, kLonelySnes, "Hi[02]",
                    kNothingPoints, "Relocate to Free Space"},
        RefusalCase{"AFillerBlock", nullptr, kAreaSnes + 256, "Hi[02]", kNothingPoints,
                    "Relocate to Free Space"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plan may be carried out some time after it was made. Two kinds of change are tried: a byte
// inside the destination, and a byte of an address that would be repointed.
TEST(Relocate, APlanTheImageNoLongerMatchesIsRefused) {
    Layout layout;
    TempDir dir;
    Session session(layout.f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const RelocationPlan plan = PlanRelocation(*image, SnesAddress(kSnes), kText, nullptr);
    ASSERT_TRUE(plan.ok) << plan.message;

    for (int32_t changed : {plan.fileOffset.value() + 3, plan.codes[0].addressOffset.value()}) {
        SCOPED_TRACE(changed);
        TempDir again;
        // The same fixture in a second folder gives the image the plan was made for, so the one
        // byte written below is the sole difference.
        auto other = layout.f.Open(again);
        const uint8_t byte = 0x77;
        std::string error;
        ASSERT_TRUE(test::Wrote(other->Write(changed, &byte, 1), &error)) << error;
        // Read after the change, so equal bytes at the end show that Relocate wrote nothing, not
        // even the text, before it refused.
        const std::vector<uint8_t> before = ReadBytes(again.File("image.smc"));
        const RelocationResult r = Relocate(*other, plan);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message,
                  "The image changed since the relocation was worked out. Nothing was written.");
        EXPECT_TRUE(ReadBytes(again.File("image.smc")) == before);
    }
}

// A character table writes its bytes, with or without compression, and
// refuses the letter whose byte it took.
TEST(Relocate, WritesThroughACharacterTable) {
    // Gives byte 99 to é and B0 to the three letters "end". In the game's own set a letter is its
    // ASCII code plus 0x30, so 'i' (0x69) would have been 99 and now has no byte.
    const auto table = ParseCharTable("99=\xC3\xA9\nB0=end", "fr.tbl").table;
    ASSERT_TRUE(table);
    for (bool compress : {false, true}) {
        Layout layout;
        TempDir dir;
        Session session(layout.f.Open(dir));
        ASSERT_TRUE(session.image);
        // This session was opened without a listing, so the words are loaded by hand before the
        // dictionary is built from them.
        session.TextDictionary = LoadDictionary(*session.image);
        const CompressionDictionary words(session.TextDictionary.words, table);
        // A null dictionary asks for plain encoding, so the loop runs one text through both
        // encoders.
        const CompressionDictionary* compression = compress ? &words : nullptr;
        const RelocationPlan plan = PlanRelocation(*session.image, SnesAddress(kSnes),
                                                   "H\xC3\xA9 end[02]", compression, table.get());
        ASSERT_TRUE(plan.ok) << plan.message;
        // H is 78, é the table's 99, the space 50, "end" the single byte B0, and 02 ends the text.
        // Neither layout word occurs in it, so the compressed and the plain result agree.
        EXPECT_EQ(plan.bytes, Hex("78 99 50 B0 02")) << compress;
        const RelocationPlan refused =
            PlanRelocation(*session.image, SnesAddress(kSnes), "Hi[02]", compression, table.get());
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.message.find("'i' (U+0069) at line 1, column 2"), std::string::npos)
            << refused.message;
    }
}

}  // namespace
}  // namespace qm::test
