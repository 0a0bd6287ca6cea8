#include "rom/RomImage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "rom/FileReader.h"

namespace qm {

const char* RomTypeName(RomType type) {
    switch (type) {
        case RomType::EarthBound:
            return "EarthBound ROM";
        case RomType::Mother2:
            return "Mother 2 ROM";
        case RomType::EarthBoundBad:
            return "EarthBound ROM (bad)";
        case RomType::Unknown:
            break;
    }
    return "Unknown/invalid ROM";
}

const char* const kMother2Message = "This program does not work with the Mother 2 ROM.";
const char* const kMother2Caption = "Mother 2 ROM Not Supported";
const char* const kUnknownMessage = "This is an unrecognized ROM.";
const char* const kUnknownCaption = "Bad ROM";
const char* const kImageBusyCaption = "Image in Use";

namespace {

std::string MakeAbsolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return abs.lexically_normal().string();
}

const char* ModeFor(RomImage::Access access) {
    return access == RomImage::Access::ReadOnly ? "rb" : "rb+";
}

// Refuses what is not a regular file, in the words every reader uses.
bool RefuseNotAFile(const std::string& path, mode_t mode, std::string* error) {
    if (S_ISREG(mode)) return false;
    if (error) *error = "Cannot open " + path + ": " + NotARegularFile(mode);
    return true;
}

int64_t ModifiedNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Opens path for the image without ever waiting (a FIFO or a device would
// block an ordinary open), refuses anything but a regular file, and makes the
// stream unbuffered, since the image keeps its own read window.
std::FILE* OpenStream(const std::string& path, RomImage::Access access, std::string* error) {
    struct stat st;
    // Looked at first, so that no device is opened at all; checked again on
    // the descriptor, since the path may change in between.
    if (stat(path.c_str(), &st) == 0 && RefuseNotAFile(path, st.st_mode, error)) return nullptr;
    const int mode = access == RomImage::Access::ReadOnly ? O_RDONLY : O_RDWR;
    errno = 0;
    const int fd = open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "Cannot open " + path + ": " + SystemReason(errno);
        return nullptr;
    }
    if (fstat(fd, &st) != 0) {
        if (error) *error = "Cannot open " + path + ": " + SystemReason(errno);
        close(fd);
        return nullptr;
    }
    if (RefuseNotAFile(path, st.st_mode, error) || fcntl(fd, F_SETFL, mode) != 0) {
        if (S_ISREG(st.st_mode) && error)
            *error = "Cannot open " + path + ": " + SystemReason(errno);
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, ModeFor(access));
    if (!file) {
        if (error) *error = "Cannot open " + path + ": " + SystemReason(errno);
        close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// pwrite until every byte is written; the bytes written, fewer on a failure
// (errno says why).
size_t WriteAll(int fd, const uint8_t* data, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, data + done, count - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

std::string Hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

RomImage::RomImage(std::FILE* file, std::string path, Access access)
    : file_(file), path_(std::move(path)), access_(access) {}

RomImage::~RomImage() {
    if (file_) std::fclose(file_);
    if (lockFd_ >= 0) close(lockFd_);
}

Valued<std::unique_ptr<RomImage>> RomImage::Open(const std::string& path, Access access) {
    Valued<std::unique_ptr<RomImage>> opened;
    if (path.empty()) {
        opened.message = "Cannot open the image: no file name was given.";
        return opened;
    }
    std::string absolute = MakeAbsolute(path);
    std::FILE* file = OpenStream(absolute, access, &opened.message);
    if (!file) return opened;
    opened.value.reset(new RomImage(file, std::move(absolute), access));
    // Asked only to note the file's size and time; a failure shows on the first read.
    (void)opened.value->SizeNow();
    opened.value->RememberLoadedSize();
    opened.ok = true;
    return opened;
}

std::string RomImage::FileName() const { return std::filesystem::path(path_).filename().string(); }

int ImageReader::ByteAt(const RomImage& image, int64_t offset) {
    const uint8_t* bytes = nullptr;
    if (image.Buffered(offset, &bytes) == 0) return -1;
    return bytes[0];
}

size_t RomImage::Buffered(int64_t offset, const uint8_t** bytes) const {
    if (offset < 0 || !file_ || offset >= Size() || !Fill(offset)) return 0;
    const size_t rel = static_cast<size_t>(offset - windowStart_);
    *bytes = windowData_ + rel;
    return windowLength_ - rel;
}

// Loads the block around offset (which lies inside the file) as the window.
// An image of ordinary size keeps every block it has read until a write past
// its end or Invalidate; a huge file gets one block at a time.
bool RomImage::Fill(int64_t offset) const {
    DropWindow();
    if (size_ <= 0) return false;
    const bool whole = size_ <= kWholeFileLimit;
    const size_t block = static_cast<size_t>(offset / static_cast<int64_t>(kWindowSize));
    const int64_t start = static_cast<int64_t>(block * kWindowSize);
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(kWindowSize), size_ - start);
    if (want <= 0) return false;
    uint8_t* slot;
    bool loaded;
    if (whole) {
        if (cache_.size() != static_cast<size_t>(size_)) {
            cache_.assign(static_cast<size_t>(size_), 0);
            loaded_.assign(static_cast<size_t>((size_ + kWindowSize - 1) / kWindowSize), false);
        }
        slot = cache_.data() + start;
        loaded = loaded_[block];
    } else {
        if (cache_.size() != kWindowSize) {
            cache_.assign(kWindowSize, 0);
            loaded_.clear();
            singleBlock_ = -1;
        }
        slot = cache_.data();
        loaded = singleBlock_ == static_cast<int64_t>(block);
    }
    size_t got = static_cast<size_t>(want);
    if (!loaded) {
        if (fseeko(file_, static_cast<off_t>(start), SEEK_SET) != 0) return false;
        got = std::fread(slot, 1, static_cast<size_t>(want), file_);
        if (got < static_cast<size_t>(want)) {
            // The file is shorter than the cache said: learn its size again.
            std::clearerr(file_);
            size_ = start + static_cast<int64_t>(got);
        } else if (whole) {
            loaded_[block] = true;
        } else {
            singleBlock_ = static_cast<int64_t>(block);
        }
    }
    windowStart_ = start;
    windowLength_ = got;
    windowData_ = slot;
    return offset - start < static_cast<int64_t>(got);
}

const uint8_t* RomImage::Held(int64_t offset, size_t count) const {
    const int64_t size = Size();
    if (size <= 0 || size > kWholeFileLimit || offset < 0 || offset > size ||
        count > static_cast<uint64_t>(size - offset))
        return nullptr;
    const int64_t window = static_cast<int64_t>(kWindowSize);
    for (int64_t block = offset / window;
         block <= (offset + static_cast<int64_t>(count) - 1) / window; ++block) {
        const size_t at = static_cast<size_t>(block);
        if ((at >= loaded_.size() || !loaded_[at]) && !Fill(block * window)) return nullptr;
    }
    // A read that found the file shorter has changed the size meanwhile.
    if (size_ != size || cache_.size() != static_cast<size_t>(size)) return nullptr;
    return cache_.data() + offset;
}

long RomImage::Size() const {
    if (!file_) return -1;
    if (size_ < 0) {
        if (fseeko(file_, 0, SEEK_END) != 0) return -1;
        const off_t end = ftello(file_);
        if (end < 0) return -1;
        size_ = end;
    }
    return static_cast<long>(size_);
}

Valued<int64_t> RomImage::SizeNow() {
    Valued<int64_t> size;
    size.value = -1;
    struct stat st;
    if (!file_) {
        size.message = "Cannot read the size of " + path_ + ": the image is not open";
    } else if (fstat(fileno(file_), &st) != 0) {
        size.message = "Cannot read the size of " + path_ + ": " + SystemReason(errno);
    } else {
        Notice(st.st_size, ModifiedNs(st));
        size.ok = true;
        size.value = st.st_size;
    }
    return size;
}

void RomImage::Notice(int64_t size, int64_t modifiedNs) {
    if (size != seenSize_ || modifiedNs != seenModifiedNs_) {
        Invalidate();
        size_ = size;
    }
    seenSize_ = size;
    seenModifiedNs_ = modifiedNs;
}

void RomImage::RememberLoadedSize() {
    loadedSize_ = seenSize_;
    loadedModifiedNs_ = seenModifiedNs_;
    struct stat st;
    if (file_ && fstat(fileno(file_), &st) == 0) {
        loadedSize_ = st.st_size;
        loadedModifiedNs_ = ModifiedNs(st);
        loadedDevice_ = st.st_dev;
        loadedInode_ = st.st_ino;
    }
}

FileChange RomImage::ChangeSinceLoaded() {
    struct stat open, atPath;
    if (!file_ || fstat(fileno(file_), &open) != 0) return FileChange::Replaced;
    // Only another file can take the image's place: with none at the path
    // (removed, or a folder there) the open file is still the one to work on.
    if (open.st_dev != loadedDevice_ || open.st_ino != loadedInode_ ||
        (stat(path_.c_str(), &atPath) == 0 && S_ISREG(atPath.st_mode) &&
         (atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino)))
        return FileChange::Replaced;
    if (open.st_size != loadedSize_ || ModifiedNs(open) != loadedModifiedNs_)
        return FileChange::Written;
    return FileChange::None;
}

bool RomImage::ReadFromFile(int64_t offset, size_t count, uint8_t* out) {
    if (!file_ || offset < 0) return false;
    const int fd = fileno(file_);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            pread(fd, out + done, count - done, static_cast<off_t>(offset + int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Result RomImage::LockForWriting() {
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return Result::Done();
    }
    if (!file_) return Result::Failed("Cannot write to " + path_ + ": the image is not open");
    // A descriptor of its own: the lock then stays with this image through
    // an expansion's reopen, and ends when this descriptor closes, whatever
    // else holds the image's file open. Reached through the open file, not
    // the path, which may name another file by now.
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(file_));
    int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 && !IsSameFile(fd)) {
            close(fd);
            return Result::Failed("Cannot write to " + path_ +
                                      ": another file has taken the image's place since it "
                                      "was opened.",
                                  kImageBusyCaption);
        }
    }
    if (fd < 0)
        return Result::Failed("Cannot lock " + path_ + " for writing: " + SystemReason(errno),
                              kImageBusyCaption);
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK)
            return Result::Failed(path_ + " is being written by another program.",
                                  kImageBusyCaption);
        return Result::Failed("Cannot lock " + path_ + " for writing: " + SystemReason(err),
                              kImageBusyCaption);
    }
    lockFd_ = fd;
    lockDepth_ = 1;
    return Result::Done();
}

