// Writes of several steps cut short: a kill leaves a journal that puts back
// every byte, SIGINT and SIGTERM put them back at once and exit 1, a
// journal that is damaged or another file's is reported and left alone,
// and nothing is written while one lies beside the image.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "actions/edit/Checksum.h"
#include "actions/fit/Relocate.h"
#include "actions/history/Journal.h"
#include "actions/history/WriteHistory.h"
#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "index/EntryTable.h"

namespace qm::faults {
namespace {

// Raises a signal just after the image's nth write.
class SignalAfter : public WriteObserver {
public:
    // The count must be at least 1. With 1 the signal comes after the first write, with 300 after
    // the 300th; later writes take the count below zero and raise nothing more.
    SignalAfter(int signal, int writes) : signal_(signal), left_(writes) {}
    Result BeforeWrite(RomImage&, int64_t, size_t) override { return Result::Done(); }
    void AfterWrite(RomImage&, int64_t, const uint8_t*, size_t) override {
        // Raised after the write, so the bytes are already in the image and there is something to
        // put back.
        if (--left_ == 0) raise(signal_);
    }

private:
    int signal_;
    int left_;
};

enum class Writer { Import, ImportRelocating, FixChecksum, Undo };

struct Interrupted {
    const char* name;
    Writer writer;
    int writes;  // the signal comes after this many
};

// Every string of the pointer table listing translated; with relocating,
// each too long for its string, so that it moves into free space.
void Import(Session& session, bool relocating) {
    RomImage& image = *session.image;
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const Script now = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    // The translations go into a copy, because the planner compares the edited script with the one
    // that shows the image as it is.
    Script file = now;
    int moved = 0;
    for (ScriptEntry& e : file) {
        if (e.size < 2 || SnesToFileOffset(e.pointer) >= image.Size()) continue;
        // Relocating, 20 strings at most get a text that cannot stay in place: for a size of 10 it
        // is 18 letters and an end byte, 19 bytes in all.
        if (!relocating)
            e.translation = "X[02]";
        else if (moved++ < 20)
            e.translation = std::string(static_cast<size_t>(e.size) + 8, 'Y') + "[02]";
    }
    ImportPlan plan = PlanImport(file, now, image.Size(), ImportOptions{});
    (void)WriteImportPlan(image, file, now, plan, nullptr);  // the child is killed first
}

// Runs the writer in a child that raises signal after the given writes;
// how the child ended.
std::string RunInterrupted(const std::string& path, const Interrupted& c, int signal) {
    // The writer runs in a child so that the signal ends that process and not the test. The parent
    // learns the outcome from the wait status alone.
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error;
        Session session(test::OpenImage(path, RomImage::Access::ReadWrite, &error));
        // Codes 3 and 4 mark a failed setup. No test expects them, so such a child cannot pass for
        // an interrupted one.
        if (!session.image) _exit(3);
        RomImage& image = *session.image;
        WriteHistory history;
        if (c.writer == Writer::Undo) {
            // A step of two runs, made before the signal is armed.
            WriteCapture capture(image);
            const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
            // Two places far apart, so that undoing the step takes two writes and a signal after
            // the first falls between them.
            if (!capture.Write(0x60000, a, 3).ok || !capture.Write(0x70000, b, 2).ok) _exit(4);
            history.Record(capture.Finish("two runs"));
        }
        SignalAfter raiser(signal, c.writes);
        // Set after the step for Undo is made, so its two writes are not counted.
        image.SetWriteObserver(&raiser);
        switch (c.writer) {
            case Writer::Import:
            case Writer::ImportRelocating:
                Import(session, c.writer == Writer::ImportRelocating);
                break;
            case Writer::FixChecksum:
                (void)FixChecksum(image);
                break;
            case Writer::Undo:
                (void)history.Undo(image);
                break;
        }
        // Reached if the signal did not end the child; the resulting "exit 0" fails the callers'
        // checks. _exit skips the exit handlers and buffers the child inherited from the test
        // process.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Gives "exit 1" for a child that left by itself with 1 and "signal 9" for one killed by
    // SIGKILL, the forms the tests compare with.
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

void PrintTo(const Interrupted& c, std::ostream* os) { *os << c.name; }

const Interrupted kInterrupted[] = {
    {"ImportAfterOneWrite", Writer::Import, 1},
    {"ImportAfter300Writes", Writer::Import, 300},
    {"RelocatingImportAfterFiveWrites", Writer::ImportRelocating, 5},
    {"FixChecksumAfterItsFirstWrite", Writer::FixChecksum, 1},
    {"UndoAfterItsFirstRun", Writer::Undo, 1},
};

class InterruptedWrite : public ::testing::TestWithParam<Interrupted> {
protected:
    void SetUp() override {
        // The relocating import moves strings into free space, so it gets the expanded image.
        const bool expanded = GetParam().writer == Writer::ImportRelocating;
        start = GeneratedImage(expanded);
        // A size byte and checksum out of date, so that both writes of Fix
        // Checksum change bytes.
        start[kHeaderSize + kRomSizeByteOffset] ^= 1;
        start[kHeaderSize + kChecksumOffset] ^= 0xFF;
        // The same as start for all writers but Undo, whose child first changes five bytes itself.
        original = start;
        if (GetParam().writer == Writer::Undo) {
            // The step undone is the one the child makes first.
            original[0x60000] = 1, original[0x60001] = 2, original[0x60002] = 3;
            // These must match the bytes in RunInterrupted. An undo cut short has to return to the
            // state with the step applied, not to the file before it.
            original[0x70000] = 4, original[0x70001] = 5;
        }
        WriteFile(path, start);
    }

    // Comes before path, whose initializer uses it.
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    Bytes start;     // the file before the child runs
    Bytes original;  // what the interrupted write started from
};

TEST_P(InterruptedWrite, AKillLeavesAJournalThatPutsBackEveryByte) {
    ASSERT_EQ(RunInterrupted(path, GetParam(), SIGKILL), "signal 9");
    const Bytes cut = ReadFile(path);
    // Without this, a write that never began would pass the comparison at the end.
    ASSERT_NE(cut, original) << "the write changed nothing before the kill";
    ASSERT_TRUE(Exists(JournalPath(path)));

    std::unique_ptr<RomImage> image = OpenForUpdate(path);
    // The writer is dead, yet its journal still blocks writing until it is settled.
    EXPECT_FALSE(CheckNoJournal(*image).ok);
    const SettleResult settled = SettleJournal(*image, true);
    ASSERT_TRUE(settled.ok) << settled.message;
    EXPECT_GT(settled.records, 0u);
    // The image is let go before the file is compared, so the result is what is left on the disk.
    image.reset();
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(Exists(JournalPath(path)));
}

TEST_P(InterruptedWrite, KeepingTheFileRemovesOnlyTheJournal) {
    ASSERT_EQ(RunInterrupted(path, GetParam(), SIGKILL), "signal 9");
    const Bytes cut = ReadFile(path);
    std::unique_ptr<RomImage> image = OpenForUpdate(path);
    const SettleResult settled = SettleJournal(*image, false);
    ASSERT_TRUE(settled.ok) << settled.message;
    // Nothing is put back on this path, so the count is 0 and the file stays half written, just as
    // the kill left it.
    EXPECT_EQ(settled.records, 0u);
    image.reset();
    EXPECT_EQ(ReadFile(path), cut);
    EXPECT_FALSE(Exists(JournalPath(path)));
}

TEST_P(InterruptedWrite, SigintAndSigtermPutBackEveryByteAndExit1) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Starts each signal from the same file. The pass before left original, which for Undo
        // already contains the step the child is about to make.
        WriteFile(path, start);
        // The child must end by itself with 1: an end by the signal would read "signal 2" or
        // "signal 15".
        EXPECT_EQ(RunInterrupted(path, GetParam(), signal), "exit 1");
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_FALSE(Exists(JournalPath(path)));
    }
}

INSTANTIATE_TEST_SUITE_P(Journal, InterruptedWrite, ::testing::ValuesIn(kInterrupted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Journal, AWriteThatEndsLeavesNoJournal) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    {
        Session session(OpenForUpdate(path));
        Import(session, false);
    }
    // Shows that the import did write, so the missing journal is not due to an import that did
    // nothing.
    EXPECT_NE(ReadFile(path), GeneratedImage());
    EXPECT_FALSE(Exists(JournalPath(path)));
}

// A journal of records at these offsets, the image holding other bytes there.
struct HandMade {
    Bytes original;
    Bytes changed;
    Bytes journal;
};

// Each offset needs four bytes inside the image. Offsets may overlap, and the records keep the
// order given.
HandMade MakeJournal(const std::vector<int64_t>& offsets) {
    HandMade made;
    made.original = GeneratedImage();
    made.changed = made.original;
    made.journal = JournalHeader(static_cast<int64_t>(made.original.size()));
    for (const int64_t offset : offsets) {
        JournalRecord record;
        record.offset = offset;
        // Taken from original and never from changed, so overlapping records agree on the bytes
        // they share and putting them back in any order gives the same image.
        record.bytes.assign(made.original.begin() + offset, made.original.begin() + offset + 4);
        // A byte covered twice is flipped back: with 0x60000 and 0x60002, the bytes at 0x60002 and
        // 0x60003 end up as they were, while the two on either side differ.
        for (int i = 0; i < 4; ++i) made.changed[static_cast<size_t>(offset + i)] ^= 0xA5;
        const Bytes bytes = JournalRecordBytes(record);
        made.journal.insert(made.journal.end(), bytes.begin(), bytes.end());
    }
    return made;
}

TEST(Journal, ARecordCutOffAtTheEndIsLeftOut) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    HandMade made = MakeJournal({0x60000, 0x60002, 0x70000});
    // The last record lost its final bytes: its write was never made.
    made.journal.resize(made.journal.size() - 3);
    // A record is kept before its write is made, so an incomplete record means the image still has
    // its old bytes there. The hand-made image has to agree with that.
    for (int i = 0; i < 4; ++i) made.changed[0x70000 + i] = made.original[0x70000 + i];
    WriteFile(path, made.changed);
    WriteFile(JournalPath(path), made.journal);

