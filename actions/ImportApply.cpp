/*
 * Carries out an import plan inside a WriteTransaction. WriteInPlaceEntries collects the entries
 * to write, sorts them by offset and stops at the first failure; ApplyImport owns the transaction
 * and rolls it back in that case. The message then depends on whether the rollback worked too.
 */
#include "actions/ImportApply.h"

#include <algorithm>

namespace qm {

bool WriteInPlaceEntries(WriteTransaction& transaction, const Script& file, const ImportPlan& plan,
                         std::string* error) {
    // Indices are sorted, not the entries, because the same index also finds the entry's id in
    // file. The error pointer must not be null.
    std::vector<size_t> order;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const PlannedEntry& p = plan.entries[i];
        if (p.outcome == ImportOutcome::InPlace && !p.sameWrite) order.push_back(i);
    }
    // File order: the image's blocks are then read and written front to back.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return plan.entries[a].offset < plan.entries[b].offset; });
    for (size_t i : order) {
        std::string failed;
        if (!transaction.Write(plan.entries[i].offset, plan.entries[i].bytes, &failed)) {
            *error = "The write of " + (i < file.size() ? file[i].id : std::string("an entry")) +
                     " failed: " + failed;
            return false;
        }
    }
    return true;
}

ImportApplyResult ApplyImport(RomImage& image, const Script& file, const ImportPlan& plan) {
    ImportApplyResult result;
    WriteTransaction transaction(image);
    std::string error;
    if (WriteInPlaceEntries(transaction, file, plan, &error)) {
        result.ok = true;
        // Set on success only, so after a failure written stays 0 whatever the rollback did.
        result.written = transaction.writes();
        return result;
    }
    std::string undo;
    result.restored = transaction.Rollback(&undo);
    result.message = result.restored
                         ? error +
                               "\nNothing was imported: every byte the import had changed "
                               "was put back."
                         : error + "\nPutting the image back failed too: " + undo +
                               "\nThe image may hold part of the import.";
    return result;
}

}  // namespace qm
