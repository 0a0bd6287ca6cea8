// apply --compress and --dry-run, relocate and refs on generated expanded
// images: what the tool prints, and every byte it changed (or did not).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CliRunner.h"
#include "actions/Session.h"
#include "actions/edit/Apply.h"
#include "actions/fit/References.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"
#include "text/StringWalk.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// File offset that relocate prints beside $F00000, so it is where a moved string is expected when
// the area's first block is free. The tests below count 256-byte blocks from here, and an image
// cut to exactly this length has no expanded area left.
constexpr int32_t kArea = 0x300200;

// Upper-case digits without padding or prefix, which is how the expected output below spells
// offsets and addresses. Where two digits per byte are needed, callers add 0x100 and cut the first
// digit off.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// Lowest byte first, as addresses stand in the records and inside the codes: 0xF00000 becomes 00
// 00 F0 00. The cast to unsigned keeps the shifts free of sign bits.
Bytes Le32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Overwrites in place and never grows the image, so the caller must choose an offset with room for
// all the bytes.
void Put(Bytes& image, int32_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

// Reads the four pointer bytes straight from the image, lowest first, without going through the
// tool's own entry table. Expectations built on it therefore do not depend on the code under test.
int32_t RecordPointer(const Bytes& image, int record) {
    const int32_t at = TptRecord::kFirst + record * TptRecord::kSize + TptRecord::kPointerOffset;
    int32_t p = 0;
    for (int i = 0; i < 4; ++i) p |= static_cast<int32_t>(image[at + i]) << (8 * i);
    return p;
}

// Gives each test its own temporary folder and an untouched expanded image in base_. Tests write a
// copy to disk, run the tool on it and compare the file with the bytes they started from, so base_
// itself must stay unmodified.
class FitCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qmfit-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so folder_ may take the name
        // only after this call. If it fails, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
        build::ImageOptions options;
        options.expanded = true;
        base_ = build::BuildImage(options);
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a cleanup problem cannot fail a test
        // that has passed.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::string Write(const Bytes& bytes, const std::string& name = "image.smc") {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before the path is returned and the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    Bytes Read(const std::string& path) {
        const std::string text = Slurp(path);
        return Bytes(text.begin(), text.end());
    }
    // An argument that is exactly "@" is replaced by the image path; an "@" inside a longer text
    // is left alone. The list is taken by value, so a caller can run the same arguments again.
    CliRun Run(std::vector<std::string> args, const std::string& path) {
        for (std::string& a : args)
            if (a == "@") a = path;
        return RunCli(args, folder_);
    }

    // A pointer-table row as the edit box shows it.
    struct Row {
        // Stays -1 in the row that FitsOnlyCompressed returns when it finds nothing; callers
        // assert on it before using the rest.
        int index = -1;
        std::string text;
        // File offset of the string's first byte, converted from the SNES address in the entry.
        int32_t offset = 0;
        // Sizes in bytes: what the string takes in the image now, then what its edit text would
        // take encoded plainly and encoded with the dictionary.
        int32_t oldSize = 0, plain = 0, compressed = 0;
    };
    std::vector<Row> Rows(const std::string& path, int count) {
        Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        const CompressionDictionary dictionary(session.TextDictionary.words);
        std::vector<Row> rows;
        // Stops at the end of the listing when it has fewer than count entries.
        for (int i = 0; i < count && i < session.EntryTable.count(); ++i) {
            const ShownEntry shown =
                ShowEntryText(session, i, DisplayMode::TextAndCodes, ListingMode::PointerTable);
            Row row;
            row.index = i;
            row.text = shown.editText;
            row.offset = SnesToFileOffset(EntryAt(session, i)->pointer);
            row.oldSize = shown.size;
            row.plain = MeasureEditText(row.text.c_str());
            row.compressed = MeasureCompressedText(dictionary, row.text.c_str());
            rows.push_back(row);
        }
        return rows;
    }
    // The first row whose unchanged text fits back only when compressed.
    Row FitsOnlyCompressed(const std::string& path) {
        // The sizes must satisfy compressed <= oldSize < plain. With an old size of 10, a row of
        // plain 12 and compressed 9 is taken; with compressed 11 it is passed over, since neither
        // form would fit.
        for (const Row& row : Rows(path, 200))
            if (row.compressed < row.plain && row.compressed <= row.oldSize &&
                row.plain > row.oldSize)
                return row;
        // Records a failure without leaving the function, because gtest's fatal assertions cannot
        // be used where a value is returned. The default row with index -1 then trips the caller's
        // ASSERT_GE.
        ADD_FAILURE() << "no row of the generated image fits only compressed";
        return {};
    }

    std::string folder_;
    Bytes base_;
};

