/*
 * Collects the places that hold the address of a string: pointer-table records and codes with a
 * jump address met while walking the text ranges. ScanReferences does this in one pass and returns
 * a sorted list. ReferenceIndex keeps the same set alive between writes: Changed re-reads the
 * touched records and has Rewalk step through the touched strings, and both go through Erase and
 * Insert, so that the set ordered by target stays in step and the affected targets pile up for
 * TakeMovedTargets. FindReferences answers for one string from a fresh scan.
 */
#include "actions/fit/References.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "actions/Format.h"
#include "index/EntryTable.h"
#include "rom/Positions.h"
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

// The address is stored low byte first: 34 12 C5 00 reads as 0x00C51234. Each byte is widened to
// unsigned before the shift, so a high top byte does not overflow a signed value.
int32_t ReadAddress(const RomImage& image, int32_t offset) {
    ImageReader reader(image, offset);
    uint32_t pointer = 0;
    for (int i = 0; i < 4; ++i) pointer |= static_cast<uint32_t>(reader.Get()) << (8 * i);
    return static_cast<int32_t>(pointer);
}

void ScanRecords(const RomImage& image, long fileSize, std::vector<Reference>& out) {
    // Only records that fit whole are taken, and none is skipped in between, so a record's place
    // in the list follows from its offset; ReferenceIndex::At relies on that.
    for (int32_t r = TptRecord::kFirst; r < TptRecord::kEnd && r + TptRecord::kSize <= fileSize;
         r += TptRecord::kSize) {
        Reference ref;
        ref.kind = Reference::Kind::Record;
        ref.offset = FileOffset(r);
        ref.addressOffset = FileOffset(r + TptRecord::kPointerOffset);
        ref.target = SnesAddress(ReadAddress(image, ref.addressOffset.value()));
        out.push_back(ref);
    }
}

// Adds as unsigned, because a string walked near the top of the int32_t range would overflow a
// signed sum. 0x7FFFFFF0 + 0x20 becomes 0x80000010, negative as int32_t, which Before reads as
// unsigned again and so still finds past the range's end.
int32_t After(int32_t offset, int32_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(offset) + static_cast<uint32_t>(size));
}

bool Before(int32_t offset, const TextRange& range) {
    return static_cast<uint32_t>(offset) < static_cast<uint32_t>(range.end);
}

// Returns where the last string ends; starts, when given, gets every string's offset.
int32_t ScanRange(const RomImage& image, const TextRange& range,
                  const std::function<void(const AddressCode&)>& onCode,
                  std::vector<int32_t>* starts = nullptr) {
    int32_t offset = range.first;
    // At least one string is walked per range. Only a string's start is held against the range's
    // end, so the last one may finish beyond it.
    do {
        if (starts) starts->push_back(offset);
        offset = After(offset, WalkString(image, offset, &onCode));
    } while (Before(offset, range));
    return offset;
}

// A code whose address bytes the file does not hold cannot be repointed,
// and its address is only the 0xFF of reads past the end.
bool Repointable(const AddressCode& code, long fileSize) {
    return code.addressOffset + 4 <= fileSize;
}

Reference CodeReference(const AddressCode& code) {
    Reference ref;
    ref.kind = Reference::Kind::Code;
    ref.offset = FileOffset(code.offset);
    ref.addressOffset = FileOffset(code.addressOffset);
    ref.target = SnesAddress(code.address);
    ref.group = Group(code.bytes, code.length);
    return ref;
}

bool Same(const Reference& a, const Reference& b) {
    return a.kind == b.kind && a.offset == b.offset && a.addressOffset == b.addressOffset &&
           a.target == b.target && a.group == b.group;
}

}  // namespace

std::vector<Reference> ScanReferences(const RomImage& image) {
    std::vector<Reference> refs;
    const long fileSize = image.Size();
    if (fileSize <= 0) return refs;
    ScanRecords(image, fileSize, refs);

    const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
        if (Repointable(code, fileSize)) refs.push_back(CodeReference(code));
    };
    for (const TextRange& range : RawTextRanges) ScanRange(image, range, onCode);
    if (fileSize > kExpandedRange.first) ScanRange(image, kExpandedRange, onCode);

    // The last string of a range may run on into the next one and meet its
    // codes a second time.
    std::stable_sort(refs.begin(), refs.end(),
                     [](const Reference& a, const Reference& b) { return a.offset < b.offset; });
    // Records were collected first and the sort is stable, so at one offset a record comes before
    // the codes, and a code met twice lies next to its double, where unique can drop it.
    refs.erase(std::unique(refs.begin(), refs.end(),
                           [](const Reference& a, const Reference& b) {
                               return a.offset == b.offset && a.kind == b.kind;
                           }),
               refs.end());
    return refs;
}

