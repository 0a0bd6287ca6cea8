/*
 * Works out which bytes of an image a listing has to read, then reads just those, as a baseline
 * for the timed jobs. MeasureListing builds the listing once, collects the ranges of its strings,
 * dictionary and pointer table, and passes them through Normalize. CachedListingBytes keeps the
 * result, and FloorReader runs over the ranges. An image that can't be opened ends the process
 * with status 2.
 */
#include "Floor.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "BenchImages.h"
#include "index/EntryTable.h"
#include "text/Decoder.h"

namespace qm::bench {

Ranges Normalize(Ranges ranges, int64_t fileSize) {
    for (ByteRange& r : ranges) {
        r.first = std::clamp<int64_t>(r.first, 0, fileSize);
        // The lower bound is the start clamped just above, so it can't exceed fileSize, as
        // std::clamp requires. A range that ends before it starts becomes empty and is dropped
        // below.
        r.end = std::clamp<int64_t>(r.end, r.first, fileSize);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    Ranges merged;
    for (const ByteRange& r : ranges) {
        if (r.first == r.end) continue;
        // With a gap limit of 4096, {0, 100} and {4000, 4100} become {0, 4100}, while a range
        // starting at 4196 stays apart. The max matters when a range lies inside the last one:
        // {100, 200} after {0, 500} must not shorten it.
        if (!merged.empty() && r.first < merged.back().end + kReadThroughGap)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// Bytes shared by overlapping ranges would count twice, so pass normalized ranges. Gaps that were
// merged over are included.
int64_t TotalBytes(const Ranges& ranges) {
    int64_t total = 0;
    for (const ByteRange& r : ranges) total += r.end - r.first;
    return total;
}

ByteRange DictionaryRange(const std::vector<uint8_t>& file) {
    int64_t at = kDictionaryOffset;
    const int64_t size = static_cast<int64_t>(file.size());
    // Counting from 1, this passes kDictionaryEntries - 1 words. The inner loop steps past each
    // terminator, so the end includes the last zero; a file that ends early stops both loops.
    for (int word = 1; word < kDictionaryEntries && at < size; ++word)
        while (at < size && file[at++] != 0) {
        }
    return {kDictionaryOffset, at};
}

ByteRange TableRange() { return {TptRecord::kFirst, TptRecord::kEnd}; }

// Gives one range per entry in table order, neither sorted nor merged, so an index into the result
// is also an index into table.entries.
Ranges EntryStringRanges(const RomImage& image, const EntryTableData& table) {
    Ranges ranges;
    ranges.reserve(table.entries.size());
    char text[kEditTextSize];
    // Sizes need no words and leave no state anyone reads.
    const Dictionary words;
    InterpreterLogState log;
    for (const TextEntry& entry : table.entries) {
        const int32_t offset = SnesToFileOffset(entry.pointer);
        int32_t size = 0;
        DecodeString(image, words, log, offset, text, false, false, size);
        ranges.push_back({offset, int64_t{offset} + size});
    }
    return ranges;
}

ListingBytes MeasureListing(const std::string& path, ListingMode mode) {
    const std::vector<uint8_t> file = ReadWholeFile(path);
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path, RomImage::Access::ReadOnly);
    if (!opened.ok) {
        std::fprintf(stderr, "bench: %s\n", opened.message.c_str());
        std::exit(2);
    }
    const std::unique_ptr<RomImage> image = std::move(opened.value);
    const Dictionary words = LoadDictionary(*image);
    InterpreterLogState log;
    EntryTableData table;
    BuildEntryTable(*image, words, log, mode, table);
    ListingBytes bytes;
    bytes.entries = table.count();
    Ranges strings = EntryStringRanges(*image, table);
    const int64_t size = static_cast<int64_t>(file.size());
    // Copied here because strings is moved from below.
    Ranges fill = strings;
    fill.push_back(DictionaryRange(file));
    if (mode == ListingMode::PointerTable) fill.push_back(TableRange());
    bytes.strings = Normalize(std::move(strings), size);
    bytes.fill = Normalize(std::move(fill), size);
    return bytes;
}

const ListingBytes& CachedListingBytes(const std::string& path, ListingMode mode) {
    static std::map<std::pair<std::string, ListingMode>, ListingBytes> cache;
    auto key = std::make_pair(path, mode);
    auto it = cache.find(key);
    // Measuring rebuilds a whole listing, so it runs only on a miss. References handed out earlier
    // stay valid, since a std::map doesn't move its elements on insertion.
    if (it == cache.end()) it = cache.emplace(key, MeasureListing(path, mode)).first;
    return it->second;
}

FloorReader::FloorReader(const std::string& path)
    : file_(std::fopen(path.c_str(), "rb")), buffer_(64 * 1024) {
    if (!file_) {
        std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
        std::exit(2);
    }
}

FloorReader::~FloorReader() { std::fclose(file_); }

uint64_t FloorReader::Pass(ByteRange range) {
    uint64_t sum = 0;
    std::fseek(file_, static_cast<long>(range.first), SEEK_SET);
    // A range of 150,000 bytes takes reads of 65,536, 65,536 and 18,928. A read that returns
    // nothing, at the end of the file or on an error, ends the pass early instead of looping
    // forever.
    for (int64_t left = range.end - range.first; left > 0;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, buffer_.size()));
        const size_t got = std::fread(buffer_.data(), 1, want, file_);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) sum += buffer_[i];
        left -= static_cast<int64_t>(got);
    }
    return sum;
}

uint64_t FloorReader::Pass(const Ranges& ranges) {
    uint64_t sum = 0;
    for (const ByteRange& r : ranges) sum += Pass(r);
    return sum;
}

}  // namespace qm::bench
