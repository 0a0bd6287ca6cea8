// Each listing's fill as the window does it: dictionary, table, every label.

#include "BenchContext.h"
#include "Floor.h"
#include "actions/Listing.h"
#include "index/EntryTable.h"

namespace qm::bench {
namespace {

// The targets at the end of RegisterListingBenchmarks name some of these fills again, so a case
// used there has to stay in this list.
constexpr ListingCase kCases[] = {
    {"realistic", ListingMode::PointerTable}, {"realistic", ListingMode::RawText},
    {"expanded", ListingMode::PointerTable},  {"expanded", ListingMode::RawText},
    {"expanded", ListingMode::ExpandedRom},   {"stress-512K", ListingMode::ExpandedRom},
    {"stress-1M", ListingMode::PointerTable}, {"stress-1M", ListingMode::RawText},
    {"stress-1M", ListingMode::ExpandedRom},
};

// The image is opened once, outside the loop, so only the filling is timed.
void Fill(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    LabelList labels;
    for (auto _ : state) {
        FillListing(session, mode, labels);
        benchmark::DoNotOptimize(labels.size());
    }
    const double strings = static_cast<double>(labels.size());
    state.counters["strings"] = strings;
    // The rate multiplies the strings by the iterations and divides by the time, and inverting it
    // gives seconds per string. With 1000 strings, 10 iterations and 0.02 s, that is 10000 / 0.02
    // = 500000 per second, or 2 microseconds each.
    state.counters["per_string"] = benchmark::Counter(
        strings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FillFloor(benchmark::State& state, const std::string& path, ListingMode mode) {
    // The first call for an image and mode builds the whole listing, so it has to come before the
    // timed loop.
    const Ranges& ranges = CachedListingBytes(path, mode).fill;
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    // The total counts the merged ranges, so short gaps that are read through are included.
    state.SetBytesProcessed(state.iterations() * TotalBytes(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

}  // namespace

// The script benchmarks use this name as a baseline too, so both sides have to build it here to
// match.
std::string FillName(const std::string& image, ListingMode mode) {
    return "Fill/" + image + "/" + ListingName(mode);
}

void RegisterListingBenchmarks(const BenchContext& context) {
    for (const ListingCase& c : kCases) {
        const std::string path = context.images.Get(c.image).path;
        const std::string name = FillName(c.image, c.mode);
        const ListingMode mode = c.mode;
        Add(context, name, [path, mode](benchmark::State& s) { Fill(s, path, mode); });
        Add(context, name + "/floor",
            [path, mode](benchmark::State& s) { FillFloor(s, path, mode); });
    }
    for (ListingMode mode : {ListingMode::PointerTable, ListingMode::RawText})
        context.reporter.AddTarget(
            {FillName("realistic", mode), FillName("realistic", mode) + "/floor", 5, "its floor"});
    const std::string million = FillName("stress-1M", ListingMode::ExpandedRom);
    context.reporter.AddTarget({million, million + "/floor", 50, "its floor"});
    // Both fills use the same listing mode, so the pair differs only in the image.
    context.reporter.AddGrowthTarget({FillName("stress-512K", ListingMode::ExpandedRom), million});
}

}  // namespace qm::bench