std::vector<Reference> ReferencesInto(const std::vector<Reference>& references, SnesAddress pointer,
                                      int32_t size) {
    std::vector<Reference> into;
    // Worked out in 64 bits so that an address near the top of the range cannot overflow; with
    // size 0, last falls below first and nothing matches.
    const int64_t first = pointer.value();
    const int64_t last = first + size - 1;
    for (const Reference& ref : references)
        if (ref.target.value() >= first && ref.target.value() <= last) into.push_back(ref);
    return into;
}

ReferenceIndex::ReferenceIndex(const RomImage& image) : fileSize_(image.Size()) {
    if (fileSize_ <= 0) return;
    ScanRecords(image, fileSize_, records_);
    std::vector<TextRange> ranges(std::begin(RawTextRanges), std::end(RawTextRanges));
    if (fileSize_ > kExpandedRange.first) ranges.push_back(kExpandedRange);
    for (size_t w = 0; w < ranges.size(); ++w) {
        Walk walk;
        walk.range = ranges[w];
        const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
            if (!Repointable(code, fileSize_)) return;
            Code& kept = codes_[code.offset];
            // The last string of a range may run on into the next one and
            // meet its codes a second time.
            if (kept.walks == 0) kept.ref = CodeReference(code);
            // Each range owns one bit, so the code is dropped only when the last walk that met it
            // no longer does. The mask has room for 32 ranges.
            kept.walks |= 1u << w;
        };
        walk.end = ScanRange(image, walk.range, onCode, &walk.starts);
        walks_.push_back(std::move(walk));
    }
    // Filled directly and not through Insert, so a new index reports no moved targets.
    for (const Reference& ref : records_) byTarget_.emplace(ref.target.value(), Key(ref));
    for (const auto& [offset, code] : codes_)
        byTarget_.emplace(code.ref.target.value(), Key(code.ref));
}

const Reference& ReferenceIndex::At(int64_t key) const {
    // Undoes Key: twice the offset, plus 1 for a code. Key 0x2001 is the code at 0x1000, key
    // 0x2000 the record there.
    const int32_t offset = static_cast<int32_t>(key / 2);
    if (key % 2) return codes_.at(offset).ref;
    return records_[static_cast<size_t>((offset - TptRecord::kFirst) / TptRecord::kSize)];
}

void ReferenceIndex::Insert(const Reference& ref) {
    byTarget_.emplace(ref.target.value(), Key(ref));
    moved_.push_back(ref.target);
}

void ReferenceIndex::Erase(const Reference& ref) {
    // The entry is found by target and key together, so this must run while ref still holds its
    // old target; callers erase first and overwrite afterwards.
    byTarget_.erase({ref.target.value(), Key(ref)});
    moved_.push_back(ref.target);
}

std::vector<Reference> ReferenceIndex::Into(SnesAddress pointer, int32_t size) const {
    std::vector<int64_t> keys;
    const int64_t last = int64_t{pointer.value()} + size - 1;
    // INT64_MIN sorts before every key, so the search lands on the first entry with this target or
    // a higher one.
    for (auto it = byTarget_.lower_bound({pointer.value(), INT64_MIN});
         it != byTarget_.end() && it->first <= last; ++it)
        keys.push_back(it->second);
    // The set yields entries by target; sorting the keys restores the file order that
    // ReferencesInto gives.
    std::sort(keys.begin(), keys.end());
    std::vector<Reference> into;
    into.reserve(keys.size());
    for (const int64_t key : keys) into.push_back(At(key));
    return into;
}

bool ReferenceIndex::AnyInto(int64_t first, int64_t last) const {
    // Targets are int32_t, so a span wholly outside that range matches nothing, and one that
    // starts below it is clamped before the narrowing cast.
    if (first > INT32_MAX || last < INT32_MIN || first > last) return false;
    const auto it = byTarget_.lower_bound(
        {static_cast<int32_t>(std::max<int64_t>(first, INT32_MIN)), INT64_MIN});
    return it != byTarget_.end() && it->first <= last;
}

std::vector<Reference> ReferenceIndex::All() const {
    std::vector<Reference> all;
    all.reserve(records_.size() + codes_.size());
    // Merges two sequences that are each already in file order. Key puts a record ahead of a code
    // at the same offset, as the sort in ScanReferences does.
    auto code = codes_.begin();
    for (const Reference& record : records_) {
        for (; code != codes_.end() && Key(code->second.ref) < Key(record); ++code)
            all.push_back(code->second.ref);
        all.push_back(record);
    }
    for (; code != codes_.end(); ++code) all.push_back(code->second.ref);
    return all;
}

