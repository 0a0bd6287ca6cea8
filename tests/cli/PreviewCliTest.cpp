// preview, fit-check and font: the tool's output and files beside what the
// core's functions give for the same image, its refusals, and the image's
// bytes after an import.

#include <gtest/gtest.h>

#include <algorithm>

#include "CliRunner.h"
#include "TempFiles.h"
#include "actions/listing/Listing.h"
#include "actions/preview/FontFiles.h"
#include "actions/preview/Preview.h"
#include "rom/FileWriter.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::ReadBytes;
using test::RunCli;
using test::TempDir;

// Holds the tool's results against the core's for one and the same image file. ImageFile writes
// the image and keeps its bytes, and Open gives a Session and PreviewData read from that file. The
// fit-check and preview tests work out the expected text or picture from those and then run the
// tool. The font import and the refusals need no core session: they compare the file afterwards
// with the bytes kept here.
struct ImageFile {
    TempDir dir;
    // Initialised from dir, so it has to stay below it.
    std::string path = dir.File("image.smc");
    std::vector<uint8_t> bytes;
    ImageFile() {
        build::ImageOptions options;
        options.fonts = true;
        bytes = build::BuildImage(options);
        // A fatal assertion returns from its function, which a constructor does not allow, so a
        // failure is only recorded here.
        EXPECT_TRUE(WriteWholeFile(path, bytes).ok);
    }
    // The core's session on a copy, filled as the tool fills it.
    struct Core {
        Session session;
        PreviewData data;
    };
    std::unique_ptr<Core> Open() const {
        auto core = std::make_unique<Core>();
        std::string error;
        core->session.image = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
        EXPECT_TRUE(core->session.image) << error;
        LabelList labels;
        // The image must be in the session before this, and the replay comes after it because it
        // works on the entries listed here.
        FillListing(core->session, ListingMode::PointerTable, labels);
        ReplayShownDecodes(core->session, 0);
        core->data = LoadPreviewData(*core->session.image).value;
        return core;
    }
};

TEST(PreviewCli, FitCheckPrintsTheCoresProblemsAndExitsOne) {
    ImageFile image;
    auto core = image.Open();
    const FitCheck check = CheckListingFit(core->session, core->data, {});
    // With no problems the expected text would be empty and the comparison would prove little.
    ASSERT_FALSE(check.problems.empty());
    std::string expected;
    for (const FitProblem& p : check.problems)
        expected += std::to_string(p.row) + "\t" + std::to_string(p.problem.line) + "\t" +
                    std::to_string(p.problem.pixels) + "\t" + std::to_string(p.problem.limit) +
                    "\n";
    const test::CliRun run = RunCli({"fit-check", image.path}, image.dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, expected);
    // The note on rows left out goes to the error stream, so the output above stays a plain table.
    EXPECT_NE(run.err.find("was left out: its string lies outside the image"), std::string::npos)
        << run.err;

    const test::CliRun json = RunCli({"fit-check", image.path, "--json"}, image.dir.path());
    EXPECT_EQ(json.exitCode, 1);
    // Describe() is looked for as it stands, which works as long as its text has nothing that JSON
    // must escape.
    EXPECT_NE(json.out.find("\"message\":\"" + check.problems[0].problem.Describe() + "\""),
              std::string::npos);

    // The battle window is wider: fewer lines run past it.
    const test::CliRun battle =
        RunCli({"fit-check", image.path, "--window", "0x0E"}, image.dir.path());
    // Each problem is one line, so counting line ends counts problems.
    EXPECT_LT(std::count(battle.out.begin(), battle.out.end(), '\n'),
              std::count(run.out.begin(), run.out.end(), '\n'));
}

// --window and --placeholder reach the layout: the tool's lines are the
// core's for the same options.
struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    LayoutOptions options;
};
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// Sets the two fields the options reach and leaves the rest of LayoutOptions at its defaults.
LayoutOptions WithLayout(int window, int placeholderWidth) {
    LayoutOptions options;
    options.window = window;
    options.placeholderWidth = placeholderWidth;
    return options;
}

// The rows also cover how numbers may be written: 0x0E and 14 must choose the same window, and $80
// must mean 128 pixels. A row that gives only --window expects the placeholder to stay at 48.
const OptionsCase kFitOptions[] = {
    {"Defaults", {}, WithLayout(game::kDialogueWindow, game::kDefaultPlaceholderWidth)},
    {"BattleWindow", {"--window", "0x0E"}, WithLayout(game::kBattleWindow, 48)},
    {"WindowInDecimal", {"--window", "14"}, WithLayout(game::kBattleWindow, 48)},
    {"WidePlaceholder", {"--placeholder", "$80"}, WithLayout(game::kDialogueWindow, 128)},
    {"NoPlaceholder", {"--placeholder", "0"}, WithLayout(game::kDialogueWindow, 0)},
};

class PreviewCliFitOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(PreviewCliFitOptions, PrintTheCoresProblemsForThem) {
    const OptionsCase& c = GetParam();
    ImageFile image;
    auto core = image.Open();
    const FitCheck check = CheckListingFit(core->session, core->data, c.options);
    std::string expected;
    for (const FitProblem& p : check.problems)
        expected += std::to_string(p.row) + "\t" + std::to_string(p.problem.line) + "\t" +
                    std::to_string(p.problem.pixels) + "\t" + std::to_string(p.problem.limit) +
                    "\n";
    std::vector<std::string> args{"fit-check", image.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliRun run = RunCli(args, image.dir.path());
    // A row need not have problems: the exit code follows what the core found, 0 for none and 1
    // otherwise.
    EXPECT_EQ(run.exitCode, check.problems.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Options, PreviewCliFitOptions, testing::ValuesIn(kFitOptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewCli, PreviewWritesTheCoresPicture) {
    ImageFile image;
    auto core = image.Open();
    // Row 5, default options and the 1 given to DrawPreview below have to match what the tool does
    // when told nothing but the row.
    const Valued<TextLayout> layout = LayOutRow(core->session, core->data, 5, {});
    ASSERT_TRUE(layout.ok);
    const Valued<Picture> picture = DrawPreview(layout.value, core->data, 1);
    ASSERT_TRUE(picture.ok);
    const std::string png = image.dir.File("row5.png");
    const test::CliRun run =
        RunCli({"preview", image.path, "5", "--output", png}, image.dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(png), EncodePng(picture.value).value);
    EXPECT_EQ(ReadBytes(image.path), image.bytes);
}

TEST(PreviewCli, FontImportWritesTheChangedGlyphWithABackup) {
    ImageFile image;
    const std::string folder = image.dir.File("fonts");
    // Exported first, so that the folder holds a full set of files and the one pixel set below is
    // the only difference the import can find.
    const test::CliRun out =
        RunCli({"font", image.path, "battle", "--export", folder}, image.dir.path());
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const FontFilePaths paths = FontFiles(folder, game::FontId::Battle);
    Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok);
    // Glyph 0 (the blank) gets its top-left pixel.
    sheet.value.Set(0, 0, kSheetInk);
    ASSERT_TRUE(WritePng(sheet.value, paths.picture).ok);
    const test::CliRun in =
        RunCli({"font", image.path, "battle", "--import", folder, "--backup"}, image.dir.path());
    EXPECT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(in.out, "The battle font was written: 1 glyphs and 0 widths changed.\n");
    std::vector<uint8_t> expected = image.bytes;
    // $E1193A less $C00000 is 0x21193A, and with 0x200 added the byte lies at 0x211B3A in the
    // file. The leftmost pixel is the byte's top bit, 0x80. The comparison covers the whole file,
    // so no other bit may change.
    expected[0xE1193A - 0xC00000 + 0x200] |= 0x80;
    EXPECT_EQ(ReadBytes(image.path), expected);
    EXPECT_EQ(ReadBytes(image.path + ".bak"), image.bytes);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // IMAGE is put after the command
    // 2 is for arguments wrong in themselves, as 4097 pixels or a missing --output; 1 is for those
    // that only the image or the files can refute, as window 53 or row 99999.
    int exitCode;
    const char* mentions;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Two rows stand just past a limit: window 53 where the last is 52, and 4097 pixels where the most
// is 4096.
const RefusalCase kRefusals[] = {
    {"PreviewWithoutOutput", {"preview", "3"}, 2, "Missing --output."},
    {"UnknownFont",
     {"font", "bold", "--export", "x"},
     2,
     "Unknown font 'bold': use main, saturn, battle, tiny or large."},
    {"ExportAndImport",
     {"font", "main", "--export", "x", "--import", "y"},
     2,
     "Give one of --export DIR and --import DIR."},
    {"WindowOutsideTheTable",
     {"fit-check", "--window", "53"},
     1,
     "--window: window 53 is not in the window table (0 to 52)."},
    {"RowOutsideTheListing",
     {"preview", "99999", "--output", "x.png"},
     1,
     "INDEX 99999 is outside the listing"},
    {"ImportWithoutFiles", {"font", "tiny", "--import", "nowhere"}, 1, "Nothing was written."},
    {"FontWithoutFolder", {"font", "main"}, 2, "Give one of --export DIR and --import DIR."},
    {"WindowNotANumber",
     {"fit-check", "--window", "dialogue"},
     2,
     "--window must be a window number, as 1 or 0x0E."},
    {"PlaceholderTooWide",
     {"preview", "3", "--output", "x.png", "--placeholder", "4097"},
     2,
     "--placeholder must be 0 to 4096 pixels."},
    {"NegativeRow", {"preview", "-1", "--output", "x.png"}, 2, "INDEX cannot be -1."},
};

class PreviewCliRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(PreviewCliRefusal, ExitsWithTheReasonAndWritesNothing) {
    const RefusalCase& c = GetParam();
    ImageFile image;
    std::vector<std::string> args = c.args;
    // Element 0 is the command, so {"preview", "3"} becomes {"preview", path, "3"}. A row must
    // hold at least its command for this position to exist.
    args.insert(args.begin() + 1, image.path);
    const test::CliRun run = RunCli(args, image.dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(image.path), image.bytes);
}

INSTANTIATE_TEST_SUITE_P(Arguments, PreviewCliRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
