// Hostile images through the core and through quillmark-cli: each opens or
// is refused with its message, lists what it holds, and never crashes or
// hangs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FaultSupport.h"
#include "actions/edit/Apply.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "tests/common/Sockets.h"

namespace qm::faults {
namespace {

using qm::test::SocketAt;

// The end is exclusive: WordsWithoutEnd fills up to this offset and NoEndOfString resumes its
// changes at it. Both start the range at 0x8BE3E, which gives 7667 bytes.
constexpr int64_t kDictionaryEnd = 0x8DC31;

// The maker is a plain function pointer, so a case can use a free function or a lambda without
// captures, and its image is built when the test runs rather than when the table is.
struct HostileCase {
    const char* name;
    Bytes (*make)();
    bool accepted;
    // Not looked at for a refused case, since the test returns before it lists anything.
    int pointerEntries;  // the pointer table listing's count; -1: any
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const Bytes& Base() { return GeneratedImage(); }
// Requires n to be no more than the size of the base image; a larger n would form an iterator past
// its end.
Bytes Cut(int64_t n) { return Bytes(Base().begin(), Base().begin() + n); }
// An image of 3146240 equal bytes. With titled set, the title is the one part that differs from
// the fill, so such a pair of cases shows that the title alone decides between refused and
// accepted.
Bytes Filled(uint8_t b, bool titled) {
    Bytes image(0x300200, b);
    if (titled) {
        const char title[] = "EARTH BOUND (J)";
        // Copies the 15 characters and leaves out the terminating zero, so the byte after the
        // title keeps the fill value.
        std::copy(title, title + 15, image.begin() + kTitleOffset);
    }
    return image;
}
// Records the generated image holds whole below a cut, with listed pointers.
int RecordsBefore(int64_t cut) {
    int n = 0;
    // A record counts when its last byte lies before the cut. A cut at kFirst + 17 * 100 + 5
    // leaves, with records of 17 bytes, 100 whole ones and a rest of 5 bytes that is not counted.
    for (int64_t r = TptRecord::kFirst;
         r + TptRecord::kSize <= std::min<int64_t>(cut, TptRecord::kEnd); r += TptRecord::kSize) {
        const Bytes& b = Base();
        // The pointer is little-endian in bytes 13 to 16: F3 A2 C6 00 reads as 0x00C6A2F3. The top
        // byte is cast before its shift because a value of 0x80 or more shifted by 24 does not fit
        // a signed int.
        const uint32_t p =
            b[r + 13] | b[r + 14] << 8 | b[r + 15] << 16 | static_cast<uint32_t>(b[r + 16]) << 24;
        // The bool adds 1 for a pointer that lands in a text range and 0 for any other, so whole
        // records with unlisted pointers leave the count alone.
        n += InValidTextRange(SnesToFileOffset(static_cast<int32_t>(p)));
    }
    return n;
}
// A negative length keeps the size of the base image. Any other length must be at least 0x8BE3E,
// or the second fill would start past the end.
Bytes WordsWithoutEnd(int64_t length) {
    Bytes image = Base();
    std::fill(image.begin() + 0x8BE3E, image.begin() + kDictionaryEnd, 0x70);
    if (length >= 0) {
        image.resize(static_cast<size_t>(length));
        // Fills up to the new end, so that the file ends without any other value after 0x8BE3E. A
        // length of 5000 bytes past that offset stops inside the dictionary range.
        std::fill(image.begin() + 0x8BE3E, image.end(), 0x70);
    }
    return image;
}
// Turns the 0x02 bytes that end strings into 0x70, so that a reader looking for an end runs on. A
// negative length keeps the size.
Bytes NoEndOfString(int64_t length) {
    Bytes image = Base();
    for (size_t i = kTextRangeFirst; i < image.size(); ++i) {
        // The dictionary stays as it was, so that this case differs from the base in its strings
        // and not in the words they refer to.
        if (i >= 0x8BE3E && i < kDictionaryEnd) continue;
        // A 0x02 inside a record may be part of a pointer. Changing it would move the pointer and
        // make the count from RecordsBefore, which reads the unchanged base, wrong.
        if (i >= static_cast<size_t>(TptRecord::kFirst) && i < static_cast<size_t>(TptRecord::kEnd))
            continue;
        if (image[i] == 0x02) image[i] = 0x70;
    }
    if (length >= 0) image.resize(static_cast<size_t>(length));
    return image;
}
// TextPastTheEndOfTheFileIsRefused also uses this image, and its expected message depends on the
// three bytes kept: the file is 0x2F5023, or 3100707, bytes long.
Bytes StringCut() {
    // Inside the first string of the last raw range.
    return Cut(0x2F5020 + 3);
}

// The two title cuts mark the border: 7 of its 15 characters are refused, all 15 are accepted even
// with nothing after them. The RecordsBefore counts are worked out while this table is
// initialized, so the base image is already generated then.
const HostileCase kCases[] = {
    {"Empty", [] { return Bytes(); }, false, 0},
    {"OneByte", [] { return Bytes{0x00}; }, false, 0},
    {"HeaderOnly", [] { return Cut(0x200); }, false, 0},
    {"CutInsideTheTitle", [] { return Cut(kTitleOffset + 7); }, false, 0},
    {"CutJustAfterTheTitle", [] { return Cut(kTitleOffset + 15); }, true, 0},
    {"CutInsideTheDictionary", [] { return Cut(0x8BE3E + 100); }, true, 0},
    {"CutInsideThePointerTable", [] { return Cut(TptRecord::kFirst + 17 * 100 + 5); }, true,
     RecordsBefore(TptRecord::kFirst + 17 * 100 + 5)},
    {"CutInsideAString", StringCut, true, RecordsBefore(TptRecord::kEnd)},
    {"DictionaryWithoutZeroByte", [] { return WordsWithoutEnd(-1); }, true,
     RecordsBefore(TptRecord::kEnd)},
    {"DictionaryWithoutZeroByteToTheEnd", [] { return WordsWithoutEnd(0x8BE3E + 5000); }, true, 0},
    {"AllZeros", [] { return Filled(0x00, false); }, false, 0},
    {"AllFF", [] { return Filled(0xFF, false); }, false, 0},
    {"AllZerosButTheTitle", [] { return Filled(0x00, true); }, true, 0},
    {"AllFFButTheTitle", [] { return Filled(0xFF, true); }, true, 0},
    {"SixteenMegabytes",
     [] {
         Bytes b = Base();
         // The padding goes after the base's own bytes, so the pointer table is untouched and the
         // expected count is that of the whole table.
         b.resize(16 << 20, 0xFF);
         return b;
     },
     true, RecordsBefore(TptRecord::kEnd)},
    {"NoEndOfString", [] { return NoEndOfString(-1); }, true, RecordsBefore(TptRecord::kEnd)},
    {"NoEndOfStringToTheEnd", [] { return NoEndOfString(0x2F6000); }, true,
     RecordsBefore(TptRecord::kEnd)},
};

class HostileImage : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        WriteFile(path_, GetParam().make());
        // Read back from the disk rather than kept from make(), so the later comparisons are
        // between two reads of the same file.
        original_ = ReadFile(path_);
    }
    // Must stay declared before path_, whose initializer calls it; members are initialized in the
    // order of their declaration.
    ScratchDir dir_;
    std::string path_ = dir_.File("hostile.smc");
    Bytes original_;
};

// The listing counts, per mode, as the core builds them.
std::vector<size_t> CoreCounts(Session& session) {
    std::vector<size_t> counts;
    LabelList labels;
    // The order fixes the meaning of the result: index 0 is the pointer table, 1 the raw text and
    // 2 the expanded ROM. Both tests index the counts by these positions.
    for (ListingMode mode :
         {ListingMode::PointerTable, ListingMode::RawText, ListingMode::ExpandedRom}) {
        FillListing(session, mode, labels);
        // One label list serves all three modes, so this also notices labels left over from the
        // mode before.
        EXPECT_EQ(labels.size(), session.EntryTable.entries.size());
        counts.push_back(labels.size());
    }
    return counts;
}

TEST_P(HostileImage, OpensOrIsRefusedAndListsWhatItHolds) {
    const HostileCase& c = GetParam();
    OpenRomResult open = OpenRom(path_, RomImage::Access::ReadOnly);
    // A refused open is checked for its outcome, message and caption, and the test ends before
    // anything touches open.image.
    if (!c.accepted) {
        EXPECT_EQ(open.outcome, OpenRomResult::Outcome::RefusedUnknown);
        EXPECT_EQ(open.message, kUnknownMessage);
        EXPECT_EQ(open.caption, kUnknownCaption);
        return;
    }
    // Fatal on purpose: the image is moved into the session next, and the listings need one that
    // was accepted.
    ASSERT_EQ(open.outcome, OpenRomResult::Outcome::Accepted) << open.message;
    Session session(std::move(open.image));
    const std::vector<size_t> counts = CoreCounts(session);
    if (c.pointerEntries >= 0) {
        EXPECT_EQ(counts[0], static_cast<size_t>(c.pointerEntries));
    }
    // This holds for short images too. The one cut at 0x8BE3E + 100 ends well before the last raw
    // range at 0x2F5020, yet that range still has to give a row.
    EXPECT_GE(counts[1], 11u) << "every raw range lists at least its first string";
    EXPECT_GE(counts[2], 1u);
    EXPECT_TRUE(ReadFile(path_) == original_) << "reading changed the image";
}

// Rows of "list" output, found by their leading index.
size_t ListedRows(const std::string& out) {
    // Counts a line when it starts with the next index expected, beginning at 0, and passes over
    // other lines. "0\tA\n1\tB\nnote\n2\tC" gives 3, while a list that jumps from 0 to 2 stops at
    // 1, so a gap shows up as a wrong count.
    size_t rows = 0;
    for (size_t at = 0; at < out.size();) {
        const std::string prefix = std::to_string(rows) + "\t";
        if (out.compare(at, prefix.size(), prefix) == 0) ++rows;
        const size_t nl = out.find('\n', at);
        // The last line may lack its newline; it has been compared by now, so leaving the loop
        // loses nothing.
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return rows;
}

TEST_P(HostileImage, ThroughTheCommandLineTool) {
    if (CliPath().empty()) GTEST_SKIP() << "this build has no quillmark-cli";
    const HostileCase& c = GetParam();
    const char* modes[] = {"pointer", "raw", "expanded"};
    std::vector<size_t> counts;
    // The core's counts are the standard for the tool's rows. The session is confined to this
    // block, so it is gone before the tool opens the same path.
    if (c.accepted) {
        OpenRomResult open = OpenRom(path_, RomImage::Access::ReadOnly);
        ASSERT_EQ(open.outcome, OpenRomResult::Outcome::Accepted);
        Session session(std::move(open.image));
        counts = CoreCounts(session);
    }
    // The tool refuses the expanded listing of a shorter image, as the
    // window grays it, and a decode at or past the end of the file.
    const bool expandedListing = original_.size() >= kExpandedImageLimit;
    // One index serves modes, counts and, through the cast below, ListingMode. All three must keep
    // the same order.
    for (int m = 0; m < 3; ++m) {
        const CliRun run = RunCli({"list", path_, "--mode", modes[m]});
        SCOPED_TRACE(std::string("list --mode ") + modes[m] + ": " + run.how);
        if (!c.accepted) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(kUnknownMessage), std::string::npos) << run.err;
            continue;
        }
        // Here the tool and the core differ: CoreCounts expects a row from this mode at any size,
        // whereas the tool exits with 1 below the limit.
        if (m == static_cast<int>(ListingMode::ExpandedRom) && !expandedListing) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("at least 0x4001FF bytes"), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ListedRows(run.out), counts[m]);
    }
    const std::string dump = dir_.File("dump.txt");
    // Strictly greater, because the byte at 0x51D12 itself must exist. A file of exactly 0x51D12
    // bytes ends one byte before it.
    const bool decodable = original_.size() > 0x51D12;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path_},
          {"decode", path_, "0x51D12", "--log"},
          {"decode", path_, "0x7FFFFFFF"},
          {"dump", path_, "--mode", "raw", "--output", dump},
          {"show", path_, "0", "--mode", "raw"},
          {"details", path_, "0", "--mode", "raw", "--page", "interpreter"}}) {
        const CliRun run = RunCli(args);
        SCOPED_TRACE(args[0] + ": " + run.how);
        // args[2] is read for decode alone; the test of args[0] comes first because info has just
        // two arguments.
        const bool refused = args[0] == "decode" && (args[2] == "0x7FFFFFFF" || !decodable);
        // Reads as (accepted and not refused) ? 0 : 1, so a refused image makes all six commands
        // exit with 1.
        EXPECT_EQ(run.exitCode, c.accepted && !refused ? 0 : 1) << run.err;
    }
    EXPECT_TRUE(ReadFile(path_) == original_) << "reading changed the image";
}

