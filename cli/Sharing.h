#pragma once
// quillmark-cli's commands for sharing a hack: patch, apply-patch and
// checksum, and the backup every writing command can make first.

#include "cli/Invocation.h"
#include "rom/Result.h"

namespace qm::cli {

bool IsSharingCommand(Command command);

// Runs patch, apply-patch or checksum; returns the exit status. *wrote is
// set when a file was written, so a later failure on standard output does
// not report it as nothing done.
int RunSharingCommand(const Invocation& invocation, bool* wrote);

// --backup: IMAGE copied to IMAGE.bak before a command writes into it.
Result BackUpBeforeWriting(const Invocation& invocation);

}  // namespace qm::cli
