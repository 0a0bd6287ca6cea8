/*
 * Turns writes to an image into steps that can be undone and redone. A capture queues the old and
 * new bytes of a write, Settle folds the queue into sorted, separate runs, and Finish trims those
 * to the bytes that differ. The history stacks the finished steps; Undo and Redo hand the top one
 * to Turn, which checks the file against one side of the step, journals the ranges and writes the
 * other side. Bytes reach a capture through its own Write or through the observer calls, and
 * watched_ keeps a write that came both ways from being queued twice.
 */
#include "actions/history/WriteHistory.h"

#include <algorithm>
#include <cstring>

#include "actions/edit/Apply.h"
#include "actions/history/Journal.h"

namespace qm {

const char* const kUndoCaption = "Undo Write";
const char* const kRedoCaption = "Redo Write";

// Copies whatever stretch the reader has at hand and moves on, so a range may take several rounds.
// On false, out may already hold the bytes read before the end.
bool ReadImageBytes(const RomImage& image, int64_t offset, size_t count, uint8_t* out) {
    if (offset < 0) return false;
    ImageReader reader(image, offset);
    while (count > 0) {
        const uint8_t* bytes;
        const size_t n = std::min(reader.Peek(&bytes), count);
        if (n == 0) return false;
        std::memcpy(out, bytes, n);
        reader.Skip(n);
        out += n;
        count -= n;
    }
    return true;
}

WriteCapture::WriteResult WriteCapture::Write(int64_t offset, const uint8_t* data, size_t count) {
    WriteResult result;
    // An empty write succeeds before the offset is looked at, and queues nothing.
    if (count == 0) {
        result.ok = true;
        return result;
    }
    const long size = image_.Size();
    // The count is compared with the room left instead of adding it to the offset, so a huge count
    // cannot overflow. The earlier tests make size - offset non-negative, which the comparison as
    // unsigned needs. With size 100 and offset 98 the room is 2, so a count of 3 is refused.
    if (offset < 0 || size < 0 || offset > size || count > static_cast<uint64_t>(size - offset)) {
        result.message =
            "Cannot write to " + image_.Path() + ": the write would run past the end of the image";
        return result;
    }
    // From the file, not the read buffer: another program may have written
    // there since, and an undo must put back what the file held.
    std::vector<uint8_t> old(count);
    if (!image_.ReadFromFile(offset, count, old.data())) {
        result.message = "Cannot read " + image_.Path() + " before writing to it";
        result.unreadable = true;
        return result;
    }
    // If this capture also observes the image, the image's write below reaches AfterWrite or
    // AfterPartWrite, which raise watched_. An unchanged value afterwards means nobody has queued
    // the write yet.
    const uint64_t watched = watched_;
    if (const Result written = image_.Write(offset, data, count); !written.ok) {
        result.message = written.message;
        // Part of it stayed in the file: kept, so that rolling back or an
        // undo tries to put it back.
        std::vector<uint8_t> now(count);
        if (watched_ == watched && image_.FailedWriteLeftBytes() &&
            image_.ReadFromFile(offset, count, now.data()))
            Merge(offset, old, now.data(), count);
        return result;
    }
    // Watching the image as well, the capture kept this write already.
    if (watched_ == watched) Merge(offset, old, data, count);
    result.ok = true;
    return result;
}

// The first half of a pair: it holds the old bytes in pending_ until the write's outcome is known.
// Clearing pendingOffset_ first means that a skipped or failed call leaves nothing for the second
// half to match.
Result WriteCapture::BeforeWrite(RomImage& image, int64_t offset, size_t count) {
    pendingOffset_ = -1;
    if (rollingBack_ || &image != &image_) return Result::Done();
    pending_.resize(count);
    if (!image_.ReadFromFile(offset, count, pending_.data())) {
        // A byte the capture cannot read could not be put back by an undo.
        return Result::Failed("Cannot read " + image_.Path() + " before writing to it");
    }
    pendingOffset_ = offset;
    return Result::Done();
}

// Accepts only the write BeforeWrite prepared for, by offset and length, and then clears the mark,
// so one set of old bytes is queued at most once.
void WriteCapture::AfterWrite(RomImage& image, int64_t offset, const uint8_t* data, size_t count) {
    if (rollingBack_ || &image != &image_ || pendingOffset_ != offset || pending_.size() != count)
        return;
    pendingOffset_ = -1;
    Merge(offset, pending_, data, count);
    ++watched_;
}

void WriteCapture::AfterPartWrite(RomImage& image, int64_t offset, size_t count) {
    if (rollingBack_ || &image != &image_ || pendingOffset_ != offset || pending_.size() != count)
        return;
    pendingOffset_ = -1;
    // The file holds part of the write: kept as the write's "after", an
    // undo can put the bytes before it back.
    std::vector<uint8_t> now(count);
    // When the file cannot be read back, watched_ stays as it was, so a Write in progress can
    // still try to keep the bytes itself.
    if (!image_.ReadFromFile(offset, count, now.data())) return;
    Merge(offset, pending_, now.data(), count);
    ++watched_;
}

// Old and new bytes go to the pool back to back, and the entry stores an index because the pool
// may move as it grows. After a write of 4 bytes at index 0, one of 2 bytes starts at 8, with its
// old bytes at 8 and its new ones at 10. Settle relies on old being exactly count long.
void WriteCapture::Merge(int64_t offset, const std::vector<uint8_t>& old, const uint8_t* data,
                         size_t count) {
    kept_.push_back({offset, count, pool_.size()});
    pool_.insert(pool_.end(), old.begin(), old.end());
    pool_.insert(pool_.end(), data, data + count);
}

void WriteCapture::Settle() {
    if (kept_.empty()) return;
    // Every run and write, the runs first: a write's bytes came later.
    struct Piece {
        int64_t offset;
        size_t count;
        size_t order;
        const uint8_t* before;
        const uint8_t* after;
    };
    // The pieces point into runs_ and pool_, so neither may change until the merged runs are
    // built.
    std::vector<Piece> pieces;
    pieces.reserve(runs_.size() + kept_.size());
    for (const ChangedBytes& run : runs_)
        pieces.push_back(
            {run.offset, run.before.size(), pieces.size(), run.before.data(), run.after.data()});
    for (const Kept& k : kept_)
        pieces.push_back(
            {k.offset, k.count, pieces.size(), pool_.data() + k.at, pool_.data() + k.at + k.count});
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
    // One run for every set of pieces that overlap or touch: the oldest
    // piece of a byte knows what it held first, the newest what it holds now.
    std::vector<ChangedBytes> runs;
    for (size_t first = 0; first < pieces.size();) {
        int64_t end = pieces[first].offset + static_cast<int64_t>(pieces[first].count);
        size_t last = first + 1;
        // Sorted by offset, a group ends at the first gap. A piece of 4 bytes at 10 ends at 14:
        // one starting at 14 joins it, one at 15 opens the next run.
        while (last < pieces.size() && pieces[last].offset <= end) {
            end = std::max(end, pieces[last].offset + static_cast<int64_t>(pieces[last].count));
            ++last;
        }
        // Back to the order of writing within the group, which the two copy loops below depend on.
        std::sort(pieces.begin() + static_cast<long>(first),
                  pieces.begin() + static_cast<long>(last),
                  [](const Piece& a, const Piece& b) { return a.order < b.order; });
        ChangedBytes merged;
        merged.offset = pieces[first].offset;
        // The oldest piece now comes first and need not have the lowest offset.
        for (size_t i = first; i < last; ++i)
            merged.offset = std::min(merged.offset, pieces[i].offset);
        merged.before.resize(static_cast<size_t>(end - merged.offset));
        merged.after.resize(merged.before.size());
        // Newest to oldest here, so the oldest bytes land last and win; the loop for after goes
        // the other way. A byte that went from 01 to 02 to 03 gets 02 then 01 in before, and 02
        // then 03 in after.
        for (size_t i = last; i-- > first;)
            std::copy(pieces[i].before, pieces[i].before + pieces[i].count,
                      merged.before.begin() + (pieces[i].offset - merged.offset));
        for (size_t i = first; i < last; ++i)
            std::copy(pieces[i].after, pieces[i].after + pieces[i].count,
                      merged.after.begin() + (pieces[i].offset - merged.offset));
        runs.push_back(std::move(merged));
        first = last;
    }
    runs_ = std::move(runs);
    kept_.clear();
    pool_.clear();
}

Result WriteCapture::RollBack() {
    Settle();
    // Keeps the observer calls from queueing these writes as new changes.
    rollingBack_ = true;
    Result result = Result::Done();
    std::vector<ChangedBytes> left;
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
        Result written = image_.Write(it->offset, it->before.data(), it->before.size());
        if (written.ok) continue;
        if (result.ok) result = std::move(written);
        // The loop walks backwards, so inserting at the front keeps the failed runs in offset
        // order, as runs_ must be.
        left.insert(left.begin(), std::move(*it));
    }
    runs_ = std::move(left);
    rollingBack_ = false;
    return result;
}