void RomImage::UnlockForWriting() {
    if (lockDepth_ == 0 || --lockDepth_ > 0) return;
    // Every write went to the file itself (no buffer of this process holds
    // any), so the next writer may start now.
    close(lockFd_);
    lockFd_ = -1;
}

bool RomImage::IsSameFile(int fd) const {
    struct stat mine, theirs;
    if (!file_ || fstat(fileno(file_), &mine) != 0 || fstat(fd, &theirs) != 0) return false;
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

Result RomImage::Write(int64_t offset, const uint8_t* data, size_t count) {
    failedWriteLeftBytes_ = false;
    auto fail = [&](const char* what, int err) {
        Invalidate();
        return Result::Failed(std::string(what) + " " + path_ + ": " + SystemReason(err));
    };
    if (!file_) return fail("Cannot write to", EBADF);
    if (offset < 0) {
        return Result::Failed("Cannot write to " + path_ +
                              ": the offset is before the file's start");
    }
    if (count == 0) return Result::Done();
    if (access_ == Access::ReadOnly) {
        return Result::Failed("Cannot write to " + path_ + ": the image is open read-only");
    }
    // A writer that took no lock for its command still never writes while
    // another program holds one.
    const ImageWriteLock lock(*this);
    if (!lock.result().ok) {
        return Result::Failed(lock.result().message);
    }
    // The file as it is now, not as it was when the image last looked: a file
    // cut by another program must not grow back with a gap of zeros.
    const int fd = fileno(file_);
    struct stat st;
    if (fstat(fd, &st) != 0) return fail("Cannot write to", errno);
    // Only a file as it was read stays so after this image's own write.
    const bool asLoaded = st.st_size == loadedSize_ && ModifiedNs(st) == loadedModifiedNs_;
    auto keepLoaded = [&] {
        struct stat now;
        if (asLoaded && fstat(fd, &now) == 0) {
            loadedSize_ = now.st_size;
            loadedModifiedNs_ = ModifiedNs(now);
        }
    };
    Notice(st.st_size, ModifiedNs(st));
    const int64_t end = offset + static_cast<int64_t>(count);
    if (end > st.st_size) {
        return Result::Failed("Cannot write to " + path_ + ": " + std::to_string(count) +
                              " bytes at file offset " + Hex(offset) +
                              " end past the end of the file (" + std::to_string(st.st_size) +
                              " bytes); the file lacks " + std::to_string(end - st.st_size) +
                              (end - st.st_size == 1 ? " byte" : " bytes"));
    }
    // The observer sees the file as it is now, and may refuse the write.
    WriteObserver* const observer = observing_ ? nullptr : observer_;
    if (observer) {
        observing_ = true;
        const Result allowed = observer->BeforeWrite(*this, offset, count);
        observing_ = false;
        if (!allowed.ok) {
            return Result::Failed(allowed.message);
        }
    }
    // What the write covers now, so that one failing partway can be taken
    // back.
    std::vector<uint8_t> before(count);
    const bool kept = ReadFromFile(offset, count, before.data());
    errno = 0;
    const size_t done = WriteAll(fd, data, count, offset);
    if (done < count) {
        const int err = errno;
        // Only the bytes that landed need to go back.
        failedWriteLeftBytes_ =
            done > 0 && (!kept || WriteAll(fd, before.data(), done, offset) != done);
        keepLoaded();
        if (failedWriteLeftBytes_ && observer) {
            observing_ = true;
            observer->AfterPartWrite(*this, offset, count);
            observing_ = false;
        }
        return fail("Cannot write to", err);
    }
    // The cache keeps serving reads: give it the bytes of the write. A write
    // into a huge file's single block starts the cache afresh instead.
    const bool whole = !loaded_.empty() && cache_.size() == static_cast<size_t>(size_);
    if (whole && end <= size_) {
        std::memcpy(cache_.data() + offset, data, count);
    } else {
        DropCache();
        cache_.clear();
    }
    // The write's own change of the modification time is no change by others;
    // one look at the file serves both.
    if (fstat(fd, &st) == 0) {
        seenSize_ = st.st_size;
        seenModifiedNs_ = ModifiedNs(st);
        if (asLoaded) {
            loadedSize_ = st.st_size;
            loadedModifiedNs_ = ModifiedNs(st);
        }
    }
    if (observer) {
        observing_ = true;
        observer->AfterWrite(*this, offset, data, count);
        observing_ = false;
    }
    return Result::Done();
}

void RomImage::Invalidate() {
    DropCache();
    size_ = -1;
}

void RomImage::CloseStream() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    Invalidate();
}

