/*
 * Finds what points at a string by gathering references first and filtering them afterwards.
 * ScanReferences takes the pointer-table records, then walks the text ranges string by string,
 * collecting codes through a callback, and finally sorts the list and drops repeats.
 * FindReferences measures one string with WalkString and hands that size to ReferencesInto, which
 * keeps the targets inside it. The scan moves the image's read position.
 */
#include "actions/References.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "index/EntryTable.h"
#include "text/Hex.h"
#include "text/StringWalk.h"

namespace qm {

const char* const kNoReferencesMessage = "No references found.";
const char* const kReferencesCaption = "Find References";

namespace {

std::string Group(const uint8_t* bytes, int length) {
    std::string text = "[";
    for (int i = 0; i < length; ++i) {
        if (i) text += ' ';
        text += HexDigit(bytes[i] >> 4);
        text += HexDigit(bytes[i]);
    }
    return text + "]";
}

void ScanRecords(RomImage& image, long fileSize, std::vector<Reference>& out) {
    for (int32_t r = TptRecord::kFirst; r < TptRecord::kEnd && r + TptRecord::kSize <= fileSize;
         r += TptRecord::kSize) {
        image.Seek(r + TptRecord::kPointerOffset);
        uint32_t pointer = 0;
        // Low byte first: 34 12 C5 00 becomes 0xC51234. PutAddress in Relocate.cpp writes the same
        // order, so the two must agree.
        for (int i = 0; i < 4; ++i) pointer |= static_cast<uint32_t>(image.Get()) << (8 * i);
        Reference ref;
        ref.kind = Reference::Kind::Record;
        ref.offset = r;
        ref.addressOffset = r + TptRecord::kPointerOffset;
        ref.target = static_cast<int32_t>(pointer);
        out.push_back(ref);
    }
}

// The size of each string gives the start of the next. The test follows the walk, so the first
// string is read even in an empty range, and one that starts just before range.end is still walked
// whole.
void ScanRange(RomImage& image, const TextRange& range,
               const std::function<void(const AddressCode&)>& onCode) {
    int32_t offset = range.first;
    do {
        const int32_t size = WalkString(image, offset, &onCode);
        // Added as unsigned because signed overflow would be undefined.
        offset = static_cast<int32_t>(static_cast<uint32_t>(offset) + static_cast<uint32_t>(size));
    } while (static_cast<uint32_t>(offset) < static_cast<uint32_t>(range.end));
}

}  // namespace

std::vector<Reference> ScanReferences(RomImage& image) {
    std::vector<Reference> refs;
    const long fileSize = image.Size();
    if (fileSize <= 0) return refs;
    ScanRecords(image, fileSize, refs);

    // A code whose address bytes the file does not hold cannot be repointed,
    // and its address is only the 0xFF of reads past the end.
    const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
        if (code.addressOffset + 4 > fileSize) return;
        Reference ref;
        ref.kind = Reference::Kind::Code;
        ref.offset = code.offset;
        ref.addressOffset = code.addressOffset;
        ref.target = code.address;
        ref.group = Group(code.bytes, code.length);
        refs.push_back(std::move(ref));
    };
    for (const TextRange& range : RawTextRanges) ScanRange(image, range, onCode);
    if (fileSize > kExpandedRange.first) ScanRange(image, kExpandedRange, onCode);

    // The last string of a range may run on into the next one and meet its
    // codes a second time.
    std::stable_sort(refs.begin(), refs.end(),
                     [](const Reference& a, const Reference& b) { return a.offset < b.offset; });
    // std::unique compares neighbours only. Records were added before codes and the sort is
    // stable, so a shared offset gives record, code, code: the second code goes, and the record
    // stays because its kind differs.
    refs.erase(std::unique(refs.begin(), refs.end(),
                           [](const Reference& a, const Reference& b) {
                               return a.offset == b.offset && a.kind == b.kind;
                           }),
               refs.end());
    return refs;
}

std::vector<Reference> ReferencesInto(const std::vector<Reference>& references, int32_t pointer,
                                      int32_t size) {
    std::vector<Reference> into;
    // Worked in 64 bits so the end cannot overflow. With pointer 0xC51234 and size 5, last is
    // 0xC51238, so a target of 0xC51239 is out. Size 0 puts last before first and nothing matches.
    const int64_t first = pointer;
    const int64_t last = first + size - 1;
    for (const Reference& ref : references)
        if (ref.target >= first && ref.target <= last) into.push_back(ref);
    return into;
}

ReferencesResult FindReferences(RomImage& image, int32_t pointer) {
    ReferencesResult result;
    result.pointer = pointer;
    result.caption = kReferencesCaption;
    const int64_t offset = int64_t{pointer} - kSnesToFileDelta;
    const long fileSize = image.Size();
    if (offset < 0 || offset >= fileSize) {
        char line[160];
        std::snprintf(line, sizeof line, "$%X lies outside the image (%ld bytes).",
                      static_cast<unsigned>(pointer), fileSize);
        result.message = line;
        return result;
    }
    // The range check comes first so that the walk starts inside the file. The size stays in the
    // result even when no reference is found.
    result.size = WalkString(image, static_cast<int32_t>(offset));
    result.references = ReferencesInto(ScanReferences(image), pointer, result.size);
    if (result.references.empty()) {
        result.message = kNoReferencesMessage;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace qm
