#include "actions/listing/Search.h"

#include <cstring>

#include "actions/listing/Listing.h"
#include "text/Decoder.h"

namespace qm {

const char* const kStringNotFoundMessage = "String not found.";
const char* const kStringNotFoundCaption = "String not found";

namespace {

// Only a to z change, as _strupr does in the C locale; 8-bit bytes stay.
char Upper(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return static_cast<char>(u - ((static_cast<unsigned char>(u - 'a') < 26) << 5));
}

void UpperCase(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) text[i] = Upper(text[i]);
}

// Whether text holds needle (upper case already), a to z in either case.
// Most strings hold neither case of the needle's first character, so memchr
// skips them without upper-casing the text.
bool Holds(const char* text, size_t length, const char* needle, size_t needleLength) {
    if (needleLength == 0) return true;
    if (needleLength > length) return false;
    const char first = needle[0];
    const char other = first >= 'A' && first <= 'Z' ? static_cast<char>(first + 32) : first;
    const char* const last = text + (length - needleLength) + 1;  // past the last start
    const auto next = [last](const char* from, char c) {
        const void* at = std::memchr(from, c, static_cast<size_t>(last - from));
        return at ? static_cast<const char*>(at) : last;
    };
    const char* atFirst = next(text, first);
    const char* atOther = other == first ? last : next(text, other);
    while (true) {
        const char* at = atFirst < atOther ? atFirst : atOther;
        if (at == last) return false;
        size_t i = 1;
        while (i < needleLength && Upper(at[i]) == needle[i]) ++i;
        if (i == needleLength) return true;
        if (at == atFirst) atFirst = next(at + 1, first);
        if (at == atOther) atOther = next(at + 1, other);
    }
}

}  // namespace

FindResult FindNext(Session& session, int mark, const std::string& text) {
    // The search text buffer holds 3999 characters; a longer text is cut there.
    char needle[kSearchTextMax + 1] = {};
    std::strncpy(needle, text.c_str(), kSearchTextMax);
    const size_t needleLength = std::strlen(needle);
    UpperCase(needle, needleLength);

    char decoded[kEditTextSize];
    const std::vector<TextEntry>& entries = session.EntryTable.entries;
    const int count = session.EntryTable.count();
    FindResult result;
    for (int j = mark < -1 ? 0 : mark + 1; j < count; ++j) {
        int32_t size = 0;
        const int length = session.Decode(SnesToFileOffset(entries[static_cast<size_t>(j)].pointer),
                                          decoded, true, false, size);
        // As strstr would: the text ends at its first NUL.
        const size_t shown = strnlen(decoded, static_cast<size_t>(length));
        if (Holds(decoded, shown, needle, needleLength)) {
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
