#pragma once
// quillmark-cli's commands on the listing and its entries: each does what
// the editor does for the same action, through the same action functions, in
// the same order of decodes.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "rom/Result.h"

namespace qm::cli {

Outcome RunInfo(Session& session, const Invocation& inv);
Outcome RunList(Session& session, const Invocation& inv);
Outcome RunShow(Session& session, const Invocation& inv);
Outcome RunDecode(Session& session, const Invocation& inv);
Outcome RunDetails(Session& session, const Invocation& inv);
Outcome RunSearch(Session& session, const Invocation& inv);
Outcome RunDump(Session& session, const Invocation& inv);
Outcome RunApply(Session& session, const Invocation& inv);
Outcome RunEditTpt(Session& session, const Invocation& inv);
Outcome RunExpand(Session& session, const Invocation& inv);
Outcome RunAddHeader(Session& session, const Invocation& inv);
Outcome RunRecover(Session& session, const Invocation& inv);

// Filling the listing as the window does (sizes, when given, receives each
// row's size), the row check, and the new text from --text or --text-file.
void FillAndShow(Session& session, ListingMode mode, LabelList& labels,
                 std::vector<int32_t>* sizes = nullptr);
Result CheckRow(const Session& session, int32_t index);
Result ReadNewText(const Invocation& inv, std::string* text);

}  // namespace qm::cli