    std::unique_ptr<RomImage> image = OpenForUpdate(path);
    const SettleResult settled = SettleJournal(*image, true);
    ASSERT_TRUE(settled.ok) << settled.message;
    // The two whole records are put back; the third, cut short, is neither counted nor reported as
    // damage.
    EXPECT_EQ(settled.records, 2u);
    image.reset();
    EXPECT_EQ(ReadFile(path), made.original);
}

// Another program writing the image (holding its lock) keeps a settle from
// putting bytes back under it.
TEST(Journal, ASettleWaitsForNoWriterOfTheImage) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const HandMade made = MakeJournal({0x60000});
    WriteFile(path, made.changed);
    WriteFile(JournalPath(path), made.journal);
    std::unique_ptr<RomImage> writer = OpenForUpdate(path);
    // The lock is held through one opening of the file and met through another, which stands in
    // for the other program.
    ASSERT_TRUE(writer->LockForWriting().ok);
    std::unique_ptr<RomImage> image = OpenForUpdate(path);
    const SettleResult settled = SettleJournal(*image, true);
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.message, image->Path() + " is being written by another program.");
    EXPECT_EQ(ReadFile(path), made.changed);
    EXPECT_EQ(ReadFile(JournalPath(path)), made.journal);
    writer->UnlockForWriting();
    // The same journal settles once the lock is gone, so the refusal cost nothing.
    EXPECT_TRUE(SettleJournal(*image, true).ok);
    image.reset();
    EXPECT_EQ(ReadFile(path), made.original);
}

