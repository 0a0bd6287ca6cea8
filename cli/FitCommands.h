#pragma once
// The commands that make a translation fit: relocate and refs, and apply's
// --dry-run line.

#include <string>

#include "actions/Session.h"
#include "actions/edit/Apply.h"
#include "cli/Command.h"
#include "cli/Invocation.h"

namespace qm::cli {

// "N bytes; the string holds M"
std::string DryRunLine(const ApplyResult& result);

Outcome RunRelocate(Session& session, const Invocation& inv);
Outcome RunRefs(Session& session, const Invocation& inv);

}  // namespace qm::cli
