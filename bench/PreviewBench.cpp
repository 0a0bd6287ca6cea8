// The fit check over a whole listing, as quillmark-cli fit-check runs it
// (the fill, the fonts and windows read, every string laid out), beside the
// fill and the dump of the same listing on the same image. The image is the
// demo's: the realistic image with the builder's fonts and window table.

#include <cstdio>
#include <cstdlib>

#include "BenchContext.h"
#include "Floor.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "actions/preview/Preview.h"
#include "rom/FileWriter.h"
#include "tools/ImageBuilder.h"

namespace qm::bench {
namespace {

// Times the fit check, the plain fill and the fill with a dump on one demo image, for the pointer
// table and for the raw text listing. Registration writes the image first, and the jobs then open
// it by path. Each job opens it before its timed loop, so the time covers the repeated work and
// not the opening. The fit check is held to limits against the other two.
constexpr ListingMode kModes[] = {ListingMode::PointerTable, ListingMode::RawText};

void FitCheckJob(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    LabelList labels;
    std::vector<int32_t> sizes;
    size_t problems = 0;
    for (auto _ : state) {
        FillListing(session, mode, labels, &sizes);
        // Loaded again on each pass, so that reading the fonts and windows counts towards the
        // check's time.
        const Valued<PreviewData> data = LoadPreviewData(*session.image);
        if (!data.ok) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(data.message.c_str());
            break;
        }
        // Takes the sizes gathered by the fill above, so the fill must run first.
        const FitCheck check = CheckListingFit(session, data.value, {}, &sizes);
        problems = check.problems.size();
        benchmark::DoNotOptimize(problems);
    }
    state.counters["strings"] = static_cast<double>(labels.size());
    state.counters["problems"] = static_cast<double>(problems);
}

void FillJob(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    LabelList labels;
    for (auto _ : state) {
        FillListing(session, mode, labels);
        benchmark::DoNotOptimize(labels.size());
    }
}

// WriteDump is handed the session and no labels, so the fill has to come before it in each pass.
void DumpJob(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    LabelList labels;
    std::FILE* out = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        FillListing(session, mode, labels);
        if (const Result written = WriteDump(session, out); !written.ok) {
            state.SkipWithError(written.message.c_str());
            break;
        }
    }
    std::fclose(out);
}

// The ranges are looked up before the loop, so a pass times the reading alone. Both the fit check
// and the plain fill use this as their floor.
void FillFloor(benchmark::State& state, const std::string& path, ListingMode mode) {
    const Ranges& ranges = CachedListingBytes(path, mode).fill;
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

}  // namespace

void RegisterPreviewBenchmarks(const BenchContext& context) {
    const std::string path = (context.images.Folder() / "demo.smc").string();
    build::ImageOptions options;
    options.fonts = true;
    if (const FileWriteResult written = WriteWholeFile(path, build::BuildImage(options));
        !written.ok) {
        std::fprintf(stderr, "quillmark-bench: %s\n", written.message.c_str());
        std::exit(1);
    }
    for (const ListingMode mode : kModes) {
        const std::string suffix = std::string("demo/") + ListingName(mode);
        const std::string fit = "FitCheck/" + suffix, fill = "Fill/" + suffix,
                          dump = "DumpWithFill/" + suffix;
        // Path and mode are captured by value, since the job runs after these locals are gone.
        Add(context, fit, [path, mode](benchmark::State& s) { FitCheckJob(s, path, mode); });
        Add(context, fit + "/floor",
            [path, mode](benchmark::State& s) { FillFloor(s, path, mode); });
        Add(context, fill, [path, mode](benchmark::State& s) { FillJob(s, path, mode); });
        Add(context, fill + "/floor",
            [path, mode](benchmark::State& s) { FillFloor(s, path, mode); });
        Add(context, dump, [path, mode](benchmark::State& s) { DumpJob(s, path, mode); });
        // The limit is a ratio: with a fill of 10 ms, the check may take up to 30 ms.
        context.reporter.AddTarget({fit, fill, 3, "its fill"});
        context.reporter.AddTarget({fit, dump, 3, "the fill and dump"});
    }
}

}  // namespace qm::bench
