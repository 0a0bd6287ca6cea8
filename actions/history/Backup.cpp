/*
 * Copies an image file to the same path with .bak added, passing it through a FileWriter in pieces
 * of at most 1 MiB. One overload reads the file a path names through its own descriptor; the other
 * reads through a RomImage that is already open. Both open the writer first, feed it the bytes and
 * then call Commit, whose result decides success. Failures come back as a BackupResult with a
 * worded reason and the backup's path.
 */
#include "actions/history/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "actions/history/WriteHistory.h"
#include "rom/FileWriter.h"

namespace qm {

const char* const kBackupErrorCaption = "Backup Error";

std::string BackupPath(const std::string& imagePath) { return imagePath + ".bak"; }

namespace {

// Takes the result by value, so the callers' lambdas return a filled-in copy that already carries
// the path.
BackupResult Refused(BackupResult result, const std::string& why) {
    result.message = "The backup " + result.path + " cannot be made: " + why + ".";
    result.caption = kBackupErrorCaption;
    return result;
}

// The writer's refusal in the backup's words.
std::string WhyNot(const FileWriteResult& written) {
    switch (written.failure) {
        case FileWriteFailure::TheImage:
        case FileWriteFailure::Kept:
            return "it is the image itself";
        case FileWriteFailure::Create:
        case FileWriteFailure::Write:
            return written.reason;
        case FileWriteFailure::Exists:
        case FileWriteFailure::None:
            // Leaves the switch for the writer's own message, as these two cases have no wording
            // here.
            break;
    }
    return written.message;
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
        // Saved first because close may overwrite errno.
        const int err = errno;
        close(image);
        return refuse("the image cannot be read (" + SystemReason(err) + ")");
    }
    FileWriterOptions options;
    options.keep = {imagePath};
    // The mask drops the file type bits and keeps the mode: 0100644 becomes 0644.
    options.permissions = static_cast<int>(imageStat.st_mode & 07777);
    FileWriter writer;
    FileWriteResult written = writer.Open(result.path, options);
    if (written.ok) {
        std::vector<uint8_t> buffer(1 << 20);
        int readError = 0;
        for (;;) {
            const ssize_t n = read(image, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            // Ends at end of file (0), on a read error, or when the writer fails; only the read
            // error is told apart below, the writer's failure coming out of Commit.
            if (n <= 0 || !writer.Write(buffer.data(), static_cast<size_t>(n))) break;
        }
        if (readError) {
            // A partly read image must not be committed over an older backup.
            writer.Discard();
            close(image);
            return refuse("the image cannot be read (" + SystemReason(readError) + ")");
        }
        written = writer.Commit();
    }
    close(image);
    // Holds Open's failure if the copy was skipped, otherwise what Commit returned.
    if (!written.ok) return refuse(WhyNot(written));
    result.ok = true;
    return result;
}

BackupResult BackUpImage(RomImage& image) {
    BackupResult result;
    result.path = BackupPath(image.Path());
    auto refuse = [&](const std::string& why) { return Refused(result, why); };

    // The image's own mode when its path still names it; a new file's otherwise.
    struct stat pathStat;
    FileWriterOptions options;
    options.image = &image;
    options.permissions = static_cast<int>(
        stat(image.Path().c_str(), &pathStat) == 0 ? pathStat.st_mode & 07777 : 0644);
    FileWriter writer;
    if (const FileWriteResult opened = writer.Open(result.path, options); !opened.ok)
        return refuse(WhyNot(opened));
    // The file as it is on disk now, not as the image last read it.
    image.Invalidate();
    const Valued<int64_t> sizeNow = image.SizeNow();
    if (!sizeNow.ok) return refuse("the image cannot be read (" + sizeNow.message + ")");
    const int64_t size = sizeNow.value;
    std::vector<uint8_t> buffer(1 << 20);
    // An image of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB; one of size 0 skips the loop and
    // commits an empty backup.
    for (int64_t at = 0; at < size;) {
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(size - at, static_cast<int64_t>(buffer.size())));
        if (!ReadImageBytes(image, at, n, buffer.data()))
            return refuse("the image cannot be read to its end");
        if (!writer.Write(buffer.data(), n)) break;  // Commit reports it
        at += static_cast<int64_t>(n);
    }
    if (const FileWriteResult written = writer.Commit(); !written.ok)
        return refuse(WhyNot(written));
    result.ok = true;
    return result;
}

}  // namespace qm
