// quillmark-cli's conventions: how it reads numbers, what it refuses and how
// it says so, its --json documents, its exit status after a write, and
// add-header. Each case runs the built tool on a fresh copy of an image.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <functional>
#include <map>

#include "../common/TempFiles.h"
#include "CliRunner.h"
#include "actions/listing/Details.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "cli/Json.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

// Readable failures for the JSON fields.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// File offset where the walk over the dictionary words begins in MakeOddWords. The walk treats the
// words as lying back to back from here, with one extra byte after each, so this must agree with
// where BuildImage puts the first word.
constexpr int64_t kDictionaryOffset = 0x8BE3E;

// The image kinds the cases run on, each built once.
enum class Img {
    // Each kind is also the key of the cache in ImageBytes and has its own branch there. A new
    // kind without a branch would fall out of the switch with default options and come out the
    // same as Base.
    Base,
    Expanded,
    AtExpandedLimit,
    ShortOfExpandedLimit,
    ShortOfUsual,
    Headerless,
    OddWords
};

// A dictionary word of the base image made of tab, line feed, carriage
// return and the 8-bit byte 0xCF, and the row whose string is that word.
struct OddWords {
    Bytes bytes;
    // Stays -1 when MakeOddWords gives up early or finds no string long enough. The tests that
    // need the row assert that it is 0 or more before they use it as an index.
    int row = -1;
};

Bytes Build(const build::ImageOptions& options) { return build::BuildImage(options); }

// Opens the image in this process, so that a test can compute its expected values with the
// editor's own functions and compare them with what the tool prints. The function returns a value,
// which rules out ASSERT macros in it, so a failed open is recorded and the caller has to test the
// pointer it gets.
std::unique_ptr<RomImage> OpenPath(const std::string& path) {
    OpenRomResult open = OpenRom(path, RomImage::Access::ReadOnly);
    EXPECT_EQ(open.outcome, OpenRomResult::Outcome::Accepted) << open.message;
    return std::move(open.image);
}

// Patches the base image in two steps. First a dictionary word is overwritten with the odd
// characters, then a listed string is turned into a reference to that word. The listing in between
// is needed to learn where the strings lie and how long they are. Any early return leaves row at
// -1.
OddWords MakeOddWords() {
    OddWords odd;
    build::ImageFacts facts;
    odd.bytes = build::BuildImage({}, &facts);
    int64_t at = kDictionaryOffset;
    // k counts words from 0 and at follows along in the file. A word of 3 bytes moves at by 4, its
    // length and the one byte behind it. The walk stops at the first word of four bytes or more,
    // so the four bytes copied below stay inside that word.
    size_t k = 0;
    while (k < facts.words.size() && facts.words[k].size() < 4) at += facts.words[k++].size() + 1;
    if (k == facts.words.size()) return odd;
    // Text bytes are stored 0x30 above the character they show, so the tab (0x09) becomes 0x39,
    // the line feed 0x3A and the carriage return 0x3D. The last byte, 0xFF, reads back as 0xCF, a
    // character outside ASCII.
    const uint8_t word[] = {'\t' + 0x30, '\n' + 0x30, '\r' + 0x30, 0xFF};
    std::copy(word, word + 4, odd.bytes.begin() + at);

    // The first listed string of three bytes or more becomes a reference to it.
    TempDir dir;
    const std::string path = dir.File("odd.smc");
    // The file gets the image with the new word but without the reference. It serves just to list
    // the strings; the reference is then written into odd.bytes, which is what the caller
    // receives.
    if (!WriteBytes(path, odd.bytes)) return odd;
    Session session(OpenPath(path));
    RomImage* image = session.image.get();
    if (!image) return odd;
    LabelList labels;
    std::vector<int32_t> sizes;
    // Fills the session's entry table as well as labels and sizes. All three share the row index,
    // which is why sizes[i] can be paired with entries[i] below.
    FillListing(session, ListingMode::PointerTable, labels, &sizes);
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The reference takes two bytes and the 0x02 after it a third. A shorter string would let
        // the patch run into whatever follows it.
        if (sizes[i] < 3) continue;
        // References count words from 1 while k counts from 0. The first byte carries the number's
        // high part on top of 0x15 and the second its low part: word k = 299 is entry 300, written
        // as 0x16 0x2C.
        const int entry = static_cast<int>(k) + 1;
        const int32_t offset = SnesToFileOffset(session.EntryTable.entries[i].pointer);
        odd.bytes[offset] = static_cast<uint8_t>(0x15 + entry / 256);
        odd.bytes[offset + 1] = static_cast<uint8_t>(entry % 256);
        // The test of show --json sees this byte as the trailing [02], and counts it in the
        // string's size of 3.
        odd.bytes[offset + 2] = 0x02;
        odd.row = static_cast<int>(i);
        break;
    }
    return odd;
}

const Bytes& ImageBytes(Img img) {
    // Building an image is repeated work for dozens of cases, so the bytes are kept for the life
    // of the process. References into a std::map stay valid when other keys are added, so a caller
    // may hold one while another kind is built.
    static std::map<Img, Bytes> built;
    auto found = built.find(img);
    if (found != built.end()) return found->second;
    build::ImageOptions options;
    switch (img) {
        case Img::Base:
            break;
        case Img::Expanded:
            options.expanded = true;
            break;
        case Img::AtExpandedLimit:
            options.padTo = kExpandedImageLimit;
            break;
        case Img::ShortOfExpandedLimit:
            // One byte under the limit, 4194814 bytes, to pair with AtExpandedLimit at 4194815
            // (0x4001FF). Together they pin the exact size at which the expanded listing is
            // allowed.
            options.padTo = kExpandedImageLimit - 1;
            break;
        case Img::ShortOfUsual:
            options.truncateTo = 0x300200 - 1;
            break;
        case Img::Headerless:
            options.withHeader = false;
            break;
        case Img::OddWords:
            // Returns from inside the switch because this image is made by patching finished
            // bytes, not by build options.
            return built[img] = MakeOddWords().bytes;
    }
    return built[img] = Build(options);
}

int OddRow() {
    // Runs MakeOddWords again, apart from the bytes cached in ImageBytes, and keeps just the row.
    // The two belong together as long as BuildImage gives the same image for the same options.
    static const int row = MakeOddWords().row;
    return row;
}

