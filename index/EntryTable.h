#pragma once
// The table of listed strings and how each listing mode builds it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rom/RomImage.h"

namespace qm {

struct TextEntry {
    int32_t location = 0;  // file offset of its pointer-table record, 0 if none
    int32_t pointer = 0;   // SNES address of the string
    int32_t sprite = 0;
    int32_t movement = 0;
};

enum ListingMode : int { PointerTableListing = 0, RawTextListing = 1, ExpandedRomListing = 2 };

// Process-wide; grows as needed (a hacked image may list millions of strings).
struct EntryTableData {
    std::vector<TextEntry> entries;
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
};
extern EntryTableData EntryTable;

// One 17-byte record of the Text Pointer Table.
struct TptRecord {
    static constexpr int32_t kFirst = 0xF8B92;     // first record
    static constexpr int32_t kEnd = 0xFE8F0;       // scan stops here
    static constexpr int32_t kSize = 17;
    static constexpr int kCount = 1406;
    static constexpr int kSpriteOffset = 5;        // 16-bit
    static constexpr int kMovementOffset = 8;      // 8-bit
    static constexpr int kPointerOffset = 13;      // 32-bit SNES address
};

struct TextRange {
    int32_t first;  // file offset of the first string
    int32_t end;    // a string must start before this offset
};
extern const TextRange RawTextRanges[11];
constexpr TextRange kExpandedRange{0x300200, 0x400100};

// Rebuilds EntryTable from scratch for a listing mode; returns the count.
int BuildEntryTable(RomImage& image, int mode);
// The same; the raw and expanded scans also hand each string's text without
// codes (text, its length, the string's size) to onText as they decode it,
// so a fill need not decode it again.
int BuildEntryTable(RomImage& image, int mode,
                    const std::function<void(const char*, int, int32_t)>& onText);

// Writes sprite, movement and pointer into the record at location.
bool WriteTptEntry(RomImage& image, int32_t location, int32_t pointer, int32_t sprite,
                   int32_t movement, std::string* error);

}  // namespace qm
