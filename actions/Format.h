#pragma once
// printf-style formatting into a std::string of whatever length the text
// takes: the commands' messages and labels, with no fixed buffer to cut them.

#include <string>

namespace qm {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qm
