#pragma once
// quillmark-cli's commands for sharing a hack: patch, apply-patch and
// checksum.

#include "actions/Session.h"
#include "cli/Command.h"
#include "cli/Invocation.h"

namespace qm::cli {

Outcome RunPatch(Session& session, const Invocation& inv);
Outcome RunApplyPatch(Session& session, const Invocation& inv);
Outcome RunChecksum(Session& session, const Invocation& inv);

}  // namespace qm::cli
