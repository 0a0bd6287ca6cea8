#pragma once
// Filling a listing and showing one entry: what the list and the edit box show,
// shared by the window and quillmark-cli so both decode alike, in one order.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "actions/Session.h"
#include "index/EntryTable.h"

namespace qm {

constexpr int kLabelLength = 149;  // list labels keep their first 149 characters

// Row labels, stored in one block so a million rows stay small.
class LabelList {
public:
    void Clear();
    void Append(std::string_view label);
    void Replace(size_t row, std::string label);  // a relabelled row
    size_t size() const { return ends_.size(); }
    std::string_view at(size_t row) const;

private:
    std::string chars_;
    std::vector<size_t> ends_;
    std::unordered_map<size_t, std::string> replaced_;
};

// Entry index of the session's EntryTable, or null when index lies outside it.
const TextEntry* EntryAt(const Session& session, int index);
TextEntry* EntryAt(Session& session, int index);

// LoadDictionary, BuildEntryTable for the mode, then every label in table
// order (decoded without codes, first 149 characters). sizes, when given,
// receives each entry's string size from the same decodes.
void FillListing(Session& session, ListingMode mode, LabelList& labels,
                 std::vector<int32_t>* sizes = nullptr);

// The label of entry index, decoded without codes; whole, or cut to 149.
std::string EntryLabel(Session& session, int index, bool whole);

// How the edit box shows a string: as its text with codes in brackets, or
// as all its bytes in one bracketed group.
enum class DisplayMode { CodesOnly, TextAndCodes };

// What ShowEntry puts on screen for one entry.
struct ShownEntry {
    std::string editText;      // EditText, or all its bytes as one group
    int32_t size = 0;          // string size in image bytes
    std::string lineLabel;     // "Line: %d/%d"
    std::string sizeLabel;     // "Size: %d", or "Size: %d (text cut)"
    bool textCut = false;      // the text did not fit the edit box and is shown cut
    bool tptEditable = false;  // "Edit &TPT entry" enabled
};
ShownEntry ShowEntryText(Session& session, int index, DisplayMode display, ListingMode listing);

// The decodes the window makes when it shows row index, for what they leave
// in the log state (PrevCodeKnown carries into the next decode): quillmark-cli
// replays them where the window would show a row, so that its later decodes,
// and the Details page's log, come out as the window's do.
void ReplayShownDecodes(Session& session, int index);

// "Current Size: %d (uncompressed)", or "Current Size: Unknown"; the text
// measured as written through table, when given.
std::string CurrentSizeLabel(const char* editText, const CharTable* table = nullptr);

}  // namespace qm