// A fresh copy of an image in its own folder, and the tool run on it.
class Scratch {
public:
    // The body runs after both members are set up, so image_ already names a file in the new
    // folder. A constructor cannot hold ASSERT macros, hence EXPECT: a failed write marks the test
    // as failed but does not stop it.
    explicit Scratch(Img img) { EXPECT_TRUE(WriteBytes(image_, ImageBytes(img))); }
    const std::string& Image() const { return image_; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    Bytes Content() const { return ReadAll(image_); }
    // Static, so that a test can also read files the tool made elsewhere, such as the copy from
    // add-header. Going from char to uint8_t keeps the eight bits of each byte, so 0xCF stays 0xCF
    // even where char is signed.
    static std::vector<uint8_t> ReadAll(const std::string& path) {
        const std::string text = Slurp(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // "@" stands for the image's path.
    CliRun Run(std::vector<std::string> args, const std::string& stdoutPath = "",
               StdoutTo to = StdoutTo::Replace) const {
        // The arguments come in by value because they are changed here; the tables of cases are
        // shared and must keep their "@". Just an argument that is exactly "@" is replaced, so
        // "@.out" passes through and has to be resolved by the test that uses it.
        for (std::string& a : args)
            if (a == "@") a = image_;
        return RunCli(args, dir_.path(), stdoutPath, to);
    }

private:
    // Must be declared before image_, whose initializer calls dir_.File. Members are initialized
    // in the order they are declared, so swapping the two would use the folder before it exists.
    TempDir dir_;
    std::string image_ = dir_.File("image.smc");
};

// Every line the tool prints on standard error names it first; the usage
// lines name it too, never the path it was started by.
void ExpectErrorLines(const std::string& err) {
    // Walks the text line by line, so one stray line among good ones is caught. Empty text passes
    // without a check; tests that need a message compare the text themselves.
    size_t begin = 0;
    while (begin < err.size()) {
        const size_t end = err.find('\n', begin);
        // The last line must end in a line feed too. ASSERT leaves this function alone and not the
        // calling test, and without it end + 1 would wrap round to 0 and the loop would start
        // again.
        ASSERT_NE(end, std::string::npos) << "unterminated line: " << err.substr(begin);
        const std::string line = err.substr(begin, end - begin);
        // rfind with position 0 can match at the very start of the line and nowhere else, so it
        // serves as a starts-with test. A program name further along the line does not count.
        const bool named = line.rfind("quillmark-cli: ", 0) == 0 ||
                           line.rfind("Usage: quillmark-cli ", 0) == 0 ||
                           line.rfind("Try 'quillmark-cli ", 0) == 0;
        EXPECT_TRUE(named) << "line: " << line;
        EXPECT_EQ(line.find(QUILLMARK_CLI), std::string::npos) << "the build path shows: " << line;
        begin = end + 1;
    }
}

// --- numbers --------------------------------------------------------------

struct NumberCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // Looked for as a part of the output, so a case may give just the telling words, unlike
    // RefusalCase, which holds the whole text.
    std::string errPart;              // of standard error
    // Left empty when there is nothing to compare with. Otherwise this command line must succeed
    // on its own fresh image.
    std::vector<std::string> sameAs;  // another command line giving the same output and bytes
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The decimal spelling the prefixed ones are measured against: 335122 is 0x51D12. This constant
// and kTptPlain are defined above kNumberCases because the table copies them during start-up, and
// objects in one source file are initialized from top to bottom.
const std::vector<std::string> kDecodeDecimal = {"decode", "@", "335122"};
const std::vector<std::string> kTptPlain = {"edit-tpt", "@",   "4",          "--pointer", "C6A2F3",
                                            "--sprite", "300", "--movement", "7"};
// Gives the same command line as kTptPlain with another spelling of the pointer, so a difference
// in the result can come from the pointer alone. Unlike OFFSET, --pointer takes bare digits as
// hexadecimal.
std::vector<std::string> Tpt(const std::string& pointer) {
    return {"edit-tpt", "@", "4", "--pointer", pointer, "--sprite", "300", "--movement", "7"};
}

// Exit status 2 marks a command line refused as it is written, and 1 a request that was understood
// but could not be met. The limits come in pairs: 3146239 is the image's last byte and is decoded,
// 3146240 is one past it and gives 1; $7FFFFFFF still fits in 32 signed bits and gives 1, while
// 2147483648 is one more and gives 2.
const NumberCase kNumberCases[] = {
    {"OffsetWith0x", {"decode", "@", "0x51D12"}, 0, "", kDecodeDecimal},
    {"OffsetWithUpperX", {"decode", "@", "0X51d12"}, 0, "", kDecodeDecimal},
    {"OffsetWithDollar", {"decode", "@", "$51D12"}, 0, "", kDecodeDecimal},
    {"OffsetBareHex", {"decode", "@", "51D12"}, 2, "hexadecimal after 0x or $", {}},
    {"OffsetDollarAlone", {"decode", "@", "$"}, 2, "OFFSET must be decimal", {}},
    {"Offset0xAlone", {"decode", "@", "0x"}, 2, "OFFSET must be decimal", {}},
    {"OffsetTwoPrefixes", {"decode", "@", "$0x51D12"}, 2, "OFFSET must be decimal", {}},
    {"OffsetNegative",
     {"decode", "@", "-5"},
     2,
     "quillmark-cli: OFFSET counts bytes from the start of the file: it cannot be -5.\n",
     {}},
    {"OffsetOverInt32", {"decode", "@", "2147483648"}, 2, "OFFSET must be decimal", {}},
    {"OffsetLastByte", {"decode", "@", "3146239"}, 0, "", {}},
    {"OffsetAtTheEnd",
     {"decode", "@", "3146240"},
     1,
     "quillmark-cli: OFFSET 0x300200 is at or past the end of the image, which is 3146240 bytes "
     "long.\n",
     {}},
    {"OffsetFarPastTheEnd", {"decode", "@", "$7FFFFFFF"}, 1, "at or past the end of the image", {}},
    {"RowNegative",
     {"show", "@", "-1"},
     2,
     "quillmark-cli: Rows count from 0: INDEX cannot be -1.\n",
     {}},
    {"RowNegativeTwoDigits",
     {"details", "@", "-12", "--page", "raw"},
     2,
     "Rows count from 0: INDEX cannot be -12.",
     {}},
    {"RowNegativeBeforeOptions",
     {"apply", "@", "-3", "--text", "x"},
     2,
     "Rows count from 0: INDEX cannot be -3.",
     {}},
    {"RowInHex", {"show", "@", "0x3"}, 2, "INDEX must be a whole number, not '0x3'.", {}},
    {"AfterNegative",
     {"search", "@", "a", "--after", "-1"},
     2,
     "quillmark-cli: Rows count from 0: --after cannot be -1.\n",
     {}},
    {"AfterNegativeJoined",
     {"search", "@", "a", "--after=-7"},
     2,
     "Rows count from 0: --after cannot be -7.",
     {}},
    {"SearchTextWithADash",
     {"search", "@", "-x"},
     2,
     "quillmark-cli: Unknown option 'x'. A TEXT that starts with '-' goes after '--'.\n",
     {}},
    {"SearchTextAfterDashes",
     {"search", "@", "--", "-1"},
     1,
     "quillmark-cli: String not found.\n",
     {}},
    {"PointerWithDollar", Tpt("$C6A2F3"), 0, "", kTptPlain},
    {"PointerWith0x", Tpt("0xC6A2F3"), 0, "", kTptPlain},
    {"PointerWithUpperX", Tpt("0Xc6a2f3"), 0, "", kTptPlain},
    {"PointerSevenDigitsAfterDollar",
     Tpt("$1234567"),
     1,
     "quillmark-cli: --pointer: Please enter no more than 6 characters.\n",
     {}},
    {"PointerSevenDigitsAfter0x",
     Tpt("0x1234567"),
     1,
     "--pointer: Please enter no more than 6 characters.",
     {}},
};

class CliNumbers : public ::testing::TestWithParam<NumberCase> {};

// Runs the case on a fresh image and checks status, message and image bytes. Where an equal
// spelling is given, that one runs on a second image, and both the output and the resulting images
// must match.
TEST_P(CliNumbers, AreReadAsTheToolSays) {
    const NumberCase& c = GetParam();
    Scratch scratch(Img::Base);
    const CliRun run = scratch.Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    // Whatever goes wrong is told on standard error, so a script reading standard output gets
    // nothing it could take for a result.
    if (c.exitCode != 0) {
        EXPECT_EQ(run.out, "");
    }
    ExpectErrorLines(run.err);
    if (!c.sameAs.empty()) {
        // A separate copy, because edit-tpt writes. On the same image the second run would
        // overwrite the first one's change, and a pointer read wrongly the first time would go
        // unnoticed.
        Scratch other(Img::Base);
        const CliRun reference = other.Run(c.sameAs);
        // If the reference failed as well, two empty outputs and two untouched images would
        // compare equal, and the case would pass without having shown anything.
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        EXPECT_EQ(run.out, reference.out);
        EXPECT_TRUE(scratch.Content() == other.Content()) << "the images differ";
    }
    if (c.exitCode != 0) {
        EXPECT_TRUE(scratch.Content() == ImageBytes(Img::Base)) << "a refusal wrote";
    }
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores and wants no duplicates. The name of a new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, CliNumbers, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- refusals and warnings -------------------------------------------------

const std::string kExpandedRefusal =
    "quillmark-cli: The expanded ROM listing needs an image of at least 0x4001FF bytes; this one "
    "is 3146240 bytes. Expand it first (quillmark-cli expand IMAGE).\n";

// Also holds commands that succeed, with exitCode 0: those at the edge of a refusal, and those
// that warn and carry on.
struct RefusalCase {
    const char* name;
    Img img;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // all of standard error
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The expanded listing is asked for through several commands, and all of them have to answer with
// the same text. ExpandedOneByteShort and ExpandedAtTheLimit stand on either side of the size
// limit. RowOutsideListing asks for 1393, the first index past the 1393 rows numbered 0 to 1392.
const RefusalCase kRefusalCases[] = {
    {"ExpandedList", Img::Base, {"list", "@", "--mode", "expanded"}, 1, kExpandedRefusal},
    {"ExpandedShow", Img::Base, {"show", "@", "0", "--mode", "expanded"}, 1, kExpandedRefusal},
    {"ExpandedDetails",
     Img::Base,
     {"details", "@", "0", "--mode", "expanded", "--page", "raw"},
     1,
     kExpandedRefusal},
    {"ExpandedSearch",
     Img::Base,
     {"search", "@", "a", "--mode", "expanded", "--json"},
     1,
     kExpandedRefusal},
    {"ExpandedDump", Img::Base, {"dump", "@", "--mode", "expanded"}, 1, kExpandedRefusal},
    {"ExpandedApply",
     Img::Base,
     {"apply", "@", "0", "--mode", "expanded", "--text", "[02]"},
     1,
     kExpandedRefusal},
    {"ExpandedExpand", Img::Base, {"expand", "@", "--mode", "expanded"}, 1, kExpandedRefusal},
    {"ExpandedOneByteShort",
     Img::ShortOfExpandedLimit,
     {"list", "@", "--mode", "expanded"},
     1,
     "quillmark-cli: The expanded ROM listing needs an image of at least 0x4001FF bytes; this one "
     "is 4194814 bytes. Expand it first (quillmark-cli expand IMAGE).\n"},
    {"ExpandedAtTheLimit", Img::AtExpandedLimit, {"list", "@", "--mode", "expanded"}, 0, ""},
    {"ExpandedOnExpandedImage", Img::Expanded, {"show", "@", "0", "--mode", "expanded"}, 0, ""},
    {"InfoShortImage",
     Img::ShortOfUsual,
     {"info", "@"},
     0,
     "quillmark-cli: warning: the image is 3146239 bytes, shorter than the usual 0x300200; "
     "strings past its end read as FF bytes.\n"},
    {"InfoUsualImage", Img::Base, {"info", "@"}, 0, ""},
    {"InfoJsonShortImage",
     Img::ShortOfUsual,
     {"info", "@", "--json"},
     0,
     "quillmark-cli: warning: the image is 3146239 bytes, shorter than the usual 0x300200; "
     "strings past its end read as FF bytes.\n"},
    {"RefusedImage",
     Img::Headerless,
     {"info", "@"},
     1,
     "quillmark-cli: This is an unrecognized ROM.\n"},
    {"RowOutsideListing",
     Img::Base,
     {"show", "@", "1393"},
     1,
     "quillmark-cli: INDEX 1393 is outside the listing (0 to 1392).\n"},
    {"UsageError",
     Img::Base,
     {"details", "@", "0"},
     2,
     "quillmark-cli: Missing --page.\nUsage: quillmark-cli details IMAGE INDEX --page PAGE "
     "[options]\n"
     "Try 'quillmark-cli details --help' for more.\n"},
    {"UnknownCommand",
     Img::Base,
     {"frobnicate"},
     2,
     "quillmark-cli: Unknown command 'frobnicate'.\nUsage: quillmark-cli [options] COMMAND "
     "[ARGS...]\n"
     "Try 'quillmark-cli --help' for more.\n"},
    {"AddHeaderWithHeader", Img::Base, {"add-header", "@", "@.out"}, 1, ""},
};

class CliRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Compares the whole of standard error, so an added or missing line fails as well as a changed
// one. The image must keep its bytes in the cases that succeed too, since none of the commands
// that succeed here is meant to write.
TEST_P(CliRefusals, SayWhyAndWriteNothing) {
    const RefusalCase& c = GetParam();
    Scratch scratch(c.img);
    std::vector<std::string> args = c.args;
    // Scratch::Run replaces a bare "@" and nothing longer, so the output path is filled in here.
    // It lies in the scratch folder, where the last check looks for it.
    for (std::string& a : args)
        if (a == "@.out") a = scratch.File("out.smc");
    const CliRun run = scratch.Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // An empty err in a case that fails means the wording is left open, and the line check below
    // still applies. In a case that succeeds it means that standard error must be empty.
    if (!c.err.empty() || c.exitCode == 0) {
        EXPECT_EQ(run.err, c.err);
    }
    ExpectErrorLines(run.err);
    if (c.exitCode != 0) {
        EXPECT_EQ(run.out, "");
    } else {
        // Guards against a run that ends with 0 but has silently printed nothing.
        EXPECT_NE(run.out, "");
    }
    EXPECT_TRUE(scratch.Content() == ImageBytes(c.img)) << "the image changed";
    EXPECT_FALSE(fs::exists(scratch.File("out.smc")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message box's two lines, then the sizes and the ways past the guard:
// on an expanded image, relocation too.
TEST(CliGuard, RefusalGivesBothSizesAndTheHint) {
    for (const Img img : {Img::Base, Img::Expanded}) {
        Scratch scratch(img);
        Session session(OpenPath(scratch.Image()));
        RomImage* image = session.image.get();
        ASSERT_TRUE(image);
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        // The size is read from the image and not written into the test, so the expected message
        // follows the fixture. FillListing comes first because it fills the entry table that gives
        // the rows their strings.
        const int32_t holds =
            ShowEntryText(session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable).size;
        // The guard steps in when the new text is larger than the old. A string of 300 bytes or
        // more would take the 300 letters, and the test would no longer reach the refusal.
        ASSERT_LT(holds, 300);
        const CliRun run = scratch.Run({"apply", "@", "0", "--text", std::string(300, 'a')});
        EXPECT_EQ(run.exitCode, 1);
        // The whole text is compared, so the base image also proves that the relocate line is
        // absent there. The size in the message counts the 300 letters as one byte each.
        EXPECT_EQ(
            run.err,
            "quillmark-cli: The new text is larger than the old text.\n"
            "quillmark-cli: Shorten the text, or uncheck the Prevent Overwrite box.\n"
            "quillmark-cli: (the text needs 300 bytes, the string holds " +
                std::to_string(holds) + "; --no-guard writes it anyway)\n" +
                (img == Img::Expanded ? "quillmark-cli: relocate moves it to the expanded area\n"
                                      : ""));
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(scratch.Content() == ImageBytes(img));
    }
}

// --- help -----------------------------------------------------------------

struct HelpCase {
    const char* command;
    std::string usage;                  // the first line
    // For commands with alternatives, such as --text and --text-file, the help line of each has to
    // say so.
    std::vector<std::string> required;  // options whose help line says they are required
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.command; }

const HelpCase kHelpCases[] = {
    {"details", "Usage: quillmark-cli details IMAGE INDEX --page PAGE [options]", {"--page"}},
    {"apply",
     "Usage: quillmark-cli apply IMAGE INDEX (--text TEXT | --text-file FILE) [options]",
     {"--text", "--text-file"}},
    {"edit-tpt",
     "Usage: quillmark-cli edit-tpt IMAGE INDEX --pointer HEX --sprite N --movement N [options]",
     {"--pointer", "--sprite", "--movement"}},
    {"add-header", "Usage: quillmark-cli add-header IN OUT [options]", {}},
    {"show", "Usage: quillmark-cli show IMAGE INDEX [options]", {}},
    {"preview",
     "Usage: quillmark-cli preview IMAGE INDEX --output FILE.png [options]",
     {"--output"}},
    {"fit-check", "Usage: quillmark-cli fit-check IMAGE [options]", {}},
    {"font",
     "Usage: quillmark-cli font IMAGE FONT (--export DIR | --import DIR) [options]",
     {"--export", "--import"}},
};

class CliHelpText : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CliHelpText, NamesTheProgramAndTheRequiredOptions) {
    const HelpCase& c = GetParam();
    Scratch scratch(Img::Base);
    const CliRun run = scratch.Run({c.command, "--help"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Cuts the output at its first line feed. If there were none, find would give npos and substr
    // would take the whole text, which then fails the comparison with a readable message.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.usage);
    for (const std::string& option : c.required) {
        // The two spaces in front and the " <" behind pick out the option's own help line. The
        // usage line writes "--page PAGE" without a bracket and does not match, and "  --text <"
        // does not match the line of --text-file.
        const size_t at = run.out.find("  " + option + " <");
        // Has to stop the test here: substr with npos as its start would throw.
        ASSERT_NE(at, std::string::npos) << option << "\n" << run.out;
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_NE(line.find("Required"), std::string::npos) << line;
    }
    EXPECT_EQ(run.out.find(QUILLMARK_CLI), std::string::npos) << "the build path shows";
}

INSTANTIATE_TEST_SUITE_P(Commands, CliHelpText, ::testing::ValuesIn(kHelpCases),
                         [](const auto& info) {
                             // Command names may hold a hyphen, which GoogleTest does not accept
                             // in a test name, so add-header is listed as add_header.
                             std::string name = info.param.command;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// --- search from row 0 -------------------------------------------------------

std::string Rows(int first, int end) {
    // end is exclusive, like the row count it is given: Rows(6, 1393) runs from "6" to "1392", one
    // number to a line as search prints them.
    std::string text;
    for (int i = first; i < end; ++i) text += std::to_string(i) + "\n";
    return text;
}

TEST(CliSearch, AllStartsAtRowZeroAndAfterAfterItsRow) {
    Scratch scratch(Img::Base);
    // The empty text is in every string: the rows printed are where the search starts.
    EXPECT_EQ(scratch.Run({"search", "@", "", "--all"}).out, Rows(0, 1393));
    // The row given to --after is itself left out, so 5 starts at 6. With 0 the first row printed
    // is 1, which shows that --after 0 is not the same as leaving the option away.
    EXPECT_EQ(scratch.Run({"search", "@", "", "--all", "--after", "5"}).out, Rows(6, 1393));
    EXPECT_EQ(scratch.Run({"search", "@", "", "--all", "--after", "0"}).out, Rows(1, 1393));
    EXPECT_EQ(scratch.Run({"search", "@", ""}).out, "1\n") << "one match: the next after row 0";
    // 1392 is the last row, so nothing is left to look at. The search does not wrap round to row
    // 0, and ends as any search without a match does.
    const CliRun last = scratch.Run({"search", "@", "", "--after", "1392"});
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_EQ(last.err, "quillmark-cli: String not found.\n");
}

// --- the window's line ends -------------------------------------------------

TEST(CliLineEnds, InterpreterTextsPrintLineFeedsOnly) {
    Scratch scratch(Img::Base);
    Session session(OpenPath(scratch.Image()));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const auto lineFeeds = [](std::string text) {
        // Removes the carriage return and keeps the line feed; a carriage return standing alone is
        // left in place. The search starts from the beginning after each removal, so "\r\r\n"
        // first becomes "\r\n" and then "\n". The text gets shorter every time, so the loop ends.
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
        return text;
    };
    // The details command's decodes, in its order, from a fresh process's state.
    session.Log.PrevCodeKnown = false;
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    ShowEntryText(session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    ShowEntryText(session, 5, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    DetailsDecode(session, 5);
    const std::string page = InterpreterPage(session);
    // Without a carriage return in the page, the comparison below would hold even if the tool
    // changed nothing.
    ASSERT_NE(page.find("\r\n"), std::string::npos) << "row 5 makes a one-line log";
    const CliRun details = scratch.Run({"details", "@", "5", "--page", "interpreter"});
    EXPECT_EQ(details.out, lineFeeds(page) + "\n");

    // And decode's.
    const int32_t offset = SnesToFileOffset(session.EntryTable.entries[5].pointer);
    // decode handles one string in a process of its own, so the state left by the decodes above is
    // reset and the dictionary loaded anew before the single call that is compared.
    session.Log.PrevCodeKnown = false;
    session.TextDictionary = LoadDictionary(*image);
    char text[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, session.TextDictionary, session.Log, offset, text, true, true, size);
    const std::string log = session.Log.InterpreterLog;
    ASSERT_NE(log.find("\r\n"), std::string::npos);
    const CliRun decode = scratch.Run({"decode", "@", std::to_string(offset), "--log"});
    // The expected output is the size line, the decoded text, and then the log with its line ends
    // reduced. The text is streamed from a char array, so it ends at its first zero byte.
    EXPECT_EQ(decode.out,
              "size=" + std::to_string(size) + "\n" + text + "\n" + lineFeeds(log) + "\n");
}

// --- standard output that fails after a write --------------------------------

struct FullCase {
    const char* name;
    std::vector<std::string> args;
    bool writes;  // the command writes the image when it succeeds
};
void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

// The cases fall into two groups because a failed print means different things for them. For a
// command that writes, the work is done and only the report is lost; for one that reads, the
// report is the work.
const FullCase kFullCases[] = {
    {"Apply", {"apply", "@", "0", "--text", "Hi[02]"}, true},
    {"EditTpt", Tpt("C6A2F3"), true},
    {"Expand", {"expand", "@"}, true},
    {"Show", {"show", "@", "0"}, false},
    {"List", {"list", "@"}, false},
    {"ListJson", {"list", "@", "--json"}, false},
};

class CliFullOutput : public ::testing::TestWithParam<FullCase> {};

// Runs the command twice on equal images, once with its output going to a full device and once
// normally. The exit status must tell whether the image was written, and the image must end up the
// same in both runs.
TEST_P(CliFullOutput, NeverReportsAWrittenImageAsFailed) {
    const FullCase& c = GetParam();
    Scratch full(Img::Base);
    Scratch reference(Img::Base);
    // /dev/full is a Linux device that refuses every write with "no space left", so the failure is
    // certain and needs no disk to be filled.
    const CliRun run = full.Run(c.args, "/dev/full");
    ASSERT_EQ(reference.Run(c.args).exitCode, 0);
    const std::string reason =
        "quillmark-cli: Cannot write to standard output: No space left on device\n";
    if (c.writes) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, reason + "quillmark-cli: The image was written.\n");
        // Makes sure the command did change the image. Otherwise the message that it was written
        // would be untrue, and the comparison with the reference might pass on two untouched
        // images.
        EXPECT_FALSE(full.Content() == ImageBytes(Img::Base)) << "nothing was written";
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, reason);
    }
    EXPECT_TRUE(full.Content() == reference.Content())
        << "the image differs from the same command's";
}

INSTANTIATE_TEST_SUITE_P(Commands, CliFullOutput, ::testing::ValuesIn(kFullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused command has nothing to print on standard output, so the full device must not matter:
// the status stays 1 for the refusal, and no message mentions standard output. As a plain TEST it
// forms a suite apart from the parameterized one, whose name carries the prefix "Commands/".
TEST(CliFullOutput, ARefusedWriteStillExitsOne) {
    Scratch scratch(Img::Base);
    const CliRun run =
        scratch.Run({"apply", "@", "0", "--text", std::string(300, 'a')}, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.find("standard output"), std::string::npos) << run.err;
    EXPECT_TRUE(scratch.Content() == ImageBytes(Img::Base));
}

// --- standard output that is the image ------------------------------------

// "list IMAGE >> IMAGE" once grew the image by the listing, and a command
// that writes printed after its write. Every command refuses it before it
// reads or writes anything.
struct StdoutCase {
    const char* name;
    Img img;
    std::vector<std::string> args;  // "+NAME": a file beside the image
};
void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

// The command lines are complete and suit their image, so that the state of standard output is
// what remains to be refused. PatchOfTheModified names the image as the second input, which shows
// that the check is not limited to the first argument.
const StdoutCase kStdoutCases[] = {
    {"Info", Img::Base, {"info", "@"}},
    {"List", Img::Base, {"list", "@"}},
    {"Show", Img::Base, {"show", "@", "0"}},
    {"Decode", Img::Base, {"decode", "@", "0x51D12"}},
    {"Details", Img::Base, {"details", "@", "0", "--page", "misc"}},
    {"Search", Img::Base, {"search", "@", "a"}},
    {"Refs", Img::Base, {"refs", "@", "0"}},
    {"Checksum", Img::Base, {"checksum", "@"}},
    {"Dump", Img::Base, {"dump", "@"}},
    {"Apply", Img::Base, {"apply", "@", "0", "--text", "Hi[02]"}},
    {"EditTpt", Img::Base, Tpt("C6A2F3")},
    {"Expand", Img::Base, {"expand", "@"}},
    {"Relocate", Img::Expanded, {"relocate", "@", "0", "--text", std::string(80, 'a') + "[02]"}},
    {"Export", Img::Base, {"export", "@", "--output", "+new.po"}},
    {"Import", Img::Base, {"import", "@", "+script.po"}},
    {"Patch", Img::Base, {"patch", "@", "+copy.smc", "--output", "+new.bps"}},
    {"PatchOfTheModified", Img::Base, {"patch", "+copy.smc", "@", "--output", "+new.bps"}},
    {"ApplyPatch", Img::Base, {"apply-patch", "@", "+p.bps", "--output", "+new.smc"}},
    {"AddHeader", Img::Headerless, {"add-header", "@", "+new.smc"}},
};

class CliStdoutIsTheImage : public ::testing::TestWithParam<StdoutCase> {};

// Prepares the input files, then runs the command with its standard output appended to the image
// it works on. The command must stop with one fixed message, leave the image's bytes alone and
// create none of its output files.
TEST_P(CliStdoutIsTheImage, IsRefusedAndTheImageKeepsItsBytes) {
    const StdoutCase& c = GetParam();
    Scratch scratch(c.img);
    // What the commands read, made beside the image first.
    Bytes copy = ImageBytes(c.img);
    // Changes one byte, since XOR with a value other than zero always gives another byte. The
    // patch made next then has a difference to describe.
    copy[0x60000] ^= 0x11;
    ASSERT_TRUE(WriteBytes(scratch.File("copy.smc"), copy));
    const CliRun patch =
        scratch.Run({"patch", "@", scratch.File("copy.smc"), "--output", scratch.File("p.bps")});
    const CliRun script = scratch.Run({"export", "@", "--output", scratch.File("script.po")});
    // The other images are used by relocate and add-header, which need neither the patch nor the
    // script. Whether making these files works on them is therefore left open.
    if (c.img == Img::Base) {
        ASSERT_EQ(patch.exitCode, 0) << patch.err;
        ASSERT_EQ(script.exitCode, 0) << script.err;
    }
    // Taken after the preparing commands, so the final comparison covers the tested run alone.
    const Bytes before = scratch.Content();

    std::vector<std::string> args = c.args;
    // Works on a copy of the case's arguments. "+new.po" becomes the path of new.po in the scratch
    // folder; "@" is left for Run to replace.
    for (std::string& a : args)
        if (a[0] == '+') a = scratch.File(a.substr(1));
    // Append, so that attaching the image as standard output leaves its bytes in place for the
    // tool to find. Anything the tool printed would then show up as growth at the end of the file.
    const CliRun run = scratch.Run(args, scratch.Image(), StdoutTo::Append);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Err("Standard output is the open image " + scratch.Image() +
                           "; writing to it would change the image.\nNothing was written."));
    EXPECT_TRUE(scratch.Content() == before) << "the image changed";
    // The output files of the commands in the table. None may exist, not even empty, which shows
    // that the refusal comes before an output file is created.
    for (const char* made : {"new.po", "new.bps", "new.smc"})
        EXPECT_FALSE(fs::exists(scratch.File(made))) << made;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliStdoutIsTheImage, ::testing::ValuesIn(kStdoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- labels with tabs and line ends ---------------------------------------

std::vector<std::string> Split(const std::string& text, char at) {
    // Gives one part more than there are separators: "a\nb\n" yields "a", "b" and an empty part,
    // and an empty text yields one empty part. A caller splitting lines has to expect that last
    // empty part.
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t end; (end = text.find(at, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

TEST(CliList, OneLineAndSevenFieldsPerRowWhateverALabelHolds) {
    ASSERT_GE(OddRow(), 0) << "no row to make odd";
    Scratch scratch(Img::OddWords);
    Session session(OpenPath(scratch.Image()));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const std::string odd(labels.at(static_cast<size_t>(OddRow())));
    // Confirms that the patched row really reads as the odd word, before the tool's handling of it
    // is judged. A longer dictionary word would leave its old tail behind the four bytes and fail
    // here.
    ASSERT_EQ(odd, "\t\n\r\xCF") << "the fixture's word";

    const CliRun run = scratch.Run({"list", "@"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = Split(run.out, '\n');
    // The empty last part shows that the output ends in a line feed. It is removed so that the
    // number of lines equals the number of rows.
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(lines.size(), labels.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], '\t');
        // A tab left inside a label would add a field, and a line feed would already have changed
        // the number of lines above. ASSERT is needed because fields[6] is read below.
        ASSERT_EQ(fields.size(), 7u) << "row " << i << ": " << lines[i];
        EXPECT_EQ(fields[0], std::to_string(i));
        std::string label(labels.at(i));
        // Repeats on the expected side what the listing does with a label: each of the three
        // characters becomes one space, so the length stays the same. The odd word becomes three
        // spaces and 0xCF.
        for (char& ch : label)
            if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
        EXPECT_EQ(fields[6], label) << "row " << i;
    }
    EXPECT_EQ(Split(lines[static_cast<size_t>(OddRow())], '\t')[6], "   \xCF");

    // The dump is the editor's, tab and line ends as they are.
    const CliRun dump = scratch.Run({"dump", "@"});
    const std::string folder = scratch.File("");
    // Writes ptrlist.txt into the folder with the editor's own function, so the tool's standard
    // output can be compared with that file byte for byte.
    ASSERT_TRUE(DumpToTextFile(session, ListingMode::PointerTable, folder).ok);
    EXPECT_TRUE(dump.out == Slurp(scratch.File("ptrlist.txt")));
    EXPECT_NE(dump.out.find("\t\n\r\xCF"), std::string::npos);
}

// --- --json ------------------------------------------------------------------

QString L1(std::string_view bytes) {
    // Maps each byte to the code point of the same value, so 0xCF becomes U+00CF and no byte is
    // invalid. The length is passed along, which keeps zero bytes in the middle of a text.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The one JSON document a run printed.
QJsonObject Document(const CliRun& run) {
    // The function returns a value, so it uses EXPECT and carries on after a failure. If the text
    // does not parse, the object returned is empty and the caller's field checks fail as well.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isObject());
    EXPECT_EQ(run.out.back(), '\n');
    return doc.object();
}

class CliJson : public ::testing::Test {
protected:
    void SetUp() override {
        // The set-up is done here and not in a constructor because ASSERT works in SetUp. If it
        // fails, GoogleTest does not run the test's body, so the tests can rely on an open image
        // and a filled listing.
        ASSERT_GE(OddRow(), 0);
        session_.image = OpenPath(scratch_.Image());
        ASSERT_TRUE(session_.image);
        // Fills the entry table, the labels and the sizes together, all indexed by row. The tests
        // take their expected values from these.
        FillListing(session_, ListingMode::PointerTable, labels_, &sizes_);
    }
    Scratch scratch_{Img::OddWords};
    Session session_;
    LabelList labels_;
    std::vector<int32_t> sizes_;
};

TEST_F(CliJson, ListHoldsEveryRowWithItsFullTexts) {
    const QJsonObject doc = Document(scratch_.Run({"list", "@", "--json"}));
    EXPECT_EQ(doc["listing"].toString(), "pointer");
    // Compared with the length of the entry table; the next assertion holds the array to the same
    // number, so count cannot drift from what is listed.
    EXPECT_EQ(doc["count"].toInt(), session_.EntryTable.count());
    const QJsonArray entries = doc["entries"].toArray();
    ASSERT_EQ(entries.size(), session_.EntryTable.count());
    bool longer = false;
    for (int i = 0; i < session_.EntryTable.count(); ++i) {
        const QJsonObject e = entries[i].toObject();
        const TextEntry& t = session_.EntryTable.entries[static_cast<size_t>(i)];
        const std::string text =
            ShowEntryText(session_, i, DisplayMode::TextAndCodes, ListingMode::PointerTable)
                .editText;
        ASSERT_EQ(e["index"].toInt(), i);
        // Location and pointer are strings in upper-case hexadecimal without a prefix, while
        // sprite, movement and size are plain numbers.
        EXPECT_EQ(e["location"].toString(), QString::number(t.location.value(), 16).toUpper());
        EXPECT_EQ(e["pointer"].toString(), QString::number(t.pointer.value(), 16).toUpper());
        EXPECT_EQ(e["sprite"].toInt(), t.sprite);
        EXPECT_EQ(e["movement"].toInt(), t.movement);
        EXPECT_EQ(e["size"].toInt(), sizes_[static_cast<size_t>(i)]);
        EXPECT_EQ(e["label"].toString(), L1(labels_.at(static_cast<size_t>(i)))) << "row " << i;
        EXPECT_EQ(e["text"].toString(), L1(text)) << "row " << i;
        // Remembers whether some text is longer than a label can be. If none were, a tool that put
        // the shortened label into "text" could pass.
        longer = longer || text.size() > static_cast<size_t>(kLabelLength);
    }
    EXPECT_TRUE(longer) << "no text longer than a label: the full texts are not shown";
    // 8-bit bytes are Latin-1 code points; tabs and line ends stay.
    EXPECT_EQ(entries[OddRow()].toObject()["label"].toString(), QString::fromUtf8("\t\n\r\u00CF"));
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The listing's rows are written without a QJsonObject each: the document
// is byte for byte the one QJsonDocument writes of the same rows.
TEST_F(CliJson, ListIsByteForByteWhatQJsonDocumentWrites) {
    // Builds the document the slow way as the reference. The order of the inserts does not matter,
    // because QJsonObject keeps its keys sorted: the document begins with "count", followed by
    // "entries" and "listing", and a writer that matches it has to follow the same order.
    QJsonArray entries;
    for (int i = 0; i < session_.EntryTable.count(); ++i) {
        const TextEntry& t = session_.EntryTable.entries[static_cast<size_t>(i)];
        QJsonObject e;
        e.insert("index", i);
        e.insert("location", QString::number(t.location.value(), 16).toUpper());
        e.insert("pointer", QString::number(t.pointer.value(), 16).toUpper());
        e.insert("sprite", t.sprite);
        e.insert("movement", t.movement);
        e.insert("size", sizes_[static_cast<size_t>(i)]);
        e.insert("label", L1(labels_.at(static_cast<size_t>(i))));
        e.insert("text",
                 L1(ShowEntryText(session_, i, DisplayMode::TextAndCodes, ListingMode::PointerTable)
                        .editText));
        entries.append(e);
    }
    QJsonObject doc;
    doc.insert("listing", "pointer");
    doc.insert("count", session_.EntryTable.count());
    doc.insert("entries", entries);
    const CliRun run = scratch_.Run({"list", "@", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compares text and not parsed values, so spacing, escapes, key order and the closing line
    // feed all count.
    EXPECT_EQ(run.out, (Compact(doc) + "\n").toStdString());
}

// Every byte as a Latin-1 code point, numbers of either sign and any size,
// keys given in any order: as QJsonDocument writes them.
TEST(JsonRow, WritesWhatQJsonDocumentWrites) {
    // Holds all 256 byte values, from the control characters that JSON has to escape up to 0xFF.
    // It must outlive the table of cases, which refers to it through a string_view.
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const struct {
        std::string_view text;
        int64_t number;
    } cases[] = {
        {every, 0},
        {"", -1},
        {"plain", INT64_C(9007199254740993)},
        {"\"\\/\x7F\xFF", INT64_MIN + 1},
    };
    for (const auto& c : cases) {
        cli::JsonRow row;
        // The keys are given as text, b, a and have to come out as a, b, text, the order in which
        // QJsonObject holds them. substr(0, 3) also works on a text shorter than three bytes,
        // since its start is never past the end.
        row.Text("text", c.text).Number("b", c.number).Text("a", c.text.substr(0, 3));
        std::string written;
        row.AppendTo(written);
        QJsonObject object;
        object.insert("text", L1(c.text));
        object.insert("b", static_cast<qint64>(c.number));
        object.insert("a", L1(c.text.substr(0, 3)));
        EXPECT_EQ(written, Compact(object).toStdString()) << c.number;
    }
}

TEST_F(CliJson, ShowDetailsSearchAndInfoHoldWhatThePlainOutputsSay) {
    const std::string row = std::to_string(OddRow());
    const QJsonObject show = Document(scratch_.Run({"show", "@", row, "--json"}));
    EXPECT_EQ(show["index"].toInt(), OddRow());
    // Unlike the plain list, the JSON output keeps the tab and line ends as they are, with JSON's
    // escapes protecting them. The size of 3 counts the stored bytes, two for the reference and
    // one for the end, not the characters shown.
    EXPECT_EQ(show["text"].toString(), QString::fromUtf8("\t\n\r\u00CF[02]"));
    EXPECT_EQ(show["size"].toInt(), 3);
    EXPECT_EQ(show["display"].toString(), "text and codes");
    const QJsonObject codes = Document(scratch_.Run({"show", "@", row, "--json", "--codes-only"}));
    EXPECT_EQ(codes["display"].toString(), "codes only");
    // The plain output is raw bytes and the JSON field is Unicode text, so the bytes go through L1
    // before the two are compared. The plain form has one line feed more.
    EXPECT_EQ(L1(scratch_.Run({"show", "@", row, "--codes-only"}).out),
              codes["text"].toString() + "\n");

    for (const char* page : {"misc", "interpreter", "raw", "rom"}) {
        SCOPED_TRACE(page);
        const QJsonObject details =
            Document(scratch_.Run({"details", "@", "5", "--page", page, "--json"}));
        EXPECT_EQ(details["page"].toString(), page);
        EXPECT_EQ(details["index"].toInt(), 5);
        EXPECT_EQ(details["text"].toString() + "\n",
                  L1(scratch_.Run({"details", "@", "5", "--page", page}).out));
    }

    const CliRun plain = scratch_.Run({"search", "@", "\xCF", "--all"});
    const QJsonObject search = Document(scratch_.Run({"search", "@", "\xCF", "--all", "--json"}));
    EXPECT_EQ(search["text"].toString(), QString::fromUtf8("\u00CF"));
    // Null says that --after was not given. That is not the same as 0, which would leave row 0 out
    // of the search.
    EXPECT_TRUE(search["after"].isNull());
    QString rows;
    // Puts the matches back into the plain form, one row number to a line, so both outputs can be
    // compared in content and order.
    for (const QJsonValue v : search["matches"].toArray())
        rows += QString::number(v.toInt()) + "\n";
    EXPECT_EQ(rows, L1(plain.out));
    EXPECT_TRUE(rows.split('\n').contains(QString::number(OddRow())));

    const CliRun none = scratch_.Run({"search", "@", "no such text", "--json", "--after", "3"});
    // A search without a match still prints a valid document with an empty list, but ends with 1.
    // Document expects status 0, so the output is parsed directly here.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "quillmark-cli: String not found.\n");
    const QJsonDocument empty = QJsonDocument::fromJson(QByteArray::fromStdString(none.out));
    EXPECT_EQ(empty["after"].toInt(), 3);
    EXPECT_TRUE(empty["matches"].toArray().isEmpty());

    const QJsonObject info = Document(scratch_.Run({"info", "@", "--json"}));
    // The file's name alone, without the folder it lies in.
    EXPECT_EQ(info["fileName"].toString(), "image.smc");
    EXPECT_EQ(info["romType"].toString(), "EarthBound ROM");
    EXPECT_EQ(info["size"].toInteger(), 0x300200);
    EXPECT_EQ(info["text"].toString() + "\n", L1(scratch_.Run({"info", "@"}).out));
}

// --- add-header ----------------------------------------------------------------

TEST(CliAddHeader, WritesTheCopyAndRefusesAnExistingFile) {
    Scratch scratch(Img::Headerless);
    const std::string out = scratch.File("with-header.smc");
    const CliRun run = scratch.Run({"add-header", "@", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The base image is the headerless one with a header in front, so the copy has to equal it in
    // full, header bytes included. Running info on the copy then shows that the tool accepts it as
    // an image.
    EXPECT_TRUE(Scratch::ReadAll(out) == ImageBytes(Img::Base)) << "not header and image";
    EXPECT_EQ(scratch.Run({"info", out}).exitCode, 0);

    // Again: the copy exists now, and stays as it is.
    const std::vector<uint8_t> copy = Scratch::ReadAll(out);
    const CliRun again = scratch.Run({"add-header", "@", out});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "quillmark-cli: " + out + " exists. Nothing was written.\n");
    EXPECT_TRUE(Scratch::ReadAll(out) == copy);

    // Input and output are the same file here. Writing the output while reading the input could
    // destroy the image, so the bytes are compared as well as the status.
    const CliRun self = scratch.Run({"add-header", "@", "@"});
    EXPECT_EQ(self.exitCode, 1);
    ExpectErrorLines(self.err);
    EXPECT_TRUE(scratch.Content() == ImageBytes(Img::Headerless));

    const std::string fifo = scratch.File("fifo");
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does so here. The tool has to look at the kind of file before it opens it, or this run would
    // hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CliRun fromFifo = scratch.Run({"add-header", fifo, scratch.File("x.smc")});
    EXPECT_EQ(fromFifo.exitCode, 1);
    EXPECT_NE(fromFifo.err.find("not a regular file"), std::string::npos) << fromFifo.err;
    EXPECT_FALSE(fs::exists(scratch.File("x.smc")));

    const CliRun usage = scratch.Run({"add-header", "@"});
    // A missing argument is an error of the command line and gives 2, while the refusals above,
    // which depend on the files, give 1.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("Missing OUT."), std::string::npos);
}

}  // namespace
}  // namespace qm::test