// Offsets where two images differ.
std::vector<int64_t> Changed(const Bytes& a, const Bytes& b) {
    std::vector<int64_t> at;
    // Compares the common length only, so a longer or shorter file goes unnoticed here. Tests that
    // care about the length compare the sizes first.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) at.push_back(static_cast<int64_t>(i));
    return at;
}

TEST_F(FitCommands, ApplyCompressWritesTheShorterBytesThatDecodeBackToTheText) {
    const std::string path = Write(base_);
    const Row row = FitsOnlyCompressed(path);
    ASSERT_GE(row.index, 0);

    // The guard refuses the plain encoding of the unchanged text...
    const CliRun plain = Run({"apply", "@", std::to_string(row.index), "--text", row.text}, path);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(Read(path) == base_) << "a refused apply wrote";

    // ...and lets the compressed one through.
    const CliRun run =
        Run({"apply", "@", std::to_string(row.index), "--text", row.text, "--compress"}, path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, row.text + "\n");
    const Bytes after = Read(path);
    ASSERT_EQ(after.size(), base_.size());

    Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
    // Unlike Rows, this session fills no listing, so the dictionary is loaded explicitly, from the
    // image as apply left it.
    session.TextDictionary = LoadDictionary(*session.image);
    const CompressionDictionary dictionary(session.TextDictionary.words);
    Bytes expected;
    int32_t count = 0;
    // Encodes the text again in the test to get the exact bytes the file should hold. Its count
    // must also match the size measured before the write, which ties MeasureCompressedText to the
    // real encoder.
    EncodeCompressedText(dictionary, row.text.c_str(), expected, count);
    EXPECT_EQ(count, row.compressed);
    EXPECT_LT(count, row.plain);
    EXPECT_TRUE(Bytes(after.begin() + row.offset, after.begin() + row.offset + count) == expected);
    // The limit is the new length, not the old one. If 9 bytes replace a string of 10, the tenth
    // must keep its value: apply neither pads nor clears the rest.
    for (const int64_t at : Changed(base_, after))
        EXPECT_TRUE(at >= row.offset && at < row.offset + count) << "changed 0x" << Hex(at);
    int32_t size = 0;
    // Closes the circle: the compressed bytes, read through the dictionary, must give back the
    // very text that was passed in.
    EXPECT_EQ(DecodeText(*session.image, session.TextDictionary, row.offset, true, &size),
              row.text);
}

