/*
 * Reads regular files through a descriptor, with a byte limit that is set at opening and checked
 * again while reading, since a file can grow in between. Open must succeed before a read: it
 * stores the descriptor only after its checks pass, and the readers refuse when there is none.
 * ReadInto collects the whole file in a buffer, ReadPieces passes it on in chunks, and both read
 * by explicit position, so each call starts at the beginning of the file. Failures come back as a
 * Result naming the path.
 */
#include "rom/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm {

namespace {

std::string Mebibytes(int64_t bytes) {
    // 67108864 gives "64 MiB", while 1500000 is no whole multiple and gives "1500000 bytes".
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string NotARegularFile(unsigned mode) {
    if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a regular file";
    if (S_ISCHR(mode)) return "it is a character device, not a regular file";
    if (S_ISBLK(mode)) return "it is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    if (S_ISDIR(mode)) return SystemReason(EISDIR);
    return "it is not a regular file";
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) close(fd_);
}

Result ReadableFile::Refusal(const std::string& why) const {
    return Result::Failed("Cannot read " + path_ + ": " + why);
}

Result ReadableFile::Open(const std::string& path, int64_t limit) {
    // An object can be opened again: the earlier descriptor is closed first, and after a failed
    // Open the object holds no file.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_ = path;
    limit_ = limit;
    size_ = 0;
    // Looked at first, so that no device or socket is opened at all; checked
    // again on the descriptor, since the path may change in between.
    struct stat st;
    // A failing stat is not reported here; the open below meets the problem and supplies the
    // reason.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Refusal(NotARegularFile(st.st_mode));
    // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait.
    // Reads of a regular file never block, so it can stay set.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Refusal(SystemReason(errno));
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        close(fd);
        return Refusal(SystemReason(err));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return Refusal(NotARegularFile(st.st_mode));
    }
    // A file of exactly limit bytes is accepted.
    if (st.st_size > limit) {
        close(fd);
        return Refusal("the file is larger than " + Mebibytes(limit));
    }
    fd_ = fd;
    size_ = st.st_size;
    return Result::Done();
}

template <typename Buffer>
Result ReadableFile::ReadInto(Buffer* out) {
    out->clear();
    if (fd_ < 0) return Refusal(SystemReason(EBADF));
    // One byte past the limit is enough to refuse a file that grew.
    const size_t room = static_cast<size_t>(limit_) + 1;
    // The recorded size is only a first guess at the buffer. A file that reports 0 bytes starts
    // with an empty buffer, which the loop grows before reading.
    out->resize(std::min(static_cast<size_t>(size_), room));
    size_t got = 0;
    for (off_t at = 0;;) {
        // A full buffer does not prove the end of the file. Growing it lets the next pread return
        // 0 for a real end; with no space left, pread would be asked for 0 bytes and its 0 would
        // look the same.
        if (got == out->size()) {
            if (out->size() >= room) break;
            out->resize(std::min(out->size() + 64 * 1024, room));
        }
        const ssize_t n = pread(fd_, &(*out)[got], out->size() - got, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            out->clear();
            return Refusal(SystemReason(err));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        at += n;
    }
    // With a limit of 10, room is 11: an 11th byte read shows that the file is too large.
    if (got > static_cast<size_t>(limit_)) {
        out->clear();
        return Refusal("the file is larger than " + Mebibytes(limit_));
    }
    // Cuts off the unused space from the last growth.
    out->resize(got);
    return Result::Done();
}

Result ReadableFile::ReadPieces(const std::function<void(std::string_view)>& take) {
    if (fd_ < 0) return Refusal(SystemReason(EBADF));
    std::vector<char> buffer(size_t{64} * 1024);
    int64_t got = 0;
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, buffer.data(), buffer.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Refusal(SystemReason(errno));
        }
        if (n == 0) return Result::Done();
        got += n;
        at += n;
        // Checked before take, so the piece that crosses the limit is not handed over. With a
        // limit of 100000 and full reads, the first 65536 bytes are taken and the second piece,
        // reaching 131072, is refused.
        if (got > limit_) return Refusal("the file is larger than " + Mebibytes(limit_));
        // The view points into the buffer that the next read overwrites, so take must copy what it
        // keeps.
        take(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
}

Result ReadableFile::ReadAll(std::string* text) { return ReadInto(text); }
Result ReadableFile::ReadAll(std::vector<uint8_t>* bytes) { return ReadInto(bytes); }

namespace {

template <typename Buffer>
Result ReadWhole(const std::string& path, int64_t limit, Buffer* out) {
    // Cleared here too, because a failed Open returns before ReadAll could do it.
    out->clear();
    ReadableFile file;
    if (Result opened = file.Open(path, limit); !opened.ok) return opened;
    return file.ReadAll(out);
}

}  // namespace

Result ReadWholeFile(const std::string& path, int64_t limit, std::string* text) {
    return ReadWhole(path, limit, text);
}

Result ReadWholeFile(const std::string& path, int64_t limit, std::vector<uint8_t>* bytes) {
    return ReadWhole(path, limit, bytes);
}

}  // namespace qm
