#include "actions/Backup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "actions/FileBytes.h"

namespace qm {

const char* const kBackupErrorCaption = "Backup Error";

std::string BackupPath(const std::string& imagePath) { return imagePath + ".bak"; }

namespace {

std::string Reason(int err) { return err ? std::strerror(err) : "unknown error"; }

// Copies every byte of from into to; false with errno set.
bool CopyBytes(int from, int to) {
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

}  // namespace

BackupResult BackUpImage(const std::string& imagePath) {
    BackupResult result;
    result.path = BackupPath(imagePath);
    auto refuse = [&](const std::string& why) {
        result.message = "The backup " + result.path + " cannot be made: " + why + ".";
        result.caption = kBackupErrorCaption;
        return result;
    };

    const int image = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (image < 0) return refuse("the image cannot be read (" + Reason(errno) + ")");
    struct stat imageStat;
    if (fstat(image, &imageStat) != 0) {
        const int err = errno;
        close(image);
        return refuse("the image cannot be read (" + Reason(err) + ")");
    }
    struct stat backupStat;
    if (stat(result.path.c_str(), &backupStat) == 0 && backupStat.st_dev == imageStat.st_dev &&
        backupStat.st_ino == imageStat.st_ino) {
        close(image);
        return refuse("it is the image itself");
    }

    std::string temporary = result.path + ".XXXXXX";
    const int copy = mkstemp(temporary.data());
    if (copy < 0) {
        const int err = errno;
        close(image);
        return refuse(Reason(err));
    }
    bool ok = CopyBytes(image, copy);
    int err = ok ? 0 : errno;
    close(image);
    auto then = [&](bool done) {
        if (!done) {
            ok = false;
            err = errno;
        }
    };
    if (ok) then(fchmod(copy, imageStat.st_mode & 07777) == 0);
    // On disk before the rename, so a crash cannot leave an empty backup.
    if (ok) then(fsync(copy) == 0 || errno == EINVAL);
    const bool closed = close(copy) == 0;
    if (ok) then(closed);
    if (ok) then(rename(temporary.c_str(), result.path.c_str()) == 0);
    if (!ok) {
        unlink(temporary.c_str());
        return refuse(Reason(err));
    }
    result.ok = true;
    return result;
}

}  // namespace qm
