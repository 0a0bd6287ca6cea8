// export and import through quillmark-cli: the round trip in both formats,
// a dry run, every reason the report gives, relocation, and files that
// gettext's own tools or a spreadsheet wrote.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/FaultInjection.h"
#include "../common/TempFiles.h"
#include "../common/Utf16.h"
#include "CliRunner.h"
#include "actions/Session.h"
#include "actions/fit/References.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptCsv.h"
#include "actions/script/ScriptFile.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// Takes a generated image through export, edited script files and import, and checks both the
// report and the image's bytes. ImageScript gives the listing as the core reads it: tests take
// ids, originals and sizes from it, put in translations, save them, import with RunCli, and call
// ImageScript again to see what the image now holds. RoomyRows picks strings that suit made-up
// texts, and ExpectChangesOnlyIn catches writes outside the named spans. Entries are found again
// by their index, so the tests count on an import leaving the listing's order alone.
std::string MakeImage(const TempDir& dir, bool expanded, build::ImageFacts* facts = nullptr) {
    const std::string path = dir.File(expanded ? "expanded.smc" : "base.smc");
    build::ImageOptions options;
    options.expanded = expanded;
    std::string error;
    EXPECT_TRUE(build::WriteImage(path, options, &error, facts)) << error;
    return path;
}

// The image's pointer table listing as the core builds it.
Script ImageScript(const std::string& path, ListingMode mode = ListingMode::PointerTable) {
    // Opened read only, and the session that takes over the image ends with this function, so it
    // can be called between two runs of the tool.
    OpenRomResult open = OpenRom(path, RomImage::Access::ReadOnly);
    EXPECT_TRUE(open.ok) << open.message;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded above
    // and an empty script goes back.
    if (!open.ok) return {};
    Session session(std::move(open.image));
    LabelList labels;
    // Fills the entry table that the replay and BuildScript then read, so these three steps keep
    // their order.
    FillListing(session, mode, labels);
    ReplayShownDecodes(session, 0);
    return BuildScript(session, mode, session.EntryTable.entries);
}

Script ReadBack(const std::string& path, ScriptFormat format) {
    ScriptRead read = ReadScriptFile(path, format);
    EXPECT_TRUE(read.ok) << read.message;
    return std::move(read.value);
}

void Save(const std::string& path, const std::string& text) {
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    const Result saved = SaveScriptFile(path, text);
    ASSERT_TRUE(saved.ok) << saved.message;
}

void SaveScript(const std::string& path, const Script& script, ScriptFormat format) {
    const Valued<std::string> text = FormatScript(script, format, PoHeader{});
    ASSERT_TRUE(text.ok) << text.message;
    Save(path, text.value);
}

// A change of every string of the image that fits it; strings alike get the same one,
// so two records sharing a string agree on it.
std::string GeneratedTranslation(const ScriptEntry& entry) {
    const std::string text =
        "T" + std::to_string(std::hash<std::string>{}(entry.original) % 1000) + "[02]";
    // The length in bytes is the text's less 3, because the four characters of "[02]" become one
    // byte: "T57[02]" has 7 characters and takes 4 bytes. A string with less room gets no
    // translation.
    if (entry.cut || entry.size < static_cast<int32_t>(text.size() - 3)) return "";
    // Empty means untranslated. A text equal to the original would be reported as unchanged and
    // upset the count of imported entries.
    return text == entry.original ? "" : text;
}

// Offsets are into the file, not SNES addresses, and offset + size is the first byte after the
// span.
struct Span {
    int32_t offset, size;
};

// Every byte that differs lies in one of the spans.
void ExpectChangesOnlyIn(const std::string& before, const std::string& after,
                         const std::vector<Span>& spans) {
    // Fatal, since the loop below uses one index for both strings.
    ASSERT_EQ(before.size(), after.size());
    std::vector<bool> allowed(before.size(), false);
    // A span that runs past the end of the file is clipped there, so it cannot index outside
    // allowed.
    for (const Span& s : spans)
        for (int32_t i = 0; i < s.size && s.offset + i < static_cast<int32_t>(allowed.size()); ++i)
            allowed[static_cast<size_t>(s.offset + i)] = true;
    // Counted first and checked once, so a badly broken import gives one failure and not
    // thousands.
    size_t stray = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && !allowed[i]) ++stray;
    EXPECT_EQ(stray, 0u) << "bytes changed outside the translated strings";
}

struct FormatCase {
    const char* name;
    const char* format;  // for --format; "" to go by the file name
    const char* fileName;
    ScriptFormat read;
};

// The last row's file name says nothing of CSV, so there only --format can decide. The first two
// give no option and leave the choice to the name.
const FormatCase kFormats[] = {
    {"po by default", "", "script.po", ScriptFormat::Po},
    {"csv by name", "", "script.csv", ScriptFormat::Csv},
    {"csv by option", "csv", "script.txt", ScriptFormat::Csv},
};

