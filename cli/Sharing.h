#pragma once
// quillmark-cli's commands for sharing a hack: patch, apply-patch and
// checksum, and the backup every writing command can make first.

#include <string>

#include "cli/Invocation.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm::cli {

bool IsSharingCommand(Command command);

// Runs patch, apply-patch or checksum; returns the exit status. *wrote is
// set when a file was written, so a later failure on standard output does
// not report it as nothing done.
int RunSharingCommand(const Invocation& invocation, bool* wrote);

// IMAGE as a command opens it. One that writes opens it for update and
// holds its write lock until the image closes: from before the first read
// of what it will write (and before the backup) to after its last write.
// Another program's lock refuses the command before it writes anything.
OpenRomResult OpenCommandImage(const std::string& path, bool writes);

// --backup: IMAGE copied to IMAGE.bak before a command writes into it.
Result BackUpBeforeWriting(const Invocation& invocation);

}  // namespace qm::cli
