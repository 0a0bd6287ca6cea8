/*
 * Creates one file, holds a descriptor to it for the object's life, and lends it by path to code
 * that opens images. Reset must come before Put, because the length starts at 0 and Put drops
 * whatever lies outside it. Open then makes a RomImage on the same path, separate from the
 * descriptor that Put, Read and Length use.
 */
#include "ScratchImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qm::fuzz {

namespace {

std::string ScratchFolder() {
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

[[noreturn]] void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

ScratchImage::ScratchImage() {
    // The process id keeps fuzzing processes that run side by side off each other's file.
    path_ = ScratchFolder() + "/quillmark-fuzz-" + std::to_string(getpid()) + ".smc";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::perror(path_.c_str());
        std::abort();
    }
}

ScratchImage::~ScratchImage() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
}

void ScratchImage::Reset(int64_t length) {
    length_ = std::max<int64_t>(length, 0);
    // Cutting to 0 first drops the previous input's bytes; going straight to an equal or smaller
    // length would keep them.
    if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, length_) != 0) {
        std::perror(path_.c_str());
        std::abort();
    }
}

void ScratchImage::Put(int64_t offset, const uint8_t* data, size_t count) {
    if (offset < 0 || offset >= length_) return;
    // With length 10, offset 8 and count 5, only 10 - 8 = 2 bytes are written.
    size_t n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), length_ - offset));
    while (n > 0) {
        const ssize_t done = pwrite(fd_, data, n, offset);
        if (done <= 0) {
            std::perror(path_.c_str());
            std::abort();
        }
        data += done;
        offset += done;
        n -= static_cast<size_t>(done);
    }
}

std::string ScratchImage::Read(int64_t offset, size_t count) const {
    std::string out(count, '\0');
    const ssize_t got = pread(fd_, out.data(), count, offset);
    // A read that meets the end of the file returns a shorter string, and a failed one an empty
    // string.
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

int64_t ScratchImage::Length() const {
    struct stat st;
    return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::unique_ptr<RomImage> ScratchImage::Open(RomImage::Access access) {
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path_, access);
    if (!opened.ok) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        std::abort();
    }
    return std::move(opened.value);
}

}  // namespace qm::fuzz
