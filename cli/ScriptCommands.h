#pragma once
// quillmark-cli's export and import of the translator's script file.

#include "actions/Session.h"
#include "cli/Invocation.h"

namespace qm::cli {

// The listing's script as PO or CSV, on standard output or in --output.
int ExportCommand(Session& session, const Invocation& inv);

// Plans, checks and writes a translated script, then prints the report.
// *wrote says whether any byte of the image stayed changed.
int ImportCommand(Session& session, const Invocation& inv, bool* wrote);

}  // namespace qm::cli