TEST(ScriptCli, RoundTripWritesEveryTranslationAndNothingElse) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = MakeImage(dir, false);
        const std::string file = dir.File(c.fileName);
        std::vector<std::string> exportArgs{"export", image, "--output", file};
        if (*c.format) exportArgs.insert(exportArgs.end(), {"--format", c.format});
        const CliRun exported = RunCli(exportArgs, dir.path());
        ASSERT_EQ(exported.exitCode, 0) << exported.err;

        Script script = ReadBack(file, c.read);
        // Read from the image by the core, not from the file: the loop below holds each exported
        // id and original against it, which shows that the export lost none and kept their order.
        const Script before = ImageScript(image);
        ASSERT_EQ(script.size(), before.size());
        std::map<std::string, std::string> wanted;
        std::vector<Span> spans;
        for (size_t i = 0; i < script.size(); ++i) {
            ASSERT_EQ(script[i].id, before[i].id);
            ASSERT_EQ(script[i].original, before[i].original);
            script[i].translation = GeneratedTranslation(before[i]);
            if (script[i].translation.empty()) continue;
            wanted[script[i].id] = script[i].translation;
            // The span is the whole room of the old string, not the length of the new text, since
            // whatever follows a shorter text in that room is the import's to write as well.
            spans.push_back({SnesToFileOffset(before[i].pointer), before[i].size});
        }
        // Guards the test itself: if GeneratedTranslation passed over most strings, the round trip
        // would prove little.
        ASSERT_GT(wanted.size(), before.size() / 2);
        SaveScript(file, script, c.read);

        const std::string bytesBefore = Slurp(image);
        std::vector<std::string> importArgs{"import", image, file};
        if (*c.format) importArgs.insert(importArgs.end(), {"--format", c.format});
        const CliRun imported = RunCli(importArgs, dir.path());
        EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
        // The translations leave out the strings' codes: written, with warnings.
        const size_t totals = imported.out.find("imported " + std::to_string(wanted.size()) +
                                                ", relocated 0, warned ");
        EXPECT_NE(totals, std::string::npos) << imported.out;
        // Searched from the totals on, so the count of refusals is read from that line and not
        // from an entry's.
        EXPECT_NE(imported.out.find(", refused 0, unchanged", totals), std::string::npos)
            << imported.out;
        EXPECT_NE(imported.out.find("\twarning: codes differ ("), std::string::npos);

        for (const ScriptEntry& entry : ImageScript(image)) {
            const auto it = wanted.find(entry.id);
            if (it != wanted.end()) {
                // After the import the text in the image is the new original, so decoding it must
                // give back the translation letter for letter.
                EXPECT_EQ(entry.original, it->second) << entry.id;
            }
        }
        ExpectChangesOnlyIn(bytesBefore, Slurp(image), spans);

        // The same file again finds its translations there already.
        const CliRun again = RunCli(importArgs, dir.path());
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_NE(again.out.find("imported 0, relocated 0, warned 0, refused 0"), std::string::npos)
            << again.out;
    }
}

// An exported file with one translation per case, each reaching one reason.
struct ReasonCase {
    const char* name;
    std::string id;           // "" for the case's row of the listing
    std::string original;     // "" for the image's text
    std::string translation;  // "@" for a text one byte per character too large by 5
    const char* reason;       // the report's words after the tab
};

std::string TooLarge(const ScriptEntry& entry) {
    // size + 4 letters and one byte for the end code make size + 5 bytes. A string of 8 bytes gets
    // 12 letters, 13 bytes in all, hence the "too large by 5 bytes" the tests expect. Changing the
    // 4 means changing those messages.
    return std::string(static_cast<size_t>(entry.size + 4), 'a') + "[02]";
}

// Whether a text's groups hold only line breaks, waits and its final [02]:
// a translation without codes leaves none of the string's out.
bool NoCodesButBreaks(const std::string& text) {
    // Only the last three characters are compared, so an end code that shares its group passes
    // too: "Hi[03 02]" as well as "Hi[02]".
    if (text.size() < 4 || text.compare(text.size() - 3, 3, "02]") != 0) return false;
    bool inGroup = false;
    std::string token;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ' ') {
            // A space or bracket ends a token, which is judged only inside a group. "[13 02]"
            // gives 13 and 02, both allowed; "[1C 04]" fails at 1C. Spaces in plain text find
            // inGroup false and are ignored.
            if (inGroup && !token.empty() && token != "00" && token != "01" && token != "02" &&
                token != "03" && token != "13" && token != "14")
                return false;
            token.clear();
            // A space leaves the state as it is, so the next token still belongs to the same
            // group; an opening bracket sets it and a closing one clears it.
            if (c != ' ') inGroup = c == '[';
        } else if (inGroup) {
            token += c;
        }
    }
    return true;
}

// Rows of the listing whose strings have room for the cases' texts, hold
// no codes a translation would leave out, and are each listed once.
std::vector<size_t> RoomyRows(const Script& script, size_t count) {
    std::map<int32_t, int> uses;
    // Counted over the whole script before any row is picked, because a string's second record may
    // come later in the listing.
    for (const ScriptEntry& e : script) ++uses[e.pointer];
    std::vector<size_t> rows;
    // Stops at count rows but may return fewer, so callers check the size before they index. The 8
    // bytes asked for are just what "Sans fin" and "Avec[1C 02 05 02]" take when written in place.
    for (size_t i = 0; i < script.size() && rows.size() < count; ++i)
        if (!script[i].cut && script[i].size >= 8 && uses[script[i].pointer] == 1 &&
            NoCodesButBreaks(script[i].original))
            rows.push_back(i);
    return rows;
}

// The SNES addresses, in hex, of every "relocated to $" line of a report.
std::vector<std::string> RelocatedTo(const std::string& report) {
    std::vector<std::string> addresses;
    // The 14 is the length of "relocated to $": the six digits after it are the address, and the
    // search goes on from there.
    for (size_t at = 0; (at = report.find("relocated to $", at)) != std::string::npos; at += 14)
        addresses.push_back(report.substr(at + 14, 6));
    return addresses;
}

