#include "actions/history/WriteTransaction.h"

namespace qm {

Result WriteTransaction::Write(int64_t offset, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return Result::Done();
    const long size = image_.Size();
    if (offset < 0 || size < 0 || offset + static_cast<int64_t>(bytes.size()) > size)
        return Result::Failed("Cannot write " + std::to_string(bytes.size()) +
                              " bytes at file offset " + std::to_string(offset) +
                              ": the image ends at " + std::to_string(size) + ".");
    const WriteCapture::WriteResult written = capture_.Write(offset, bytes.data(), bytes.size());
    if (written.unreadable)
        return Result::Failed("Cannot read the bytes at file offset " + std::to_string(offset) +
                              ".");
    if (!written.ok) return Result::Failed(written.message);
    ++writes_;
    return Result::Done();
}

Result WriteTransaction::RollBack() {
    Result rolledBack = capture_.RollBack();
    // The image may hold part of the writes: the journal can put them back later.
    if (!rolledBack.ok) journal_.KeepJournal();
    // What could not be put back is not tried again by rolling back later.
    (void)capture_.Finish(std::string());
    writes_ = 0;
    return rolledBack;
}

}  // namespace qm