INSTANTIATE_TEST_SUITE_P(Images, HostileImage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths that are not files: refused at once by every command, naming the
// path and what it is. An ordinary open of a FIFO waits for ever.
TEST(HostilePath, NotAFileIsRefusedByEveryCommandWithoutWaiting) {
    ScratchDir dir;
    const std::string fifo = dir.File("fifo.smc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = SocketAt(dir.File("socket.smc"));
    const struct {
        std::string path;
        std::string says;
    } kPaths[] = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {socketPath, "it is a socket, not a regular file"},
        {dir.File(""), "Is a directory"},
    };
    for (const auto& p : kPaths) {
        // An entry without a path has nothing to open and is passed over.
        if (p.path.empty()) continue;
        const std::string message = "Cannot open " + p.path + ": " + p.says;
        for (auto access : {RomImage::Access::ReadWrite, RomImage::Access::ReadOnly})
            EXPECT_EQ(OpenRom(p.path, access).message, message);
        // The core's part above still runs for each path when there is no tool.
        if (CliPath().empty()) continue;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", p.path},
              {"list", p.path},
              {"show", p.path, "0"},
              {"decode", p.path, "0x51D12"},
              {"details", p.path, "0", "--page", "rom"},
              {"search", p.path, "a"},
              {"dump", p.path, "--output", dir.File("dump.txt")},
              {"apply", p.path, "0", "--text", "Hi[02]"},
              {"edit-tpt", p.path, "0", "--pointer", "C6A2F3", "--sprite", "1", "--movement", "1"},
              {"expand", p.path}}) {
            const CliRun run = RunCli(args, 20);
            SCOPED_TRACE(args[0] + " " + p.path + ": " + run.how);
            EXPECT_EQ(run.exitCode, 1);
            // The whole of the error output is compared, so a second complaint about the text, the
            // pointer or another argument would fail the test.
            EXPECT_EQ(run.err, "quillmark-cli: " + message + "\n");
        }
    }
    EXPECT_FALSE(Exists(dir.File("dump.txt")));
}

