#pragma once
// Relocate to Free Space as logic: write a text into the expanded area's free
// space and repoint everything that reaches the old string's start, as one
// transaction. The old string's bytes stay, so a reference the scan cannot
// see still reads the old text.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/fit/FreeSpace.h"
#include "actions/fit/References.h"
#include "rom/Positions.h"
#include "rom/Result.h"
#include "rom/RomImage.h"
#include "text/Compressor.h"

namespace qm {

extern const char* const kRelocateCaption;  // "Relocate to Free Space"
// "Nothing points to the start of this string, so a moved copy would never be shown."
extern const char* const kNothingPointsMessage;
// "No free space of %d bytes is left in the expanded area."
std::string NoFreeSpaceMessage(int32_t bytes);

// What a relocation writes, worked out without writing anything.
struct [[nodiscard]] RelocationPlan : Result {
    // ok: false: refused, nothing may be written (message says why)
    // message: the refusal
    SnesAddress oldPointer;          // of the string moved
    int32_t oldSize = 0;             // its size, as the decoder counts it
    SnesAddress destination;         // where the text goes
    FileOffset fileOffset;           // the same in the file
    int32_t byteCount = 0;           // the encoded text's bytes
    std::vector<uint8_t> bytes;      // the encoded text
    std::vector<Reference> records;  // pointer-table records to repoint, in file order
    std::vector<Reference> codes;    // codes to repoint (offset of the code byte, its group)
    // References into the old string that stay as they are: into its middle,
    // and codes inside the old string itself, whose bytes stay.
    std::vector<Reference> left;
};

// Whether relocating the string at pointer (an SNES address) of size bytes
// repoints ref: a record that holds its start, or a code outside the string
// that jumps there.
bool Repointable(const Reference& ref, SnesAddress pointer, int32_t size);

// Encodes text (compressed with compression when it is given), finds the
// first run of free blocks that holds it and the references to repoint.
// Refuses a bracket error, a character the game cannot show outside a
// group, a text of no bytes, an image shorter than 0x4001FF bytes, an old
// string outside the file, a string nothing would be repointed for, and a
// lack of free space. table, when given, is the character table the text is
// written through (a compression dictionary carries its own).
RelocationPlan PlanRelocation(const RomImage& image, SnesAddress oldPointer, const char* text,
                              const CompressionDictionary* compression,
                              const CharTable* table = nullptr);

// The references and the free space of one image, found once for a run of
// relocations (a whole import's) and kept up to date as each is made.
struct RelocationScan {
    explicit RelocationScan(const RomImage& image)
        : references(image), freeSpace(image, references) {}
    ReferenceIndex references;
    FreeSpaceList freeSpace;
    // Relocate carried plan out on image.
    void Relocated(const RomImage& image, const RelocationPlan& plan);
};

// PlanRelocation of an image whose references and free space scan holds.
RelocationPlan PlanRelocation(const RomImage& image, const RelocationScan& scan,
                              SnesAddress oldPointer, const char* text,
                              const CompressionDictionary* compression,
                              const CharTable* table = nullptr);

// "Write line %d at $%X and repoint %d pointer-table records and %d codes?"
std::string RelocationQuestion(const RelocationPlan& plan, int line);

struct [[nodiscard]] RelocationResult : Result {
    // ok: true: the text is written and every reference repointed
    // message: where the text went, what was repointed and left; or the failure
    bool restored = true;  // after a failed write: every byte changed was put back
    RelocationPlan plan;
};

// Carries out a plan made on the same image: the text, every record and
// every code, written in file order, each write checked. When one fails,
// every byte already changed is written back. Refuses a plan that was
// refused, or whose destination or references the image no longer holds as
// planned.
RelocationResult Relocate(RomImage& image, const RelocationPlan& plan);

// PlanRelocation, then Relocate.
RelocationResult RelocateString(RomImage& image, SnesAddress oldPointer, const char* text,
                                const CompressionDictionary* compression,
                                const CharTable* table = nullptr);

}  // namespace qm
