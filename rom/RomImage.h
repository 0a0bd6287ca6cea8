#pragma once
// The loaded ROM image: a file kept open for update and read and written in
// place at absolute file offsets. It holds no read position: reading goes
// through an ImageReader of the reader's own, so a const RomImage& only
// reads. Every write goes straight to the file and the next read sees it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rom/Positions.h"
#include "rom/Result.h"

namespace qm {

// Result of identification by the cartridge title at file offset 0x101C0.
enum class RomType { Unknown, EarthBound, Mother2, EarthBoundBad };

// "Unknown/invalid ROM", "EarthBound ROM", "Mother 2 ROM", "EarthBound ROM (bad)".
const char* RomTypeName(RomType type);

constexpr int32_t kTitleOffset = 0x101C0;
constexpr int kTitleLength = 15;
class RomImage;

// Sees every write to an image just before and just after it is made, so
// that what the writes change can be kept (for undo), or a write stopped
// (when the backup before it failed), without the code that writes knowing.
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    // count bytes at offset, all inside the file, are about to be written.
    // A failure refuses the write, with its message: nothing of it is written.
    [[nodiscard]] virtual Result BeforeWrite(RomImage& image, int64_t offset, size_t count) = 0;
    // Those bytes were written (a write that failed is not reported: the
    // image took it back).
    virtual void AfterWrite(RomImage& image, int64_t offset, const uint8_t* data, size_t count) = 0;
    // The write of those bytes failed partway and what it wrote could not be
    // put back: the file holds some of the new bytes and some of the old.
    virtual void AfterPartWrite(RomImage& /*image*/, int64_t /*offset*/, size_t /*count*/) {}
};

// What became of the file an image was read from, as another program may
// have changed it: written over (its size or modification time differ),
// replaced (another regular file is at its path now).
enum class FileChange { None, Written, Replaced };

extern const char* const kImageBusyCaption;  // "Image in Use"

class RomImage {
public:
    enum class Access { ReadWrite, ReadOnly };  // "rb+" or "rb"

    // Opens an existing regular file; never creates or truncates, and never
    // waits: a FIFO, device or socket is refused. A failure's message names
    // the file and the reason.
    [[nodiscard]] static Valued<std::unique_ptr<RomImage>> Open(const std::string& path,
                                                                Access access);
    ~RomImage();
    RomImage(const RomImage&) = delete;
    RomImage& operator=(const RomImage&) = delete;

    // False once the stream is gone (an expansion that could not reopen it).
    bool IsOpen() const { return file_ != nullptr; }
    bool IsReadOnly() const { return access_ == Access::ReadOnly; }
    const std::string& Path() const { return path_; }  // absolute
    std::string FileName() const;                      // without its folder

    // Writes bytes at an absolute offset straight into the file (seek, flush,
    // write, flush). A write that would end past the end of the file, as the
    // file is now, is refused: the image never grows by a write. Fails when
    // it was refused or any step failed.
    // A write made while the image holds no write lock takes one for itself.
    [[nodiscard]] Result Write(int64_t offset, const uint8_t* data, size_t count);
    // After a Write that failed: whether some of its bytes stay in the file,
    // because putting back what it had written failed too.
    bool FailedWriteLeftBytes() const { return failedWriteLeftBytes_; }

    // count bytes at offset as the file holds them now, past the read
    // buffer; false when the file ends first or cannot be read.
    [[nodiscard]] bool ReadFromFile(int64_t offset, size_t count, uint8_t* out);

    // An exclusive advisory lock on the file (flock on a descriptor of the
    // image's own), so that no two programs write it at once: taken at once
    // or refused ("IMAGE is being written by another program."), never
    // waited for. Taken again while held, it is only counted; each
    // LockForWriting that succeeded is ended by one UnlockForWriting, or by
    // closing the image. It outlives CloseStream and ReopenStream.
    [[nodiscard]] Result LockForWriting();
    void UnlockForWriting();
    bool IsLockedForWriting() const { return lockDepth_ > 0; }

    // The one observer of every write from now on (null: none), not owned.
    // The observer's own writes to this image are not shown to it.
    void SetWriteObserver(WriteObserver* observer) { observer_ = observer; }
    WriteObserver* GetWriteObserver() const { return observer_; }

    // File size in bytes (cached; -1 when the image is closed). Writes keep
    // the cache right; Invalidate makes the next call ask the file again.
    long Size() const;

    // Asks the file for its size now. When another program changed the file
    // since the image last looked (its size or modification time), the
    // buffered bytes are forgotten. Failed, with the value -1, when it cannot
    // tell.
    [[nodiscard]] Valued<int64_t> SizeNow();

