#pragma once
// Whole files as bytes, for the commands that work on copies of an image
// (patches) rather than on the open one.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"

namespace qm {

// The images a patch command reads are held in memory whole; past this they
// are refused rather than allocated.
constexpr int64_t kMaxWholeFileBytes = int64_t{256} * 1024 * 1024;

// The file through ReadWholeFile (rom/FileReader.h): a regular file of at
// most limit bytes. The failure names the file and the reason.
[[nodiscard]] Valued<std::vector<uint8_t>> ReadFileBytes(const std::string& path,
                                                         int64_t limit = kMaxWholeFileBytes);

// Creates path, which must not exist yet, with bytes in it, through
// FileWriter: a failed write leaves nothing at path.
[[nodiscard]] Result WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes all of count bytes to a descriptor, retrying short writes.
// False with errno set.
[[nodiscard]] bool WriteAllTo(int fd, const uint8_t* data, size_t count);

}  // namespace qm
