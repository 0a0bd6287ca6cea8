#pragma once
// Edit > Go To: what the user typed, read as a line of the list (from 1), a
// script identifier ("tpt 0F8BA3", "raw $C51B12") or an SNES address
// ($C51B12), and the row of the listing it names.

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/Session.h"
#include "rom/Result.h"

namespace qm {

extern const char* const kGoToCaption;  // "Go To"

struct GoToTarget {
    enum class Kind { Line, Id, Address };
    Kind kind = Kind::Line;
    int64_t line = 0;       // Line: from 1, as the list counts lines
    ListingMode listing{};  // Id: the listing the identifier belongs to
    uint32_t value = 0;     // Id: the record's offset or the string's address; Address
    std::string text;       // as typed, trimmed, for messages
};

struct [[nodiscard]] GoToParse : Result {
    GoToTarget target;
};
// Blanks around the text and between an identifier's parts do not matter,
// nor does the case of its letters.
GoToParse ParseGoTo(std::string_view typed);

struct [[nodiscard]] GoToRow : Result {
    int row = -1;  // from 0
};
// The row of the session's filled listing (in mode) that target names: the
// line; the entry with the identifier; for an address, the first string that
// starts there, else the one that holds it.
GoToRow FindGoToRow(Session& session, ListingMode mode, const GoToTarget& target);

}  // namespace qm