TEST_F(FitCommands, ApplyWithoutCompressWritesThePlainEncoding) {
    const std::string path = Write(base_);
    const Row row = FitsOnlyCompressed(path);
    ASSERT_GE(row.index, 0);
    const CliRun run =
        Run({"apply", "@", std::to_string(row.index), "--text", row.text, "--no-guard"}, path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Bytes expected;
    int32_t count = 0;
    EncodeText(row.text.c_str(), expected, count);
    const Bytes after = Read(path);
    EXPECT_TRUE(Bytes(after.begin() + row.offset, after.begin() + row.offset + count) == expected);
    // The permitted range runs past the old end: with an old size of 10 and a plain size of 12,
    // the two bytes after the string are overwritten as well, but nothing beyond them.
    for (const int64_t at : Changed(base_, after))
        EXPECT_TRUE(at >= row.offset && at < row.offset + count) << "changed 0x" << Hex(at);
}

// A dry run prints the sizes, refuses as apply does and writes nothing.
struct DryRunCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // made of letters and digits.
    const char* name;
    const char* text;  // "" for the row's unchanged text
    std::vector<std::string> flags;
    int exitCode;
    // False for the bracket error, where the run is expected to print nothing to standard output.
    // Other refusals still print the line before they fail.
    bool sizes;           // the sizes line is printed
    // Matters only for the row's unchanged text with sizes set; a case with its own text is always
    // expected to show the plain size.
    bool compressed;      // ...with the compressed size
    // The bare message; the test passes it through Err before comparing. "guard" is a marker
    // instead, for which only one sentence is searched in the output.
    std::string refusal;  // "" for none; "guard" for the guard's
};
// gtest finds this overload by argument lookup and prints the case's name instead of dumping the
// struct's bytes.
void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.name; }

class DryRun : public FitCommands, public ::testing::WithParamInterface<DryRunCase> {};

TEST_P(DryRun, PrintsTheSizesRefusesAsApplyAndWritesNothing) {
    const DryRunCase& c = GetParam();
    const std::string path = Write(base_);
    const Row row = FitsOnlyCompressed(path);
    ASSERT_GE(row.index, 0);
    // Tests the first character, so "" selects the row's own text.
    const std::string text = *c.text ? c.text : row.text;
    std::vector<std::string> args{"apply", "@", std::to_string(row.index), "--text", text};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // A copy, so that the dry run and the real apply further down differ in nothing but --dry-run.
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");

    const CliRun run = Run(dry, path);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Read(path) == base_) << "a dry run wrote";
    std::string sizes;
    if (c.sizes) {
        // For the unchanged text the flag picks the compressed or plain size measured by Rows. A
        // row of 12 plain bytes in a string of 10 gives "12 bytes; the string holds 10".
        const int32_t size =
            *c.text ? MeasureEditText(text.c_str()) : (c.compressed ? row.compressed : row.plain);
        sizes =
            std::to_string(size) + " bytes; the string holds " + std::to_string(row.oldSize) + "\n";
    }
    EXPECT_EQ(run.out, sizes);
    // Cases without a refusal stop here, so no real apply is run for them: it would succeed and
    // change the file.
    if (c.refusal.empty()) {
        EXPECT_EQ(run.err, "");
        return;
    }
    // The refusal is word for word the one apply gives, and apply writes
    // nothing either.
    const CliRun applied = Run(args, path);
    EXPECT_EQ(applied.exitCode, 1);
    EXPECT_EQ(run.err, applied.err);
    EXPECT_TRUE(Read(path) == base_);
    if (c.refusal == "guard")
        EXPECT_NE(run.err.find("The new text is larger than the old text."), std::string::npos)
            << run.err;
    else
        EXPECT_EQ(run.err, Err(c.refusal));
}

// Built by the same functions that find and word the problem, so the expected text follows any
// rewording. The two escaped bytes are one accented letter in UTF-8.
const std::string kAccent = UnshowableCharMessage(FindUnshowableChar("Caf\xC3\xA9[02]"));
// In "Hi[0A]x[02]" the bracket opens at the third character, hence column 3. The code takes a
// four-byte address, and a plain x follows where those bytes should be in the same group.
const std::string kIncompleteRefusal =
    "The code [0A] at line 1, column 3 needs 4 more bytes in its group.\n"
    "(--no-checks writes it anyway)";
// Expected both with and without --dry-run, so the two relocate paths must refuse in the same
// words.
const std::string kNoEndRefusal =
    "Line 2 does not end with [02] as the string did: the game would read on into the bytes "
    "after it.\n(--no-checks writes it anyway)";

