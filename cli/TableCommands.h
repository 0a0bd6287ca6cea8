#pragma once
// quillmark-cli's character tables: --table on the commands that show or
// take text, and the table command that writes the built-in alphabet.

#include "actions/Session.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "rom/Result.h"

namespace qm::cli {

// --table FILE read into the session; done at once without one.
Result LoadTable(const Invocation& inv, Session& session);

// table --output FILE: the built-in alphabet as a table to start from.
Outcome RunTable(Session& session, const Invocation& inv);

}  // namespace qm::cli