void ReferenceIndex::Changed(const RomImage& image, int64_t offset, int64_t count) {
    if (count <= 0 || fileSize_ <= 0) return;
    const int64_t end = offset + count;
    // Finds the first record whose four address bytes reach past offset. A write that starts at
    // the last of those bytes still counts: with the address at 100, offset 103 includes the
    // record and 104 does not.
    auto record = std::partition_point(records_.begin(), records_.end(), [&](const Reference& r) {
        return r.addressOffset.value() + 4 <= offset;
    });
    for (; record != records_.end() && record->addressOffset.value() < end; ++record) {
        const SnesAddress target(ReadAddress(image, record->addressOffset.value()));
        if (target == record->target) continue;
        Erase(*record);
        record->target = target;
        Insert(*record);
    }
    // Each walk is tried, since a string that runs on past its range can put the same bytes into
    // two walks.
    for (size_t w = 0; w < walks_.size(); ++w) Rewalk(image, w, offset, end);
}

// Walks again from the string that holds offset until a string starts at
// or after end where one started before: from there on the walk is the same.
void ReferenceIndex::Rewalk(const RomImage& image, size_t w, int64_t offset, int64_t end) {
    Walk& walk = walks_[w];
    // The test uses walk.end and not the range's end, because the last string may reach further.
    if (end <= walk.range.first || offset >= walk.end) return;
    std::vector<int32_t>& starts = walk.starts;
    const int64_t from = std::max<int64_t>(offset, walk.range.first);
    // Finds the last start at or before from. With starts 100, 120, 150 and from 130, upper_bound
    // gives index 2, so first is 1, the string at 120. The clamp above guarantees a match, since
    // starts[0] is the range's first offset.
    const size_t first =
        static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) -
        1;
    std::vector<int32_t> again;
    std::vector<Reference> found;
    const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
        if (Repointable(code, fileSize_)) found.push_back(CodeReference(code));
    };
    size_t last = starts.size();  // the first old start kept
    // Saved before the loop may overwrite walk.end: the codes of the old walk have to be dropped
    // up to where it used to end.
    int64_t oldStop = walk.end;
    int32_t at = starts[first];
    for (;;) {
        again.push_back(at);
        at = After(at, WalkString(image, at, &onCode));
        if (!Before(at, walk.range)) {
            walk.end = at;
            break;
        }
        // A start inside the written bytes proves nothing, even if it equals an old one, because
        // the bytes after it may have changed.
        if (at < end) continue;
        const auto same =
            std::lower_bound(starts.begin() + static_cast<long>(first) + 1, starts.end(), at);
        if (same != starts.end() && *same == at) {
            last = static_cast<size_t>(same - starts.begin());
            oldStop = at;
            break;
        }
    }
    const uint32_t bit = 1u << w;
    // Takes this walk's bit off each code it met in the old stretch. A code that another walk
    // still meets stays; one with no bits left leaves the map and the target set.
    for (auto it = codes_.lower_bound(starts[first]); it != codes_.end() && it->first < oldStop;) {
        Code& code = it->second;
        if (!(code.walks & bit) || (code.walks &= ~bit) != 0) {
            ++it;
            continue;
        }
        Erase(code.ref);
        it = codes_.erase(it);
    }
    for (const Reference& ref : found) {
        Code& code = codes_[ref.offset.value()];
        // walks is 0 only for an entry just created here. Otherwise another walk still holds the
        // code, and its reference is replaced only if the bytes now read differently.
        if (code.walks == 0 || !Same(code.ref, ref)) {
            if (code.walks != 0) Erase(code.ref);
            code.ref = ref;
            Insert(ref);
        }
        code.walks |= bit;
    }
    // again replaces the starts from first up to last. If 120 in 100, 120, 150 splits into 120 and
    // 135, first is 1 and last is 2, and the list becomes 100, 120, 135, 150. With equal counts,
    // copying avoids shifting the tail.
    if (again.size() == last - first) {
        std::copy(again.begin(), again.end(), starts.begin() + static_cast<long>(first));
    } else {
        starts.erase(starts.begin() + static_cast<long>(first),
                     starts.begin() + static_cast<long>(last));
        starts.insert(starts.begin() + static_cast<long>(first), again.begin(), again.end());
    }
}

std::vector<SnesAddress> ReferenceIndex::TakeMovedTargets() {
    std::vector<SnesAddress> moved;
    // The swap empties the member, so each target is handed over once.
    moved.swap(moved_);
    return moved;
}

ReferencesResult FindReferences(const RomImage& image, SnesAddress pointer) {
    ReferencesResult result;
    result.pointer = pointer;
    result.caption = kReferencesCaption;
    const long fileSize = image.Size();
    const std::optional<FileOffset> offset = ImageLayout{fileSize}.ToFile(pointer);
    if (!offset) {
        result.message = Format("$%X lies outside the image (%ld bytes).",
                                static_cast<unsigned>(pointer.value()), fileSize);
        return result;
    }
    // The size decides which targets count as inside, so the string is walked before the
    // references are filtered.
    result.size = WalkString(image, offset->value());
    result.references = ReferencesInto(ScanReferences(image), pointer, result.size);
    if (result.references.empty()) {
        result.message = kNoReferencesMessage;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace qm
