#pragma once
// The commands that show the text as the game draws it: preview (a row's
// string as a PNG of its windows), fit-check (every line of the listing
// that runs past its window) and font (a font out to a PNG and a widths
// file, and back into the image).

#include "actions/Session.h"
#include "cli/Command.h"
#include "cli/Invocation.h"

namespace qm::cli {

Outcome RunPreview(Session& session, const Invocation& inv);
// Exit status 1 also when a line does not fit.
Outcome RunFitCheck(Session& session, const Invocation& inv);
// --export only reads the image; --import writes the glyphs and widths that changed.
Outcome RunFont(Session& session, const Invocation& inv);

}  // namespace qm::cli
