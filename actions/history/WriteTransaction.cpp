#include "actions/history/WriteTransaction.h"

namespace qm {

bool WriteTransaction::Write(int64_t offset, const std::vector<uint8_t>& bytes,
                             std::string* error) {
    if (bytes.empty()) return true;
    const long size = image_.Size();
    if (offset < 0 || size < 0 || offset + static_cast<int64_t>(bytes.size()) > size) {
        *error = "Cannot write " + std::to_string(bytes.size()) + " bytes at file offset " +
                 std::to_string(offset) + ": the image ends at " + std::to_string(size) + ".";
        return false;
    }
    bool unreadable = false;
    if (!capture_.Write(offset, bytes.data(), bytes.size(), error, &unreadable)) {
        if (unreadable)
            *error = "Cannot read the bytes at file offset " + std::to_string(offset) + ".";
        return false;
    }
    ++writes_;
    return true;
}

bool WriteTransaction::Rollback(std::string* error) {
    const bool ok = capture_.RollBack(error);
    // The image may hold part of the writes: the journal can put them back later.
    if (!ok) journal_.KeepJournal();
    // What could not be put back is not tried again by a later rollback.
    (void)capture_.Finish(std::string());
    writes_ = 0;
    return ok;
}

}  // namespace qm
