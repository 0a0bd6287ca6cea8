// Whole-script imports that grow with the script: one that relocates every
// entry it changes, beside the same import without relocation (its floor);
// one that writes every string of a listing of neighbouring strings in
// place, beside a dump of the listing plus the same bytes written through a
// plain buffered stream; and the peak memory of the tool's CSV import of
// the million strings, and of reading that file alone.
// The file is read before timing; each iteration opens a fresh copy of the
// image, fills the listing, builds its script, plans and writes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "BenchContext.h"
#include "Spawn.h"
#include "actions/edit/Apply.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptCsv.h"
#include "actions/script/ScriptFile.h"
#include "actions/script/ScriptPo.h"
#include "index/EntryTable.h"

namespace qm::bench {
namespace {

std::string Letters(int32_t count, int32_t seed) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += static_cast<char>('a' + (seed + i) % 26);
    return text;
}

// Every string as a text of its own size: nothing needs to move.
std::string OwnSize(const ScriptEntry& e) {
    // A one-byte string holds only its END OF STRING; another code byte
    // changes it without growing it.
    return e.size == 1 ? "[00]" : Letters(e.size - 1, e.row) + "[02]";
}

// Every string as a text two bytes longer: each must move.
std::string Longer(const ScriptEntry& e) { return Letters(e.size + 1, e.row) + "[02]"; }

Script Translated(Session& session, ListingMode mode,
                  std::string (*translate)(const ScriptEntry&)) {
    LabelList labels;
    FillListing(session, mode, labels);
    Script script = BuildScript(session, mode, session.EntryTable.entries);
    for (ScriptEntry& e : script) {
        if (e.size < 1 || e.cut || static_cast<size_t>(e.size) + 8 > kEditBoxMaxChars ||
            SnesToFileOffset(e.pointer) >= session.image->Size())
            continue;
        e.translation = translate(e);
    }
    return script;
}

// The translated script of a case, made before the first of its jobs
// (outside the timing) and kept until another case asks: the million
// strings' script is too large to keep one for every case.
const Script& CaseScript(const std::string& source, ListingMode mode,
                         std::string (*translate)(const ScriptEntry&)) {
    static std::string key;
    static Script script;
    const std::string wanted =
        source + "/" + ListingName(mode) + (translate == OwnSize ? "=" : "+");
    if (key != wanted) {
        Script().swap(script);
        Session session(OpenImage(source));
        script = Translated(session, mode, translate);
        key = wanted;
    }
    return script;
}

void CopyImage(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The import as quillmark-cli makes it, with or without --relocate.
void Import(benchmark::State& state, const std::string& source, const std::string& copy,
            ListingMode mode, std::string (*translate)(const ScriptEntry&), bool relocate) {
    const Script& file = CaseScript(source, mode, translate);
    size_t imported = 0, relocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyImage(source, copy);
        Session session(OpenImage(copy));
        state.ResumeTiming();
        LabelList labels;
        FillListing(session, mode, labels);
        const Script now = BuildScript(session, mode, session.EntryTable.entries);
        ImportPlan plan = PlanImport(file, now, session.image->Size(), ImportOptions{});
        if (!relocate) RefuseOversized(plan);
        const ImportWriteOutcome outcome =
            WriteImportPlan(*session.image, file, now, plan, nullptr);
        if (outcome.rolledBack) {
            state.SkipWithError(outcome.failure.c_str());
            break;
        }
        const ImportTotals totals = CountImport(plan);
        imported = static_cast<size_t>(totals.imported);
        relocated = static_cast<size_t>(totals.relocated);
        state.PauseTiming();
        session.image.reset();
        state.ResumeTiming();
    }
    state.counters["strings"] = static_cast<double>(imported);
    state.counters["relocated"] = static_cast<double>(relocated);
}

// A dump of the listing, then each planned string's bytes written at its
// offset through one buffered stream.
void DumpPlusWrites(benchmark::State& state, const std::string& source, const std::string& copy,
                    ListingMode mode, std::string (*translate)(const ScriptEntry&)) {
    const Script& file = CaseScript(source, mode, translate);
    CopyImage(source, copy);
    ImportPlan plan;
    {
        Session session(OpenImage(copy));
        LabelList labels;
        FillListing(session, mode, labels);
        plan = PlanImport(file, BuildScript(session, mode, session.EntryTable.entries),
                          session.image->Size(), ImportOptions{});
    }
    std::vector<const PlannedEntry*> order;  // in file order
    for (const PlannedEntry& p : plan.entries)
        if (p.outcome == ImportOutcome::InPlace && !p.sameWrite) order.push_back(&p);
    std::sort(order.begin(), order.end(),
              [](const PlannedEntry* a, const PlannedEntry* b) { return a->offset < b->offset; });
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyImage(source, copy);
        Session session(OpenImage(copy));
        state.ResumeTiming();
        LabelList labels;
        FillListing(session, mode, labels);
        std::FILE* null = std::fopen("/dev/null", "w");
        const Result dumped = WriteDump(session, null);
        std::fclose(null);
        if (!dumped.ok) {
            state.SkipWithError(dumped.message.c_str());
            break;
        }
        std::FILE* out = std::fopen(copy.c_str(), "rb+");
        bytes = 0;
        int64_t at = -1;
        for (const PlannedEntry* p : order) {
            // A seek empties the stream's buffer: neighbours are written without one.
            if (p->offset != at) std::fseek(out, p->offset, SEEK_SET);
            std::fwrite(plan.Bytes(*p), 1, p->bytesSize, out);
            at = p->offset + static_cast<int64_t>(p->bytesSize);
            bytes += static_cast<int64_t>(p->bytesSize);
        }
        std::fclose(out);
        state.PauseTiming();
        session.image.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The case's script as a CSV or PO file (by its name), written once.
void WriteScript(const std::string& path, const std::string& source, ListingMode mode,
                 std::string (*translate)(const ScriptEntry&)) {
    if (std::filesystem::exists(path)) return;
    const Script& script = CaseScript(source, mode, translate);
    std::string text;
    if (ScriptFormatForPath(path) == ScriptFormat::Po) {
        Valued<std::string> made = FormatPo(script, PoHeader{"bench", "", "2024-01-01 00:00+0000"});
        if (!made.ok) std::fprintf(stderr, "bench: %s\n", made.message.c_str());
        text = std::move(made.value);
    } else {
        AppendCsvHeader(text);
        for (const ScriptEntry& e : script) AppendCsvRow(e, text);
    }
    std::ofstream(path, std::ios::binary) << text;
}

#ifdef QUILLMARK_CLI
// Runs a program, its output to /dev/null; its exit status, or -1 when it
// could not run or exited with more than refusals (1).
int Run(std::vector<std::string> args) {
    const int status = SpawnQuiet(std::move(args));
    return status > 1 ? -1 : status;
}

// Peak resident memory of a run, in bytes; -1 when it failed. A process
// started from this one would count this one's memory as its own (Linux
// keeps the peak across exec), so a small one in between starts it.
int64_t PeakOf(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> peak = {"/proc/self/exe", "--peak", out};
    peak.insert(peak.end(), args.begin(), args.end());
    std::remove(out.c_str());
    if (Run(peak) < 0) return -1;
    std::ifstream in(out);
    int64_t bytes = -1;
    in >> bytes;
    return in ? bytes : -1;
}

// What the peak of a run says: its bytes and their multiple of the file's size.
void Peak(benchmark::State& state, const std::string& source, const std::string& copy,
          const std::string& file, std::vector<std::string> args) {
    WriteScript(file, source, ListingMode::ExpandedRom, OwnSize);
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyImage(source, copy);
        state.ResumeTiming();
        peak = PeakOf(args, copy + ".peak");
        if (peak < 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    const double size = static_cast<double>(std::filesystem::file_size(file));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["file_MB"] = size / 1e6;
    state.counters["x_file"] = static_cast<double>(peak) / size;
}
// A whole run of quillmark-cli import on a fresh copy of the image, as
// the tool is used: the process, reading the file, planning and writing.
void CliImport(benchmark::State& state, const std::string& source, const std::string& copy,
               const std::string& csv, ListingMode mode, bool relocate) {
    WriteScript(csv, source, mode, Longer);
    // The report goes to a file beside the image: the tool replaces the file
    // it writes it to, so it must never be /dev/null.
    std::vector<std::string> args = {QUILLMARK_CLI, "import",   copy,
                                     csv,           "--report", copy + ".report"};
    if (relocate) args.push_back("--relocate");
    for (auto _ : state) {
        state.PauseTiming();
        CopyImage(source, copy);
        state.ResumeTiming();
        if (Run(args) < 0) {
            state.SkipWithError("quillmark-cli import failed");
            break;
        }
    }
}
#endif

struct Case {
    const char* image;
    ListingMode mode;
    const char* job;
    std::string (*translate)(const ScriptEntry&);
    bool relocate;  // else: the floor is a dump plus the writes
};

const Case kCases[] = {
    {"expanded", ListingMode::PointerTable, "ImportRelocate", Longer, true},
    {"stress-1M", ListingMode::ExpandedRom, "ImportRelocate", Longer, true},
    {"expanded", ListingMode::ExpandedRom, "ImportAdjacent", OwnSize, false},
    {"stress-512K", ListingMode::ExpandedRom, "ImportAdjacent", OwnSize, false},
    {"stress-1M", ListingMode::ExpandedRom, "ImportAdjacent", OwnSize, false},
};

}  // namespace

int ReadScriptOnly(const char* path) {
    return ReadScriptFile(path, ScriptFormatForPath(path)).ok ? 0 : 1;
}

int PeakRun(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        if (std::strcmp(argv[1], "--read-script") == 0)
            _exit(argc == 3 ? ReadScriptOnly(argv[2]) : 2);
        execv(argv[1], argv + 1);
        _exit(2);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return 2;
    std::ofstream out(argv[0]);
    out << int64_t{usage.ru_maxrss} * 1024 << "\n";
    return out ? WEXITSTATUS(status) : 2;
}

void RegisterWholeImportBenchmarks(const BenchContext& context) {
    const std::filesystem::path& folder = context.images.Folder();
    const std::string copy = (folder / "whole-import.smc").string();
    for (const Case& c : kCases) {
        const std::string source = context.images.Get(c.image).path;
        const std::string name = std::string(c.job) + "/" + c.image + "/" + ListingName(c.mode);
        const ListingMode mode = c.mode;
        const auto translate = c.translate;
        if (c.relocate) {
            Add(context, name,
                [=](benchmark::State& s) { Import(s, source, copy, mode, translate, true); });
            Add(context, name + "/floor",
                [=](benchmark::State& s) { Import(s, source, copy, mode, translate, false); });
        } else {
            Add(context, name,
                [=](benchmark::State& s) { Import(s, source, copy, mode, translate, false); });
            Add(context, name + "/floor",
                [=](benchmark::State& s) { DumpPlusWrites(s, source, copy, mode, translate); });
        }
    }
#ifdef QUILLMARK_CLI
    for (const Case& c : kCases) {
        if (!c.relocate) continue;
        const std::string source = context.images.Get(c.image).path;
        const std::string name =
            std::string("Cli") + c.job + "/" + c.image + "/" + ListingName(c.mode);
        const std::string csv =
            (folder / (std::string("longer-") + c.image + "-" + ListingName(c.mode) + ".csv"))
                .string();
        const ListingMode mode = c.mode;
        Add(context, name,
            [=](benchmark::State& s) { CliImport(s, source, copy, csv, mode, true); });
        Add(context, name + "/floor",
            [=](benchmark::State& s) { CliImport(s, source, copy, csv, mode, false); });
    }
#endif
    auto& r = context.reporter;
    r.AddTarget({"CliImportRelocate/expanded/pointer", "CliImportRelocate/expanded/pointer/floor",
                 5, "the same import without --relocate"});
    r.AddTarget({"CliImportRelocate/stress-1M/expanded",
                 "CliImportRelocate/stress-1M/expanded/floor", 10,
                 "the same import without --relocate"});
    r.AddTarget({"ImportRelocate/expanded/pointer", "ImportRelocate/expanded/pointer/floor", 5,
                 "the same import without relocation"});
    r.AddTarget({"ImportRelocate/stress-1M/expanded", "ImportRelocate/stress-1M/expanded/floor", 10,
                 "the same import without relocation"});
    r.AddTarget({"ImportAdjacent/expanded/expanded", "ImportAdjacent/expanded/expanded/floor", 5,
                 "a dump plus the writes"});
    r.AddTarget({"ImportAdjacent/stress-1M/expanded", "ImportAdjacent/stress-1M/expanded/floor", 10,
                 "a dump plus the writes"});
    r.AddTarget({"ImportAdjacent/stress-1M/expanded", "ImportAdjacent/stress-512K/expanded", 2.3,
                 "the import of half the strings"});

#ifdef QUILLMARK_CLI
    // The million strings' CSV, every entry translated in place.
    const std::string source = context.images.Get("stress-1M").path;
    const std::string csv = (folder / "stress-1M.csv").string();
    const std::vector<std::string> import = {QUILLMARK_CLI, "import",   copy,
                                             csv,           "--report", copy + ".report"};
    Add(context, "PeakImport/csv/stress-1M/expanded", [=](benchmark::State& s) {
        Peak(s, source, copy, csv, import);
    })->Iterations(1);
    const std::vector<std::string> read = {"--read-script", csv};
    Add(context, "PeakRead/csv/stress-1M/expanded", [=](benchmark::State& s) {
        Peak(s, source, copy, csv, read);
    })->Iterations(1);
    const std::string po = (folder / "stress-1M.po").string();
    const std::vector<std::string> readPo = {"--read-script", po};
    Add(context, "PeakRead/po/stress-1M/expanded", [=](benchmark::State& s) {
        Peak(s, source, copy, po, readPo);
    })->Iterations(1);
#endif
}

}  // namespace qm::bench
