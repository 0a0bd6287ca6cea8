#pragma once
// The table of listed strings and how each listing mode builds it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rom/Positions.h"
#include "rom/Result.h"
#include "rom/RomImage.h"
#include "text/Decoder.h"

namespace qm {

struct TextEntry {
    FileOffset location;  // of its pointer-table record, 0 if none
    SnesAddress pointer;  // of the string
    int32_t sprite = 0;
    int32_t movement = 0;
};

// How strings are found: through the pointer table, or by walking the raw
// text ranges or the expanded area string after string.
enum class ListingMode { PointerTable, RawText, ExpandedRom };

// The strings of one listing; grows as needed (a hacked image may list
// millions of strings).
struct EntryTableData {
    std::vector<TextEntry> entries;
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

// One 17-byte record of the Text Pointer Table.
struct TptRecord {
    static constexpr int32_t kFirst = 0xF8B92;  // first record
    static constexpr int32_t kEnd = 0xFE8F0;    // scan stops here
    static constexpr int32_t kSize = 17;
    static constexpr int kCount = 1406;
    static constexpr int kSpriteOffset = 5;    // 16-bit
    static constexpr int kMovementOffset = 8;  // 8-bit
    static constexpr int kPointerOffset = 13;  // 32-bit SNES address
};

struct TextRange {
    int32_t first;  // file offset of the first string
    int32_t end;    // a string must start before this offset
};
extern const TextRange RawTextRanges[11];
constexpr TextRange kExpandedRange{0x300200, 0x400100};

// Rebuilds table from scratch for a listing mode, in the storage it has (a
// refill of a million strings allocates nothing). The raw and expanded scans
// decode every string with dictionary and log, so the log's flags carry on
// from them as from any decode, and hand each string's text without codes
// (text, its length, the string's size) to onText, when given, so a fill
// need not decode it again. A character table, when given, decodes them (its
// characters in AB to CF take no arguments, so sizes follow it too).
void BuildEntryTable(const RomImage& image, const Dictionary& dictionary, InterpreterLogState& log,
                     ListingMode mode, EntryTableData& table,
                     const std::function<void(const char*, int, int32_t)>& onText = nullptr,
                     const CharTable* characters = nullptr);

// The three fields of a record, as the entry editor changes them.
struct TptFields {
    SnesAddress pointer;  // of the string
    int32_t sprite = 0;
    int32_t movement = 0;
};

// Writes sprite, movement and pointer into the record at location: the
// record is written whole or not at all.
Result WriteTptEntry(RomImage& image, FileOffset location, const TptFields& fields);

}  // namespace qm
