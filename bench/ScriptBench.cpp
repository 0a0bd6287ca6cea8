// The translator's file: exporting a whole listing as PO and CSV, and
// importing a file that changes every string of the pointer table listing.
// Each job's floor is the listing's fill itself plus writing the same bytes
// through a plain buffered stream: the file's bytes for an export, each
// string's new bytes at its offset for an import.

#include <cstdio>
#include <filesystem>

#include "BenchContext.h"
#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "index/EntryTable.h"

namespace qm::bench {
namespace {

// Times exporting a listing to a script file and importing a translated one, each beside a floor
// that does the same fill and writes the same kind of output with plain stdio. Exports open the
// image once and repeat the fill, the formatting and the save. Imports change the image, so each
// pass starts from a new copy that is made and opened while the clock is paused. Registration
// prepares the translated files before any import job can run, and those jobs share one copy path,
// so they must not run at the same time.
struct ExportCase {
    const char* image;
    ListingMode mode;
    ScriptFormat format;
};

// The mode also decides the target: the pointer table cases are compared with their own floor, the
// expanded ones with the fill benchmark of the same image.
constexpr ExportCase kExports[] = {
    {"realistic", ListingMode::PointerTable, ScriptFormat::Po},
    {"realistic", ListingMode::PointerTable, ScriptFormat::Csv},
    {"stress-1M", ListingMode::ExpandedRom, ScriptFormat::Po},
    {"stress-1M", ListingMode::ExpandedRom, ScriptFormat::Csv},
};

// Serves both as a part of the benchmark names and as the file extension.
const char* FormatName(ScriptFormat format) { return format == ScriptFormat::Po ? "po" : "csv"; }

// Fills the listing and formats it in one go, so a caller's timed loop includes both. A failure
// ends the whole program, because the floor has no text to write without it.
std::string ExportText(Session& session, ListingMode mode, ScriptFormat format) {
    LabelList labels;
    FillListing(session, mode, labels);
    // Reads the entries that the fill has just put in the session, so the two calls cannot be
    // swapped. The fixed header gives every call the same input.
    ScriptTextResult exported = ExportScript(session, mode, session.EntryTable.entries, format,
                                             PoHeader{"bench", "", "2024-01-01 00:00+0000"});
    if (!exported.ok) {
        std::fprintf(stderr, "bench: %s\n", exported.message.c_str());
        std::exit(2);
    }
    // The text is a member of a local, which a plain return would copy; the move avoids timing
    // that copy.
    return std::move(exported.text);
}

void Export(benchmark::State& state, const std::string& path, ListingMode mode, ScriptFormat format,
            const std::string& out) {
    Session session(OpenImage(path));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = ExportText(session, mode, format);
        if (const Result saved = SaveScriptFile(out, text); !saved.ok) {
            state.SkipWithError(saved.message.c_str());
            break;
        }
        // Overwritten on each pass, so the counter shows the size of one file and not a sum.
        bytes = text.size();
    }
    state.counters["strings"] = session.EntryTable.count();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ExportFloor(benchmark::State& state, const std::string& path, ListingMode mode,
                 ScriptFormat format, const std::string& out) {
    Session session(OpenImage(path));
    // Made once before the loop, so the floor pays for the fill and the write but not for the
    // formatting.
    const std::string text = ExportText(session, mode, format);
    LabelList labels;
    for (auto _ : state) {
        FillListing(session, mode, labels);
        std::FILE* file = std::fopen(out.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// Every string of the listing as a text of its own size: the import writes
// as many bytes as it can without relocating anything.
Script TranslateAll(Session& session, ListingMode mode) {
    RomImage& image = *session.image;
    LabelList labels;
    FillListing(session, mode, labels);
    Script script = BuildScript(session, mode, session.EntryTable.entries);
    for (ScriptEntry& e : script) {
        // A string below two bytes has no room for a letter and the end code, and a pointer that
        // maps past the end of the image has no bytes to replace. Both keep the translation
        // BuildScript gave them.
        if (e.size < 2 || SnesToFileOffset(e.pointer) >= image.Size()) continue;
        std::string text;
        // Writes one letter less than the size, leaving a byte for the end code. Row 3 with size 5
        // gives "defg[02]", and row 25 with size 4 wraps round to "zab[02]". Starting at the row
        // makes neighbouring strings differ.
        for (int32_t i = 0; i + 1 < e.size; ++i) text += static_cast<char>('a' + (e.row + i) % 26);
        e.translation = text + "[02]";
    }
    return script;
}

struct ImportInput {
    std::string file;  // the translated script on disk
    ScriptFormat format;
};

// Chooses whether reading the script file is part of the timed work or is done once beforehand.
enum class ImportSteps { ReadPlanApply, PlanApply };

void Import(benchmark::State& state, const std::string& source, const std::string& copy,
            const ImportInput& input, ImportSteps steps) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    Script preRead;
    if (steps == ImportSteps::PlanApply) {
        // The file was written by the setup; a failure shows as no import.
        preRead = ReadScriptFile(input.file, input.format).value;
    }
    size_t written = 0;
    for (auto _ : state) {
        // The copy and the opening are left out of the time. A fresh copy is needed because the
        // last pass has already written the translations into the old one.
        state.PauseTiming();
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        Session session(OpenImage(copy));
        // Borrowed from the session, so it must not be used after the reset at the end of the
        // pass.
        RomImage* image = session.image.get();
        state.ResumeTiming();
        Script read;
        if (steps == ImportSteps::ReadPlanApply) {
            ScriptRead fromFile = ReadScriptFile(input.file, input.format);
            if (!fromFile.ok) {
                state.SkipWithError(fromFile.message.c_str());
                break;
            }
            read = std::move(fromFile.value);
        }
        // A reference, so that choosing between the two scripts copies neither of them.
        const Script& file = steps == ImportSteps::ReadPlanApply ? read : preRead;
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        // The script as the image holds it now, built from the entries of the fill above, for the
        // plan to set the file against.
        const Script now =
            BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
        ImportPlan plan = PlanImport(file, now, image->Size(), ImportOptions{});
        // Works on the plan itself, so it has to come before ApplyImport, which carries the plan
        // out.
        RefuseOversized(plan);
        const ImportApplyResult result = ApplyImport(*image, file, plan);
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        written = result.written;
        // Closes the image off the clock. Left to the end of the scope, the closing would be
        // timed.
        state.PauseTiming();
        session.image.reset();
        state.ResumeTiming();
    }
    state.counters["strings"] = static_cast<double>(written);
}

// The pointer table listing's fill, then each string's new bytes written
// at its offset through one buffered stream.
void ImportFloor(benchmark::State& state, const std::string& source, const std::string& copy,
                 const ImportInput& input) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    // The file was written by the setup; a failure shows as no import.
    const Script file = ReadScriptFile(input.file, input.format).value;
    Session planImageSession(OpenImage(copy));
    RomImage* planImage = planImageSession.image.get();
    LabelList labels;
    FillListing(planImageSession, ListingMode::PointerTable, labels);
    // Planned once, untimed. The offsets and bytes hold for every pass, since each starts from a
    // copy of the same source.
    const ImportPlan plan = PlanImport(file,
                                       BuildScript(planImageSession, ListingMode::PointerTable,
                                                   planImageSession.EntryTable.entries),
                                       planImage->Size(), ImportOptions{});
    // Closed before the loop copies over the file it was opened from.
    planImageSession.image.reset();
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        Session session(OpenImage(copy));
        state.ResumeTiming();
        FillListing(session, ListingMode::PointerTable, labels);
        // Opens for update without truncating; "wb" would empty the image before the strings are
        // written.
        std::FILE* out = std::fopen(copy.c_str(), "rb+");
        // Starts again at zero, so the counter gives the bytes of one pass.
        bytes = 0;
        for (const PlannedEntry& p : plan.entries) {
            // Other outcomes write nothing here, so their bytes are not counted either.
            if (p.outcome != ImportOutcome::InPlace) continue;
            std::fseek(out, p.offset, SEEK_SET);
            std::fwrite(plan.Bytes(p), 1, p.bytesSize, out);
            bytes += static_cast<int64_t>(p.bytesSize);
        }
        std::fclose(out);
        state.PauseTiming();
        session.image.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

void RegisterScriptBenchmarks(const BenchContext& context) {
    const std::filesystem::path& folder = context.images.Folder();
    for (const ExportCase& c : kExports) {
        const std::string path = context.images.Get(c.image).path;
        const std::string name = std::string("Export/") + FormatName(c.format) + "/" + c.image +
                                 "/" + ListingName(c.mode);
        // Named by format alone, so the jobs of one format and their floors overwrite the same
        // file.
        const std::string out = (folder / (std::string("export.") + FormatName(c.format))).string();
        const ListingMode mode = c.mode;
        const ScriptFormat format = c.format;
        Add(context, name, [=](benchmark::State& s) { Export(s, path, mode, format, out); });
        Add(context, name + "/floor",
            [=](benchmark::State& s) { ExportFloor(s, path, mode, format, out); });
        // An export of the pointer table may take 5 times its floor, which includes the write. The
        // expanded one may take 10 times the fill alone: a fill of 20 ms allows 200 ms.
        if (c.mode == ListingMode::PointerTable)
            context.reporter.AddTarget(
                {name, name + "/floor", 5, "its fill plus the bytes written"});
        else
            context.reporter.AddTarget({name, FillName(c.image, c.mode), 10, "its fill"});
    }

    // The translated files, written once for the whole run.
    const std::string source = context.images.Get("realistic").path;
    const std::string copy = (folder / "import-copy.smc").string();
    Session session(OpenImage(source));
    // Both formats are written from this one script, so their imports carry the same translations.
    const Script translated = TranslateAll(session, ListingMode::PointerTable);
    session.image.reset();
    for (ScriptFormat format : {ScriptFormat::Po, ScriptFormat::Csv}) {
        ImportInput input{(folder / (std::string("translated.") + FormatName(format))).string(),
                          format};
        const Valued<std::string> text =
            FormatScript(translated, format, PoHeader{"bench", "", "2024-01-01 00:00+0000"});
        // A failed format is turned into a Result, so one check below handles both a formatting
        // and a saving error.
        const Result saved = text.ok ? SaveScriptFile(input.file, text.value) : Result(text);
        if (!saved.ok) {
            std::fprintf(stderr, "bench: %s\n", saved.message.c_str());
            std::exit(2);
        }
        const std::string name = std::string("Import/") + FormatName(format) + "/realistic/pointer";
        Add(context, name, [=](benchmark::State& s) {
            Import(s, source, copy, input, ImportSteps::ReadPlanApply);
        });
        Add(context, name + "/floor",
            [=](benchmark::State& s) { ImportFloor(s, source, copy, input); });
        context.reporter.AddTarget({name, name + "/floor", 5, "its fill plus the bytes written"});
        // Without the read the file's format no longer matters to the timed work, so this job is
        // registered once, with the PO file as its input.
        if (format == ScriptFormat::Po) {
            const std::string planName = "ImportPlanApply/realistic/pointer";
            Add(context, planName, [=](benchmark::State& s) {
                Import(s, source, copy, input, ImportSteps::PlanApply);
            });
            Add(context, planName + "/floor",
                [=](benchmark::State& s) { ImportFloor(s, source, copy, input); });
            context.reporter.AddTarget(
                {planName, planName + "/floor", 5, "its fill plus the bytes written"});
        }
    }
}

}  // namespace qm::bench