WriteStep WriteCapture::Finish(std::string label) {
    Settle();
    WriteStep step;
    step.label = std::move(label);
    for (const ChangedBytes& run : runs_) {
        const size_t n = run.before.size();
        // Cuts a run at each unchanged byte. At offset 100, before 01 02 03 04 and after 01 05 06
        // 04 give one change at 101, from 02 03 to 05 06. Bytes written back to their first value
        // drop out, so the step may end up empty.
        for (size_t i = 0; i < n;) {
            if (run.before[i] == run.after[i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && run.before[j] != run.after[j]) ++j;
            ChangedBytes part;
            part.offset = run.offset + static_cast<int64_t>(i);
            part.before.assign(run.before.begin() + i, run.before.begin() + j);
            part.after.assign(run.after.begin() + i, run.after.begin() + j);
            step.changes.push_back(std::move(part));
            i = j;
        }
    }
    runs_.clear();
    return step;
}

void WriteHistory::Record(WriteStep step) {
    if (step.empty()) return;
    undo_.push_back(std::move(step));
    // The undone steps expect the bytes from before this write. A step without changes returned
    // earlier and leaves them redoable.
    redo_.clear();
}

HistoryResult WriteHistory::Write(RomImage& image, int64_t offset, const uint8_t* data,
                                  size_t count, std::string label) {
    HistoryResult result;
    WriteCapture capture(image);
    if (const Result written = capture.Write(offset, data, count); !written.ok) {
        result.message = written.message;
        result.caption = kWriteErrorCaption;
        return result;
    }
    Record(capture.Finish(std::move(label)));
    result.ok = true;
    return result;
}

namespace {

std::string Named(const WriteStep& step) {
    return step.label.empty() ? "the write" : "\"" + step.label + "\"";
}

// Makes the file hold one side of the step, after checking that it holds
// the other side now.
HistoryResult Turn(RomImage& image, const WriteStep& step, bool undo) {
    HistoryResult result;
    result.caption = undo ? kUndoCaption : kRedoCaption;
    const char* verb = undo ? "undone" : "redone";
    auto now = [&](const ChangedBytes& c) -> const std::vector<uint8_t>& {
        return undo ? c.after : c.before;
    };
    auto wanted = [&](const ChangedBytes& c) -> const std::vector<uint8_t>& {
        return undo ? c.before : c.after;
    };

    // What another program or editor wrote meanwhile is on disk, not in
    // the image's read cache.
    image.Invalidate();
    std::vector<uint8_t> held;
    // Every run is compared before the first is written, so a mismatch in the last one still
    // leaves the file untouched.
    for (const ChangedBytes& c : step.changes) {
        held.resize(c.before.size());
        if (!ReadImageBytes(image, c.offset, held.size(), held.data()) || held != now(c)) {
            result.message = "The file no longer holds the bytes " + Named(step) +
                             (undo ? " left" : " was undone to") +
                             ": it was changed elsewhere. It cannot be " + verb +
                             ", and nothing was changed.";
            return result;
        }
    }
    // The step's runs are written one by one: the journal keeps them all first.
    JournaledWrite journal(image);
    std::vector<ByteRange> ranges;
    for (const ChangedBytes& c : step.changes) ranges.push_back({c.offset, c.before.size()});
    if (const Result covered = journal.Cover(ranges); !covered.ok) {
        result.message = covered.message;
        return result;
    }
    for (size_t i = 0; i < step.changes.size(); ++i) {
        const ChangedBytes& c = step.changes[i];
        const Result written = image.Write(c.offset, wanted(c).data(), wanted(c).size());
        if (written.ok) continue;
        result.message = std::string("The write cannot be ") + verb + ": " + written.message + ".";
        bool restored = true;
        // Rewrites the runs finished before the failure, latest first: a failure at i = 2 puts
        // back 1, then 0. A failure here does not stop the rest, but only the first is put in the
        // message.
        for (size_t j = i; j-- > 0;) {
            const ChangedBytes& done = step.changes[j];
            const Result again = image.Write(done.offset, now(done).data(), now(done).size());
            if (!again.ok) {
                if (restored)
                    result.message +=
                        " Putting back what was changed failed too: " + again.message +
                        ". The image is only partly " + verb + ".";
                restored = false;
            }
        }
        if (restored)
            result.message += " The image is as it was.";
        else
            journal.KeepJournal();
        return result;
    }
    result.ok = true;
    result.message = std::string(undo ? "Undid " : "Redid ") + Named(step) + ".";
    return result;
}

}  // namespace

HistoryResult WriteHistory::Undo(RomImage& image) {
    if (undo_.empty()) return {false, "There is no write to undo.", kUndoCaption};
    HistoryResult result = Turn(image, undo_.back(), true);
    // The step changes stacks only on success; a refused one stays on top and can be tried again.
    if (result.ok) {
        redo_.push_back(std::move(undo_.back()));
        undo_.pop_back();
    }
    return result;
}

HistoryResult WriteHistory::Redo(RomImage& image) {
    if (redo_.empty()) return {false, "There is no write to redo.", kRedoCaption};
    HistoryResult result = Turn(image, redo_.back(), false);
    if (result.ok) {
        // Pushed directly, as Record would drop the steps still waiting to be redone.
        undo_.push_back(std::move(redo_.back()));
        redo_.pop_back();
    }
    return result;
}

// A step holds offsets and bytes but not which image they belong to, so the stacks fit only the
// image they were recorded from.
void WriteHistory::Clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace qm
