// Jobs over a whole listing once it is filled: a search that finds nothing
// and the dump. Their floor is one pass over the listed strings.

#include <cstdio>

#include "BenchContext.h"
#include "Floor.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Search.h"
#include "index/EntryTable.h"
#include "text/Decoder.h"

namespace qm::bench {
namespace {

// Each pair gives two jobs, each with its own floor. Its fill must also be registered under the
// name FillName gives, because both jobs' targets are ratios to that fill.
constexpr ListingCase kCases[] = {
    {"realistic", ListingMode::PointerTable},
    {"realistic", ListingMode::RawText},
    {"expanded", ListingMode::ExpandedRom},
    {"stress-1M", ListingMode::ExpandedRom},
};

// '~' is never in an EditText: no character byte maps to it and groups are
// hex digits, so this needle is looked for in every string and never found.
constexpr const char* kNeedle = "NEEDLE~";

// Fills the table without timing it, so the jobs below measure only the work done on a finished
// listing.
std::unique_ptr<Session> OpenListed(const std::string& path, ListingMode mode) {
    auto session = std::make_unique<Session>(OpenImage(path));
    RomImage& image = *session->image;
    // The dictionary goes in before the table, since BuildEntryTable takes it as an input.
    session->TextDictionary = LoadDictionary(image);
    BuildEntryTable(image, session->TextDictionary, session->Log, mode, session->EntryTable);
    return session;
}

void Search(benchmark::State& state, const std::string& path, ListingMode mode) {
    auto listed = OpenListed(path, mode);
    Session& session = *listed;
    for (auto _ : state) {
        // A match would end the scan early and time only part of the listing, so a hit makes the
        // run an error instead of a result.
        if (FindNext(session, 0, kNeedle).ok) {
            state.SkipWithError("the needle was found");
            break;
        }
    }
    state.counters["strings"] = session.EntryTable.count();
}

void Dump(benchmark::State& state, const std::string& path, ListingMode mode) {
    auto listed = OpenListed(path, mode);
    Session& session = *listed;
    // One stream serves all iterations, and /dev/null leaves formatting and buffering in the time
    // but no disk.
    std::FILE* out = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        const Result written = WriteDump(session, out);
        if (!written.ok) {
            state.SkipWithError(written.message.c_str());
            break;
        }
    }
    std::fclose(out);
    state.counters["strings"] = session.EntryTable.count();
}

void StringsFloor(benchmark::State& state, const std::string& path, ListingMode mode) {
    const Ranges& ranges = CachedListingBytes(path, mode).strings;
    FloorReader reader(path);
    // DoNotOptimize keeps the pass's result in use, so the compiler cannot drop the reading.
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    // The rate needs the bytes of all iterations together; the counter below holds those of a
    // single pass.
    state.SetBytesProcessed(state.iterations() * TotalBytes(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

}  // namespace

void RegisterWholeListingBenchmarks(const BenchContext& context) {
    for (const ListingCase& c : kCases) {
        const std::string path = context.images.Get(c.image).path;
        const std::string suffix = std::string(c.image) + "/" + ListingName(c.mode);
        const ListingMode mode = c.mode;
        const std::string search = "Search/" + suffix;
        const std::string dump = "Dump/" + suffix;
        // Path and mode are captured by value: the body runs after this function has returned and
        // its locals are gone.
        Add(context, search, [path, mode](benchmark::State& s) { Search(s, path, mode); });
        Add(context, search + "/floor",
            [path, mode](benchmark::State& s) { StringsFloor(s, path, mode); });
        Add(context, dump, [path, mode](benchmark::State& s) { Dump(s, path, mode); });
        Add(context, dump + "/floor",
            [path, mode](benchmark::State& s) { StringsFloor(s, path, mode); });
        const std::string fill = FillName(c.image, c.mode);
        // Both jobs may take at most twice the time of the fill of the same image and mode.
        context.reporter.AddTarget({search, fill, 2, "its fill"});
        context.reporter.AddTarget({dump, fill, 2, "its fill"});
    }
}

}  // namespace qm::bench
