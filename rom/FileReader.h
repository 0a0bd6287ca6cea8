#pragma once
// The one way the program reads a file other than the image it edits
// (patches, images to compare, script files, texts): opened without ever
// waiting, refused by name unless it is a regular file, and read no further
// than a limit, so that a FIFO cannot block and an endless file cannot fill
// memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/Result.h"

namespace qm {

// The most each kind of file read whole may hold.
constexpr int64_t kScriptFileLimit = int64_t{64} << 20;  // a PO or CSV script
constexpr int64_t kTextFileLimit = int64_t{1} << 20;     // a text for the edit box
constexpr int64_t kPatchFileLimit = int64_t{32} << 20;   // a BPS or IPS patch

// A regular file open for reading; closed with this.
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Opens path for reading without waiting. A FIFO, device, socket or
    // folder is refused ("Cannot read PATH: it is a named pipe (FIFO), not a
    // regular file"), and so is a file larger than limit bytes.
    Result Open(const std::string& path, int64_t limit);

    int Descriptor() const { return fd_; }
    int64_t Size() const { return size_; }  // when it was opened

    // The whole file from its start, read to its end rather than by the size
    // it had when opened; refused once it holds more than the limit.
    Result ReadAll(std::string* text);
    Result ReadAll(std::vector<uint8_t>* bytes);
    // The same a piece at a time, for a reader that need not hold it whole;
    // the pieces before a refusal have been taken.
    Result ReadPieces(const std::function<void(std::string_view)>& take);

private:
    template <typename Buffer>
    Result ReadInto(Buffer* out);
    Result Refusal(const std::string& why) const;

    std::string path_;
    int fd_ = -1;
    int64_t size_ = 0;
    int64_t limit_ = 0;
};

// Open and ReadAll in one; on failure *out is empty.
Result ReadWholeFile(const std::string& path, int64_t limit, std::string* text);
Result ReadWholeFile(const std::string& path, int64_t limit, std::vector<uint8_t>* bytes);

// What a file of this mode is when it is not a regular one ("a named pipe
// (FIFO)", "a character device", ...), for a refusal.
std::string NotARegularFile(unsigned mode);

}  // namespace qm
