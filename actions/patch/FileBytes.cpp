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
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   int64_t limit) {
    const Result read = ReadWholeFile(path, limit, bytes);
    if (!read.ok && error) *error = read.message;
    return read.ok;
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FileWriterOptions options;
    options.mayReplace = false;
    const FileWriteResult written = WriteWholeFile(path, bytes, options);
    if (!written.ok && error) {
        if (written.failure == FileWriteFailure::Exists)
            *error = path + " already exists; it is not overwritten";
        else if (written.failure == FileWriteFailure::Create)
            *error = "Cannot create " + path + ": " + written.reason;
        else
            *error = written.message;
    }
    return written.ok;
}

}  // namespace qm
