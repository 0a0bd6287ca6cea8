#pragma once
// The commands that show the text as the game draws it: preview (a row's
// string as a PNG of its windows), fit-check (every line of the listing
// that runs past its window) and font (a font out to a PNG and a widths
// file, and back into the image). Each runner takes its own parsed options.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Invocation.h"
#include "cli/PreviewInvocation.h"

namespace qm::cli {

// preview, fit-check and font.
bool IsPreviewCommand(const std::string& name);
// "  preview     ...\n" lines for the tool's list of commands.
std::string PreviewCommandSummaries();

// args[0] is the program, args[1] one of the commands: a ParseResult of
// Command::Preview with the options in its preview (PreviewCommandLine.cpp,
// beside the tool's parser). Prints help and usage errors itself.
ParseResult ParsePreviewCommandLine(const std::vector<std::string>& args);

// Exit statuses as every runner's: 0 done, 1 refused or failed (fit-check:
// also when a line does not fit).
int PreviewCommand(const PreviewInvocation& inv);
int FitCheckCommand(const PreviewInvocation& inv);
int FontCommand(const PreviewInvocation& inv, bool* wrote);
// The one for inv.kind; *wrote: the image was written.
int RunPreviewCommand(const PreviewInvocation& inv, bool* wrote);

}  // namespace qm::cli