    // The size the file had when it was opened, or after its own expansion:
    // a different size now means another program changed it meanwhile.
    int64_t LoadedSize() const { return loadedSize_; }
    // Takes the file as it is now as the one read: its size, modification
    // time and identity (device and inode).
    void RememberLoadedSize();
    // Whether the file changed since it was read (opened, or expanded),
    // other than by this image's own writes: compares the path's file with
    // the open one, and the open one's size and modification time with what
    // they were.
    FileChange ChangeSinceLoaded();

    // Whether the open descriptor fd is this image's file (same device and
    // inode, whatever path or link reached it).
    bool IsSameFile(int fd) const;

    // Forgets buffered bytes, so the next read goes to the file again.
    void Invalidate();

    // The count bytes at offset, their blocks read in first, for work that
    // reads them from several threads at once: they stay valid and
    // unchanged until the image is written or Invalidated. Null for a file
    // over 64 MiB, which is never held whole, for bytes outside the file, or
    // when a read fails.
    const uint8_t* Held(int64_t offset, size_t count) const;

    // For ExpandRom: close the stream, and open it again for update.
    void CloseStream();
    [[nodiscard]] Result ReopenStream();

private:
    friend class ImageReader;
    RomImage(std::FILE* file, std::string path, Access access);
    // The buffered bytes from offset on (loading their block when it is not
    // the window); 0 outside the file.
    size_t Buffered(int64_t offset, const uint8_t** bytes) const;
    bool Fill(int64_t offset) const;
    void DropWindow() const {
        windowStart_ = 0;
        windowLength_ = 0;
    }
    void DropCache() const {
        DropWindow();
        loaded_.assign(loaded_.size(), false);
        singleBlock_ = -1;
    }
    // Compares the file's state with the one last seen, forgetting buffered
    // bytes when they differ, and keeps the new one.
    void Notice(int64_t size, int64_t modifiedNs);

    static constexpr size_t kWindowSize = size_t{64} * 1024;
    // Images up to this size are kept block by block as they are read.
    static constexpr int64_t kWholeFileLimit = int64_t{64} * 1024 * 1024;

    std::FILE* file_ = nullptr;
    WriteObserver* observer_ = nullptr;
    bool observing_ = false;  // inside a call to observer_
    std::string path_;
    Access access_;
    // What reading keeps: the size, the blocks read and the window (the block
    // last read), which a const image fills as its readers ask.
    mutable int64_t size_ = -1;    // cached file size; -1 when unknown
    int64_t seenSize_ = -1;        // the file's size and modification time
    int64_t seenModifiedNs_ = -1;  // when the image last asked
    int64_t loadedSize_ = -1;
    int64_t loadedModifiedNs_ = -1;  // and with it the file's time and identity
    uint64_t loadedDevice_ = 0;
    uint64_t loadedInode_ = 0;
    int lockFd_ = -1;  // the descriptor that holds the write lock
    int lockDepth_ = 0;
    bool failedWriteLeftBytes_ = false;
    mutable std::vector<uint8_t> cache_;  // the file's bytes, block by block as read
    mutable std::vector<bool> loaded_;    // blocks of cache_ that hold the file's bytes
    mutable int64_t singleBlock_ = -1;    // the block a huge file's cache_ holds
    mutable const uint8_t* windowData_ = nullptr;
    mutable int64_t windowStart_ = 0;
    mutable size_t windowLength_ = 0;
};

// A read position in an image, as a value of its own: any number of readers
// may walk one image at once (not from two threads), and each sees every
// write made before its next read. Offsets outside the file are allowed:
// bytes there read as end of file.
class ImageReader {
public:
    explicit ImageReader(const RomImage& image, int64_t offset = 0)
        : image_(&image), pos_(offset) {}

    void Seek(int64_t offset) { pos_ = offset; }
    int64_t Tell() const { return pos_; }
    // The byte at the position (0..255), or -1 outside the file; advances.
    // Inside the image's read window this is a few instructions and no
    // system call.
    int Get() {
        const uint64_t rel =
            static_cast<uint64_t>(pos_) - static_cast<uint64_t>(image_->windowStart_);
        if (rel < image_->windowLength_) {
            ++pos_;
            return image_->windowData_[rel];
        }
        const int64_t at = pos_;
        if (pos_ < INT64_MAX) ++pos_;
        return ByteAt(*image_, at);
    }
    // The bytes buffered from the position on, for a reader that walks them
    // itself and then Skips what it used; 0 at the end of the file. They stay
    // valid until the image is written or Invalidated, and in a file over
    // 64 MiB (one block kept at a time) until any reader reads elsewhere.
    size_t Peek(const uint8_t** bytes) {
        const uint64_t rel =
            static_cast<uint64_t>(pos_) - static_cast<uint64_t>(image_->windowStart_);
        if (rel < image_->windowLength_) {
            *bytes = image_->windowData_ + rel;
            return image_->windowLength_ - rel;
        }
        return image_->Buffered(pos_, bytes);
    }
    void Skip(size_t count) { pos_ += static_cast<int64_t>(count); }
    // Whether bytes, which Peek handed out at offset, are still what Peek
    // there would hand out: false once a read elsewhere took their place.
    bool StillBuffered(int64_t offset, const uint8_t* bytes) const {
        const uint64_t rel =
            static_cast<uint64_t>(offset) - static_cast<uint64_t>(image_->windowStart_);
        return rel < image_->windowLength_ && image_->windowData_ + rel == bytes;
    }

private:
    // Takes no reader, so that a reader on the stack stays in registers.
    static int ByteAt(const RomImage& image, int64_t offset);

