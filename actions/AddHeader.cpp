/*
 * Recognises an EarthBound image that lacks its copier header and writes a copy with the header in
 * front. Detection compares title bytes at two offsets, and the copying function repeats that test
 * before it looks at the output path. Control then runs through the refusals, the choice between a
 * temporary file and a new one, the copy with its sync and close, and the rename. The helpers
 * report failure through errno, which must be saved before another system call changes it.
 */
#include "actions/AddHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "rom/RomImage.h"

namespace qm {

const char* const kHeaderlessQuestion =
    "This looks like an EarthBound image without the 512-byte copier header. Save a copy with "
    "the header added, and open it?";

namespace {

// Owns one descriptor and closes it on every return path of the functions below; -1 means it owns
// nothing. Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, for the caller that must see close's own failure.
    int Close() {
        const int status = ::close(fd_);
        // Cleared even when close fails, so the destructor cannot close a number that may by then
        // belong to another file.
        fd_ = -1;
        return status;
    }

private:
    int fd_;
};

// Opens path for reading; a FIFO does not block the open, and anything but
// a regular file is refused.
int OpenRegular(const std::string& path, struct stat* st, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "Cannot open " + path + ": " + SystemReason(errno);
        return -1;
    }
    // Tested on the open descriptor and not on the path, so the type and size in st belong to the
    // file that is read later.
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *error = "Cannot open " + path + ": it is not a regular file.";
        return -1;
    }
    return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The 15 title bytes at offset; bytes past the end of the file read as 0xFF.
std::string TitleAt(int fd, off_t offset) {
    std::string title(kTitleLength, '\xFF');
    size_t got = 0;
    while (got < title.size()) {
        const ssize_t n =
            ::pread(fd, &title[got], title.size() - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // An error or the end of the file leaves the remaining bytes at 0xFF, which match no known
        // title.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return title;
}

bool IsEarthBoundTitle(const std::string& title) {
    return title == "EARTH BOUND (J)" || title == "EARTH BOUND    ";
}

bool LooksHeaderless(int fd) {
    if (!IsEarthBoundTitle(TitleAt(fd, kTitleOffset - kHeaderSize))) return false;
    // A known title here means that 512 bytes already precede the image. A file too short to reach
    // this offset reads as 0xFF and so still counts as headerless.
    const std::string placed = TitleAt(fd, kTitleOffset);
    return !IsEarthBoundTitle(placed) && placed != "MOTHER-2       ";
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so one is supplied for the caller's message.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Header and image into fd; false with errno set.
bool CopyWithHeader(int in, int64_t inSize, int out) {
    uint8_t header[kHeaderSize] = {};
    // Rounds up to whole 8 KB blocks: a 3 MB image gives 0x300000 / 0x2000 = 0x180, stored low
    // byte first as 80 01. Counts above 0xFFFF are held at 0xFFFF to fit the two bytes.
    const int64_t blocks = (inSize + 0x1FFF) / 0x2000;
    const unsigned field = blocks > 0xFFFF ? 0xFFFFu : static_cast<unsigned>(blocks);
    header[0] = static_cast<uint8_t>(field & 0xFF);
    header[1] = static_cast<uint8_t>(field >> 8);
    if (!WriteAll(out, header, sizeof header)) return false;
    uint8_t buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) return false;
        at += n;
    }
    return ::fsync(out) == 0;
}

}  // namespace

bool LooksLikeHeaderlessEarthBound(const std::string& path) {
    struct stat st;
    std::string error;
    Fd fd(OpenRegular(path, &st, &error));
    return fd.get() >= 0 && LooksHeaderless(fd.get());
}

AddHeaderResult AddCopierHeader(const AddHeaderRequest& request) {
    AddHeaderResult result;
    const std::string& out = request.out;
    struct stat inStat;
    Fd in(OpenRegular(request.in, &inStat, &result.message));
    if (in.get() < 0) return result;
    if (!LooksHeaderless(in.get())) {
        result.message = request.in +
                         " does not look like an EarthBound image without the copier header. "
                         "Nothing was written.";
        return result;
    }

    struct stat outStat;
    const bool exists = ::stat(out.c_str(), &outStat) == 0;
    // ENOENT alone means that out can be created; after another failure it is unknown what the
    // path holds.
    if (!exists && errno != ENOENT) {
        result.message =
            "Cannot write " + out + ": " + SystemReason(errno) + ". Nothing was written.";
        return result;
    }
    if (exists) {
        if (SameFile(inStat, outStat)) {
            result.message = "The copy cannot go over the image itself (" + out +
                             "). Choose another file; nothing was written.";
            return result;
        }
        for (const std::string& kept : request.keep) {
            struct stat keptStat;
            if (::stat(kept.c_str(), &keptStat) == 0 && SameFile(keptStat, outStat)) {
                result.message = "The copy cannot go over " + out +
                                 ", the image that is open. Choose another file; nothing was "
                                 "written.";
                return result;
            }
        }
        if (!request.replaceExisting) {
            result.message = out + " exists. Nothing was written.";
            return result;
        }
        if (!S_ISREG(outStat.st_mode)) {
            result.message = out + " is not a regular file. Nothing was written.";
            return result;
        }
    }

    // A replaced file is written beside it and renamed over it, so a failed
    // copy leaves it as it was; a new one is created only if it still does
    // not exist.
    const mode_t mode = inStat.st_mode & 0666;
    std::string written = out;
    int fd;
    if (exists) {
        written = out + ".XXXXXX";
        // Replaces the X's in written itself, so the rename and the unlink below use the real
        // name.
        fd = ::mkstemp(written.data());
        // mkstemp creates the file for its owner only, so the input's read and write bits are set
        // here; 0755 in the input becomes 0644.
        if (fd >= 0) ::fchmod(fd, mode);
    } else {
        // O_EXCL fails if out has appeared since the stat above, so the unlink below can only
        // concern a file that this call created.
        fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0) {
        result.message = (errno == EEXIST ? out + " exists"
                                          : "Cannot write " + out + ": " + SystemReason(errno)) +
                         ". Nothing was written.";
        return result;
    }
    Fd copy(fd);
    bool ok = CopyWithHeader(in.get(), inStat.st_size, copy.get());
    int err = ok ? 0 : errno;
    // A failed close counts as a failed copy, but it does not displace the errno of an earlier
    // failure.
    if (copy.Close() != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && exists && ::rename(written.c_str(), out.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(written.c_str());
        result.message =
            "Cannot write " + out + ": " + SystemReason(err) + ". Nothing was written.";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace qm
