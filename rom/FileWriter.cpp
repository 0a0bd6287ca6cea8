#include "rom/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "rom/OutputFile.h"

namespace qm {

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the temporary beside path: hidden, after the target, short
// enough for the folder whatever the target's length. O_EXCL never takes a
// name that exists and never goes through a link; created as an ordinary
// file is (0666 less the umask and the folder's default ACL), its mode set
// after only when it must be another. -1 with errno set.
int CreateTemporary(const std::string& path, std::string* name) {
    constexpr size_t kLongestBase = 200;
    const std::string stem = Folder(path) + "/." + BaseName(path).substr(0, kLongestBase) + ".";
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // O_EXCL makes the name unique; the letters only make a clash rare.
    static unsigned calls = 0;
    std::minstd_rand random(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 16) ^ ++calls));
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem;
        for (int i = 0; i < 6; ++i) *name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd =
            open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The mode the new file must have when the created one's will not do: the
// one asked for, or a replaced file's own; -1 to keep the created one.
int ModeFor(const std::string& path, int permissions) {
    if (permissions >= 0) return permissions & 07777;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return -1;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A device or FIFO named directly (/dev/null, /dev/full, a pipe) is
// written as it is: there is no file there to lose, and replacing it would
// take the device away. So are the names the system gives a descriptor
// (/dev/stdout, /proc/self/fd/1): they are links in the system's own
// folders, and writing to them means writing to the descriptor.
bool IsStreamTarget(const std::string& path, const struct stat& st) {
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return true;
    return S_ISLNK(st.st_mode) &&
           (path == "/dev/stdout" || path == "/dev/stderr" || StartsWith(path, "/dev/fd/") ||
            StartsWith(path, "/proc/self/fd/") || StartsWith(path, "/proc/thread-self/fd/"));
}

FileWriteResult Refused(FileWriteFailure failure, std::string message) {
    FileWriteResult result;
    result.failure = failure;
    result.message = std::move(message);
    return result;
}

}  // namespace

FileWriter::~FileWriter() { Discard(); }

void FileWriter::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

FileWriteResult FileWriter::Failure(FileWriteFailure failure, int err) {
    Discard();
    FileWriteResult result;
    result.failure = failure;
    result.reason = SystemReason(err);
    result.message = "Cannot write " + path_ + ": " + result.reason;
    return result;
}

FileWriteResult FileWriter::CheckTarget() const {
    if (options_.image) {
        const SameFileResult same = IsTheOpenImage(*options_.image, path_);
        if (same.same) return Refused(FileWriteFailure::TheImage, same.message);
    }
    for (const std::string& keep : options_.keep)
        if (IsSameFile(path_, keep))
            return Refused(FileWriteFailure::Kept,
                           path_ + " is " + keep + "; it is not overwritten.");
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && !options_.mayReplace)
        return Refused(FileWriteFailure::Exists, path_ + " already exists; it is not overwritten.");
    FileWriteResult fine;
    fine.ok = true;
    return fine;
}

FileWriteResult FileWriter::Open(const std::string& path, FileWriterOptions options) {
    Discard();
    path_ = path;
    options_ = std::move(options);
    writeError_ = 0;
    if (path_.empty()) {
        FileWriteResult unnamed =
            Refused(FileWriteFailure::Create, "Cannot write a file without a name.");
        unnamed.reason = SystemReason(ENOENT);
        return unnamed;
    }
    FileWriteResult checked = CheckTarget();
    if (!checked.ok) return checked;

    struct stat st;
    const bool exists = lstat(path_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failure(FileWriteFailure::Create, EISDIR);
    if (exists && IsStreamTarget(path_, st)) {
        // Appended to: a descriptor's name may lead to a file the shell
        // opened. A FIFO nobody reads is refused rather than waited on.
        const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Failure(FileWriteFailure::Create, errno);
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int err = errno;
            close(fd);
            return Failure(FileWriteFailure::Create, err);
        }
        file_ = fdopen(fd, "w");
        if (!file_) {
            const int err = errno;
            close(fd);
            return Failure(FileWriteFailure::Create, err);
        }
        return checked;
    }

    std::string name;
    const int fd = CreateTemporary(path_, &name);
    if (fd < 0) return Failure(FileWriteFailure::Create, errno);
    temporary_ = name;
    if (const int mode = ModeFor(path_, options_.permissions);
        mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const int err = errno;
        close(fd);
        return Failure(FileWriteFailure::Create, err);
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        close(fd);
        return Failure(FileWriteFailure::Create, err);
    }
    return checked;
}

bool FileWriter::Write(const void* data, size_t count) {
    if (!file_) {
        errno = writeError_ ? writeError_ : EBADF;
        return false;
    }
    if (count == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, count, file_) != count) {
        if (!writeError_) writeError_ = errno ? errno : EIO;
        errno = writeError_;
        return false;
    }
    return true;
}

FileWriteResult FileWriter::Commit() {
    if (!file_) return Failure(FileWriteFailure::Write, writeError_ ? writeError_ : EBADF);
    int err = writeError_;
    errno = 0;
    if (!err && (std::fflush(file_) != 0 || std::ferror(file_))) err = errno ? errno : EIO;
    if (!err && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0 && !err) err = errno ? errno : EIO;
    if (err) return Failure(FileWriteFailure::Write, err);
    FileWriteResult done;
    done.ok = true;
    if (temporary_.empty()) return done;  // a device, written as it is

    // Checked again: the target may have become a link to the image while
    // the temporary was written.
    FileWriteResult checked = CheckTarget();
    if (!checked.ok) {
        Discard();
        return checked;
    }
    if (options_.mayReplace) {
        if (rename(temporary_.c_str(), path_.c_str()) != 0)
            return Failure(FileWriteFailure::Write, errno);
    } else {
        // link refuses a name that exists, so nothing made meanwhile is lost.
        if (link(temporary_.c_str(), path_.c_str()) != 0) {
            const int linkErr = errno;
            if (linkErr != EEXIST) return Failure(FileWriteFailure::Write, linkErr);
            Discard();
            return Refused(FileWriteFailure::Exists,
                           path_ + " already exists; it is not overwritten.");
        }
        unlink(temporary_.c_str());
    }
    temporary_.clear();
    SyncFolderOf(path_);
    return done;
}

void SyncFolderOf(const std::string& path) {
    const int fd = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);  // some file systems cannot sync a folder; the change stands
    close(fd);
}

FileWriteResult WriteWholeFile(const std::string& path, const void* data, size_t count,
                               FileWriterOptions options) {
    FileWriter writer;
    FileWriteResult opened = writer.Open(path, std::move(options));
    if (!opened.ok) return opened;
    // A failed Write is kept and reported by Commit, which then drops the
    // temporary.
    (void)writer.Write(data, count);
    return writer.Commit();
}

}  // namespace qm