TEST(ScriptCli, ReportGivesEveryReasonAndRefusalsDoNotStopTheRest) {
    // Columns count from 1 in characters of the translation: in "Fin[02]x" the end code starts at
    // column 4. The character case holds the single byte E9, which the report gives as UTF-8, C3
    // A9.
    const ReasonCase kCases[] = {
        {"written in place", "", "", "Fine[02]", nullptr},
        {"not found", "tpt FFFFFF", "Nothing[02]", "Rien[02]", "not found"},
        {"changed since export", "", "An older text[02]", "Neu[02]", "changed since export"},
        {"bracket error", "", "", "Br[acket[02]", "refused: bracket error"},
        {"character", "", "", "Ca\xE9[02]", "refused: character '\xC3\xA9' at column 3"},
        {"line break", "", "", "Li\nne[02]", "refused: character U+000A at column 3"},
        {"too large", "", "", "@", "refused: too large by 5 bytes"},
        {"incomplete code", "", "", "In[0A]x[02]", "refused: incomplete code [0A] at column 3"},
        {"no end code", "", "", "Sans fin", "refused: no end code"},
        {"text after the end code", "", "", "Fin[02]x",
         "refused: text after the end code [02] at column 4"},
        {"codes differ", "", "", "Avec[1C 02 05 02]", "warning: codes differ ([1C 02 05] added)"},
    };
    // Positions in kCases. These three, the file[2] used for --force and the rows[0] checked after
    // the import all go by the order above, so a case put in between shifts them.
    const size_t kIncomplete = 7, kNoEnd = 8, kWarned = 10;
    TempDir dir;
    const std::string image = MakeImage(dir, false);
    const Script now = ImageScript(image);
    // One row for each case, so no two cases touch the same string and each expected line stands
    // on its own.
    const std::vector<size_t> rows = RoomyRows(now, std::size(kCases));
    ASSERT_EQ(rows.size(), std::size(kCases));
    Script file;
    std::string expected;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const ReasonCase& c = kCases[k];
        ScriptEntry entry = now[rows[k]];
        // Only the id or the original is replaced; the size stays that of the listed string, so
        // TooLarge still fits the row.
        if (!c.id.empty()) entry.id = c.id;
        if (!c.original.empty()) entry.original = c.original;
        entry.translation = c.translation == "@" ? TooLarge(entry) : c.translation;
        file.push_back(entry);
        // Lines come in the file's order, and an entry written without remark has none: the first
        // case adds nothing here and shows only in the totals.
        if (c.reason) expected += entry.id + "\t" + c.reason + "\n";
    }
    // Once written, the first entry is unchanged on the next pass.
    const char* const kTotals[] = {"imported 2, relocated 0, warned 1, refused 9, unchanged 0\n",
                                   "imported 0, relocated 0, warned 0, refused 9, unchanged 2\n"};
    // Both formats go to the same image, so their order matters: the PO pass writes the two good
    // entries, and the CSV pass finds them there and counts them as unchanged.
    for (const ScriptFormat format : {ScriptFormat::Po, ScriptFormat::Csv}) {
        const bool po = format == ScriptFormat::Po;
        std::string report = expected + kTotals[po ? 0 : 1];
        // The second pass finds the warned entry written and says nothing of it.
        const std::string warning =
            file[kWarned].id + "\twarning: codes differ ([1C 02 05] added)\n";
        if (!po) report.erase(report.find(warning), warning.size());
        const std::string path = dir.File(po ? "reasons.po" : "reasons.csv");
        SaveScript(path, file, format);
        const std::string bytesBefore = Slurp(image);
        // The dry run reports the same and writes nothing.
        const CliRun dry = RunCli({"import", image, path, "--dry-run"}, dir.path());
        // The dry run exits 1 too when something would be refused, so it can stand in for the real
        // run's answer.
        EXPECT_EQ(dry.exitCode, 1);
        EXPECT_EQ(dry.out, report);
        EXPECT_EQ(Slurp(image), bytesBefore) << "the dry run wrote";

        const std::string reportFile = dir.File("report.txt");
        const CliRun run = RunCli({"import", image, path, "--report", reportFile}, dir.path());
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // With --report the whole report goes to the file and the output stays empty.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Slurp(reportFile), report);
        EXPECT_EQ(ImageScript(image)[rows[0]].original, "Fine[02]");
        EXPECT_EQ(ImageScript(image)[rows[kWarned]].original, "Avec[1C 02 05 02]");
        ExpectChangesOnlyIn(
            bytesBefore, Slurp(image),
            {{SnesToFileOffset(now[rows[0]].pointer), now[rows[0]].size},
             {SnesToFileOffset(now[rows[kWarned]].pointer), now[rows[kWarned]].size}});
    }

    // --no-checks writes what the checks refused, with its warning.
    Script unchecked{file[kIncomplete], file[kNoEnd]};
    const std::string uncheckedPath = dir.File("unchecked.po");
    SaveScript(uncheckedPath, unchecked, ScriptFormat::Po);
    const std::string bytesBefore = Slurp(image);
    const CliRun written = RunCli({"import", image, uncheckedPath, "--no-checks"}, dir.path());
    EXPECT_EQ(written.exitCode, 0) << written.out << written.err;
    EXPECT_EQ(written.out, file[kIncomplete].id + "\twarning: codes differ ([02] missing)\n" +
                               file[kNoEnd].id + "\twarning: codes differ ([02] missing)\n" +
                               "imported 2, relocated 0, warned 2, refused 0, unchanged 0\n");
    const std::string after = Slurp(image);
    // The bytes go in as typed, 02 last, yet the report calls [02] missing: behind the incomplete
    // 0A it does not count as an end code.
    EXPECT_EQ(
        after.substr(static_cast<size_t>(SnesToFileOffset(now[rows[kIncomplete]].pointer)), 5),
        std::string("\x79\x9E\x0A\xA8\x02", 5));
    // Each character is stored as its code plus 0x30: 'S', 0x53, becomes 0x83 and the space 0x50.
    // All eight bytes are text, with no 02 among them.
    EXPECT_EQ(after.substr(static_cast<size_t>(SnesToFileOffset(now[rows[kNoEnd]].pointer)), 8),
              "\x83\x91\x9E\xA3\x50\x96\x99\x9E");
    ExpectChangesOnlyIn(
        bytesBefore, after,
        {{SnesToFileOffset(now[rows[kIncomplete]].pointer), now[rows[kIncomplete]].size},
         {SnesToFileOffset(now[rows[kNoEnd]].pointer), now[rows[kNoEnd]].size}});

    // --force writes an entry changed since the export.
    Script forced{file[2]};
    const std::string path = dir.File("forced.po");
    SaveScript(path, forced, ScriptFormat::Po);
    const CliRun run = RunCli({"import", image, path, "--force"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ImageScript(image)[rows[2]].original, "Neu[02]");
}

