#include "actions/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rom/FileWriter.h"
#include "rom/Result.h"

namespace qm {

bool WriteAllTo(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    auto fail = [&](const std::string& why) {
        bytes->clear();
        if (error) *error = "Cannot read " + path + ": " + why;
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(SystemReason(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return fail(SystemReason(err));
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return fail(SystemReason(EISDIR));
    }
    if (st.st_size > kMaxWholeFileBytes) {
        close(fd);
        return fail("the file is larger than " + std::to_string(kMaxWholeFileBytes >> 20) + " MiB");
    }
    // Reads to the end rather than trusting the size, which may change
    // meanwhile; one byte past the limit is enough to refuse.
    constexpr size_t kRoom = static_cast<size_t>(kMaxWholeFileBytes) + 1;
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == bytes->size()) {
            if (bytes->size() >= kRoom) break;
            bytes->resize(std::min(bytes->size() + 64 * 1024, kRoom));
        }
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return fail(SystemReason(err));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got > static_cast<size_t>(kMaxWholeFileBytes))
        return fail("the file is larger than " + std::to_string(kMaxWholeFileBytes >> 20) + " MiB");
    bytes->resize(got);
    return true;
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FileWriterOptions options;
    options.mayReplace = false;
    const FileWriteResult written = WriteWholeFile(path, bytes, options);
    if (!written.ok && error) {
        if (written.failure == FileWriteFailure::Exists)
            *error = path + " already exists; it is not overwritten";
        else if (written.failure == FileWriteFailure::Create)
            *error = "Cannot create " + path + ": " + written.reason;
        else
            *error = written.message;
    }
    return written.ok;
}

}  // namespace qm
