#pragma once
// Who reaches a string: the pointer-table records and the codes with a jump
// address (the control-code table marks them) whose address lies inside it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "index/EntryTable.h"
#include "rom/Positions.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

struct Reference {
    enum class Kind { Record, Code };
    Kind kind = Kind::Record;
    FileOffset offset;         // of the record, or of the code byte
    FileOffset addressOffset;  // of the four bytes that hold the address
    SnesAddress target;        // the address they hold
    std::string group;         // a code's bytes as a group, "[0A 34 12 C5 00]"; "" for a record
};

// Every pointer-table record the file holds whole, and every code with a
// jump address in the strings of the raw listing's ranges and of the
// expanded area (where the file reaches it), stepped through string by
// string as those listings step; in file order, each code once.
std::vector<Reference> ScanReferences(const RomImage& image);

// Those of references whose target lies inside the string at pointer (an
// SNES address) of size bytes: pointer to pointer + size - 1. In the order
// given.
std::vector<Reference> ReferencesInto(const std::vector<Reference>& references, SnesAddress pointer,
                                      int32_t size);

// What ScanReferences finds, found once and kept as it would find it again
// while the image is written to, so that a run of relocations scans the
// image only once: each change costs what re-reading the records and
// re-walking the strings it touches costs.
class ReferenceIndex {
public:
    explicit ReferenceIndex(const RomImage& image);

    // ReferencesInto(ScanReferences(image), pointer, size) as the image is now.
    std::vector<Reference> Into(SnesAddress pointer, int32_t size) const;
    // Whether a reference's target lies in [first, last] (SNES addresses).
    bool AnyInto(int64_t first, int64_t last) const;
    // Every reference, as ScanReferences gives them.
    std::vector<Reference> All() const;

    // The count bytes at offset were written: the records and the strings
    // that hold them are read again.
    void Changed(const RomImage& image, int64_t offset, int64_t count);
    // The targets of every reference added, dropped or repointed since the
    // last call, old and new.
    std::vector<SnesAddress> TakeMovedTargets();

private:
    // One range's walk, string by string as ScanReferences steps it.
    struct Walk {
        TextRange range;
        std::vector<int32_t> starts;  // every string's offset, in order
        int64_t end = 0;              // where the last string ends
    };
    struct Code {
        Reference ref;
        uint32_t walks = 0;  // bit w: walks_[w] meets it
    };
    // File order, records before codes at one offset.
    static int64_t Key(const Reference& ref) {
        return int64_t{ref.offset.value()} * 2 + (ref.kind == Reference::Kind::Code ? 1 : 0);
    }
    const Reference& At(int64_t key) const;
    void Insert(const Reference& ref);
    void Erase(const Reference& ref);
    void Rewalk(const RomImage& image, size_t w, int64_t offset, int64_t end);

    long fileSize_ = 0;
    std::vector<Reference> records_;  // every record, in file order
    std::map<int32_t, Code> codes_;   // by offset
    std::vector<Walk> walks_;
    std::set<std::pair<int32_t, int64_t>> byTarget_;  // (target, Key)
    std::vector<SnesAddress> moved_;
};

extern const char* const kNoReferencesMessage;  // "No references found."
extern const char* const kReferencesCaption;    // "Find References"

struct [[nodiscard]] ReferencesResult : Result {
    // ok: false: none found (message says so), or the string lies outside the file
    // message: for the refusals
    SnesAddress pointer;                // the string looked at
    int32_t size = 0;                   // its size, as the decoder counts it
    std::vector<Reference> references;  // in file order
};

// Every reference into the string at an SNES address.
ReferencesResult FindReferences(const RomImage& image, SnesAddress pointer);

}  // namespace qm
