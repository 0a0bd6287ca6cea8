#pragma once
// quillmark-cli's export and import of the translator's script file.

#include "actions/Session.h"
#include "cli/Command.h"
#include "cli/Invocation.h"

namespace qm::cli {

// The listing's script as PO or CSV, on standard output or in --output.
Outcome RunExport(Session& session, const Invocation& inv);

// Plans, checks and writes a translated script, then prints the report;
// wrote says whether any byte of the image stayed changed.
Outcome RunImport(Session& session, const Invocation& inv);

}  // namespace qm::cli