TEST(ScriptCli, RelocatesWhatDoesNotFitOnlyWhenAskedAndExpanded) {
    struct Case {
        const char* name;
        bool expanded, relocate;
        bool moved;
    };
    // Both conditions have to hold: with either one missing the entry is refused just as if the
    // other were missing too, and the image stays as it was.
    const Case kCases[] = {
        {"expanded, --relocate", true, true, true},
        {"expanded, no --relocate", true, false, false},
        {"not expanded, --relocate", false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = MakeImage(dir, c.expanded);
        const Script now = ImageScript(image);
        const std::vector<size_t> rows = RoomyRows(now, 1);
        ASSERT_EQ(rows.size(), 1u);
        ScriptEntry entry = now[rows[0]];
        entry.translation = TooLarge(entry);
        const std::string path = dir.File("big.po");
        SaveScript(path, {entry}, ScriptFormat::Po);
        std::vector<std::string> args{"import", image, path};
        if (c.relocate) args.push_back("--relocate");
        const std::string bytesBefore = Slurp(image);
        const CliRun run = RunCli(args, dir.path());
        if (c.moved) {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            // rfind from position 0 can match only at the very start, so the relocation must be
            // the report's first line.
            EXPECT_EQ(run.out.rfind(entry.id + "\trelocated to $", 0), 0u) << run.out;
            EXPECT_NE(run.out.find("imported 1, relocated 1, warned 0, refused 0, unchanged 0"),
                      std::string::npos);
            // The listing reads the string through its pointer, so the same row shows the new text
            // only if the pointer was moved along with it.
            EXPECT_EQ(ImageScript(image)[rows[0]].original, entry.translation);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, entry.id +
                                   "\trefused: too large by 5 bytes\n"
                                   "imported 0, relocated 0, warned 0, refused 1, unchanged 0\n");
            EXPECT_EQ(Slurp(image), bytesBefore);
        }
    }
}

