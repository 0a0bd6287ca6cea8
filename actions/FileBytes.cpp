/*
 * Reads whole files into memory and writes new ones from it, reporting failures as text.
 * WriteNewFile leaves either a complete file or none: it creates the file itself, writes, syncs
 * and closes it, and removes it if one of those steps fails.
 */
#include "actions/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rom/FileReader.h"
#include "rom/Result.h"

namespace qm {

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno holds the reason.
bool WriteAllTo(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress without an error would loop forever, so it is turned into an I/O error.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   int64_t limit) {
    const Result read = ReadWholeFile(path, limit, bytes);
    if (!read.ok && error) *error = read.message;
    return read.ok;
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (error)
            *error = err == EEXIST ? path + " already exists; it is not overwritten"
                                   : "Cannot create " + path + ": " + SystemReason(err);
        return false;
    }
    bool ok = WriteAllTo(fd, bytes.data(), bytes.size());
    int err = ok ? 0 : errno;
    // EINVAL means that the file does not support syncing, which is not a failed write.
    if (ok && fsync(fd) != 0 && errno != EINVAL) {
        ok = false;
        err = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // O_EXCL made sure that this call created the file, so no older file is deleted here.
        unlink(path.c_str());
        if (error) *error = "Cannot write " + path + ": " + SystemReason(err);
    }
    return ok;
}

}  // namespace qm
