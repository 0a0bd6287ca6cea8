#pragma once
// Writing a planned import: every entry that fits goes over its string in
// one transaction; if any write fails, every byte changed so far is put
// back and nothing counts as imported.

#include <string>

#include "actions/ImportPlan.h"
#include "actions/WriteTransaction.h"
#include "rom/Result.h"

namespace qm {

// Writes the plan's in-place entries in file-offset order into transaction.
// False with *error naming the entry whose write failed; the caller decides
// on the rollback, so that other writes (relocations) can join the same one.
[[nodiscard]] bool WriteInPlaceEntries(WriteTransaction& transaction, const Script& file,
                                       const ImportPlan& plan, std::string* error);

struct [[nodiscard]] ImportApplyResult : Result {
    // ok: every in-place entry was written
    // message: after a failure: what failed, and whether the image was put back
    bool restored = false;  // after a failure: the image is as it was
    size_t written = 0;     // strings written (0 after a rollback)
};

// WriteInPlaceEntries in a transaction of its own, rolled back on failure.
ImportApplyResult ApplyImport(RomImage& image, const Script& file, const ImportPlan& plan);

}  // namespace qm
