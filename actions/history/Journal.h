#pragma once
// The journal of a write of several steps: before any of its bytes is
// overwritten, what the image holds there goes to IMAGE.journal, flushed to
// disk, and the journal goes once the last write is on disk. So a write cut
// short by a signal, a crash or a full disk can always be put back: at once
// for SIGINT and SIGTERM, by the next open (or quillmark-cli recover) for
// the rest.
//
// The writer holds the journal locked (flock) while its write lasts, so a
// journal nobody holds is an interrupted write's.
//
// The file: a header (magic, version, the image's size, its own CRC-32),
// then records (file offset, length, the bytes, a CRC-32 of the three),
// appended in the order they were taken. A record cut off at the end was
// never followed by its write, so it is left out.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

extern const char* const kJournalCaption;  // "Interrupted Write"

// IMAGE.journal.
std::string JournalPath(const std::string& imagePath);

struct ByteRange {
    int64_t offset = 0;
    size_t count = 0;
};

// Bytes the image held at offset before a write.
struct JournalRecord {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// The file's bytes: the header, and one record.
std::vector<uint8_t> JournalHeader(int64_t imageSize);
std::vector<uint8_t> JournalRecordBytes(const JournalRecord& record);

struct [[nodiscard]] JournalReadResult : Result {
    // InUse: the program whose write it keeps is still at work
    enum class State { None, Ready, Damaged, Mismatched, InUse };
    // ok: State Ready; message: why a journal cannot be used
    State state = State::None;
    int64_t imageSize = -1;              // as the journal has it
    std::vector<JournalRecord> records;  // every complete record, in the file's order
};
// Reads the journal beside the image at imagePath, whose size is imageSize now.
JournalReadResult ReadJournal(const std::string& imagePath, int64_t imageSize);

// "A write to IMAGE was interrupted. Put back the bytes it had before?"
std::string InterruptedWriteQuestion(const std::string& imagePath);

// ok when the image may be written: no journal lies beside it, or it is
// the one of this program's own write in progress. Otherwise why not.
Result CheckNoJournal(const RomImage& image);

struct [[nodiscard]] SettleResult : Result {
    size_t records = 0;  // runs of bytes put back
    bool removed = false;
};
// Settles the journal beside the image: puts back every record's bytes, in
// reverse order, and removes the journal once they are on disk; or, with
// putBack false, removes it and keeps the file as it is. A journal that
// is damaged or is not this image's is reported and left alone.
SettleResult SettleJournal(RomImage& image, bool putBack);

// What the program does after an interrupted write was put back (or could
// not be): say so (without one, the message goes to standard error). The
// program then exits with status 1.
using InterruptedWriteAction = void (*)(const Result& what);
void SetInterruptedWriteAction(InterruptedWriteAction action);

// One write of several steps, for as long as it lives. The first on an
// image keeps the journal, watches every write (taking the bytes of any
// not covered yet) and catches SIGINT and SIGTERM (and ignores SIGXFSZ, so
// a write past a file size limit fails and is taken back); one made while
// another lives on the same image joins it.
class JournaledWrite : public WriteObserver {
public:
    explicit JournaledWrite(RomImage& image);
    ~JournaledWrite() override;  // Finish
    JournaledWrite(const JournaledWrite&) = delete;
    JournaledWrite& operator=(const JournaledWrite&) = delete;

    // Takes the bytes the ranges hold now into the journal, before any of
    // them is written; not ok (nothing may be written) when it cannot, or
    // when an interrupted write's journal lies beside the image.
    Result Cover(const std::vector<ByteRange>& ranges);
    // The image may hold part of the writes (a put-back failed): the
    // journal stays for the next open or recover. One that joined another
    // write leaves that to the other, which may still put everything back.
    void KeepJournal();
    // The writes are over: once the image is on disk the journal goes.
    void Finish();

    const RomImage& Image() const;

    [[nodiscard]] Result BeforeWrite(RomImage& image, int64_t offset, size_t count) override;
    void AfterWrite(RomImage& image, int64_t offset, const uint8_t* data, size_t count) override;

private:
    bool Covered(int64_t offset, size_t count) const;
    void MarkCovered(int64_t offset, size_t count);
    Result Append(const std::vector<JournalRecord>& records);
    [[noreturn]] void PutBackAndExit();

    RomImage& image_;
    JournaledWrite* root_;  // the first on this image; this one when it is
    bool finished_ = false;
    bool keep_ = false;
    int imageFd_ = -1;    // the image's file, read and synced beside its stream
    int journalFd_ = -1;  // open for appends once the journal exists
    std::string journalPath_;
    std::map<int64_t, int64_t> covered_;  // start -> end of runs taken, apart
    std::vector<JournalRecord> records_;  // what the journal holds, in order
    WriteObserver* previous_ = nullptr;   // the image's observer before this one
};

}  // namespace qm
