#pragma once
// Who reaches a string: the pointer-table records and the codes with a jump
// address (the control-code table marks them) whose address lies inside it.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

struct Reference {
    enum class Kind { Record, Code };
    Kind kind = Kind::Record;
    int32_t offset = 0;         // file offset of the record, or of the code byte
    int32_t addressOffset = 0;  // file offset of the four bytes that hold the address
    int32_t target = 0;         // the SNES address they hold
    std::string group;          // a code's bytes as a group, "[0A 34 12 C5 00]"; "" for a record
};

// Every pointer-table record the file holds whole, and every code with a
// jump address in the strings of the raw listing's ranges and of the
// expanded area (where the file reaches it), stepped through string by
// string as those listings step; in file order, each code once.
std::vector<Reference> ScanReferences(RomImage& image);

// Those of references whose target lies inside the string at pointer (an
// SNES address) of size bytes: pointer to pointer + size - 1. In the order
// given.
std::vector<Reference> ReferencesInto(const std::vector<Reference>& references, int32_t pointer,
                                      int32_t size);

extern const char* const kNoReferencesMessage;  // "No references found."
extern const char* const kReferencesCaption;    // "Find References"

struct [[nodiscard]] ReferencesResult : Result {
    // ok: false: none found (message says so), or the string lies outside the file
    // message: for the refusals
    int32_t pointer = 0;                // the string looked at
    int32_t size = 0;                   // its size, as the decoder counts it
    std::vector<Reference> references;  // in file order
};

// Every reference into the string at an SNES address.
ReferencesResult FindReferences(RomImage& image, int32_t pointer);

}  // namespace qm
