/*
 * Makes a group of image writes reversible. Write reads the old bytes, writes the new ones and
 * then keeps the old; Rollback writes the kept bytes back.
 */
#include "actions/WriteTransaction.h"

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
    Kept kept{offset, std::vector<uint8_t>(bytes.size())};
    image_.Seek(offset);
    for (uint8_t& b : kept.bytes) {
        const int c = image_.Get();
        if (c < 0) {
            *error = "Cannot read the bytes at file offset " + std::to_string(offset) + ".";
            return false;
        }
        b = static_cast<uint8_t>(c);
    }
    if (!image_.Write(offset, bytes.data(), bytes.size(), error)) return false;
    // Kept only after the write succeeded, so Rollback does not touch a range whose write failed.
    kept_.push_back(std::move(kept));
    return true;
}

bool WriteTransaction::Rollback(std::string* error) {
    bool ok = true;
    // Overlapping writes need this order. If a byte went from 1 to 2 to 3, the kept values are 1
    // and 2; newest first ends at 1, oldest first would end at 2.
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
        std::string failed;
        if (!image_.Write(k->offset, k->bytes.data(), k->bytes.size(), &failed) && ok) {
            ok = false;
            *error = failed;
        }
    }
    kept_.clear();
    return ok;
}

}  // namespace qm