Result RomImage::ReopenStream() {
    if (file_) CloseStream();
    std::string error;
    file_ = OpenStream(path_, access_, &error);
    Invalidate();
    return file_ ? Result::Done() : Result::Failed(error);
}

RomType IdentifyRom(const RomImage& image) {
    char title[kTitleLength + 1];
    ImageReader reader(image, kTitleOffset);
    for (int i = 0; i < kTitleLength; ++i) title[i] = static_cast<char>(reader.Get());
    title[kTitleLength] = 0;
    if (std::strcmp(title, "EARTH BOUND (J)") == 0) return RomType::EarthBound;
    if (std::strcmp(title, "MOTHER-2       ") == 0) return RomType::Mother2;
    if (std::strcmp(title, "EARTH BOUND    ") == 0) return RomType::EarthBoundBad;
    return RomType::Unknown;
}

long RomFileSize(const RomImage& image) { return image.Size(); }

namespace {

// Opens the image's own full path for appending; never creates a file (an
// image that was removed meanwhile must not come back as a stub of filler)
// and never waits on something that took its place.
Valued<std::FILE*> OpenForAppending(const RomImage& image) {
    const std::string& path = image.Path();
    Valued<std::FILE*> opened;
    errno = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        opened.message = "Cannot open " + path + " for appending: " + SystemReason(errno);
        return opened;
    }
    if (!image.IsSameFile(fd)) {
        close(fd);
        opened.message = "Cannot expand " + path +
                         ": another file has taken the image's place since it was opened.\nNothing "
                         "was written.";
        return opened;
    }
    errno = 0;
    std::FILE* append = fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) == 0 ? fdopen(fd, "ab") : nullptr;
    if (!append) {
        const int err = errno;
        close(fd);
        opened.message = "Cannot open " + path + " for appending: " + SystemReason(err);
        return opened;
    }
    opened.ok = true;
    opened.value = append;
    return opened;
}

