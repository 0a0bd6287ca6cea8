#pragma once
// Filling a listing and showing one entry: what the list and the edit box show,
// shared by the window and quillmark-cli so both decode alike, in one order.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/EntryTable.h"
#include "rom/RomImage.h"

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

// Entry index of the EntryTable, or null when index lies outside it.
const TextEntry* EntryAt(int index);

// LoadDictionary, BuildEntryTable for the mode, then every label in table
// order (decoded without codes, first 149 characters). sizes, when given,
// receives each entry's string size from the same decodes.
void FillListing(RomImage& image, int listingMode, LabelList& labels,
                 std::vector<int32_t>* sizes = nullptr);

// The label of entry index, decoded without codes; whole, or cut to 149.
std::string EntryLabel(RomImage& image, int index, bool whole);

enum DisplayMode : int { CodesOnlyDisplay = 0, TextAndCodesDisplay = 1 };

// What ShowEntry puts on screen for one entry.
struct ShownEntry {
    std::string editText;   // EditText, or all its bytes as one group
    int32_t size = 0;       // string size in image bytes
    std::string lineLabel;  // "Line: %d/%d"
    std::string sizeLabel;  // "Size: %d", or "Size: %d (text cut)"
    bool textCut = false;   // the text did not fit the edit box and is shown cut
    bool tptEditable = false;  // "Edit &TPT entry" enabled
};
ShownEntry ShowEntryText(RomImage& image, int index, int displayMode, int listingMode);

// "Current Size: %d (uncompressed)", or "Current Size: Unknown".
std::string CurrentSizeLabel(const char* editText);

}  // namespace qm
