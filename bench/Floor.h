#pragma once
// The floor of a job: one pass in file order over the bytes the job must
// read, through a plain buffered stream (fread into a buffer, touch each byte).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "index/EntryTable.h"
#include "rom/RomImage.h"

namespace qm::bench {

struct ByteRange {
    int64_t first;
    int64_t end;  // exclusive
};
using Ranges = std::vector<ByteRange>;

// A gap shorter than this between two ranges is read through rather than
// skipped: a buffered reader has it in its buffer anyway, and a seek costs
// a system call.
constexpr int64_t kReadThroughGap = 4096;

// Sorted, clipped to the file, and merged where they overlap or where the
// gap between them is shorter than kReadThroughGap.
Ranges Normalize(Ranges ranges, int64_t fileSize);
int64_t TotalBytes(const Ranges& ranges);

// What LoadDictionary reads: the 767 zero-terminated words.
ByteRange DictionaryRange(const std::vector<uint8_t>& file);
// The Text Pointer Table records the pointer table listing reads.
ByteRange TableRange();
// Every string of table, as DecodeString measures it.
Ranges EntryStringRanges(const RomImage& image, const EntryTableData& table);

// A listing's fill reads the dictionary, the table (pointer table listing
// only) and every listed string. Rebuilds EntryTable for the mode.
struct ListingBytes {
    Ranges fill;     // dictionary, table, strings
    Ranges strings;  // the strings alone: what search and dump read
    int64_t entries = 0;
};
ListingBytes MeasureListing(const std::string& path, ListingMode mode);
// The same, measured once per image and mode for the whole run.
const ListingBytes& CachedListingBytes(const std::string& path, ListingMode mode);

class FloorReader {
public:
    explicit FloorReader(const std::string& path);
    ~FloorReader();
    FloorReader(const FloorReader&) = delete;
    FloorReader& operator=(const FloorReader&) = delete;

    // One pass over the ranges, a seek and reads for each; returns the sum of
    // the bytes read.
    uint64_t Pass(const Ranges& ranges);
    uint64_t Pass(ByteRange range);

private:
    std::FILE* file_;
    std::vector<uint8_t> buffer_;
};

}  // namespace qm::bench
