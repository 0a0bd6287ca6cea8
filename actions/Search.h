#pragma once
// Find: the next entry after the mark whose EditText holds a text, any case.

#include <string>

#include "rom/RomImage.h"

namespace qm {

extern const char* const kStringNotFoundMessage;  // "String not found."
extern const char* const kStringNotFoundCaption;  // "String not found"
constexpr int kSearchTextMax = 3999;

// Index of the next match after row mark, or -1. Never wraps.
int FindNext(RomImage& image, int mark, const std::string& text);

}  // namespace qm