// The function gets the image as well as the journal, because one case spoils the match between
// them by making the image a byte longer.
struct BadJournal {
    const char* name;
    void (*spoil)(Bytes& journal, Bytes& image);
    const char* says;
};

const BadJournal kBadJournals[] = {
    {"NotAJournal", [](Bytes& j, Bytes&) { j[0] = 'X'; }, "is damaged (it is not a journal"},
    {"HeaderChecksum", [](Bytes& j, Bytes&) { j[13] ^= 1; }, "its header does not match"},
    {"RecordBeforeAnother", [](Bytes& j, Bytes&) { j[24 + 12] ^= 1; },
     "does not match its checksum"},
    {"ImageOfAnotherSize", [](Bytes&, Bytes& image) { image.push_back(0); }, "is not this image's"},
    {"RecordPastTheImage",
     [](Bytes& j, Bytes&) {
         // Built by JournalRecordBytes, so the record itself is well formed and its offset is the
         // one thing wrong with it.
         JournalRecord far;
         far.offset = 0x7FFFFFFF;
         far.bytes = {1};
         const Bytes bytes = JournalRecordBytes(far);
         j.insert(j.end(), bytes.begin(), bytes.end());
     },
     "past the end of the image"},
};

class DamagedJournal : public ::testing::TestWithParam<BadJournal> {};

