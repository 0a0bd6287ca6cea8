/*
 * Wraps the whole-file reader and writer for callers that hold an image in memory, turning their
 * outcomes into Results with a message, and adds a complete write to a raw descriptor.
 */
#include "actions/patch/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rom/FileReader.h"
#include "rom/FileWriter.h"
#include "rom/Result.h"

namespace qm {

bool WriteAllTo(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0) {
            // A signal arrived before anything was written; data and count are unchanged, so the
            // same write is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // Without this a write that makes no progress would loop forever; errno is set because
        // callers read the reason there.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

Valued<std::vector<uint8_t>> ReadFileBytes(const std::string& path, int64_t limit) {
    Valued<std::vector<uint8_t>> file;
    static_cast<Result&>(file) = ReadWholeFile(path, limit, &file.value);
    return file;
}

Result WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FileWriterOptions options;
    // Makes an existing file a failure, reported below in its own words.
    options.mayReplace = false;
    const FileWriteResult written = WriteWholeFile(path, bytes, options);
    if (written.ok) return Result::Done();
    if (written.failure == FileWriteFailure::Exists)
        return Result::Failed(path + " already exists; it is not overwritten");
    if (written.failure == FileWriteFailure::Create)
        return Result::Failed("Cannot create " + path + ": " + written.reason);
    return Result::Failed(written.message);
}

}  // namespace qm
