#include "rom/RomImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qm {

const char* const RomTypeNames[4] = {"Unknown/invalid ROM", "EarthBound ROM", "Mother 2 ROM",
                                     "EarthBound ROM (bad)"};

const char* RomTypeName(int type) {
    if (type < 0 || type > 3) return RomTypeNames[Unknown];
    return RomTypeNames[type];
}

const char* const kMother2Message = "This program does not work with the Mother 2 ROM.";
const char* const kMother2Caption = "Mother 2 ROM Not Supported";
const char* const kUnknownMessage = "This is an unrecognized ROM.";
const char* const kUnknownCaption = "Bad ROM";

// The mapping is applied to any value; done in unsigned arithmetic so that
// values far outside the banks wrap like 32-bit ints.
int32_t SnesToFileOffset(int32_t snes) {
    return static_cast<int32_t>(static_cast<uint32_t>(snes) -
                                static_cast<uint32_t>(kSnesToFileDelta));
}

int32_t FileOffsetToSnes(int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(offset) +
                                static_cast<uint32_t>(kSnesToFileDelta));
}

bool InValidTextRange(int32_t offset) {
    return offset >= kTextRangeFirst && offset <= kTextRangeLast;
}

namespace {

std::string SystemReason(int err) { return err ? std::strerror(err) : "unknown error"; }

std::string MakeAbsolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return abs.lexically_normal().string();
}

const char* ModeFor(RomImage::Access access) {
    return access == RomImage::Access::ReadOnly ? "rb" : "rb+";
}