TEST_P(DamagedJournal, IsReportedAndLeftAlone) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    // Two records, so that damage in the first is followed by another and cannot be taken for a
    // record cut off at the end, which would just be left out.
    HandMade made = MakeJournal({0x60000, 0x70000});
    GetParam().spoil(made.journal, made.changed);
    WriteFile(path, made.changed);
    WriteFile(JournalPath(path), made.journal);

    // Choosing to keep the file does not remove a damaged journal either; both choices must fail
    // with the same message.
    for (const bool putBack : {true, false}) {
        std::unique_ptr<RomImage> image = OpenForUpdate(path);
        const SettleResult settled = SettleJournal(*image, putBack);
        EXPECT_FALSE(settled.ok);
        EXPECT_NE(settled.message.find(GetParam().says), std::string::npos) << settled.message;
        EXPECT_NE(settled.message.find("It is left as it is"), std::string::npos)
            << settled.message;
        // Still there, it keeps every write away.
        EXPECT_FALSE(CheckNoJournal(*image).ok);
    }
    // Compared with the bytes as spoiled, since spoil changed them before the files were written.
    EXPECT_EQ(ReadFile(path), made.changed);
    EXPECT_EQ(ReadFile(JournalPath(path)), made.journal);
}

void PrintTo(const BadJournal& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Journal, DamagedJournal, ::testing::ValuesIn(kBadJournals),
                         [](const auto& info) { return std::string(info.param.name); });

// An interrupted write's journal keeps every command that writes in
// several steps from writing, so its bytes are never lost.
TEST(Journal, NothingIsWrittenWhileAJournalLiesThere) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const HandMade made = MakeJournal({0x60000});
    WriteFile(path, made.changed);
    WriteFile(JournalPath(path), made.journal);

    Session session(OpenForUpdate(path));
    RomImage& image = *session.image;
    // Three writers are tried in turn against the same journal: the checksum fix, an undo and an
    // import.
    const ChecksumFixResult fixed = FixChecksum(image);
    EXPECT_FALSE(fixed.ok);
    EXPECT_NE(fixed.message.find("was interrupted"), std::string::npos) << fixed.message;

    WriteHistory history;
    // The step's last list is the byte the file holds now, so the undo is not refused for finding
    // some other byte there.
    history.Record(WriteStep{"step", {{0x60000, {1}, {made.changed[0x60000]}}}});
    EXPECT_FALSE(history.Undo(image).ok);

    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const Script now = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    Script file = now;
    for (ScriptEntry& e : file)
        if (e.size >= 2 && SnesToFileOffset(e.pointer) < image.Size()) e.translation = "X[02]";
    ImportPlan plan = PlanImport(file, now, image.Size(), ImportOptions{});
    const ImportWriteOutcome outcome = WriteImportPlan(image, file, now, plan, nullptr);
    // An import that never wrote also counts as rolled back; the failure text tells why it
    // stopped.
    EXPECT_TRUE(outcome.rolledBack);
    EXPECT_NE(outcome.failure.find("was interrupted"), std::string::npos) << outcome.failure;

    EXPECT_EQ(ReadFile(path), made.changed);
    EXPECT_EQ(ReadFile(JournalPath(path)), made.journal);
}

}  // namespace
}  // namespace qm::faults