// The last two cases differ only in --no-checks. Together they show that --no-guard lifts the size
// limit alone and an incomplete code is still refused, until --no-checks lets it through as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, DryRun,
    ::testing::Values(
        DryRunCase{"GuardRefusesPlain", "", {}, 1, true, false, "guard"},
        DryRunCase{"CompressedFits", "", {"--compress"}, 0, true, true, ""},
        DryRunCase{"GuardOff", "", {"--no-guard"}, 0, true, false, ""},
        DryRunCase{"BracketError", "Hi[02", {"--compress"}, 1, false, false, kBracketErrorMessage},
        DryRunCase{"Unshowable", "Caf\xC3\xA9[02]", {}, 1, true, false, kAccent},
        DryRunCase{
            "IncompleteCode", "Hi[0A]x[02]", {"--no-guard"}, 1, true, false, kIncompleteRefusal},
        DryRunCase{"IncompleteCodeNoChecks",
                   "Hi[0A]x[02]",
                   {"--no-guard", "--no-checks"},
                   0,
                   true,
                   false,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An image with references planted in the expanded area: a 1B 03 jump to the
// start of row 1's string and an 0A jump into its middle.
struct Planted {
    Bytes bytes;
    int32_t pointer = 0;  // row 1's string, SNES
    // Not set by Plant; a test that needs it measures the string with WalkString after writing the
    // image.
    int32_t size = 0;
    int32_t jump = 0, middle = 0;  // file offsets of the planted codes
};

Planted Plant(const Bytes& base) {
    Planted p;
    p.bytes = base;
    // Relies on row 1 of the pointer table being record 1: the tests name the row to the tool and
    // compare with this record's pointer.
    p.pointer = RecordPointer(base, 1);
    // Blocks 3 and 5 of the area, at 0x300500 and 0x300700. Block 0 stays free, which is why
    // relocate can still be expected to use $F00000.
    p.jump = kArea + 3 * 256;
    p.middle = kArea + 5 * 256;
    // Seven bytes in all: the two code bytes, the address at +2 to +5, and 02 as the end.
    Bytes jump{0x1B, 0x03};
    const Bytes to = Le32(p.pointer);
    jump.insert(jump.end(), to.begin(), to.end());
    jump.push_back(0x02);
    Put(p.bytes, p.jump, jump);
    Bytes middle{0x0A};
    // Two bytes past the start, so the address lies inside the string only if that string is
    // longer than two bytes; the relocate test asserts this.
    const Bytes into = Le32(p.pointer + 2);
    middle.insert(middle.end(), into.begin(), into.end());
    middle.push_back(0x02);
    Put(p.bytes, p.middle, middle);
    return p;
}

// Records whose pointer lies in [first, last], read straight from the bytes.
std::vector<int> RecordsInto(const Bytes& image, int32_t first, int32_t last) {
    std::vector<int> records;
    for (int r = 0; r < TptRecord::kCount; ++r) {
        const int32_t p = RecordPointer(image, r);
        // Both ends count, so the last byte of a string is pointer + size - 1. Passing the same
        // address twice selects the records that point exactly there.
        if (p >= first && p <= last) records.push_back(r);
    }
    return records;
}

// Start of the record, as the tool prints it; the pointer field lies kPointerOffset bytes further
// on.
int32_t RecordOffset(int r) { return TptRecord::kFirst + r * TptRecord::kSize; }

TEST_F(FitCommands, RelocateWritesTheTextAndRepointsAndNothingElse) {
    Planted p = Plant(base_);
    const std::string path = Write(p.bytes);
    {
        // The inner scope closes this session before the tool is run on the same file.
        Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
        p.size = WalkString(*session.image, SnesToFileOffset(p.pointer));
    }
    ASSERT_GT(p.size, 2);
    const std::string text = "A new line, longer than the old one ever was.[02]";
    Bytes encoded;
    int32_t count = 0;
    EncodeText(text.c_str(), encoded, count);

    std::string expected =
        "moved to $F00000 (file offset 0x300200), " + std::to_string(count) + " bytes\n";
    // References to the exact start can follow the string to its new place. Those into the middle
    // cannot, since a different text has no matching position, so they are expected as "left"
    // lines with their old address.
    const std::vector<int> exact = RecordsInto(p.bytes, p.pointer, p.pointer);
    const std::vector<int> middle = RecordsInto(p.bytes, p.pointer + 1, p.pointer + p.size - 1);
    for (const int r : exact) expected += "record\t" + Hex(RecordOffset(r)) + "\n";
    for (const int r : middle)
        expected += "left\t" + Hex(RecordOffset(r)) + "\t" + Hex(RecordPointer(p.bytes, r)) + "\n";
    expected += "code\t" + Hex(p.jump) + "\t[1B 03";
    // Adding 0x100 forces three digits and substr drops the first, so 0x03 gives "103" and then
    // "03".
    for (const uint8_t b : Le32(p.pointer)) expected += " " + Hex(b + 0x100).substr(1);
    expected += "]\n";
    expected += "left\t" + Hex(p.middle) + "\t" + Hex(p.pointer + 2) + "\n";
    // Without a record to repoint, the loop over exact below would check nothing and still pass.
    ASSERT_FALSE(exact.empty());

    // A dry run says the same and writes nothing.
    const CliRun dry = Run({"relocate", "@", "1", "--text", text, "--dry-run"}, path);
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out, expected);
    EXPECT_TRUE(Read(path) == p.bytes) << "a dry run wrote";

    const CliRun run = Run({"relocate", "@", "1", "--text", text}, path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");

    // Every changed byte is the new text or an address now $F00000.
    const Bytes after = Read(path);
    ASSERT_EQ(after.size(), p.bytes.size());
    EXPECT_TRUE(Bytes(after.begin() + kArea, after.begin() + kArea + count) == encoded);
    // Half-open ranges that may differ: the new text, the pointer field of each repointed record
    // and the address bytes of the planted jump. Any change outside them fails, including one to a
    // record reported as "left".
    std::vector<std::pair<int64_t, int64_t>> allowed{{kArea, kArea + count}};
    for (const int r : exact) {
        const int32_t at = RecordOffset(r) + TptRecord::kPointerOffset;
        allowed.push_back({at, at + 4});
        EXPECT_EQ(RecordPointer(after, r), 0xF00000);
    }
    // Skips the two code bytes 1B 03, which must stay as they are; only the four address bytes
    // after them are rewritten.
    allowed.push_back({p.jump + 2, p.jump + 6});
    EXPECT_TRUE(Bytes(after.begin() + p.jump + 2, after.begin() + p.jump + 6) == Le32(0xF00000));
    for (const int64_t at : Changed(p.bytes, after)) {
        bool ok = false;
        for (const auto& [from, to] : allowed) ok = ok || (at >= from && at < to);
        EXPECT_TRUE(ok) << "changed 0x" << Hex(static_cast<uint32_t>(at));
    }
    // The old string keeps its bytes; the middle jump still points into it.
    EXPECT_TRUE(Bytes(after.begin() + p.middle, after.begin() + p.middle + 6) ==
                Bytes(p.bytes.begin() + p.middle, p.bytes.begin() + p.middle + 6));
}

TEST_F(FitCommands, RelocateCompressedWritesTheCompressedBytes) {
    const std::string path = Write(base_);
    const Row row = FitsOnlyCompressed(path);
    ASSERT_GE(row.index, 0);
    const CliRun run =
        Run({"relocate", "@", std::to_string(row.index), "--text", row.text, "--compress"}, path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 is a starts-with test. Only the first line is fixed here; the lines
    // for the repointed references depend on the row that was found.
    EXPECT_EQ(run.out.rfind("moved to $F00000 (file offset 0x300200), " +
                                std::to_string(row.compressed) + " bytes\n",
                            0),
              0u)
        << run.out;
    Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
    session.TextDictionary = LoadDictionary(*session.image);
    // Decodes at the new place rather than at the row's old offset, where the old string would
    // give the same text and prove nothing.
    EXPECT_EQ(DecodeText(*session.image, session.TextDictionary, kArea, true), row.text);
}

struct RelocateRefusal {
    const char* name;
    bool expanded;
    // Marks the odd blocks from 1 to 4093 as used, so that free blocks stand alone with 256 bytes
    // each. The case's text is 299 letters plus one end byte, 300 bytes, and so needs two
    // adjoining blocks.
    bool noFreeRun;
    std::string text;
    std::vector<std::string> flags;
    std::string message;
};
void PrintTo(const RelocateRefusal& c, std::ostream* os) { *os << c.name; }

class RelocateRefused : public FitCommands,
                        public ::testing::WithParamInterface<RelocateRefusal> {};

TEST_P(RelocateRefused, WritesNothing) {
    const RelocateRefusal& c = GetParam();
    Bytes bytes = base_;
    // Cuts the file right where the expanded area would begin, which is the size the refusal
    // quotes.
    if (!c.expanded) bytes.resize(0x300200);
    // Every other block used: no run of two is left.
    if (c.noFreeRun)
        for (int i = 1; i < 4095; i += 2) Put(bytes, kArea + 256 * i, {0x78, 0x02});
    const std::string path = Write(bytes);
    std::vector<std::string> args{"relocate", "@", "1", "--text", c.text};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const CliRun run = Run(args, path);
    EXPECT_EQ(run.exitCode, 1);
    // Nothing may reach standard output, not even for the dry run: a "moved to" line would
    // announce a move that is refused.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Err(c.message));
    EXPECT_TRUE(Read(path) == bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelocateRefused,
    ::testing::Values(
        RelocateRefusal{"NoFreeRun",
                        true,
                        true,
                        std::string(299, 'a') + "[02]",
                        {},
                        "No free space of 300 bytes is left in the expanded area."},
        RelocateRefusal{"BracketError", true, false, "Hi[02", {}, kBracketErrorMessage},
        RelocateRefusal{"NoEndCode", true, false, "A new line", {}, kNoEndRefusal},
        RelocateRefusal{"NoEndCodeDryRun", true, false, "A new line", {"--dry-run"}, kNoEndRefusal},
        RelocateRefusal{"Unshowable", true, false, "Caf\xC3\xA9[02]", {}, kAccent},
        RelocateRefusal{"NotExpanded",
                        false,
                        false,
                        "Hi[02]",
                        {},
                        "Relocating needs an expanded image of at least 0x4001FF bytes; this "
                        "image has 0x300200. Expand it first."},
        RelocateRefusal{"FromTheExpandedListing",
                        true,
                        false,
                        "Hi[02]",
                        {"--mode", "expanded"},
                        "Only strings of the pointer table and raw listings can be relocated."}),
    [](const auto& info) { return std::string(info.param.name); });

// What the checks refuse goes with --no-checks, as it is.
TEST_F(FitCommands, RelocateWithoutChecksWritesTheTextAsItIs) {
    const std::string path = Write(base_);
    const CliRun run = Run({"relocate", "@", "1", "--no-checks", "--text", "A new line"}, path);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Bytes after = Read(path);
    // Ten bytes for ten characters, spelled out here rather than taken from EncodeText. There is
    // no closing 02, as the option adds none on its own.
    const Bytes expected = {0x71, 0x50, 0x9E, 0x95, 0xA7, 0x50, 0x9C, 0x99, 0x9E, 0x95};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + kArea));
}

// A raw row no record or code reaches: a moved copy would never be read.
TEST_F(FitCommands, RelocateRefusesARawStringNothingPointsTo) {
    const std::string path = Write(base_);
    int lonely = -1;
    {
        Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
        LabelList labels;
        FillListing(session, ListingMode::RawText, labels);
        // Starts at 1 because row 0 is kept for the opposite case at the end, and stops at the
        // first row for which FindReferences reports no success.
        for (int i = 1; i < session.EntryTable.count() && lonely < 0; ++i)
            if (!FindReferences(*session.image, session.EntryTable.entries[size_t(i)].pointer).ok)
                lonely = i;
    }
    // Guards the runs below: with no such row in the image, -1 would be passed to the tool as an
    // index.
    ASSERT_GT(lonely, 0);
    // Both runs must leave the file as it was, so they can share it. The move that succeeds comes
    // last because it changes the image.
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args{"relocate", "@",     std::to_string(lonely), "--mode", "raw",
                                      "--text",   "Hi[02]"};
        if (dryRun) args.push_back("--dry-run");
        const CliRun run = Run(args, path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, Err("Nothing points to the start of this string, so a moved copy "
                               "would never be shown."));
        EXPECT_TRUE(Read(path) == base_);
    }
    // Row 0 is $C51B12, a record's: it moves.
    const CliRun moved = Run({"relocate", "@", "0", "--mode", "raw", "--text", "Hi[02]"}, path);
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(moved.out.rfind("moved to $F00000", 0), 0u) << moved.out;
}

TEST_F(FitCommands, RefsListsRecordsAndCodesIntoTheStringInFileOrder) {
    Planted p = Plant(base_);
    const std::string path = Write(p.bytes);
    {
        Session session(std::move(OpenRom(path, RomImage::Access::ReadOnly).image));
        p.size = WalkString(*session.image, SnesToFileOffset(p.pointer));
    }
    std::string expected;
    // One range over the whole string: refs lists records at the start and in the middle alike,
    // each with the address it holds, where relocate would separate them into "record" and "left".
    for (const int r : RecordsInto(p.bytes, p.pointer, p.pointer + p.size - 1))
        expected +=
            "record\t" + Hex(RecordOffset(r)) + "\t" + Hex(RecordPointer(p.bytes, r)) + "\n";
    std::string group = "[1B 03";
    for (const uint8_t b : Le32(p.pointer)) group += " " + Hex(b + 0x100).substr(1);
    // The codes follow the records because they were planted in the expanded area, and the jump
    // comes before the middle one because block 3 lies before block 5.
    expected += "code\t" + Hex(p.jump) + "\t" + group + "]\t" + Hex(p.pointer) + "\n";
    group = "[0A";
    for (const uint8_t b : Le32(p.pointer + 2)) group += " " + Hex(b + 0x100).substr(1);
    expected += "code\t" + Hex(p.middle) + "\t" + group + "]\t" + Hex(p.pointer + 2) + "\n";

    const CliRun byRow = Run({"refs", "@", "1"}, path);
    EXPECT_EQ(byRow.exitCode, 0) << byRow.err;
    EXPECT_EQ(byRow.out, expected);
    // The same address with a dollar sign, with 0x and bare; the bare form must be read as
    // hexadecimal too. Each has to give the same output as the row number.
    for (const std::string& form : {"$" + Hex(p.pointer), "0x" + Hex(p.pointer), Hex(p.pointer)}) {
        const CliRun byAddress = Run({"refs", "@", "--address", form}, path);
        EXPECT_EQ(byAddress.exitCode, 0) << form << byAddress.err;
        EXPECT_EQ(byAddress.out, expected) << form;
    }
    EXPECT_TRUE(Read(path) == p.bytes);
}

TEST_F(FitCommands, RefsSaysWhenNothingReachesTheString) {
    const std::string path = Write(base_);
    // A filler block of the expanded area: nothing points there.
    const CliRun run = Run({"refs", "@", "--address", "$F00100"}, path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Err("No references found."));

    const CliRun both = Run({"refs", "@", "1", "--address", "$F00100"}, path);
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("Give INDEX or --address, not both."), std::string::npos) << both.err;
}

}  // namespace
}  // namespace qm::test
