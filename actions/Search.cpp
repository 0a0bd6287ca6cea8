#include "actions/Search.h"

#include <cstring>

#include "actions/Listing.h"
#include "text/Decoder.h"

namespace qm {

const char* const kStringNotFoundMessage = "String not found.";
const char* const kStringNotFoundCaption = "String not found";

namespace {

// Only a to z change, as _strupr does in the C locale; 8-bit bytes stay.
void UpperCase(char* text, size_t length) {
    // Branch-free, so the compiler can do many bytes at a time.
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(c - ((static_cast<unsigned char>(c - 'a') < 26) << 5));
    }
}

}  // namespace

FindResult FindNext(Session& session, int mark, const std::string& text) {
    // The search text buffer holds 3999 characters; a longer text is cut there.
    char needle[kSearchTextMax + 1] = {};
    std::strncpy(needle, text.c_str(), kSearchTextMax);
    UpperCase(needle, std::strlen(needle));

    char decoded[kEditTextSize];
    const std::vector<TextEntry>& entries = session.EntryTable.entries;
    const int count = session.EntryTable.count();
    FindResult result;
    for (int j = mark < -1 ? 0 : mark + 1; j < count; ++j) {
        int32_t size = 0;
        const int length = session.Decode(SnesToFileOffset(entries[static_cast<size_t>(j)].pointer),
                                          decoded, true, false, size);
        UpperCase(decoded, length);
        if (std::strstr(decoded, needle)) {
            result.ok = true;
            result.row = j;
            return result;
        }
    }
    result.message = kStringNotFoundMessage;
    result.caption = kStringNotFoundCaption;
    return result;
}

}  // namespace qm
