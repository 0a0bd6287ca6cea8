/*
 * Turns typed text into a row of the list in two steps. ParseGoTo looks at the text alone and
 * tries a decimal line, then an identifier, then an address; the first form that fits wins.
 * FindGoToRow looks the parsed target up in the session's entry table, which must already be
 * filled for the mode passed in, and gives a row from 0 or a failure worded for the user.
 */
#include "actions/listing/GoTo.h"

#include <cctype>

#include "actions/Format.h"
#include "actions/script/Script.h"
#include "text/StringWalk.h"

namespace qm {

const char* const kGoToCaption = "Go To";

namespace {

std::string_view Trim(std::string_view text) {
    // The cast matters here and below: the cctype functions are undefined for negative values,
    // which a plain char past ASCII can have.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Up to 8 hexadecimal digits and nothing else.
bool ReadHex(std::string_view text, uint32_t* value) {
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow. On failure value is
    // left as it was.
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        v = v * 16 +
            static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    *value = v;
    return true;
}

// prefix must be in lower case already, since only text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

const char* ListingWords(ListingMode mode) {
    switch (mode) {
        case ListingMode::RawText:
            return "raw text";
        case ListingMode::ExpandedRom:
            return "expanded ROM";
        case ListingMode::PointerTable:
            break;
    }
    return "pointer table";
}

std::string Hex(uint32_t value) { return Format("%X", value); }

// Assigns just the Result part of the row, so row keeps its -1.
GoToRow NotFound(const std::string& message) {
    GoToRow row;
    static_cast<Result&>(row) = Result::Failed(message, kGoToCaption);
    return row;
}

}  // namespace

GoToParse ParseGoTo(std::string_view typed) {
    GoToParse parsed;
    const std::string_view text = Trim(typed);
    parsed.target.text = std::string(text);
    GoToTarget& target = parsed.target;

    // A line: decimal digits only.
    if (!text.empty() && text.size() <= 10 &&
        text.find_first_not_of("0123456789") == std::string_view::npos) {
        target.kind = GoToTarget::Kind::Line;
        // Ten digits reach 9999999999 at most, which fits 64 bits, so stoll has no overflow to
        // throw on.
        target.line = std::stoll(std::string(text));
        parsed.ok = true;
        return parsed;
    }
    // An identifier: its listing's word, blanks, then "$" and digits as
    // the script files write them.
    static const struct {
        const char* word;
        ListingMode mode;
        // Whether a "$" may stand before the digits; it is optional even then, so "raw C51B12"
        // reads like "raw $C51B12".
        bool dollar;
    } kIds[] = {{"tpt", ListingMode::PointerTable, false},
                {"raw", ListingMode::RawText, true},
                {"exp", ListingMode::ExpandedRom, true}};
    for (const auto& id : kIds) {
        if (!StartsWithNoCase(text, id.word)) continue;
        // Each word in kIds is three characters long; a longer one would need its own length here.
        std::string_view rest = text.substr(3);
        // The blank is required: "rawC51B12" is no identifier.
        if (rest.empty() || !std::isspace(static_cast<unsigned char>(rest.front()))) continue;
        rest = Trim(rest);
        if (id.dollar && !rest.empty() && rest.front() == '$') rest.remove_prefix(1);
        // Once the word has matched, no other form can fit, because the text starts with a letter
        // and not "$". Leaving the loop therefore ends in the failure message.
        if (!ReadHex(Trim(rest), &target.value)) break;
        target.kind = GoToTarget::Kind::Id;
        target.listing = id.mode;
        parsed.ok = true;
        return parsed;
    }
    // An address: "$" and hexadecimal digits.
    if (!text.empty() && text.front() == '$' && ReadHex(Trim(text.substr(1)), &target.value)) {
        target.kind = GoToTarget::Kind::Address;
        parsed.ok = true;
        return parsed;
    }
    parsed.caption = kGoToCaption;
    parsed.message = "\"" + parsed.target.text +
                     "\" is not a line number, an identifier such as \"raw $C51B12\" or an "
                     "address such as $C51B12.";
    return parsed;
}

GoToRow FindGoToRow(Session& session, ListingMode mode, const GoToTarget& target) {
    const auto& entries = session.EntryTable.entries;
    const int count = session.EntryTable.count();
    GoToRow found;
    switch (target.kind) {
        case GoToTarget::Kind::Line:
            // Checked while line is still 64 bits wide, so the cast to int below cannot lose
            // digits. An empty list refuses every line, as count is 0.
            if (target.line < 1 || target.line > count)
                return NotFound("There is no line " + target.text + ": the list has " +
                                std::to_string(count) + (count == 1 ? " line." : " lines."));
            found.ok = true;
            found.row = static_cast<int>(target.line - 1);
            return found;
        case GoToTarget::Kind::Id: {
            // The same number means a record's offset in one listing and a string's address in
            // another, so an identifier is not looked up in the wrong one.
            if (target.listing != mode)
                return NotFound("\"" + target.text + "\" names a string of the " +
                                ListingWords(target.listing) + " listing, and the list shows the " +
                                ListingWords(mode) + " listing.");
            // Needed for the message alone. The value goes into both the offset and the address,
            // so ScriptId finds it in whichever one it uses for this mode.
            const std::string wanted =
                ScriptId(mode, TextEntry{FileOffset(static_cast<int32_t>(target.value)),
                                         SnesAddress(static_cast<int32_t>(target.value)), 0, 0});
            const bool record = mode == ListingMode::PointerTable;
            // Pointer table rows are matched by where their record lies, rows of the other
            // listings by where their string starts.
            for (int i = 0; i < count; ++i)
                if (static_cast<uint32_t>(record ? entries[size_t(i)].location.value()
                                                 : entries[size_t(i)].pointer.value()) ==
                    target.value) {
                    found.ok = true;
                    found.row = i;
                    return found;
                }
            return NotFound("No line of the " + std::string(ListingWords(mode)) + " listing is \"" +
                            wanted + "\".");
        }
        case GoToTarget::Kind::Address:
            break;
    }
    // Exact starts are tried first, and the first row wins when several entries point to one
    // string.
    const SnesAddress address(static_cast<int32_t>(target.value));
    for (int i = 0; i < count; ++i)
        if (entries[size_t(i)].pointer == address) {
            found.ok = true;
            found.row = i;
            return found;
        }
    // Else the last string to start before the address, if it reaches it.
    const int32_t offset = SnesToFileOffset(address);
    int row = -1;
    int32_t start = -1;
    for (int i = 0; i < count; ++i) {
        const int32_t at = SnesToFileOffset(entries[size_t(i)].pointer);
        // The entries need not be sorted. With starts 100, 140 and 120 and offset 130, row 0 is
        // taken, 140 is too far and row 2 replaces it. The strict comparison keeps the first of
        // several rows with equal starts.
        if (at <= offset && at > start) {
            start = at;
            row = i;
        }
    }
    // The end is exclusive: for a start of 120 and offset 130, a string of 10 bytes ends at 129
    // and misses, while one of 11 holds the address.
    if (row >= 0 && session.image && offset - start < WalkString(*session.image, start)) {
        found.ok = true;
        found.row = row;
        return found;
    }
    return NotFound("No string of the " + std::string(ListingWords(mode)) +
                    " listing holds the address $" + Hex(target.value) + ".");
}

}  // namespace qm