// Each relocation takes the free space the ones before it left, and the
// preview says so: where each lands, with nothing written.
TEST(ScriptCli, DryRunShowsWhereEachRelocationWouldLand) {
    TempDir dir;
    const std::string image = MakeImage(dir, true);
    const Script now = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(now, 3);
    ASSERT_EQ(rows.size(), 3u);
    Script file;
    for (const size_t row : rows) {
        file.push_back(now[row]);
        // Three texts that do not fit, so the dry run has to keep account of the space it would
        // have used; otherwise all three would land at one address.
        file.back().translation = TooLarge(now[row]);
    }
    const std::string path = dir.File("big.po");
    SaveScript(path, file, ScriptFormat::Po);
    const std::string bytesBefore = Slurp(image);
    const CliRun dry = RunCli({"import", image, path, "--relocate", "--dry-run"}, dir.path());
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(Slurp(image), bytesBefore) << "the dry run wrote";
    const std::vector<std::string> destinations = RelocatedTo(dry.out);
    ASSERT_EQ(destinations.size(), 3u) << dry.out;
    EXPECT_NE(destinations[0], destinations[1]);
    EXPECT_NE(destinations[1], destinations[2]);

    const CliRun run = RunCli({"import", image, path, "--relocate"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The two reports must be equal to the letter, addresses included, so the dry run's
    // destinations are the ones really used.
    EXPECT_EQ(run.out, dry.out);
    const Script after = ImageScript(image);
    for (size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(after[rows[k]].original, file[k].translation);
}

// The last of three relocations cannot be written (the file may not reach
// its destination): the in-place entry and the two relocations before it
// are put back, and the image is as it was.
TEST(ScriptCli, FailedRelocationPutsBackEveryWriteOfTheImport) {
    TempDir dir;
    const std::string image = MakeImage(dir, true);
    const Script now = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(now, 4);
    ASSERT_EQ(rows.size(), 4u);
    Script file;
    for (size_t k = 0; k < rows.size(); ++k) {
        file.push_back(now[rows[k]]);
        // The first entry fits and is written in place, the other three have to move, so the
        // import has both kinds of write to take back.
        file.back().translation = k == 0 ? "Fine[02]" : TooLarge(now[rows[k]]);
    }
    const std::string path = dir.File("big.po");
    SaveScript(path, file, ScriptFormat::Po);
    // The dry run writes nothing but tells where the three texts will go, and the limit below is
    // set from that.
    const CliRun dry = RunCli({"import", image, path, "--relocate", "--dry-run"}, dir.path());
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    std::vector<int32_t> destinations;
    for (const std::string& address : RelocatedTo(dry.out))
        destinations.push_back(SnesToFileOffset(static_cast<int32_t>(std::stoul(address, 0, 16))));
    ASSERT_EQ(destinations.size(), 3u) << dry.out;
    // A file size limit stops writes by position, not by order. The second destination must lie
    // below the third, or the limit would stop the import sooner than meant.
    ASSERT_LT(destinations[1], destinations[2]);

    const std::string bytesBefore = Slurp(image);
    CliRun run;
    {
        // At this limit the third text's first byte can no longer be written while the bytes below
        // it can. The braces end the limit right after the run, before the test goes on.
        test::FileSizeLimit limit(destinations[2]);
        ASSERT_TRUE(limit.IsSet());
        run = RunCli({"import", image, path, "--relocate"}, dir.path());
    }
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("Every byte was put back. Nothing was imported."),
              std::string::npos)
        << run.out << run.err;
    EXPECT_TRUE(Slurp(image) == bytesBefore) << "the failed import left bytes changed";
}

// Two records on one string, translated for import --relocate: different
// texts refuse both and write nothing; alike, the text is moved once and
// both records follow it.
TEST(ScriptCli, ASharedStringIsWrittenOnceOrNotAtAll) {
    struct Case {
        const char* name;
        bool firstLarge, secondLarge, alike;
    };
    const Case kCases[] = {
        {"different, both relocated", true, true, false},
        {"different, one in place, one relocated", false, true, false},
        {"alike, relocated", true, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir.File("shared.smc");
        build::ImageOptions options;
        options.expanded = true;
        options.sharedString = true;
        build::ImageFacts facts;
        std::string error;
        ASSERT_TRUE(build::WriteImage(image, options, &error, &facts)) << error;
        const Script now = ImageScript(image);
        ASSERT_GE(now.size(), 2u);
        // What the whole test rests on: the listing's first two rows are the two records that
        // share a string.
        ASSERT_EQ(now[0].pointer, now[1].pointer);
        ASSERT_GE(now[0].size, 3);
        // The whole listing goes into the file. Entries with no translation count as unchanged,
        // hence the now.size() - 2 in the totals.
        Script file = now;
        file[0].translation = c.firstLarge ? TooLarge(now[0]) : "Y[02]";
        // The added "b" makes the second text differ from the first where both are too large;
        // without it TooLarge would give both rows the same letters, since they share one size.
        file[1].translation = c.alike         ? file[0].translation
                              : c.secondLarge ? "b" + TooLarge(now[1])
                                              : "Z[02]";
        const std::string path = dir.File("shared.po");
        SaveScript(path, file, ScriptFormat::Po);
        const std::string bytesBefore = Slurp(image);
        const CliRun run = RunCli({"import", image, path, "--relocate"}, dir.path());
        const Script after = ImageScript(image);
        if (!c.alike) {
            // Both lines carry the same words, with the two ids in listing order, whichever entry
            // the line is for.
            const std::string reason = "\trefused: " + now[0].id + " and " + now[1].id +
                                       " share one string and have different translations\n";
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, now[0].id + reason + now[1].id + reason +
                                   "imported 0, relocated 0, warned 0, refused 2, unchanged " +
                                   std::to_string(now.size() - 2) + "\n");
            EXPECT_TRUE(Slurp(image) == bytesBefore) << "a refused entry was written";
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // Both records report the move, but to one address: two different ones would mean that the
        // text was copied twice.
        EXPECT_EQ(RelocatedTo(run.out), (std::vector<std::string>{"F00000", "F00000"})) << run.out;
        EXPECT_EQ(after[0].pointer, 0xF00000);
        EXPECT_EQ(after[1].pointer, 0xF00000);
        EXPECT_EQ(after[1].original, file[0].translation);
        // One copy in the free area: the block after it is still filler.
        const std::string bytes = Slurp(image);
        // $F00000 lies at 0x300000 + 0x200 = 0x300200 in the file. The moved text stays within the
        // 256 bytes from there, and a second copy in the next block, from 0x300300, would show
        // here.
        EXPECT_EQ(bytes.substr(0x300300, 256), bytesBefore.substr(0x300300, 256));
        std::vector<Span> spans{{0x300200, 256}};
        // Beside the text itself only the records' pointers may change, four bytes in each record
        // that uses the string.
        for (const int r : facts.sharedRecords)
            spans.push_back(
                {TptRecord::kFirst + r * TptRecord::kSize + TptRecord::kPointerOffset, 4});
        ExpectChangesOnlyIn(bytesBefore, bytes, spans);
    }
}

// Two translations that the free area would hold but must not take: one
// longer than the edit box, and one of a raw string nothing points to.
TEST(ScriptCli, RelocationRefusesWhatCouldNeverBeShownOrEdited) {
    TempDir dir;
    build::ImageFacts facts;
    const std::string image = MakeImage(dir, true, &facts);
    // A megabyte, for a record's string.
    Script file = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(file, 1);
    ASSERT_EQ(rows.size(), 1u);
    // 1 << 20 is 1,048,576 letters, far over the 4000 characters the refusal names.
    file[rows[0]].translation = std::string(1 << 20, 'a') + "[02]";
    const std::string big = dir.File("big.po");
    SaveScript(big, file, ScriptFormat::Po);

    // A raw string no record or code reaches, and one a record reaches.
    Script raw = ImageScript(image, ListingMode::RawText);
    // 0 stands for none found, so the search starts at 1; row 0 is kept for the string that a
    // record does reach.
    size_t lonely = 0;
    {
        // The braces close this image again before the tool is run on it.
        OpenRomResult open = OpenRom(image, RomImage::Access::ReadOnly);
        ASSERT_TRUE(open.ok) << open.message;
        for (size_t i = 1; i < raw.size() && lonely == 0; ++i)
            if (!raw[i].cut && !FindReferences(*open.image, SnesAddress(raw[i].pointer)).ok)
                lonely = i;
    }
    ASSERT_GT(lonely, 0u);
    ASSERT_EQ(raw[0].pointer, 0xC51B12);  // a record's
    raw[0].translation = TooLarge(raw[0]);
    raw[lonely].translation = TooLarge(raw[lonely]);
    const std::string unreached = dir.File("unreached.po");
    SaveScript(unreached, raw, ScriptFormat::Po);

    // Serves both runs: the first must leave the image as it is, or the second could not be
    // measured against these bytes.
    const std::string bytesBefore = Slurp(image);
    const CliRun refused = RunCli({"import", image, big, "--relocate"}, dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, file[rows[0]].id +
                               "\trefused: longer than 4000 characters\n"
                               "imported 0, relocated 0, warned 0, refused 1, unchanged " +
                               std::to_string(file.size() - 1) + "\n");
    EXPECT_TRUE(Slurp(image) == bytesBefore) << "the megabyte was written";

    const CliRun run = RunCli({"import", image, unreached, "--relocate"}, dir.path());
    // One refusal is enough for exit 1, although the other entry was written.
    EXPECT_EQ(run.exitCode, 1);
    // The translation leaves out the string's code: relocated, with a warning.
    EXPECT_EQ(run.out, raw[0].id + "\trelocated to $F00000\n" + raw[0].id +
                           "\twarning: codes differ ([1C 04] missing)\n" + raw[lonely].id +
                           "\trefused: too large by 5 bytes; Nothing points to the start of "
                           "this string, so a moved copy would never be shown\n"
                           "imported 1, relocated 1, warned 1, refused 1, unchanged " +
                           std::to_string(raw.size() - 2) + "\n");
    // The reached one moved, its record with it; nothing else changed.
    const Script after = ImageScript(image, ListingMode::RawText);
    EXPECT_EQ(after[lonely].original, raw[lonely].original);
    std::vector<Span> spans{{0x300200, 256}};
    // Looks up which records pointed at the moved string, since a raw listing's rows are strings
    // and not records.
    for (int r = 0; r < TptRecord::kCount; ++r)
        if (facts.tptPointers[static_cast<size_t>(r)] == raw[0].pointer)
            spans.push_back(
                {TptRecord::kFirst + r * TptRecord::kSize + TptRecord::kPointerOffset, 4});
    // One span for the text and one for a pointer: exactly one record must have used this string.
    ASSERT_EQ(spans.size(), 2u);
    const std::string bytes = Slurp(image);
    ExpectChangesOnlyIn(bytesBefore, bytes, spans);
    EXPECT_EQ(bytes.substr(0x300300, 256), bytesBefore.substr(0x300300, 256));
}

// A text too large as plain characters fits once dictionary words stand
// for its runs.
TEST(ScriptCli, CompressFitsWhatThePlainEncodingDoesNot) {
    TempDir dir;
    build::ImageFacts facts;
    const std::string image = MakeImage(dir, false, &facts);
    std::string word;
    for (const std::string& w : facts.words) {
        // Six letters or more, so that a word takes at least 6 bytes plain against 2 compressed;
        // lower case only, so brackets, blanks and codes cannot get into the translation.
        bool ordinary = w.size() >= 6;
        for (const char c : w) ordinary = ordinary && c >= 'a' && c <= 'z';
        if (ordinary) {
            word = w;
            break;
        }
    }
    ASSERT_FALSE(word.empty());
    const Script now = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(now, 1);
    ASSERT_EQ(rows.size(), 1u);
    ScriptEntry entry = now[rows[0]];
    // Two bytes a word compressed, its length plain.
    const size_t times = static_cast<size_t>(entry.size - 1) / 2;
    for (size_t k = 0; k < times; ++k) entry.translation += word;
    entry.translation += "[02]";
    const std::string path = dir.File("words.po");
    SaveScript(path, {entry}, ScriptFormat::Po);

    // Refused, this run writes nothing, so the next one starts from the same image and differs
    // only by --compress.
    const CliRun plain = RunCli({"import", image, path}, dir.path());
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(plain.out.find("\trefused: too large by "), std::string::npos) << plain.out;
    const CliRun compressed = RunCli({"import", image, path, "--compress"}, dir.path());
    EXPECT_EQ(compressed.exitCode, 0) << compressed.out << compressed.err;
    EXPECT_EQ(compressed.out, "imported 1, relocated 0, warned 0, refused 0, unchanged 0\n");
    // Compression does not show in the listing: the words are decoded to their letters again.
    EXPECT_EQ(ImageScript(image)[rows[0]].original, entry.translation);
}

// A fuzzy entry is counted on the totals line on its own and writes
// nothing; a plural one is refused by name. The one beside them is written.
TEST(ScriptCli, FuzzyAndPluralEntriesAreCountedApart) {
    const struct {
        const char* name;
        bool fuzzy, plural;
        int exitCode;
        const char* reason;  // the report's line for the entry; "" for none
        const char* totals;
    } cases[] = {
        {"fuzzy", true, false, 0, "",
         "imported 1, relocated 0, warned 0, refused 0, unchanged 0; fuzzy, not imported: 1\n"},
        {"plural", false, true, 1, "\trefused: the entry has plural forms; the script has none\n",
         "imported 1, relocated 0, warned 0, refused 1, unchanged 0\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string image = MakeImage(dir, false);
        const Script now = ImageScript(image);
        const std::vector<size_t> rows = RoomyRows(now, 2);
        ASSERT_EQ(rows.size(), 2u);
        Script file = {now[rows[0]], now[rows[1]]};
        file[0].translation = "Ok[02]";
        file[1].translation = "Odd[02]";
        // Formatted first and then edited as text, because the flag and the plural forms are put
        // in by hand below.
        Valued<std::string> made = FormatScript(file, ScriptFormat::Po, PoHeader{});
        ASSERT_TRUE(made.ok) << made.message;
        std::string& text = made.value;
        const std::string context = "msgctxt \"" + file[1].id + "\"";
        // The first entry stays as formatted; the edits start from the second one's context line.
        const size_t at = text.find(context);
        ASSERT_NE(at, std::string::npos) << text;
        // In a PO file the flag line stands above the entry's msgctxt, so it goes in right at the
        // match.
        if (c.fuzzy) text.insert(at, "#, fuzzy\n");
        if (c.plural) {
            const std::string msgstr = "msgstr \"Odd[02]\"";
            const size_t line = text.find(msgstr, at);
            ASSERT_NE(line, std::string::npos) << text;
            // msgid_plural has to follow msgid, and the numbered msgstr lines take the place of
            // the plain one, so all three go exactly where that line stood.
            text.replace(line, msgstr.size(),
                         "msgid_plural \"Odds\"\nmsgstr[0] \"Odd[02]\"\nmsgstr[1] \"Odds[02]\"");
        }
        const std::string path = dir.File("slips.po");
        Save(path, text);
        const int32_t offset = SnesToFileOffset(now[rows[1]].pointer);
        const std::vector<uint8_t> before = ReadBytes(image);

        const CliRun run = RunCli({"import", image, path}, dir.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err;
        EXPECT_EQ(run.out, (*c.reason ? file[1].id + c.reason : std::string()) + c.totals)
            << c.name;
        const std::vector<uint8_t> after = ReadBytes(image);
        ASSERT_EQ(after.size(), before.size());
        // Compares only the room of the second entry's string, since the first entry's is meant to
        // change.
        EXPECT_TRUE(std::equal(before.begin() + offset, before.begin() + offset + now[rows[1]].size,
                               after.begin() + offset))
            << c.name << ": the entry was written";
        EXPECT_EQ(ImageScript(image)[rows[0]].original, "Ok[02]") << c.name;
    }
}

TEST(ScriptCli, PoFilePassedThroughMsgcatImportsAsWritten) {
    // Without msgcat on the machine the test is skipped and not failed.
    if (std::system("msgcat --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no msgcat";
    TempDir dir;
    const std::string image = MakeImage(dir, false);
    const std::string file = dir.File("script.po");
    ASSERT_EQ(RunCli({"export", image, "--output", file}, dir.path()).exitCode, 0);
    Script script = ReadBack(file, ScriptFormat::Po);
    const Script now = ImageScript(image);
    ASSERT_EQ(script.size(), now.size());
    std::map<std::string, std::string> wanted;
    for (size_t i = 0; i < script.size(); ++i) {
        script[i].translation = GeneratedTranslation(now[i]);
        if (!script[i].translation.empty()) wanted[script[i].id] = script[i].translation;
    }
    SaveScript(file, script, ScriptFormat::Po);
    const std::string catted = dir.File("catted.po");
    // At 30 columns longer texts are split over several quoted lines, which the import has to join
    // again without adding or losing a character.
    const std::string command = "msgcat --width=30 -o '" + catted + "' '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Were the two files equal, the import below would say nothing about msgcat's way of writing.
    ASSERT_NE(Slurp(catted), Slurp(file)) << "msgcat left the file as it was";

    const CliRun run = RunCli({"import", image, catted}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const ScriptEntry& entry : ImageScript(image)) {
        const auto it = wanted.find(entry.id);
        if (it != wanted.end()) {
            EXPECT_EQ(entry.original, it->second) << entry.id;
        }
    }
}

TEST(ScriptCli, CsvCellsWithCommasQuotesAndLineBreaks) {
    TempDir dir;
    const std::string image = MakeImage(dir, false);
    const Script now = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(now, 2);
    ASSERT_EQ(rows.size(), 2u);
    // A spreadsheet's own column with line breaks, before the ones it was given.
    std::string csv = "note,id,original,translation\r\n";
    // Puts note and translation between quotes as they come, so a quote inside them must already
    // be doubled by the caller.
    const auto row = [&](size_t r, const std::string& note, const std::string& translation) {
        csv += "\"" + note + "\"," + now[r].id + ",\"" + EightBitToUtf8(now[r].original) + "\",\"" +
               translation + "\"\r\n";
    };
    // Comma, line break and doubled quotes all stand inside quoted cells, so none of them may end
    // a cell or a row.
    row(rows[0], "first line\nsecond, \"\"quoted\"\"", "A, \"\"b\"\"[02]");
    // The cell's line break reaches the translation as CR LF, and "Two" fills columns 1 to 3, so
    // the refusal names U+000D at column 4.
    row(rows[1], "plain", "Two\r\nlines[02]");
    const std::string path = dir.File("sheet.csv");
    Save(path, csv);
    const CliRun run = RunCli({"import", image, path}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, now[rows[1]].id +
                           "\trefused: character U+000D at column 4\n"
                           "imported 1, relocated 0, warned 0, refused 1, unchanged 0\n");
    // The doubled quotes of the file have become single ones in the image.
    EXPECT_EQ(ImageScript(image)[rows[0]].original, "A, \"b\"[02]");
}

// Files as spreadsheets save them write the image's bytes as a plain CSV
// file of the same translations does.
TEST(ScriptCli, CsvAsSpreadsheetsSaveItWritesAsPlainCsv) {
    TempDir plainDir;
    const std::string plainImage = MakeImage(plainDir, false);
    const std::string before = Slurp(plainImage);
    const Script now = ImageScript(plainImage);
    const std::vector<size_t> rows = RoomyRows(now, 2);
    ASSERT_EQ(rows.size(), 2u);
    const std::string one = now[rows[0]].id, two = now[rows[1]].id;
    const std::string plain = plainDir.File("plain.csv");
    // Each text holds one of the two separators. Here the semicolon needs no quotes and the comma
    // does; in the semicolon file below it is the other way round.
    Save(plain, "id,original,translation\n" + one + ",\"" + EightBitToUtf8(now[rows[0]].original) +
                    "\",Un; deux[02]\n" + two + ",\"" + EightBitToUtf8(now[rows[1]].original) +
                    "\",\"Trois, quatre[02]\"\n");
    const CliRun plainRun = RunCli({"import", plainImage, plain}, plainDir.path());
    ASSERT_EQ(plainRun.exitCode, 0) << plainRun.out << plainRun.err;
    // The measure for the cases below: the same two translations must lead to these bytes whatever
    // the file looks like.
    const std::string written = Slurp(plainImage);
    ASSERT_NE(written, before);
    EXPECT_EQ(ImageScript(plainImage)[rows[0]].original, "Un; deux[02]");
    EXPECT_EQ(ImageScript(plainImage)[rows[1]].original, "Trois, quatre[02]");

    // Semicolons, a sep= line, rows of empty cells, blanks around an id.
    const std::string semicolons =
        "sep=;\r\nid;row;original;translation\r\n;;;\r\n " + one + " ;" +
        std::to_string(now[rows[0]].row) + ";\"" + EightBitToUtf8(now[rows[0]].original) +
        "\";\"Un; deux[02]\"\r\n" + two + ";" + std::to_string(now[rows[1]].row) + ";\"" +
        EightBitToUtf8(now[rows[1]].original) + "\";Trois, quatre[02]\r\n;;;\r\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"semicolons", semicolons},
        {"UTF-16", Utf16(semicolons, false)},
        {"UTF-16, tabs",
         Utf16("id\toriginal\ttranslation\n" + one + "\t\"" +
                   EightBitToUtf8(now[rows[0]].original) + "\"\tUn; deux[02]\n" + two + "\t\"" +
                   EightBitToUtf8(now[rows[1]].original) + "\"\tTrois, quatre[02]\n",
               false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A new image for each case. Comparing it with written works because MakeImage gives the
        // same bytes each time it is called with the same options.
        const std::string image = MakeImage(dir, false);
        const std::string path = dir.File("sheet.csv");
        Save(path, c.text);
        const CliRun run = RunCli({"import", image, path}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(Slurp(image), written);
    }
}

TEST(ScriptCli, OutputsOntoTheImageAreRefused) {
    TempDir dir;
    const std::string image = MakeImage(dir, false);
    const std::string bytesBefore = Slurp(image);
    const std::string po = dir.File("one.po");
    // at(0) throws if no row was found, where [0] would read past the end.
    Script one{ImageScript(image)[RoomyRows(ImageScript(image), 1).at(0)]};
    one[0].translation = "X[02]";
    SaveScript(po, one, ScriptFormat::Po);
    // The target is relative and so is looked up in the link's own folder, where MakeImage has put
    // base.smc.
    ASSERT_EQ(symlink("base.smc", dir.File("link.po").c_str()), 0);
    // A hard link is the same file under a second name: comparing paths cannot show it, only the
    // identity of the file can.
    ASSERT_EQ(link(image.c_str(), dir.File("hard.txt").c_str()), 0);
    const std::vector<std::vector<std::string>> kRuns = {
        {"export", image, "--output", image},
        {"export", image, "--format", "csv", "--output", dir.path() + "/./base.smc"},
        {"export", image, "--output", dir.File("link.po")},
        {"import", image, po, "--report", image},
        {"import", image, po, "--report", dir.File("hard.txt")},
    };
    // The import rows carry a translation that could be written, so unchanged bytes also show that
    // the refusal came before the import and not just before the report.
    for (const auto& args : kRuns) {
        const CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find("Nothing was written."), std::string::npos) << run.err;
        EXPECT_EQ(Slurp(image), bytesBefore);
    }
}

// A link at the output's name, or at NAME.part where a save once wrote
// first, is never written through: the export or report lands as a file of
// its own, and the image and the other file keep their bytes.
TEST(ScriptCli, LinksAtTheOutputAreNeverWrittenThrough) {
    struct Case {
        const char* name;
        const char* command;
        const char* at;  // the link
        const char* to;
    };
    // The link names go with the outputs chosen below, out.po and rep.txt, either as they are or
    // with .part added. A name that matched neither would test nothing.
    const Case kCases[] = {
        {"ExportPartToTheImage", "export", "out.po.part", "base.smc"},
        {"ExportPartToAnotherFile", "export", "out.po.part", "other.txt"},
        {"ExportNameToAnotherFile", "export", "out.po", "other.txt"},
        {"ReportPartToTheImage", "import", "rep.txt.part", "base.smc"},
        {"ReportNameToAnotherFile", "import", "rep.txt", "other.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = MakeImage(dir, false);
        const std::string po = dir.File("one.po");
        Script one{ImageScript(image)[RoomyRows(ImageScript(image), 1).at(0)]};
        one[0].translation = "X[02]";
        SaveScript(po, one, ScriptFormat::Po);
        const std::string bytesBefore = Slurp(image);
        Save(dir.File("other.txt"), "kept");
        // Made before the run, so the tool finds the link already in place.
        ASSERT_EQ(symlink(c.to, dir.File(c.at).c_str()), 0);

        const bool exporting = std::string(c.command) == "export";
        const std::string out = dir.File(exporting ? "out.po" : "rep.txt");
        // The import is a dry run, so the image must keep its bytes in these cases too, and a
        // change can only have come through the link.
        const CliRun run = RunCli(
            exporting ? std::vector<std::string>{"export", image, "--output", out}
                      : std::vector<std::string>{"import", image, po, "--dry-run", "--report", out},
            dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Slurp(image), bytesBefore);
        EXPECT_EQ(Slurp(dir.File("other.txt")), "kept");
        // symlink_status does not follow links, so this fails if the output's name is still a
        // link, even one to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out)));
        // That a file is there is not enough: the export must hold the full listing and the report
        // its totals line.
        if (exporting)
            EXPECT_EQ(ReadBack(out, ScriptFormat::Po).size(), ImageScript(image).size());
        else
            EXPECT_NE(Slurp(out).find("imported 1"), std::string::npos) << Slurp(out);
    }
}

}  // namespace
}  // namespace qm::test
