// quillmark-bench: every job of the editor beside its floor, on synthetic
// images written into a temporary folder for the run.
//   quillmark-bench [--smoke] [--benchmark_filter=REGEX] [other Google Benchmark flags]

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchContext.h"
#include "index/EntryTable.h"

namespace qm::bench {

// Times are wall clock, in milliseconds. The pointer is returned so that a caller can still adjust
// the job: an Iterations(1) set on it replaces the 2 of a smoke run.
benchmark::internal::Benchmark* Add(const BenchContext& context, const std::string& name,
                                    std::function<void(benchmark::State&)> body) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (context.smoke) b->Iterations(2);
    return b;
}

// Ends the process on failure, so callers use the result without a check.
std::unique_ptr<RomImage> OpenImage(const std::string& path) {
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path, RomImage::Access::ReadWrite);
    if (!opened.ok) {
        std::fprintf(stderr, "bench: %s\n", opened.message.c_str());
        std::exit(2);
    }
    return std::move(opened.value);
}

// These words become part of the job names. Targets written out by hand, such as
// "ImportRelocate/expanded/pointer", stop matching if a word changes here.
const char* ListingName(ListingMode mode) {
    switch (mode) {
        case ListingMode::PointerTable:
            return "pointer";
        case ListingMode::RawText:
            return "raw";
        case ListingMode::ExpandedRom:
            return "expanded";
    }
    return "?";
}

}  // namespace qm::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read-script") == 0)
        return qm::bench::ReadScriptOnly(argv[2]);
    // PeakOf starts this program again in this form. PeakRun gets the output file as its argv[0]
    // and the command to measure after it.
    if (argc > 2 && std::strcmp(argv[1], "--peak") == 0)
        return qm::bench::PeakRun(argc - 2, argv + 2);
    bool smoke = false;
    // Arguments are packed in place behind the program name: "bench --smoke
    // --benchmark_list_tests" becomes "bench --benchmark_list_tests" with argc 2. Left in, --smoke
    // would be reported as unrecognized below.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    using namespace qm::bench;
    // Images and reporter must outlive RunSpecifiedBenchmarks, since the registered jobs open the
    // image files only when they run.
    BenchImages images;
    SummaryReporter reporter;
    const BenchContext context{images, reporter, smoke};
    RegisterListingBenchmarks(context);
    RegisterScriptBenchmarks(context);
    RegisterEntryBenchmarks(context);
    RegisterWholeListingBenchmarks(context);
    RegisterExpandBenchmarks(context);
    RegisterPatchBenchmarks(context);
    RegisterCliBenchmarks(context);
    RegisterTranslateBenchmarks(context);
    RegisterHistoryBenchmarks(context);
    RegisterWholeImportBenchmarks(context);
    RegisterPreviewBenchmarks(context);

    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
