#pragma once
// Find: the next entry after the mark whose EditText holds a text, any case.

#include <string>

#include "actions/Session.h"
#include "rom/Result.h"

namespace qm {

extern const char* const kStringNotFoundMessage;  // "String not found."
extern const char* const kStringNotFoundCaption;  // "String not found"
constexpr int kSearchTextMax = 3999;

struct [[nodiscard]] FindResult : Result {
    int row = -1;  // the match; -1 with "String not found." when there is none
};

// The next match after row mark in the session's listing. Never wraps.
FindResult FindNext(Session& session, int mark, const std::string& text);

}  // namespace qm
