// Each listing's fill as the window does it: dictionary, table, every label.

#include <cstdio>

#include "BenchContext.h"
#include "Floor.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "text/CharTable.h"

namespace qm::bench {
namespace {

// Each row registers a fill, a fill with a table and a floor. The targets at the end of the file
// refer to some of these by name, so the realistic pointer and raw rows and both stress rows for
// ExpandedRom must stay while those targets do.
constexpr ListingCase kCases[] = {
    {"realistic", ListingMode::PointerTable}, {"realistic", ListingMode::RawText},
    {"expanded", ListingMode::PointerTable},  {"expanded", ListingMode::RawText},
    {"expanded", ListingMode::ExpandedRom},   {"stress-512K", ListingMode::ExpandedRom},
    {"stress-1M", ListingMode::PointerTable}, {"stress-1M", ListingMode::RawText},
    {"stress-1M", ListingMode::ExpandedRom},
};

// A French translation's table: accented letters in the free slots and over
// a few rarely used ones, and line breaks.
std::shared_ptr<const CharTable> FrenchTable() {
    // Spelled as UTF-8 bytes, so the text doesn't depend on how the compiler reads the source
    // file.
    const char* const letters[] = {"\xC3\xA9", "\xC3\xA8", "\xC3\xAA", "\xC3\xA0", "\xC3\xA2",
                                   "\xC3\xA7", "\xC3\xB4", "\xC3\xBB", "\xC3\xB9", "\xC3\xAE",
                                   "\xC3\xAF", "\xC3\xAB", "\xC5\x93", "\xC3\x89", "\xC3\x80"};
    std::string text = "*00\n";
    char line[8];
    for (unsigned i = 0; i < sizeof letters / sizeof *letters; ++i) {
        // The codes run on from B0: the first letter gives "B0=é" and the fifteenth "BE=À". A
        // letter added to the list takes the next code, BF.
        std::snprintf(line, sizeof line, "%02X=", 0xB0 + i);
        text += line + std::string(letters[i]) + "\n";
    }
    text += "8B=\xC2\xAB\n8D=\xC2\xBB\n";
    CharTableResult read = ParseCharTable(text, "french.tbl");
    return read.table;
}

void Fill(benchmark::State& state, const std::string& path, ListingMode mode, bool table) {
    Session session(OpenImage(path));
    // Set before the loop, so parsing the table isn't timed; FillListing gets at it through the
    // session.
    if (table) session.Table = FrenchTable();
    LabelList labels;
    for (auto _ : state) {
        FillListing(session, mode, labels);
        benchmark::DoNotOptimize(labels.size());
    }
    const double strings = static_cast<double>(labels.size());
    state.counters["strings"] = strings;
    // The two flags turn the count into time per string: 1,000 strings filled 10 times in 0.02 s
    // is 500,000 a second, inverted to 0.000002 s.
    state.counters["per_string"] = benchmark::Counter(
        strings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FillFloor(benchmark::State& state, const std::string& path, ListingMode mode) {
    // Fetched before the loop, so the first call's measuring stays out of the timing.
    const Ranges& ranges = CachedListingBytes(path, mode).fill;
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    // The total covers all iterations, while the "bytes" counter below is for a single pass.
    state.SetBytesProcessed(state.iterations() * TotalBytes(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

}  // namespace

std::string FillName(const std::string& image, ListingMode mode) {
    return "Fill/" + image + "/" + ListingName(mode);
}

void RegisterListingBenchmarks(const BenchContext& context) {
    for (const ListingCase& c : kCases) {
        // The lambdas run after this loop has ended, so they capture their own copies of path and
        // mode.
        const std::string path = context.images.Get(c.image).path;
        const std::string name = FillName(c.image, c.mode);
        const ListingMode mode = c.mode;
        Add(context, name, [path, mode](benchmark::State& s) { Fill(s, path, mode, false); });
        Add(context, name + "/table",
            [path, mode](benchmark::State& s) { Fill(s, path, mode, true); });
        Add(context, name + "/floor",
            [path, mode](benchmark::State& s) { FillFloor(s, path, mode); });
    }
    for (ListingMode mode : {ListingMode::PointerTable, ListingMode::RawText}) {
        context.reporter.AddTarget(
            {FillName("realistic", mode), FillName("realistic", mode) + "/floor", 5, "its floor"});
        // Compared with the plain fill rather than the floor, so the ratio shows only what the
        // table adds.
        context.reporter.AddTarget({FillName("realistic", mode) + "/table",
                                    FillName("realistic", mode), 1.2, "its fill without a table"});
    }
    const std::string million = FillName("stress-1M", ListingMode::ExpandedRom);
    context.reporter.AddTarget({million, million + "/floor", 50, "its floor"});
    // The smaller image goes first. Both are filled in the same mode, so the pair differs in the
    // number of strings.
    context.reporter.AddGrowthTarget({FillName("stress-512K", ListingMode::ExpandedRom), million});
}

}  // namespace qm::bench
