/*
 * Fills the listing with its labels and prepares single rows for display. FillListing rereads the
 * image, rebuilds the entry table and appends the labels in table order, so a row number means the
 * same entry in both; the other functions take such a row and decode its string again. A decode
 * can leave state in the session for the next one, so the number, order and flags of the decodes
 * are part of the behaviour, and ReplayShownDecodes has to stay in step with ShowEntryText.
 */
#include "actions/listing/Listing.h"

#include <algorithm>
#include <cstring>

#include "actions/Format.h"
#include "text/Decoder.h"
#include "text/Encoder.h"

namespace qm {

void LabelList::Clear() {
    chars_.clear();
    ends_.clear();
    replaced_.clear();
}

void LabelList::Append(std::string_view label) {
    chars_.append(label.data(), label.size());
    // Only the end is kept, as a label begins where the one before it ends: "ab" and "cde" give
    // ends 2 and 5, so row 1 is characters 2 to 4.
    ends_.push_back(chars_.size());
}

void LabelList::Replace(size_t row, std::string label) {
    // The block itself stays untouched, since a label of another length would shift every later
    // end. A row past the end is ignored.
    if (row < ends_.size()) replaced_[row] = std::move(label);
}

// The view points into this list's own storage, so it must not be kept across a Clear, an Append
// or a Replace of the row.
std::string_view LabelList::at(size_t row) const {
    if (row >= ends_.size()) return {};
    if (!replaced_.empty()) {
        const auto found = replaced_.find(row);
        if (found != replaced_.end()) return found->second;
    }
    const size_t begin = row == 0 ? 0 : ends_[row - 1];
    return std::string_view(chars_).substr(begin, ends_[row] - begin);
}

namespace {

// A label's first kLabelLength characters: bytes of the 8-bit text, or
// UTF-8 characters through a table, never half of one.
int LabelLength(const char* text, int length, bool utf8) {
    int end = std::min(length, kLabelLength);
    if (!utf8 || end == length) return end;  // no more bytes than characters
    // Mostly no byte is past ASCII: eight at a time say so.
    uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= end; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, text + i, 8);
        // Bytes are merged with OR, so a top bit set in one of them survives to the single test
        // below. The memcpy allows for text that is not aligned to 8.
        high |= eight;
    }
    for (; i < end; ++i) high |= static_cast<unsigned char>(text[i]);
    if ((high & 0x8080808080808080ull) == 0) return end;
    // Each continuation byte among the first end lets one more byte in.
    for (int start = 0;;) {
        // In a long run of two-byte characters, end starts at 149 with 74 continuation bytes
        // before it, moves to 223, then 260, and settles at 297. The closing loop adds the last
        // character's second byte: 298 bytes, 149 characters.
        int extra = 0;
        // Counts from start, so that bytes seen in an earlier pass do not extend the label twice.
        for (int i = start; i < end; ++i)
            extra += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (extra == 0 || end == length) break;
        start = end;
        end = std::min(length, end + extra);
    }
    while (end < length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

}  // namespace

// The pointer leads into the table's own vector, so it does not outlast a refill.
const TextEntry* EntryAt(const Session& session, int index) {
    if (index < 0 || index >= session.EntryTable.count()) return nullptr;
    return &session.EntryTable.entries[static_cast<size_t>(index)];
}

TextEntry* EntryAt(Session& session, int index) {
    if (index < 0 || index >= session.EntryTable.count()) return nullptr;
    return &session.EntryTable.entries[static_cast<size_t>(index)];
}

void FillListing(Session& session, ListingMode mode, LabelList& labels,
                 std::vector<int32_t>* sizes) {
    // The caller must have an image in the session; unlike EntryAt's null for a bad index, there
    // is no failure to return here.
    RomImage& image = *session.image;
    image.Invalidate();  // each fill reads the file afresh, once
    // Must come before BuildEntryTable, which is handed the dictionary.
    session.TextDictionary = LoadDictionary(image);
    labels.Clear();
    if (sizes) sizes->clear();
    // With a character table the decoded text is UTF-8, and labels are cut by characters instead
    // of bytes.
    const bool utf8 = session.Table != nullptr;
    if (mode != ListingMode::PointerTable) {
        // The scan decodes every string anyway: take its label from there.
        BuildEntryTable(
            image, session.TextDictionary, session.Log, mode, session.EntryTable,
            [&](const char* text, int length, int32_t size) {
                labels.Append(std::string_view(text, LabelLength(text, length, utf8)));
                if (sizes) sizes->push_back(size);
            },
            session.Table.get());
        return;
    }
    // This mode collects no labels during the scan, so a second pass decodes each string in table
    // order.
    BuildEntryTable(image, session.TextDictionary, session.Log, mode, session.EntryTable);
    char text[kEditTextSize];
    for (const TextEntry& entry : session.EntryTable.entries) {
        int32_t size = 0;
        const int length =
            session.Decode(SnesToFileOffset(entry.pointer), text, false, false, size);
        labels.Append(std::string_view(text, LabelLength(text, length, utf8)));
        if (sizes) sizes->push_back(size);
    }
}

std::string EntryLabel(Session& session, int index, bool whole) {
    const TextEntry* entry = EntryAt(session, index);
    if (!entry) return {};
    char text[kEditTextSize];
    int32_t size = 0;
    // Uses the same flags as FillListing, so a label made anew matches one from a full fill.
    const int length = session.Decode(SnesToFileOffset(entry->pointer), text, false, false, size);
    return std::string(text, whole ? length : LabelLength(text, length, session.Table != nullptr));
}

ShownEntry ShowEntryText(Session& session, int index, DisplayMode display, ListingMode listing) {
    ShownEntry shown;
    const TextEntry* entry = EntryAt(session, index);
    if (!entry) {
        // An empty listing: nothing to show, and the line counter reads 0.
        shown.lineLabel = Format("Line: %d/%d", 0, session.EntryTable.count());
        shown.sizeLabel = Format("Size: %d", 0);
        return shown;
    }
    char text[kEditTextSize];
    const int32_t offset = SnesToFileOffset(entry->pointer);
    // Runs for both displays: the codes-only rendering needs the size found here, and overwrites
    // the text.
    session.Decode(offset, text, true, false, shown.size, &shown.textCut);
    if (display == DisplayMode::CodesOnly)
        RenderCodesOnly(*session.image, offset, shown.size, text, &shown.textCut);
    shown.editText = text;
    shown.lineLabel = Format("Line: %d/%d", index + 1, session.EntryTable.count());
    shown.sizeLabel = Format(shown.textCut ? "Size: %d (text cut)" : "Size: %d", shown.size);
    // Needs a pointer table row whose sprite and movement are both nonzero.
    shown.tptEditable =
        listing == ListingMode::PointerTable && entry->sprite != 0 && entry->movement != 0;
    return shown;
}

void ReplayShownDecodes(Session& session, int index) {
    // ShowEntryText's one decode, codes on and log off, in either display:
    // the codes-only group is made from the bytes and leaves no state.
    const TextEntry* entry = EntryAt(session, index);
    if (!entry) return;
    char text[kEditTextSize];
    int32_t size = 0;
    // The text and size are dropped; the flags must equal those in ShowEntryText, or the state
    // left behind would differ.
    session.Decode(SnesToFileOffset(entry->pointer), text, true, false, size);
}

std::string CurrentSizeLabel(const char* editText, const CharTable* table) {
    // Null is measured as empty text; -1 is MeasureEditText's sign that it has no size to give.
    const int32_t n = MeasureEditText(editText ? editText : "", table);
    if (n == -1) return "Current Size: Unknown";
    return Format("Current Size: %d (uncompressed)", n);
}

}  // namespace qm