// Opens path for the image: refuses folders (fopen "rb" accepts them) and
// makes the stream unbuffered, since the image keeps its own read window.
std::FILE* OpenStream(const std::string& path, RomImage::Access access, std::string* error) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), ModeFor(access));
    if (!file) {
        if (error) *error = "Cannot open " + path + ": " + SystemReason(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        if (error) *error = "Cannot open " + path + ": " + SystemReason(EISDIR);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

RomImage::RomImage(std::FILE* file, std::string path, Access access)
    : file_(file), path_(std::move(path)), access_(access) {}

RomImage::~RomImage() {
    if (file_) std::fclose(file_);
}

std::unique_ptr<RomImage> RomImage::Open(const std::string& path, Access access,
                                         std::string* error) {
    if (path.empty()) {
        if (error) *error = "Cannot open the image: no file name was given.";
        return nullptr;
    }
    std::string absolute = MakeAbsolute(path);
    std::FILE* file = OpenStream(absolute, access, error);
    if (!file) return nullptr;
    return std::unique_ptr<RomImage>(new RomImage(file, std::move(absolute), access));
}

std::string RomImage::FileName() const {
    return std::filesystem::path(path_).filename().string();
}

void RomImage::Seek(int64_t offset) { pos_ = offset; }

int RomImage::GetSlow() {
    const int64_t at = pos_;
    if (pos_ < INT64_MAX) ++pos_;
    if (at < 0 || !file_) return -1;
    if (at >= Size()) return -1;
    pos_ = at;
    if (!Fill()) {
        ++pos_;
        return -1;
    }
    ++pos_;
    return windowData_[static_cast<size_t>(at - windowStart_)];
}

// Loads the block around pos_ (which lies inside the file). An image of
// ordinary size keeps every block it has read until a write past its end or
// Invalidate; a huge file gets one block at a time.
bool RomImage::Fill() {
    DropWindow();
    if (size_ <= 0) return false;
    const bool whole = size_ <= kWholeFileLimit;
    const size_t block = static_cast<size_t>(pos_ / static_cast<int64_t>(kWindowSize));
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
    return pos_ - start < static_cast<int64_t>(got);
}

long RomImage::Size() {
    if (!file_) return -1;
    if (size_ < 0) {
        if (fseeko(file_, 0, SEEK_END) != 0) return -1;
        const off_t end = ftello(file_);
        if (end < 0) return -1;
        size_ = end;
    }
    return static_cast<long>(size_);
}

bool RomImage::Write(int64_t offset, const uint8_t* data, size_t count, std::string* error) {
    auto fail = [&](const char* what, int err) {
        Invalidate();
        if (error) *error = std::string(what) + " " + path_ + ": " + SystemReason(err);
        return false;
    };
    if (!file_) return fail("Cannot write to", EBADF);
    if (offset < 0) {
        if (error) *error = "Cannot write to " + path_ + ": the offset is before the file's start";
        return false;
    }
    if (count == 0) return true;
    if (access_ == Access::ReadOnly) {
        if (error) *error = "Cannot write to " + path_ + ": the image is open read-only";
        return false;
    }
    // What the write covers now, so that one failing partway can be taken
    // back (the stream is unbuffered, so the descriptor sees what it sees).
    const int fd = fileno(file_);
    struct stat st;
    const off_t oldSize = fstat(fd, &st) == 0 ? st.st_size : -1;
    std::vector<uint8_t> before(count);
    const ssize_t kept = pread(fd, before.data(), count, static_cast<off_t>(offset));
    auto undo = [&] {
        if (kept > 0 && pwrite(fd, before.data(), static_cast<size_t>(kept), static_cast<off_t>(offset)) != kept) {
        }
        if (oldSize >= 0 && fstat(fd, &st) == 0 && st.st_size > oldSize && ftruncate(fd, oldSize) != 0) {
        }
    };
    errno = 0;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return fail("Cannot seek in", errno);
    if (std::fflush(file_) != 0) return fail("Cannot write to", errno);
    errno = 0;
    if (std::fwrite(data, 1, count, file_) != count) {
        const int err = errno;
        std::clearerr(file_);
        undo();
        return fail("Cannot write to", err);
    }
    if (std::fflush(file_) != 0) {
        const int err = errno;
        std::clearerr(file_);
        undo();
        return fail("Cannot write to", err);
    }
    // The cache keeps serving reads: give it the bytes of the write. A write
    // that grows the file, or one into a huge file's single block, starts
    // the cache afresh instead.
    const int64_t end = offset + static_cast<int64_t>(count);
    const bool whole = !loaded_.empty() && cache_.size() == static_cast<size_t>(size_);
    if (whole && end <= size_) {
        std::memcpy(cache_.data() + offset, data, count);
    } else {
        DropCache();
        cache_.clear();
        if (size_ >= 0 && end > size_) size_ = end;
    }
    pos_ = end;
    return true;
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

bool RomImage::ReopenStream(std::string* error) {
    if (file_) CloseStream();
    file_ = OpenStream(path_, access_, error);
    Invalidate();
    return file_ != nullptr;
}

RomType IdentifyRom(RomImage& image) {
    char title[kTitleLength + 1];
    image.Seek(kTitleOffset);
    for (int i = 0; i < kTitleLength; ++i) title[i] = static_cast<char>(image.Get());
    title[kTitleLength] = 0;
    if (std::strcmp(title, "EARTH BOUND (J)") == 0) return EarthBound;
    if (std::strcmp(title, "MOTHER-2       ") == 0) return Mother2;
    if (std::strcmp(title, "EARTH BOUND    ") == 0) return EarthBoundBad;
    return Unknown;
}

long RomFileSize(RomImage& image) {
    const long size = image.Size();
    image.Seek(size < 0 ? 0 : size);
    return size;
}

int ExpandRom(RomImage& image, uint32_t target, std::string* error) {
    const std::string& path = image.Path();
    if (!image.IsOpen()) {
        if (error) *error = "Cannot expand " + path + ": the image is not open";
        return -1;
    }
    image.Invalidate();  // ask the file for its size now
    const long size = RomFileSize(image);
    if (size < 0) {
        if (error) *error = "Cannot expand " + path + ": its size cannot be read";
        return -1;
    }
    if (static_cast<uint64_t>(size) >= target) return 0;
    if (image.IsReadOnly()) {
        if (error) *error = "Cannot expand " + path + ": the image is open read-only";
        return -1;
    }

    // Reopens the image after a failed append; leaves it closed if it can't.
    auto failAndReopen = [&](const std::string& message) {
        std::string reopenError;
        if (error) *error = message;
        if (!image.ReopenStream(&reopenError) && error) {
            *error += "\n" + reopenError + " (the image is closed)";
        }
        return -1;
    };

    // "ab" on the image's own full path; never creates a file (an image that
    // was removed meanwhile must not come back as a stub of filler). The
    // image's stream closes only once appending is possible, so a file that
    // refuses appends leaves the image loaded as it was.
    errno = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::FILE* append = fd >= 0 ? fdopen(fd, "ab") : nullptr;
    if (!append) {
        const int err = errno;
        if (fd >= 0) close(fd);
        if (error) *error = "Cannot open " + path + " for appending: " + SystemReason(err);
        return -1;
    }
    image.CloseStream();

    const uint64_t blocks = (static_cast<uint64_t>(target) - static_cast<uint64_t>(size) + 255) / 256;
    // A write that fails partway takes back what it appended: the image is
    // either expanded whole or left as it was.
    auto failAfterAppend = [&](const std::string& message) {
        if (truncate(path.c_str(), static_cast<off_t>(size)) != 0)
            return failAndReopen(message + "\nThe filler written so far could not be removed: " +
                                 SystemReason(errno));
        return failAndReopen(message);
    };
    constexpr uint64_t kBlocksPerChunk = 256;
    std::vector<uint8_t> chunk(256 * kBlocksPerChunk, 0);
    for (size_t i = 255; i < chunk.size(); i += 256) chunk[i] = 0x02;
    for (uint64_t done = 0; done < blocks;) {
        const uint64_t now = std::min(kBlocksPerChunk, blocks - done);
        errno = 0;
        if (std::fwrite(chunk.data(), 256, now, append) != now) {
            const int err = errno;
            std::fclose(append);
            return failAfterAppend("Cannot write to " + path + ": " + SystemReason(err));
        }
        done += now;
    }
    errno = 0;
    if (std::fflush(append) != 0) {
        const int err = errno;
        std::fclose(append);
        return failAfterAppend("Cannot write to " + path + ": " + SystemReason(err));
    }
    errno = 0;
    if (std::fclose(append) != 0) {
        return failAfterAppend("Cannot write to " + path + ": " + SystemReason(errno));
    }
    std::string reopenError;
    if (!image.ReopenStream(&reopenError)) {
        if (error) *error = reopenError + " (the image is closed)";
        return -1;
    }
    return 1;
}

OpenRomResult OpenRom(const std::string& path, RomImage::Access access) {
    OpenRomResult result;
    std::string error;
    std::unique_ptr<RomImage> image = RomImage::Open(path, access, &error);
    if (!image) {
        result.outcome = OpenRomResult::Outcome::CannotOpen;
        result.message = error;
        return result;
    }
    result.type = IdentifyRom(*image);
    switch (result.type) {
        case Mother2:
            result.outcome = OpenRomResult::Outcome::RefusedMother2;
            result.message = kMother2Message;
            result.caption = kMother2Caption;
            break;
        case Unknown:
            result.outcome = OpenRomResult::Outcome::RefusedUnknown;
            result.message = kUnknownMessage;
            result.caption = kUnknownCaption;
            break;
        default:
            result.outcome = OpenRomResult::Outcome::Accepted;
            result.image = std::move(image);
            break;
    }
    return result;
}

}  // namespace qm