namespace qm::faults {
namespace {

// The journal of a write still at work is no interrupted write's: another
// program (here another open of the file) neither settles it nor writes.
TEST(Journal, AWriteAtWorkIsNeitherSettledNorWrittenOver) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    std::unique_ptr<RomImage> writing = OpenForUpdate(path);
    std::unique_ptr<RomImage> other = OpenForUpdate(path);
    {
        // The journal lives as long as this object, so the other opening is tested inside the
        // block and the clean state after it.
        JournaledWrite write(*writing);
        // The range to be written is covered first, so that its old bytes are kept before Write
        // changes them.
        const Result covered = write.Cover({{0x60000, 4}});
        ASSERT_TRUE(covered.ok) << covered.message;
        const uint8_t bytes[4] = {9, 9, 9, 9};
        std::string error;
        ASSERT_TRUE(test::Wrote(writing->Write(0x60000, bytes, 4), &error)) << error;
        // Taken in the middle of the write; the other opening's attempts must leave both files
        // exactly like this.
        const Bytes midway = ReadFile(path);
        const Bytes journal = ReadFile(JournalPath(path));

        const std::string inUse = writing->Path() + " is being written by another program.";
        // The same check has two answers: the opening that owns the journal may go on, the other
        // is told that the file is in use.
        EXPECT_TRUE(CheckNoJournal(*writing).ok);
        EXPECT_EQ(CheckNoJournal(*other).message, inUse);
        EXPECT_EQ(ReadJournal(path, other->Size()).state, JournalReadResult::State::InUse);
        for (const bool putBack : {true, false}) {
            const SettleResult settled = SettleJournal(*other, putBack);
            EXPECT_FALSE(settled.ok);
            EXPECT_EQ(settled.message, inUse);
        }
        EXPECT_FALSE(FixChecksum(*other).ok);
        EXPECT_EQ(ReadFile(path), midway);
        EXPECT_EQ(ReadFile(JournalPath(path)), journal);
    }
    EXPECT_FALSE(Exists(JournalPath(path)));
    EXPECT_TRUE(CheckNoJournal(*other).ok);
}

}  // namespace
}  // namespace qm::faults

namespace qm::faults {
namespace {

// A journal that cannot be made (a folder nothing may be added to) stops
// the write before any byte of the image changes.
TEST(Journal, NoJournalNoWrite) {
    ScratchDir dir;
    // A folder of its own, so that the attribute can be set on it without touching the scratch
    // folder around it.
    const std::string folder = dir.File("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/image.smc";
    Bytes start = GeneratedImage();
    // Puts the size byte out of date, so that FixChecksum has something to write and must try to
    // make a journal.
    start[kHeaderSize + kRomSizeByteOffset] ^= 1;
    WriteFile(path, start);
    Session session(OpenForUpdate(path));
    // Set once the image exists and is open. An immutable folder takes no new files but does not
    // stop writes to one already in it, so the refusal has to come from the journal.
    FileAttribute attribute(folder, FileAttribute::Immutable);
    if (!attribute.Available()) GTEST_SKIP() << "no immutable attribute here: " << attribute.Why();

    const ChecksumFixResult fixed = FixChecksum(*session.image);
    EXPECT_FALSE(fixed.ok);
    EXPECT_NE(fixed.message.find("Cannot keep the bytes about to be written in " +
                                 JournalPath(session.image->Path())),
              std::string::npos)
        << fixed.message;
    WriteHistory history;
    history.Record(WriteStep{"step", {{0x60000, {1}, {start[0x60000]}}}});
    EXPECT_FALSE(history.Undo(*session.image).ok);
    // Lifted before the checks, so that the folder can be changed and removed again.
    attribute.Clear();
    EXPECT_EQ(ReadFile(path), start);
    EXPECT_FALSE(Exists(JournalPath(path)));
}

}  // namespace
}  // namespace qm::faults
