#include "actions/Format.h"

#include <cstdarg>
#include <cstdio>

namespace qm {

std::string Format(const char* format, ...) {
    // Most texts fit the first try; a longer one is formatted again at its length.
    char line[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text;
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        text.assign(line, static_cast<size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<size_t>(n));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace qm
