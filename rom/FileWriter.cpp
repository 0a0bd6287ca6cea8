#include "rom/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// A new file gets what an ordinary create would give it; a replaced one
// keeps its own permissions.
mode_t ModeFor(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A device or FIFO named directly (/dev/null, /dev/stdout's target, a
// pipe) is written as it is: there is no file there to lose, and
// replacing it would take the device away.
bool IsStreamTarget(const struct stat& st) {
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);  // some file systems cannot sync a folder; the rename stands
    close(fd);
}

}  // namespace

FileWriter::~FileWriter() { Discard(); }

void FileWriter::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

Result FileWriter::Refusal(const std::string& why) {
    Discard();
    return Result::Failed(why);
}

Result FileWriter::CheckTarget() const {
    if (options_.image) {
        const SameFileResult same = IsTheOpenImage(*options_.image, path_);
        if (same.same) return Result::Failed(same.message);
    }
    for (const std::string& keep : options_.keep)
        if (IsSameFile(path_, keep))
            return Result::Failed(path_ + " is " + keep + "; it is not overwritten.");
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0) {
        if (!options_.mayReplace) return Result::Failed(path_ + " already exists; it is not overwritten.");
        if (S_ISDIR(st.st_mode)) return Result::Failed("Cannot write " + path_ + ": " + SystemReason(EISDIR));
    }
    return Result::Done();
}

Result FileWriter::Open(const std::string& path, FileWriterOptions options) {
    Discard();
    path_ = path;
    options_ = std::move(options);
    writeError_ = 0;
    if (path_.empty()) return Result::Failed("Cannot write a file without a name.");
    const Result checked = CheckTarget();
    if (!checked.ok) return checked;

    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && IsStreamTarget(st)) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Refusal("Cannot write " + path_ + ": " + SystemReason(errno));
        file_ = fdopen(fd, "w");
        if (!file_) {
            const int err = errno;
            close(fd);
            return Refusal("Cannot write " + path_ + ": " + SystemReason(err));
        }
        return Result::Done();
    }

    // mkostemp creates with O_EXCL: never a name that exists, never
    // through a link.
    std::string name = Folder(path_) + "/." + BaseName(path_) + ".XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Refusal("Cannot write " + path_ + ": " + SystemReason(errno));
    temporary_ = name;
    if (fchmod(fd, ModeFor(path_)) != 0) {
        const int err = errno;
        close(fd);
        return Refusal("Cannot write " + path_ + ": " + SystemReason(err));
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        close(fd);
        return Refusal("Cannot write " + path_ + ": " + SystemReason(err));
    }
    return Result::Done();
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

Result FileWriter::Commit() {
    if (!file_) return Result::Failed("Cannot write " + path_ + ": " + SystemReason(EBADF));
    int err = writeError_;
    errno = 0;
    if (!err && (std::fflush(file_) != 0 || std::ferror(file_))) err = errno ? errno : EIO;
    if (!err && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0 && !err) err = errno ? errno : EIO;
    if (err) return Refusal("Cannot write " + path_ + ": " + SystemReason(err));
    if (temporary_.empty()) return Result::Done();  // a device, written as it is

    // Checked again: the target may have become a link to the image while
    // the temporary was written.
    const Result checked = CheckTarget();
    if (!checked.ok) return Refusal(checked.message);
    if (options_.mayReplace) {
        if (rename(temporary_.c_str(), path_.c_str()) != 0)
            return Refusal("Cannot write " + path_ + ": " + SystemReason(errno));
    } else {
        // link refuses a name that exists, so nothing made meanwhile is lost.
        if (link(temporary_.c_str(), path_.c_str()) != 0) {
            const int linkErr = errno;
            return Refusal(linkErr == EEXIST ? path_ + " already exists; it is not overwritten."
                                             : "Cannot write " + path_ + ": " + SystemReason(linkErr));
        }
        unlink(temporary_.c_str());
    }
    temporary_.clear();
    SyncFolder(Folder(path_));
    return Result::Done();
}

Result WriteWholeFile(const std::string& path, const void* data, size_t count,
                      FileWriterOptions options) {
    FileWriter writer;
    const Result opened = writer.Open(path, std::move(options));
    if (!opened.ok) return opened;
    if (!writer.Write(data, count)) {
        const int err = errno;
        writer.Discard();
        return Result::Failed("Cannot write " + path + ": " + SystemReason(err));
    }
    return writer.Commit();
}

}  // namespace qm