    const RomImage* image_;
    int64_t pos_;
};

// Shows an image's writes to an observer for as long as this lives, after
// the observer that watched before (which may refuse first, and so comes
// first), then gives them back to that one alone. So a command that watches
// its own writes leaves them seen by whoever watches the whole command.
class ScopedWriteObserver : public WriteObserver {
public:
    ScopedWriteObserver(RomImage& image, WriteObserver* observer)
        : image_(image), previous_(image.GetWriteObserver()), observer_(observer) {
        image.SetWriteObserver(this);
    }
    ~ScopedWriteObserver() override { image_.SetWriteObserver(previous_); }
    ScopedWriteObserver(const ScopedWriteObserver&) = delete;
    ScopedWriteObserver& operator=(const ScopedWriteObserver&) = delete;

    Result BeforeWrite(RomImage& image, int64_t offset, size_t count) override {
        if (previous_) {
            Result allowed = previous_->BeforeWrite(image, offset, count);
            if (!allowed.ok) return allowed;
        }
        return observer_ ? observer_->BeforeWrite(image, offset, count) : Result::Done();
    }
    void AfterWrite(RomImage& image, int64_t offset, const uint8_t* data, size_t count) override {
        if (previous_) previous_->AfterWrite(image, offset, data, count);
        if (observer_) observer_->AfterWrite(image, offset, data, count);
    }
    void AfterPartWrite(RomImage& image, int64_t offset, size_t count) override {
        if (previous_) previous_->AfterPartWrite(image, offset, count);
        if (observer_) observer_->AfterPartWrite(image, offset, count);
    }

private:
    RomImage& image_;
    WriteObserver* previous_;
    WriteObserver* observer_;
};

// Holds an image's write lock for as long as it lives (see LockForWriting);
// result() says whether it was taken.
class ImageWriteLock {
public:
    explicit ImageWriteLock(RomImage& image) : image_(image), result_(image.LockForWriting()) {}
    ~ImageWriteLock() {
        if (result_.ok) image_.UnlockForWriting();
    }
    ImageWriteLock(const ImageWriteLock&) = delete;
    ImageWriteLock& operator=(const ImageWriteLock&) = delete;
    const Result& result() const { return result_; }

private:
    RomImage& image_;
    Result result_;
};

RomType IdentifyRom(const RomImage& image);
long RomFileSize(const RomImage& image);

// Grows the image with 256-byte blocks (255 zeros and a 0x02) until it is at
// least target bytes long, then reopens it by its full path. ok with grew
// when it grew, ok without when it was already long enough; after a failure
// the image may be closed (IsOpen false). A file whose size another program
// changed since it was loaded is not touched; one changed while the filler
// was appended is reported and left as it is then.
struct [[nodiscard]] ExpandRomResult : Result {
    bool grew = false;
};
ExpandRomResult ExpandRom(RomImage& image, uint32_t target);

// The image-level steps of File/Open: open for update, identify, refuse.
// ok when accepted; CannotOpen carries the message (file and reason) and no
// caption, a refusal its message box's text and caption.
struct [[nodiscard]] OpenRomResult : Result {
    enum class Outcome { Accepted, CannotOpen, RefusedMother2, RefusedUnknown };
    Outcome outcome = Outcome::CannotOpen;
    RomType type = RomType::Unknown;
    std::unique_ptr<RomImage> image;  // set only when accepted
};

extern const char* const kMother2Message;  // "This program does not work with the Mother 2 ROM."
extern const char* const kMother2Caption;  // "Mother 2 ROM Not Supported"
extern const char* const kUnknownMessage;  // "This is an unrecognized ROM."
extern const char* const kUnknownCaption;  // "Bad ROM"

OpenRomResult OpenRom(const std::string& path,
                      RomImage::Access access = RomImage::Access::ReadWrite);

}  // namespace qm
