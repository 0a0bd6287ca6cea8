// The translator's jobs: compressing every string of a listing, the scan for
// every reference in the image, and relocating one string to free space.
// Compression is compared with its listing's fill, the scan with the raw
// fill, a relocation with a raw fill plus the same writes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BenchContext.h"
#include "Floor.h"
#include "actions/fit/FreeSpace.h"
#include "actions/fit/References.h"
#include "actions/fit/Relocate.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"

namespace qm::bench {
namespace {

constexpr ListingCase kCompressCases[] = {
    {"realistic", ListingMode::PointerTable},
    {"realistic", ListingMode::RawText},
};

constexpr int kRelocatedRow = 5;  // of the pointer table listing
const char* const kRelocatedText = "A line that grew in translation and moved[02]";

struct Texts {
    std::vector<std::string> texts;
    std::vector<int32_t> sizes;
};

// Every string's text (codes on) and size, decoded once before timing.
Texts DecodeAll(Session& session, ListingMode mode) {
    RomImage& image = *session.image;
    session.TextDictionary = LoadDictionary(image);
    BuildEntryTable(image, session.TextDictionary, session.Log, mode, session.EntryTable);
    Texts all;
    for (const TextEntry& e : session.EntryTable.entries) {
        int32_t size = 0;
        all.texts.push_back(
            DecodeText(image, session.TextDictionary, SnesToFileOffset(e.pointer), true, &size));
        all.sizes.push_back(size);
    }
    return all;
}

// The texts are decoded, and the dictionary's words are laid out (once per
// loaded dictionary, timed on their own below), before timing.
void Compress(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    const Texts all = DecodeAll(session, mode);
    const CompressionDictionary dictionary(session.TextDictionary.words);
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    for (auto _ : state) {
        for (const std::string& text : all.texts) {
            EncodeCompressedText(dictionary, text.c_str(), bytes, count);
            benchmark::DoNotOptimize(count);
        }
    }
    // How many unchanged texts fit back into their own strings, as the
    // guard counts, without compression and with it.
    int plain = 0, compressed = 0;
    for (size_t i = 0; i < all.texts.size(); ++i) {
        const char* text = all.texts[i].c_str();
        const int32_t plainSize = MeasureEditText(text);
        const int32_t compressedSize = MeasureCompressedText(dictionary, text);
        if (plainSize >= 0 && plainSize <= all.sizes[i]) ++plain;
        if (compressedSize >= 0 && compressedSize <= all.sizes[i]) ++compressed;
    }
    state.counters["strings"] = static_cast<double>(all.texts.size());
    state.counters["fit_plain"] = plain;
    state.counters["fit_compressed"] = compressed;
}

// The plain encoder over the same texts: how much of compressing is
// encoding at all.
void Encode(benchmark::State& state, const std::string& path, ListingMode mode) {
    Session session(OpenImage(path));
    const Texts all = DecodeAll(session, mode);
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    for (auto _ : state) {
        for (const std::string& text : all.texts) {
            EncodeText(text.c_str(), bytes, count);
            benchmark::DoNotOptimize(count);
        }
    }
    state.counters["strings"] = static_cast<double>(all.texts.size());
}

void BuildDictionary(benchmark::State& state, const std::string& path) {
    Session session(OpenImage(path));
    RomImage* image = session.image.get();
    session.TextDictionary = LoadDictionary(*image);
    for (auto _ : state) {
        const CompressionDictionary dictionary(session.TextDictionary.words);
        benchmark::DoNotOptimize(dictionary.WordCount());
    }
}

// LoadDictionary's bytes: what the words are laid out from.
void DictionaryFloor(benchmark::State& state, const std::string& path) {
    const ByteRange range = DictionaryRange(ReadWholeFile(path));
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(range));
    state.counters["bytes"] = static_cast<double>(range.end - range.first);
}

void StringsFloor(benchmark::State& state, const std::string& path, ListingMode mode) {
    const Ranges& ranges = CachedListingBytes(path, mode).strings;
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

// The scan reads the pointer table and every string of the raw ranges and,
// in an expanded image, of the expanded area.
Ranges ScanRanges(const std::string& path, bool expanded) {
    Ranges ranges = CachedListingBytes(path, ListingMode::RawText).strings;
    ranges.push_back(TableRange());
    if (expanded) {
        const Ranges& area = CachedListingBytes(path, ListingMode::ExpandedRom).strings;
        ranges.insert(ranges.end(), area.begin(), area.end());
    }
    return Normalize(std::move(ranges), static_cast<int64_t>(ReadWholeFile(path).size()));
}

void Scan(benchmark::State& state, const std::string& path) {
    Session session(OpenImage(path));
    RomImage* image = session.image.get();
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<Reference> refs = ScanReferences(*image);
        found = refs.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["references"] = static_cast<double>(found);
}

void ScanFloor(benchmark::State& state, const std::string& path, bool expanded) {
    const Ranges ranges = ScanRanges(path, expanded);
    FloorReader reader(path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(ranges));
    state.counters["bytes"] = static_cast<double>(TotalBytes(ranges));
}

// One write of a relocation, and the bytes that were there before.
struct Change {
    int64_t offset;
    std::vector<uint8_t> after, before;
};

std::vector<uint8_t> Le32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<Change> ChangesOf(const RelocationPlan& plan) {
    std::vector<Change> changes;
    std::vector<uint8_t> filler(plan.bytes.size());
    for (size_t i = 0; i < filler.size(); ++i)
        filler[i] =
            (plan.fileOffset.value() + static_cast<int64_t>(i) - kFreeAreaFirst) % 256 == 255
                ? 0x02
                : 0x00;
    changes.push_back({plan.fileOffset.value(), plan.bytes, filler});
    for (const auto* list : {&plan.records, &plan.codes})
        for (const Reference& ref : *list)
            changes.push_back({ref.addressOffset.value(), Le32(plan.destination.value()),
                               Le32(plan.oldPointer.value())});
    return changes;
}

// The relocated string's pointer and what its relocation writes.
struct Relocation {
    SnesAddress pointer;
    std::vector<Change> changes;
};

Relocation PlanOnce(const RomImage& image) {
    // A listing of its own: the plan reads only the image.
    Session session;
    session.TextDictionary = LoadDictionary(image);
    BuildEntryTable(image, session.TextDictionary, session.Log, ListingMode::PointerTable,
                    session.EntryTable);
    Relocation r{session.EntryTable.entries.at(kRelocatedRow).pointer, {}};
    const RelocationPlan plan = PlanRelocation(image, r.pointer, kRelocatedText, nullptr);
    if (!plan.ok) {
        std::fprintf(stderr, "bench: %s\n", plan.message.c_str());
        std::exit(2);
    }
    r.changes = ChangesOf(plan);
    return r;
}

// Puts the image back as it was before the relocation, untimed.
void Undo(benchmark::State& state, RomImage& image, const std::vector<Change>& changes) {
    std::string error;
    for (const Change& c : changes)
        if (const Result written = image.Write(c.offset, c.before.data(), c.before.size());
            !written.ok)
            state.SkipWithError(written.message.c_str());
}

void Relocating(benchmark::State& state, const std::string& path) {
    Session session(OpenImage(path));
    RomImage* image = session.image.get();
    const Relocation once = PlanOnce(*image);
    for (auto _ : state) {
        const RelocationResult r = RelocateString(*image, once.pointer, kRelocatedText, nullptr);
        state.PauseTiming();
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        Undo(state, *image, once.changes);
        state.ResumeTiming();
    }
    state.counters["writes"] = static_cast<double>(once.changes.size());
}

// What a relocation is measured against: a raw fill and the same writes.
void RawFillPlusWrites(benchmark::State& state, const std::string& path) {
    Session session(OpenImage(path));
    RomImage* image = session.image.get();
    const Relocation once = PlanOnce(*image);
    LabelList labels;
    std::string error;
    for (auto _ : state) {
        FillListing(session, ListingMode::RawText, labels);
        for (const Change& c : once.changes)
            if (const Result written = image->Write(c.offset, c.after.data(), c.after.size());
                !written.ok)
                state.SkipWithError(written.message.c_str());
        state.PauseTiming();
        Undo(state, *image, once.changes);
        state.ResumeTiming();
    }
}

// The bytes a relocation reads (the scan's and the free blocks') through a
// plain buffered stream, and its writes through the same stream.
void RelocateFloor(benchmark::State& state, const std::string& path) {
    std::vector<Change> changes;
    {
        Session session(OpenImage(path));
        RomImage* image = session.image.get();
        changes = PlanOnce(*image).changes;
    }
    const Ranges ranges = ScanRanges(path, true);
    FloorReader reader(path);
    std::FILE* out = std::fopen(path.c_str(), "rb+");
    if (!out) {
        state.SkipWithError("cannot open the image for writing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.Pass(ranges));
        for (const Change& c : changes) {
            std::fseek(out, static_cast<long>(c.offset), SEEK_SET);
            std::fwrite(c.after.data(), 1, c.after.size(), out);
            std::fflush(out);
        }
        state.PauseTiming();
        for (const Change& c : changes) {
            std::fseek(out, static_cast<long>(c.offset), SEEK_SET);
            std::fwrite(c.before.data(), 1, c.before.size(), out);
        }
        std::fflush(out);
        state.ResumeTiming();
    }
    std::fclose(out);
}

}  // namespace

void RegisterTranslateBenchmarks(const BenchContext& context) {
    for (const ListingCase& c : kCompressCases) {
        const std::string path = context.images.Get(c.image).path;
        const std::string name = std::string("Compress/") + c.image + "/" + ListingName(c.mode);
        const ListingMode mode = c.mode;
        Add(context, name, [path, mode](benchmark::State& s) { Compress(s, path, mode); });
        Add(context, name + "/floor",
            [path, mode](benchmark::State& s) { StringsFloor(s, path, mode); });
        context.reporter.AddTarget({name, FillName(c.image, c.mode), 3, "its fill"});
        const std::string plain = std::string("Encode/") + c.image + "/" + ListingName(c.mode);
        Add(context, plain, [path, mode](benchmark::State& s) { Encode(s, path, mode); });
        Add(context, plain + "/floor",
            [path, mode](benchmark::State& s) { StringsFloor(s, path, mode); });
    }
    const std::string realistic = context.images.Get("realistic").path;
    Add(context, "CompressionDictionary/realistic", [realistic](benchmark::State& s) {
        BuildDictionary(s, realistic);
    })->Unit(benchmark::kMicrosecond);
    Add(context, "CompressionDictionary/realistic/floor", [realistic](benchmark::State& s) {
        DictionaryFloor(s, realistic);
    })->Unit(benchmark::kMicrosecond);
    for (const char* imageName : {"realistic", "expanded"}) {
        const std::string path = context.images.Get(imageName).path;
        const bool expanded = std::string(imageName) == "expanded";
        const std::string name = std::string("References/") + imageName;
        Add(context, name, [path](benchmark::State& s) { Scan(s, path); });
        Add(context, name + "/floor",
            [path, expanded](benchmark::State& s) { ScanFloor(s, path, expanded); });
        context.reporter.AddTarget(
            {name, FillName(imageName, ListingMode::RawText), 2, "the raw fill"});
    }
    // A copy, since relocating writes (and puts back) the image.
    const std::string source = context.images.Get("expanded").path;
    const std::string copy = (context.images.Folder() / "relocate-copy.smc").string();
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    Add(context, "Relocate/expanded", [copy](benchmark::State& s) { Relocating(s, copy); });
    Add(context, "Relocate/expanded/floor",
        [copy](benchmark::State& s) { RelocateFloor(s, copy); });
    Add(context, "RawFillPlusWrites/expanded",
        [copy](benchmark::State& s) { RawFillPlusWrites(s, copy); });
    context.reporter.AddTarget(
        {"Relocate/expanded", "RawFillPlusWrites/expanded", 1, "a raw fill plus its writes"});
}

}  // namespace qm::bench
