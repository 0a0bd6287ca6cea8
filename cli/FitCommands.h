#pragma once
// The commands that make a translation fit: relocate and refs, and apply's
// --dry-run line.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/edit/Apply.h"
#include "actions/listing/Listing.h"
#include "actions/Session.h"
#include "cli/Invocation.h"
#include "rom/Result.h"

namespace qm::cli {

// "N bytes; the string holds M"
std::string DryRunLine(const ApplyResult& result);

// *wrote: the image was written.
int RelocateCommand(Session& session, const Invocation& inv, bool* wrote);
int RefsCommand(Session& session, const Invocation& inv);

// From Commands.cpp: filling the listing as the window does (sizes, when
// given, receives each row's size), the row check, and the new text from
// --text or --text-file.
void FillAndShow(Session& session, ListingMode mode, LabelList& labels,
                 std::vector<int32_t>* sizes = nullptr);
Result CheckRow(const Session& session, int32_t index);
Result ReadNewText(const Invocation& inv, std::string* text);

}  // namespace qm::cli
