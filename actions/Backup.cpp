/*
 * Copies an image to a backup path beside it, either from a path or from an image already open in
 * the editor. Both entry points first refuse a backup path that leads to the image itself, then
 * hand a copying callback to one shared installer. The installer owns the temporary file: it
 * fills, syncs and closes it and renames it last, so the older backup is replaced only by a
 * complete copy. Reasons travel as errno until an entry point turns them into a message.
 */
#include "actions/Backup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "actions/FileBytes.h"
#include "actions/WriteHistory.h"

namespace qm {

const char* const kBackupErrorCaption = "Backup Error";

std::string BackupPath(const std::string& imagePath) { return imagePath + ".bak"; }

namespace {

// Copies every byte of from into to; false with errno set.
bool CopyBytes(int from, int to) {
    // Reads from the descriptor's current position, so from must be freshly opened for the copy to
    // start at byte 0.
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAllTo(to, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

// Writes a new backup as a temporary file beside the old one, then renames
// it into place; false with errno set, and no temporary file left.
template <class CopyInto>
bool Install(const std::string& path, mode_t mode, CopyInto copyInto) {
    std::string temporary = path + ".XXXXXX";
    const int copy = mkstemp(temporary.data());
    if (copy < 0) return false;
    bool ok = copyInto(copy);
    int err = ok ? 0 : errno;
    // Records the errno of a step that failed. As each step runs only while ok is still true, the
    // first failure is the one reported.
    auto then = [&](bool done) {
        if (!done) {
            ok = false;
            err = errno;
        }
    };
    // mkstemp makes the file private to its owner, so the image's permissions are set here. The
    // mask drops the file type bits: 0100644 becomes 0644.
    if (ok) then(fchmod(copy, mode & 07777) == 0);
    // On disk before the rename, so a crash cannot leave an empty backup.
    if (ok) then(fsync(copy) == 0 || errno == EINVAL);
    // Closed even after a failure, so the descriptor is not leaked; err already holds the earlier
    // reason.
    const bool closed = close(copy) == 0;
    if (ok) then(closed);
    if (ok) then(rename(temporary.c_str(), path.c_str()) == 0);
    if (!ok) {
        unlink(temporary.c_str());
        // unlink may have changed errno, and the callers read it right after this returns.
        errno = err;
    }
    return ok;
}

BackupResult Refused(BackupResult result, const std::string& why) {
    result.message = "The backup " + result.path + " cannot be made: " + why + ".";
    result.caption = kBackupErrorCaption;
    return result;
}

}  // namespace

BackupResult BackUpImage(const std::string& imagePath) {
    BackupResult result;
    result.path = BackupPath(imagePath);
    auto refuse = [&](const std::string& why) { return Refused(result, why); };

    const int image = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (image < 0) return refuse("the image cannot be read (" + SystemReason(errno) + ")");
    struct stat imageStat;
    if (fstat(image, &imageStat) != 0) {
        const int err = errno;
        close(image);
        return refuse("the image cannot be read (" + SystemReason(err) + ")");
    }
    struct stat backupStat;
    // Device and inode are compared, so a backup path that is a link to the image is caught too.
    // With no backup there yet, stat fails and the test is passed over.
    if (stat(result.path.c_str(), &backupStat) == 0 && backupStat.st_dev == imageStat.st_dev &&
        backupStat.st_ino == imageStat.st_ino) {
        close(image);
        return refuse("it is the image itself");
    }
    const bool ok =
        Install(result.path, imageStat.st_mode, [&](int copy) { return CopyBytes(image, copy); });
    // Saved before close, which can overwrite it.
    const int err = errno;
    close(image);
    if (!ok) return refuse(SystemReason(err));
    result.ok = true;
    return result;
}

BackupResult BackUpImage(RomImage& image) {
    BackupResult result;
    result.path = BackupPath(image.Path());
    auto refuse = [&](const std::string& why) { return Refused(result, why); };

    const int existing = open(result.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (existing >= 0) {
        const bool itself = image.IsSameFile(existing);
        close(existing);
        if (itself) return refuse("it is the image itself");
    }
    // The file as it is on disk now, not as the image last read it.
    image.Invalidate();
    std::string error;
    const int64_t size = image.SizeNow(&error);
    if (size < 0) return refuse("the image cannot be read (" + error + ")");
    // The image's own mode when its path still names it; a new file's otherwise.
    struct stat pathStat;
    const mode_t mode = stat(image.Path().c_str(), &pathStat) == 0 ? pathStat.st_mode : 0644;
    // Tells a failed read of the image from a failed write of the backup, since both make Install
    // return false.
    bool unreadable = false;
    const bool ok = Install(result.path, mode, [&](int copy) {
        std::vector<uint8_t> buffer(1 << 20);
        // The size is taken once, before the loop, and the last piece is cut to what remains: 3 MB
        // plus 512 bytes is copied as three pieces of 1 MB and one of 512 bytes.
        for (int64_t at = 0; at < size;) {
            const size_t n = static_cast<size_t>(
                std::min<int64_t>(size - at, static_cast<int64_t>(buffer.size())));
            if (!ReadImageBytes(image, at, n, buffer.data())) {
                unreadable = true;
                errno = EIO;
                return false;
            }
            if (!WriteAllTo(copy, buffer.data(), n)) return false;
            at += static_cast<int64_t>(n);
        }
        return true;
    });
    const int err = errno;
    if (unreadable) return refuse("the image cannot be read to its end");
    if (!ok) return refuse(SystemReason(err));
    result.ok = true;
    return result;
}

}  // namespace qm