// A string that runs into the end of the file measures 4000 bytes from the
// 0xFF bytes read past it; a text the file cannot hold is refused with what
// the file lacks, by the core and the tool, guard on or off.
TEST(HostileImageEnd, TextPastTheEndOfTheFileIsRefused) {
    // The file has one byte at 0x300200, where the string starts. The text is 35 characters and an
    // end byte, 36 in all, so 35 are lacking.
    build::ImageOptions padded;
    padded.seed = 11;
    padded.padTo = 0x300201;
    const struct {
        const char* name;
        Bytes bytes;
        ListingMode mode;
        const char* modeName;
        int32_t offset;  // of the string that runs into the end
        const char* text;
        const char* message;
        const char* cliMessage;  // the tool's, where it refuses before the core
    } kCases[] = {
        {"OneBytePastTheImage", build::BuildImage(padded), ListingMode::ExpandedRom, "expanded",
         0x300200, "Hello there, this runs past the end[02]",
         "The new text needs 36 bytes from file offset 0x300200, past the end of the image "
         "(3146241 bytes): the file lacks 35 bytes.\nNothing was written.",
         // The tool refuses the expanded listing itself on an image this short.
         "The expanded ROM listing needs an image of at least 0x4001FF bytes; this one is "
         "3146241 bytes. Expand it first (quillmark-cli expand IMAGE)."},
        {"CutInsideAString", StringCut(), ListingMode::RawText, "raw", 0x2F5020, "Hello[02]",
         "The new text needs 6 bytes from file offset 0x2F5020, past the end of the image "
         "(3100707 bytes): the file lacks 3 bytes.\nNothing was written.",
         nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("p.smc");
        WriteFile(path, c.bytes);
        Session session(OpenForUpdate(path));
        LabelList labels;
        FillListing(session, c.mode, labels);
        // Finds the row by where its pointer lands in the file rather than by a fixed index; the
        // first match ends the search.
        int row = -1;
        for (int i = 0; i < session.EntryTable.count() && row < 0; ++i)
            if (SnesToFileOffset(session.EntryTable.entries[static_cast<size_t>(i)].pointer) ==
                c.offset)
                row = i;
        ASSERT_GE(row, 0) << "no row for the string at the end";
        // Both passes use the same session and row. That works because the first attempt must
        // leave the file unchanged.
        for (bool guard : {true, false}) {
            const ApplyResult r = ApplyChanges(session, row, c.text, guard);
            EXPECT_EQ(r.outcome, ApplyResult::Outcome::WriteFailed);
            EXPECT_EQ(r.message, c.message);
            if (CliPath().empty()) continue;
            std::vector<std::string> args{
                "apply", path, std::to_string(row), "--mode", c.modeName, "--text", c.text};
            if (!guard) args.push_back("--no-guard");
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.exitCode, 1) << run.how;
            EXPECT_EQ(run.err, CliLines(c.cliMessage ? c.cliMessage : c.message));
        }
        // Compared after both guard settings and the tool's runs, so a write by any of them shows
        // here.
        EXPECT_TRUE(ReadFile(path) == c.bytes) << "the file grew or changed";
    }
}

}  // namespace
}  // namespace qm::faults
