#pragma once
// Undo and redo of the editor's writes to the open image. Each write is
// kept as the bytes before and after at every offset it changed, and taken
// back only while the file still holds what the write left.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

// A run of bytes one write changed, at consecutive offsets.
struct ChangedBytes {
    int64_t offset = 0;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;  // as long as before
};

// One write as the user made it: every run it changed, in offset order,
// none overlapping and none holding a byte that did not change.
struct WriteStep {
    std::string label;  // what made it: "Apply Changes", "Fix Checksum", ...
    std::vector<ChangedBytes> changes;
    bool empty() const { return changes.empty(); }
};

// count bytes from offset into out; false when the file ends first.
[[nodiscard]] bool ReadImageBytes(const RomImage& image, int64_t offset, size_t count,
                                  uint8_t* out);

// Keeps, for every byte written to the image, what it held before the first
// of the writes and what the last left. A command either makes its writes
// through Write, or the capture watches every write the image makes (as an
// observer, see Watch) while code that knows nothing of it runs; the step
// it finishes goes to the history.
class WriteCapture : public WriteObserver {
public:
    explicit WriteCapture(RomImage& image) : image_(image) {}
    WriteCapture(const WriteCapture&) = delete;
    WriteCapture& operator=(const WriteCapture&) = delete;

    struct [[nodiscard]] WriteResult : Result {
        bool unreadable = false;  // the bytes to keep could not be read
    };
    // As RomImage::Write. Refuses a write past the end of the image, which
    // an undo could not take back, and writes nothing then.
    WriteResult Write(int64_t offset, const uint8_t* data, size_t count);
    // Puts back every byte written so far, for a command that fails after
    // some of its writes; not ok when that failed too.
    Result RollBack();
    // What was written so far, as one step; the capture starts afresh.
    WriteStep Finish(std::string label);

    // As an observer: keeps what each write of the image changes.
    [[nodiscard]] Result BeforeWrite(RomImage& image, int64_t offset, size_t count) override;
    void AfterWrite(RomImage& image, int64_t offset, const uint8_t* data, size_t count) override;
    void AfterPartWrite(RomImage& image, int64_t offset, size_t count) override;

private:
    void Merge(int64_t offset, const std::vector<uint8_t>& old, const uint8_t* data, size_t count);
    // Folds the writes kept since into runs_.
    void Settle();

    // A write kept as it came: count bytes before at pool_[at], after them
    // the count bytes it wrote.
    struct Kept {
        int64_t offset;
        size_t count;
        size_t at;
    };

    RomImage& image_;
    std::vector<ChangedBytes> runs_;  // settled: sorted, apart, may still hold unchanged bytes
    // Writes since the last Settle, in the order made: each costs only its
    // own bytes, however large the runs it will join.
    std::vector<Kept> kept_;
    std::vector<uint8_t> pool_;
    std::vector<uint8_t> pending_;  // what the write being watched covers now
    int64_t pendingOffset_ = -1;
    uint64_t watched_ = 0;      // writes kept as an observer
    bool rollingBack_ = false;  // its own writes back are not kept
};

extern const char* const kUndoCaption;  // "Undo Write"
extern const char* const kRedoCaption;  // "Redo Write"

struct [[nodiscard]] HistoryResult : Result {
    // message: the refusal or failure; on success what was undone or redone
};

// The writes made to the open image, for as long as it is open.
class WriteHistory {
public:
    // Keeps a finished step and forgets what could be redone. A step that
    // changed nothing is not kept.
    void Record(WriteStep step);
    // One write through a capture, recorded when it succeeds.
    HistoryResult Write(RomImage& image, int64_t offset, const uint8_t* data, size_t count,
                        std::string label);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    size_t UndoCount() const { return undo_.size(); }
    size_t RedoCount() const { return redo_.size(); }
    const WriteStep* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
    const WriteStep* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }

    // Takes back the last write, or makes the last undone one again. Refuses
    // and changes nothing when the file no longer holds the bytes that step
    // expects (it was changed elsewhere); a write that fails partway puts
    // back what it changed.
    HistoryResult Undo(RomImage& image);
    HistoryResult Redo(RomImage& image);

    void Clear();

private:
    std::vector<WriteStep> undo_;
    std::vector<WriteStep> redo_;
};

}  // namespace qm