// Appends blocks of 256 bytes of filler, each ending in 02, and flushes them.
Result AppendFiller(std::FILE* append, uint64_t blocks, const std::string& path) {
    constexpr uint64_t kBlocksPerChunk = 256;
    std::vector<uint8_t> chunk(256 * kBlocksPerChunk, 0);
    for (size_t i = 255; i < chunk.size(); i += 256) chunk[i] = 0x02;
    for (uint64_t done = 0; done < blocks;) {
        const uint64_t now = std::min(kBlocksPerChunk, blocks - done);
        errno = 0;
        if (std::fwrite(chunk.data(), 256, now, append) != now) {
            const int err = errno;
            return Result::Failed("Cannot write to " + path + ": " + SystemReason(err));
        }
        done += now;
    }
    errno = 0;
    if (std::fflush(append) != 0) {
        const int err = errno;
        return Result::Failed("Cannot write to " + path + ": " + SystemReason(err));
    }
    return Result::Done();
}

// 1 grew, 0 already long enough, -1 failed with *error set.
int Expand(RomImage& image, uint32_t target, std::string* error) {
    const std::string& path = image.Path();
    if (!image.IsOpen()) {
        if (error) *error = "Cannot expand " + path + ": the image is not open";
        return -1;
    }
    // The lock is the image's own: it stays through the reopen below.
    const ImageWriteLock lock(image);
    if (!image.IsReadOnly() && !lock.result().ok) {
        if (error) *error = lock.result().message;
        return -1;
    }
    const int64_t size = image.SizeNow().value;
    if (size < 0) {
        if (error) *error = "Cannot expand " + path + ": its size cannot be read";
        return -1;
    }
    // Filler appended to a file that another program cut or grew would not
    // land where the listings expect it.
    if (size != image.LoadedSize()) {
        if (error) {
            *error = path + " changed size since it was opened: it was " +
                     std::to_string(image.LoadedSize()) + " bytes and is now " +
                     std::to_string(size) +
                     " bytes, so another program changed it.\nNothing was written; open the "
                     "image again to see it as it is now.";
        }
        return -1;
    }
    if (static_cast<uint64_t>(size) >= target) return 0;
    if (image.IsReadOnly()) {
        if (error) *error = "Cannot expand " + path + ": the image is open read-only";
        return -1;
    }

    // Reopens the image after a failed append; leaves it closed if it can't.
    auto failAndReopen = [&](const std::string& message) {
        if (error) *error = message;
        const Result reopened = image.ReopenStream();
        if (!reopened.ok && error) *error += "\n" + reopened.message + " (the image is closed)";
        return -1;
    };

    // The image's stream closes only once appending is possible, so a file
    // that refuses appends leaves the image loaded as it was.
    const Valued<std::FILE*> opened = OpenForAppending(image);
    if (!opened.ok) {
        if (error) *error = opened.message;
        return -1;
    }
    std::FILE* const append = opened.value;
    image.CloseStream();

    const uint64_t blocks =
        (static_cast<uint64_t>(target) - static_cast<uint64_t>(size) + 255) / 256;
    // A write that fails partway takes back what it appended: the image is
    // either expanded whole or left as it was.
    auto failAfterAppend = [&](const std::string& message) {
        if (truncate(path.c_str(), static_cast<off_t>(size)) != 0)
            return failAndReopen(message + "\nThe filler written so far could not be removed: " +
                                 SystemReason(errno));
        const int failed = failAndReopen(message);
        // Its own filler taken back, the file is the one read, with a new time.
        if (image.IsOpen() && image.SizeNow().value == size) image.RememberLoadedSize();
        return failed;
    };
    if (const Result filled = AppendFiller(append, blocks, path); !filled.ok) {
        std::fclose(append);
        return failAfterAppend(filled.message);
    }
    // The file must now be exactly the old one and the filler. Another size
    // means another program cut or grew it meanwhile; what it holds then is
    // unknown, so it is left as it is rather than cut or padded by guess.
    const int64_t expected = size + static_cast<int64_t>(blocks * 256);
    struct stat st;
    const int64_t now = fstat(fileno(append), &st) == 0 ? st.st_size : expected;
    const Result reopen = image.ReopenStream();
    std::string reopenError = reopen.message;
    const bool reopened = reopen.ok;
    const bool same = reopened && image.IsSameFile(fileno(append));
    errno = 0;
    if (std::fclose(append) != 0) {
        return failAfterAppend("Cannot write to " + path + ": " + SystemReason(errno));
    }
    if (!same) {
        if (reopened) {
            image.CloseStream();
            reopenError = "Cannot open " + path + ": another file took the image's place";
        }
        if (error) *error = reopenError + " (the image is closed)";
        return -1;
    }
    if (now != expected) {
        if (error) {
            *error = path + " changed size while it was being expanded: it was " +
                     std::to_string(size) + " bytes, " + std::to_string(blocks * 256) +
                     " bytes of filler were appended, and it is now " + std::to_string(now) +
                     " bytes instead of " + std::to_string(expected) +
                     ".\nAnother program changed the file meanwhile. It was left as it is now; "
                     "check it, then open it again.";
        }
        return -1;
    }
    // Asked only to note the grown file's size and time, as Open does.
    (void)image.SizeNow();
    image.RememberLoadedSize();
    return 1;
}

}  // namespace

ExpandRomResult ExpandRom(RomImage& image, uint32_t target) {
    ExpandRomResult result;
    const int grown = Expand(image, target, &result.message);
    result.ok = grown >= 0;
    result.grew = grown == 1;
    return result;
}

OpenRomResult OpenRom(const std::string& path, RomImage::Access access) {
    OpenRomResult result;
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path, access);
    if (!opened.ok) {
        result.outcome = OpenRomResult::Outcome::CannotOpen;
        result.message = opened.message;
        return result;
    }
    std::unique_ptr<RomImage> image = std::move(opened.value);
    result.type = IdentifyRom(*image);
    switch (result.type) {
        case RomType::Mother2:
            result.outcome = OpenRomResult::Outcome::RefusedMother2;
            result.message = kMother2Message;
            result.caption = kMother2Caption;
            break;
        case RomType::Unknown:
            result.outcome = OpenRomResult::Outcome::RefusedUnknown;
            result.message = kUnknownMessage;
            result.caption = kUnknownCaption;
            break;
        default:
            result.outcome = OpenRomResult::Outcome::Accepted;
            result.ok = true;
            result.image = std::move(image);
            break;
    }
    return result;
}

}  // namespace qm
