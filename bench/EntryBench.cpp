// One entry at a time: showing it in the edit box and the Details decode.
// Each iteration takes the next entry of the pointer table listing, so the
// figure is the mean over all of them; the floor reads the same string.

#include "BenchContext.h"
#include "Floor.h"
#include "actions/listing/Details.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "text/Decoder.h"

namespace qm::bench {
namespace {

constexpr ListingMode kMode = ListingMode::PointerTable;

// Opens the image and builds the listing the entries are taken from.
std::unique_ptr<Session> OpenListed(const std::string& path, Ranges* strings) {
    auto session = std::make_unique<Session>(OpenImage(path));
    RomImage& image = *session->image;
    session->TextDictionary = LoadDictionary(image);
    BuildEntryTable(image, session->TextDictionary, session->Log, kMode, session->EntryTable);
    if (strings) *strings = EntryStringRanges(image, session->EntryTable);
    return session;
}

template <typename Job>
void EachEntry(benchmark::State& state, const std::string& path, Job job) {
    auto listed = OpenListed(path, nullptr);
    Session& session = *listed;
    const int count = session.EntryTable.count();
    int index = 0;
    for (auto _ : state) {
        job(session, index);
        if (++index == count) index = 0;
    }
}

void EntryFloor(benchmark::State& state, const std::string& path) {
    Ranges strings;
    OpenListed(path, &strings);
    FloorReader reader(path);
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.Pass(strings[index]));
        if (++index == strings.size()) index = 0;
    }
}

}  // namespace

void RegisterEntryBenchmarks(const BenchContext& context) {
    const std::string path = context.images.Get("realistic").path;
    const std::string show = "ShowEntry/realistic/pointer";
    const std::string details = "DetailsDecode/realistic/pointer";
    Add(context, show, [path](benchmark::State& s) {
        EachEntry(s, path, [](Session& session, int index) {
            ShownEntry shown = ShowEntryText(session, index, DisplayMode::TextAndCodes, kMode);
            benchmark::DoNotOptimize(shown.size);
        });
    })->Unit(benchmark::kMicrosecond);
    Add(context, show + "/floor", [path](benchmark::State& s) {
        EntryFloor(s, path);
    })->Unit(benchmark::kMicrosecond);
    Add(context, details, [path](benchmark::State& s) {
        EachEntry(s, path, [](Session& session, int index) {
            benchmark::DoNotOptimize(DetailsDecode(session, index));
        });
    })->Unit(benchmark::kMicrosecond);
    Add(context, details + "/floor", [path](benchmark::State& s) {
        EntryFloor(s, path);
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace qm::bench
