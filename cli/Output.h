#pragma once
// What quillmark-cli prints: standard output with its first failure kept, and
// messages on standard error with the program's name on every line.

#include <cstdint>
#include <string>
#include <string_view>

#include "index/EntryTable.h"
#include "rom/Result.h"

namespace qm::cli {

void Out(std::string_view bytes);
void OutLine(std::string_view bytes);

// Flushes standard output. Failed when any write to it failed, the message
// the system's words for the first failure.
[[nodiscard]] Result FinishOutput();

// Each line of message on standard error as "quillmark-cli: LINE".
void Message(std::string_view message);
// Message, then the exit status of a refusal.
int Fail(std::string_view message);

// Upper-case hexadecimal digits without a prefix, as the tool prints
// offsets and SNES addresses.
std::string Hex(uint32_t value);

// "pointer", "raw" or "expanded", as --mode spells the listing.
const char* ListingName(ListingMode mode);

// The one way a command's result reaches the shell: done, or its message
// and the exit status of a refusal.
int Report(const Result& result);

// The window's texts end their lines with CR LF; a shell's end with LF.
std::string WithLineFeeds(std::string_view text);

}  // namespace qm::cli
