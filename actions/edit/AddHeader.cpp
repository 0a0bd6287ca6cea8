/*
 * Recognises an EarthBound image that lacks its copier header and writes a copy with the header in
 * front. Both public functions open the file through OpenRegular and judge it by the title bytes
 * in LooksHeaderless. AddCopierHeader then compares the target with the source and the files to
 * keep, and hands the copying to a FileWriter, which puts the result in place on Commit. The
 * checks made up front give early messages; the writer gets the same limits through its options.
 */
#include "actions/edit/AddHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "rom/FileWriter.h"
#include "rom/OutputFile.h"
#include "rom/RomImage.h"

namespace qm {

const char* const kHeaderlessQuestion =
    "This looks like an EarthBound image without the 512-byte copier header. Save a copy with "
    "the header added, and open it?";

namespace {

// Owns one descriptor and closes it on every way out; -1 means it holds none. Copying is barred
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens path for reading; a FIFO does not block the open, and anything but
// a regular file is refused. value: the descriptor, -1 when refused.
Valued<int> OpenRegular(const std::string& path, struct stat* st) {
    Valued<int> opened;
    opened.value = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened.value < 0) {
        opened.message = "Cannot open " + path + ": " + SystemReason(errno);
        return opened;
    }
    // fstat asks about the descriptor, not the path, so the answer holds for the very file that is
    // read later, even if the path is replaced meanwhile.
    if (fstat(opened.value, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(opened.value);
        opened.value = -1;
        opened.message = "Cannot open " + path + ": it is not a regular file.";
        return opened;
    }
    opened.ok = true;
    return opened;
}

// Device and inode together identify a file, so two paths or hard links to the same file compare
// equal.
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
        // A read broken off by a signal is tried again; end of file and other errors leave the
        // rest of the title at 0xFF, which matches no known title.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return title;
}

bool IsEarthBoundTitle(const std::string& title) {
    return title == "EARTH BOUND (J)" || title == "EARTH BOUND    ";
}

bool LooksHeaderless(int fd) {
    // Without the header everything sits 0x200 bytes earlier: the title expected at 0x101C0 is
    // found at 0xFFC0.
    if (!IsEarthBoundTitle(TitleAt(fd, kTitleOffset - kHeaderSize))) return false;
    const std::string placed = TitleAt(fd, kTitleOffset);
    // A known title at the usual place means the image is already laid out as if it had its
    // header, so adding another would shift it wrongly.
    return !IsEarthBoundTitle(placed) && placed != "MOTHER-2       ";
}

// Header and image into the writer. False on a failure: *readError is
// set when it was reading the image, the writer keeps its own otherwise.
bool CopyWithHeader(int in, int64_t inSize, FileWriter& out, int* readError) {
    uint8_t header[kHeaderSize] = {};
    // Rounds up to whole 8 KB blocks: 0x300000 bytes give 0x180, stored low byte first as 80 01,
    // and one byte more gives 0x181.
    const int64_t blocks = (inSize + 0x1FFF) / 0x2000;
    // The field has two bytes; a larger count is held at 0xFFFF instead of wrapping to a small
    // one.
    const unsigned field = blocks > 0xFFFF ? 0xFFFFu : static_cast<unsigned>(blocks);
    header[0] = static_cast<uint8_t>(field & 0xFF);
    header[1] = static_cast<uint8_t>(field >> 8);
    if (!out.Write(header, sizeof header)) return false;
    uint8_t buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *readError = errno;
            return false;
        }
        // The copy ends where reading ends, not at inSize, which serves only for the header field.
        if (n == 0) return true;
        // readError stays 0 here, which tells the caller that the writer failed and not the read.
        if (!out.Write(buffer, static_cast<size_t>(n))) return false;
        at += n;
    }
}

}  // namespace

bool LooksLikeHeaderlessEarthBound(const std::string& path) {
    struct stat st;
    // A refused file gives -1, so the answer is simply false and the reason is dropped.
    Fd fd(OpenRegular(path, &st).value);
    return fd.get() >= 0 && LooksHeaderless(fd.get());
}

AddHeaderResult AddCopierHeader(const AddHeaderRequest& request) {
    AddHeaderResult result;
    const std::string& out = request.out;
    struct stat inStat;
    const Valued<int> opened = OpenRegular(request.in, &inStat);
    Fd in(opened.value);
    if (!opened.ok) {
        result.message = opened.message;
        return result;
    }
    // Tested on the same descriptor that is copied below.
    if (!LooksHeaderless(in.get())) {
        result.message = request.in +
                         " does not look like an EarthBound image without the copier header. "
                         "Nothing was written.";
        return result;
    }
    const std::string overTheImage = "The copy cannot go over the image itself (" + out +
                                     "). Choose another file; nothing was written.";
    const std::string overTheOpenImage = "The copy cannot go over " + out +
                                         ", the image that is open. Choose another file; "
                                         "nothing was written.";

    struct stat outStat;
    const bool exists = ::stat(out.c_str(), &outStat) == 0;
    // Only a missing target may go on as a new file. With any other error, such as a directory
    // that may not be searched, it is unknown what is there.
    if (!exists && errno != ENOENT) {
        result.message =
            "Cannot write " + out + ": " + SystemReason(errno) + ". Nothing was written.";
        return result;
    }
    if (exists) {
        // Comes before replaceExisting is looked at, so leave to replace a file does not extend to
        // the source or the kept files.
        if (SameFile(inStat, outStat)) {
            result.message = overTheImage;
            return result;
        }
        for (const std::string& kept : request.keep) {
            struct stat keptStat;
            // A kept path that cannot be examined counts as no match and is passed over.
            if (::stat(kept.c_str(), &keptStat) == 0 && SameFile(keptStat, outStat)) {
                result.message = overTheOpenImage;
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

    // A new copy is made only if nothing is there meanwhile; a replaced
    // one is as it was until the whole copy is on disk. The writer checks
    // the target again before it puts the copy there.
    FileWriterOptions options;
    options.keep = request.keep;
    // The source joins the files the writer must not replace.
    options.keep.insert(options.keep.begin(), request.in);
    options.mayReplace = exists;
    // Takes over the read and write bits only: 0755 becomes 0644.
    options.permissions = static_cast<int>(inStat.st_mode & 0666);
    FileWriter writer;
    FileWriteResult written = writer.Open(out, options);
    if (written.ok) {
        int readError = 0;
        // Only a read error ends here, with the partial copy discarded. After a failed write
        // control goes on to Commit, whose result carries the writer's failure into the switch.
        if (!CopyWithHeader(in.get(), inStat.st_size, writer, &readError) && readError) {
            writer.Discard();
            result.message = "Cannot read " + request.in + ": " + SystemReason(readError) +
                             ". Nothing was written.";
            return result;
        }
        written = writer.Commit();
    }
    switch (written.failure) {
        case FileWriteFailure::None:
            result.ok = true;
            break;
        case FileWriteFailure::TheImage:
        case FileWriteFailure::Kept:
            // The source is in the keep list too, so the failure kind alone does not tell which
            // message fits.
            result.message = IsSameFile(out, request.in) ? overTheImage : overTheOpenImage;
            break;
        // Can still happen after the check above, when a file appears at the target in the
        // meantime.
        case FileWriteFailure::Exists:
            result.message = out + " exists. Nothing was written.";
            break;
        case FileWriteFailure::Create:
        case FileWriteFailure::Write:
            result.message =
                "Cannot write " + out + ": " + written.reason + ". Nothing was written.";
            break;
    }
    return result;
}

}  // namespace qm
