#pragma once
// Ways to make the disk fail while the tests run as root, where permission
// bits stop nothing: the immutable and append-only attributes, and a file
// size limit for this process.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

namespace qm::test {

// chattr +i / +a for as long as it lives (or until Clear). Available() is
// false where the file system or the rights lack it; Why() says which.
class FileAttribute {
public:
    enum Kind { Immutable, AppendOnly };

    FileAttribute(const std::string& path, Kind kind)
        : path_(path), flag_(kind == Immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL) {
        set_ = Change(true);
    }
    ~FileAttribute() { Clear(); }
    FileAttribute(const FileAttribute&) = delete;
    FileAttribute& operator=(const FileAttribute&) = delete;

    bool Available() const { return set_; }
    const std::string& Why() const { return why_; }
    void Clear() {
        if (set_ && Change(false)) set_ = false;
    }

private:
    bool Change(bool on) {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why_ = std::strerror(errno);
            return false;
        }
        int flags = 0;
        bool done = false;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            why_ = std::string("the file system keeps no file attributes (") +
                   std::strerror(errno) + ")";
        } else {
            flags = on ? flags | flag_ : flags & ~flag_;
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (!done)
                why_ = std::string("the attribute cannot be set (") + std::strerror(errno) + ")";
        }
        close(fd);
        return done;
    }

    std::string path_;
    int flag_;
    bool set_ = false;
    std::string why_;
};

// RLIMIT_FSIZE for this process while it lives, with SIGXFSZ ignored so a
// write past the limit fails with EFBIG instead of ending the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(int64_t limit) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(limit);
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

}  // namespace qm::test
