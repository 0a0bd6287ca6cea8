#pragma once
// The one way the program makes or replaces a file other than the image it
// edits in place (exports, dumps, patches, backups, reports, journals): a
// temporary created exclusively beside the target, written, flushed to
// disk, then renamed over the target. A link at the target is replaced,
// never followed, and a target that is the open image is refused.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

struct FileWriterOptions {
    const RomImage* image = nullptr;  // refused as a target, through any path or link
    std::vector<std::string> keep;    // other files the target must not be
    bool mayReplace = true;           // false: an existing target is refused
    // The new file's permissions; -1: a replaced file's own, else what an
    // ordinary create gives (0666 less the umask).
    int permissions = -1;
};

// Why a write did not happen, for callers that word it their own way.
enum class FileWriteFailure {
    None,
    TheImage,  // message: IsTheOpenImage's refusal
    Kept,      // the target is one of keep
    Exists,    // mayReplace is false and something is at the target
    Create,    // the temporary (or the device) cannot be made; reason set
    Write,     // writing, flushing or renaming failed; reason set
};

struct [[nodiscard]] FileWriteResult : Result {
    // message: the refusal, or "Cannot write PATH: REASON"
    FileWriteFailure failure = FileWriteFailure::None;
    std::string reason;  // the system's words, for Create and Write
};

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();  // removes the temporary unless committed
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Checks the target and creates the temporary beside it. Nothing at
    // the target is touched until Commit.
    FileWriteResult Open(const std::string& path, FileWriterOptions options = {});

    // The temporary as a stream, for writers that print; null when not open.
    std::FILE* Stream() const { return file_; }
    // Appends bytes; false with errno set (the failure is kept for Commit).
    [[nodiscard]] bool Write(const void* data, size_t count);

    // Flushes the temporary to disk, checks the target again and renames
    // the temporary over it. On failure the target is as it was and the
    // temporary is gone.
    FileWriteResult Commit();
    // Drops the temporary without touching the target.
    void Discard();

    const std::string& Path() const { return path_; }

private:
    FileWriteResult Failure(FileWriteFailure failure, int err);
    FileWriteResult CheckTarget() const;

    std::string path_;
    std::string temporary_;
    FileWriterOptions options_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
};

// Flushes the folder that holds path, so a name made, renamed or removed
// there stands after a crash.
void SyncFolderOf(const std::string& path);

// A whole file through FileWriter.
FileWriteResult WriteWholeFile(const std::string& path, const void* data, size_t count,
                               FileWriterOptions options = {});
inline FileWriteResult WriteWholeFile(const std::string& path, const std::string& text,
                                      FileWriterOptions options = {}) {
    return WriteWholeFile(path, text.data(), text.size(), std::move(options));
}
inline FileWriteResult WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                      FileWriterOptions options = {}) {
    return WriteWholeFile(path, bytes.data(), bytes.size(), std::move(options));
}

}  // namespace qm
