// Undo and redo of writes: the file's bytes come back exactly, an undo is
// refused once the file was changed elsewhere, and a write that fails
// partway through an undo leaves the file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "../common/FaultInjection.h"
#include "Fixture.h"
#include "actions/history/WriteHistory.h"
#include "actions/history/WriteTransaction.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;
// Large enough for runs on both sides of the 0x4000 file size limit used below, so that a write at
// 0x100 can succeed while one at 0x8000 fails.
constexpr size_t kImageSize = 0x10000;

// ok, or the failure with its message.
::testing::AssertionResult Ok(const Result& result) {
    if (result.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.message;
}

// One write: where it starts in the file, and its bytes as hex text for Hex().
struct Write {
    int64_t offset;
    const char* hex;
};
using Step = std::vector<Write>;  // the writes of one command

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    // A step whose writes end up leaving the bytes as they were does not count, so this can be
    // smaller than the number of steps.
    size_t recorded;  // steps that changed something
};

// The image is kImageSize zeros.
const SequenceCase kSequences[] = {
    {"OneWrite", {{{0x100, "01 02 03"}}}, 1},
    {"StepsOverEachOther",
     {{{0x100, "01 02 03 04"}}, {{0x102, "AA BB CC"}}, {{0x0FF, "11 22 33 44 55 66 77"}}},
     3},
    {"OverlappingWritesInOneStep",
     {{{0x200, "01 01 01 01 01 01 01 01"}, {0x204, "02 02 02 02 02 02"}, {0x1FE, "03 03 03 03"}}},
     1},
    {"TouchingWritesInOneStep", {{{0x300, "01 02"}, {0x302, "03 04"}, {0x2FE, "05 06"}}}, 1},
    {"WrittenBackWithinTheStep", {{{0x400, "AA BB"}, {0x400, "00 00"}}}, 0},
    {"SameBytesAsBefore", {{{0x500, "00 00 00"}}}, 0},
    {"PartlyChanged", {{{0x600, "00 11 00 22 33 00"}}}, 1},
    {"LastByteOfTheImage", {{{kImageSize - 2, "EE FF"}}}, 1},
    // Neighbouring strings, as an import writes them, in either order.
    {"NeighboursFrontToBack",
     {{{0x700, "01 02"}, {0x702, "03 04"}, {0x704, "05"}, {0x705, "06"}}},
     1},
    {"NeighboursBackToFront",
     {{{0x805, "06"}, {0x804, "05"}, {0x802, "03 04"}, {0x800, "01 02"}}},
     1},
    {"AWriteJoinsTwoRuns", {{{0x900, "01 02"}, {0x906, "03 04"}, {0x901, "AA BB CC DD EE FF"}}}, 1},
    {"RewrittenThenPartlyBack", {{{0xA00, "01 02 03"}, {0xA01, "00"}, {0xA00, "05"}}}, 1},
};

// Offsets where two snapshots differ.
std::set<int64_t> Differences(const Bytes& a, const Bytes& b) {
    // Walks the length of a and reads b at the same places, so b must be at least as long. That
    // holds here because the writes stay inside the image.
    std::set<int64_t> offsets;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) offsets.insert(static_cast<int64_t>(i));
    return offsets;
}

// Flattens the runs of a step into single offsets, so the tests do not depend on how neighbouring
// changes are split or joined. For PartlyChanged, "00 11 00 22 33 00" at 0x600 over zeros gives
// 0x601, 0x603 and 0x604. Both sides of a run must have the same length, or undo and redo would
// cover different bytes.
std::set<int64_t> Recorded(const WriteStep& step) {
    std::set<int64_t> offsets;
    for (const ChangedBytes& c : step.changes) {
        EXPECT_EQ(c.before.size(), c.after.size());
        for (size_t i = 0; i < c.before.size(); ++i)
            offsets.insert(c.offset + static_cast<int64_t>(i));
    }
    return offsets;
}

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

// Plays the steps forward with a snapshot after each recorded one, then walks back through the
// snapshots with Undo and forward again with Redo, comparing the whole file at every stop.
TEST_P(Sequence, UndoAndRedoRestoreEveryByte) {
    const SequenceCase& c = GetParam();
    TempDir dir;
    Fixture f;
    f.bytes.assign(kImageSize, 0);
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const std::string path = image->Path();

    WriteHistory history;
    // Entry 0 is the untouched file and entry k the file after the k-th recorded step.
    std::vector<Bytes> snapshots{ReadBytes(path)};
    for (const Step& writes : c.steps) {
        // A fresh capture for each step makes its writes one unit, undone together.
        WriteCapture capture(*image);
        for (const Write& w : writes) {
            const Bytes data = Hex(w.hex);
            ASSERT_TRUE(Ok(capture.Write(w.offset, data.data(), data.size())));
        }
        const WriteStep step = capture.Finish("Apply Changes");
        // Read from the file itself, so the record is checked against what was really written.
        const Bytes now = ReadBytes(path);
        // Exactly the offsets the step changed, each with its two values.
        EXPECT_EQ(Recorded(step), Differences(snapshots.back(), now));
        // The offsets alone do not show the values. The old value has to be the one from before
        // the step, not from an earlier write within it: in OverlappingWritesInOneStep, 0x204 goes
        // from 00 to 01 to 02 and must be kept as 00 and 02.
        for (const ChangedBytes& change : step.changes)
            for (size_t i = 0; i < change.before.size(); ++i) {
                EXPECT_EQ(change.before[i], snapshots.back()[change.offset + i]);
                EXPECT_EQ(change.after[i], now[change.offset + i]);
            }
        history.Record(step);
        // Record is called for empty steps too and must drop them. Skipping their snapshots keeps
        // the two counts in line.
        if (!step.empty()) snapshots.push_back(now);
    }
    ASSERT_EQ(history.UndoCount(), c.recorded);

    // Newest step first, because later steps lie over earlier ones. In StepsOverEachOther the byte
    // at 0x102 goes 44, AA, 03, 00. With nothing recorded there is one snapshot and the loop does
    // not run.
    for (size_t k = snapshots.size() - 1; k > 0; --k) {
        const HistoryResult r = history.Undo(*image);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "Undid \"Apply Changes\".");
        EXPECT_TRUE(ReadBytes(path) == snapshots[k - 1]) << "after undoing step " << k;
    }
    // One undo more than there are steps must fail rather than do nothing and report success.
    EXPECT_FALSE(history.Undo(*image).ok);
    for (size_t k = 1; k < snapshots.size(); ++k) {
        const HistoryResult r = history.Redo(*image);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(ReadBytes(path) == snapshots[k]) << "after redoing step " << k;
    }
    EXPECT_FALSE(history.Redo(*image).ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                             return std::string(info.param.name);
                         });

// An image with one recorded write of two runs far apart, and a way to
// change the file behind the image's back.
struct Written {
    TempDir dir;
    std::unique_ptr<RomImage> image;
    WriteHistory history;
    std::string path;
    // The whole file before the recorded write and after it, the two states that undo and redo
    // move between.
    Bytes before, after;

    // Uses EXPECT because GoogleTest's ASSERT macros return from the function, which a constructor
    // does not allow.
    Written() {
        Fixture f;
        // None of the bytes written below is 0x11, so all six of them are real changes and get
        // recorded.
        f.bytes.assign(kImageSize, 0x11);
        image = f.Open(dir);
        path = image->Path();
        before = ReadBytes(path);
        WriteCapture capture(*image);
        const Bytes low = Hex("01 02 03"), high = Hex("04 05 06");
        EXPECT_TRUE(Ok(capture.Write(0x100, low.data(), low.size())));
        EXPECT_TRUE(Ok(capture.Write(0x8000, high.data(), high.size())));
        history.Record(capture.Finish("Apply Changes"));
        after = ReadBytes(path);
    }

    // Goes through a stream of its own, so neither the image nor the history is told. Closing it
    // flushes the byte before a test reads the file again.
    void ChangeElsewhere(int64_t offset, uint8_t value) {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(file);
        std::fseek(file, static_cast<long>(offset), SEEK_SET);
        std::fputc(value, file);
        std::fclose(file);
    }
};

TEST(WriteHistory, UndoIsRefusedOnceTheFileWasChangedElsewhere) {
    Written w;
    w.ChangeElsewhere(0x8001, 0x99);  // a byte the write left
    const Bytes changed = ReadBytes(w.path);
    const HistoryResult r = w.history.Undo(*w.image);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("changed elsewhere"), std::string::npos) << r.message;
    EXPECT_EQ(r.caption, kUndoCaption);
    // The run at 0x100 still matches what was written, but it must not be undone alone: the
    // refusal covers the whole step.
    EXPECT_TRUE(ReadBytes(w.path) == changed);
    // A refused undo stays next in line and does not become something to redo.
    EXPECT_TRUE(w.history.CanUndo());
    EXPECT_FALSE(w.history.CanRedo());
}

TEST(WriteHistory, ChangesElsewhereOutsideTheWriteDoNotStopIt) {
    Written w;
    w.ChangeElsewhere(0x4000, 0x99);
    const HistoryResult r = w.history.Undo(*w.image);
    ASSERT_TRUE(r.ok) << r.message;
    // Undo checks and restores only the bytes its step changed, so the foreign 0x99 at 0x4000
    // survives it.
    Bytes expected = w.before;
    expected[0x4000] = 0x99;
    EXPECT_TRUE(ReadBytes(w.path) == expected);
}

TEST(WriteHistory, RedoIsRefusedOnceTheFileWasChangedElsewhere) {
    Written w;
    ASSERT_TRUE(w.history.Undo(*w.image).ok);
    // After the undo this byte holds 0x11, and redo needs to find that value before it writes over
    // it.
    w.ChangeElsewhere(0x100, 0x42);
    const Bytes changed = ReadBytes(w.path);
    const HistoryResult r = w.history.Redo(*w.image);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("changed elsewhere"), std::string::npos) << r.message;
    EXPECT_TRUE(ReadBytes(w.path) == changed);
    EXPECT_TRUE(w.history.CanRedo());
}

TEST(WriteHistory, ANewWriteForgetsWhatCouldBeRedone) {
    Written w;
    ASSERT_TRUE(w.history.Undo(*w.image).ok);
    const Bytes data = Hex("77");
    // Captures and records in one call. The byte goes from 0x11 to 0x77, a real change, which is
    // what clears the redo side.
    ASSERT_TRUE(w.history.Write(*w.image, 0x200, data.data(), data.size(), "Fix Checksum").ok);
    EXPECT_FALSE(w.history.CanRedo());
    // Just the new write: the first step was undone and can no longer be reached.
    EXPECT_EQ(w.history.UndoCount(), 1u);
    EXPECT_EQ(w.history.NextUndo()->label, "Fix Checksum");
}

// The file may not grow past 0x4000 bytes: the run at 0x100 is undone, the
// one at 0x8000 fails, and the first is put back.
TEST(WriteHistory, UndoThatFailsPartwayPutsBackWhatItChanged) {
    Written w;
    HistoryResult r;
    {
        // The inner scope lifts the limit again, so the second undo below can reach 0x8000.
        FileSizeLimit limit(0x4000);
        ASSERT_TRUE(limit.IsSet());
        r = w.history.Undo(*w.image);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("The image is as it was."), std::string::npos) << r.message;
    EXPECT_TRUE(ReadBytes(w.path) == w.after);
    ASSERT_TRUE(w.history.CanUndo());
    // The failed attempt must have left the step whole, both in the history and in the file, for
    // this one to succeed.
    ASSERT_TRUE(w.history.Undo(*w.image).ok);
    EXPECT_TRUE(ReadBytes(w.path) == w.before);
}

TEST(WriteCapture, RollBackPutsBackEveryWriteOfACommandThatFailed) {
    TempDir dir;
    Fixture f;
    f.bytes.assign(kImageSize, 0x11);
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const Bytes before = ReadBytes(image->Path());
    WriteCapture capture(*image);
    const Bytes data = Hex("01 02 03 04");
    ASSERT_TRUE(Ok(capture.Write(0x100, data.data(), data.size())));
    // Overlaps the first write by two bytes. At 0x102 the file held 0x11, then 03, now 01; rolling
    // back has to reach 0x11 and not stop at 03.
    ASSERT_TRUE(Ok(capture.Write(0x102, data.data(), data.size())));
    {
        FileSizeLimit limit(0x4000);
        EXPECT_FALSE(capture.Write(0x8000, data.data(), data.size()).ok);
    }
    ASSERT_TRUE(Ok(capture.RollBack()));
    EXPECT_TRUE(ReadBytes(image->Path()) == before);
    // After a rollback nothing differs from the start, so the finished step is empty and would not
    // become an undo entry.
    EXPECT_TRUE(capture.Finish("Apply Changes").empty());
}

// Watching the image, a capture keeps writes made by code that knows
// nothing of it, through captures of their own too; an inner capture that
// rolls back leaves nothing to undo, and the outer capture's own writes and
// their rolling back are kept once.
TEST(WriteCapture, WatchingKeepsEveryWriteTheImageMakes) {
    TempDir dir;
    Fixture f;
    f.bytes.assign(kImageSize, 0);
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const std::string path = image->Path();
    const Bytes before = ReadBytes(path);
    const Bytes data = Hex("01 02 03");
    std::string error;
    WriteCapture outer(*image);
    Bytes after;
    {
        ScopedWriteObserver watch(*image, &outer);
        // Written straight to the image, so the outer capture learns of it only by watching.
        ASSERT_TRUE(test::Wrote(image->Write(0x100, data.data(), data.size()), &error)) << error;
        WriteCapture inner(*image);
        ASSERT_TRUE(Ok(inner.Write(0x200, data.data(), data.size())));
        ASSERT_TRUE(Ok(inner.Write(0x300, data.data(), data.size())));
        // The inner rollback is itself made of writes. The outer capture sees the bytes go from 00
        // to the data and back, which leaves no change at 0x200 or 0x300.
        ASSERT_TRUE(Ok(inner.RollBack()));
        // This write reaches the outer capture twice, by its own call and by watching the image,
        // and must be kept once.
        ASSERT_TRUE(Ok(outer.Write(0x400, data.data(), data.size())));
        after = ReadBytes(path);
    }
    const WriteStep step = outer.Finish("Import Script");
    // Only the runs at 0x100 and 0x400 remain, in the order of their offsets.
    ASSERT_EQ(step.changes.size(), 2u);
    EXPECT_EQ(step.changes[0].offset, 0x100);
    EXPECT_EQ(step.changes[1].offset, 0x400);
    EXPECT_TRUE(step.changes[1].after == data);

    WriteHistory history;
    history.Record(step);
    ASSERT_TRUE(history.Undo(*image).ok);
    EXPECT_TRUE(ReadBytes(path) == before);
    ASSERT_TRUE(history.Redo(*image).ok);
    EXPECT_TRUE(ReadBytes(path) == after);

    // Rolling back while watching puts back the watched writes as well.
    WriteCapture again(*image);
    {
        ScopedWriteObserver watch(*image, &again);
        ASSERT_TRUE(test::Wrote(image->Write(0x500, data.data(), data.size()), &error)) << error;
        // The capture is still watching while it rolls back, so it also sees its own restoring
        // writes. They must not be kept as new changes, or the step finished below would not be
        // empty.
        ASSERT_TRUE(Ok(again.RollBack()));
    }
    // The redo above left the file in this state, so this is what the rollback has to return to.
    EXPECT_TRUE(ReadBytes(path) == after);
    EXPECT_TRUE(again.Finish("Apply Changes").empty());
}

TEST(WriteCapture, WritePastTheEndIsRefusedAndWritesNothing) {
    TempDir dir;
    Fixture f;
    f.bytes.assign(kImageSize, 0x11);
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const Bytes before = ReadBytes(image->Path());
    WriteHistory history;
    const Bytes data = Hex("01 02");
    const HistoryResult r =
        history.Write(*image, kImageSize - 1, data.data(), data.size(), "Import");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("past the end of the image"), std::string::npos) << r.message;
    EXPECT_TRUE(ReadBytes(image->Path()) == before);
    EXPECT_FALSE(history.CanUndo());
}

// Another program writes bytes the image has read, and puts the file's time
// back: nothing shows the image that its read buffer is stale. A write over
// them, then rolling it back or its undo, leaves the file with what it held,
// never with the buffer's old bytes.
enum class TakeBack { RollBack, Undo };
void PrintTo(TakeBack how, std::ostream* os) {
    *os << (how == TakeBack::RollBack ? "RollBack" : "Undo");
}

class StaleBuffer : public ::testing::TestWithParam<TakeBack> {};

// Both ways of taking a write back run against the same stale buffer, because each has to learn
// the old bytes from the file rather than from memory.
TEST_P(StaleBuffer, TakingBackPutsBackWhatTheFileHeld) {
    TempDir dir;
    Fixture f;
    f.bytes.assign(kImageSize, 0x11);
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const int64_t at = 0x2000;
    Bytes buffered(8);
    // Fills the image's read buffer with the old 0x11 bytes that the file is about to lose.
    ASSERT_TRUE(ReadImageBytes(*image, at, buffered.size(), buffered.data()));

    const Bytes theirs = Hex("C1 C2 C3 C4 C5 C6 C7 C8");
    const int fd = open(image->Path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    // The times have to be taken before the write below changes them, as they are put back
    // afterwards.
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(pwrite(fd, theirs.data(), theirs.size(), at), static_cast<ssize_t>(theirs.size()));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    // Taken after the foreign write: this, and not the fixture's bytes, is the state to return to.
    Bytes expected = ReadBytes(image->Path());

    const Bytes mine = Hex("0A 0B 0C 0D");
    if (GetParam() == TakeBack::RollBack) {
        WriteTransaction transaction(*image);
        // Covers C3 to C6 in the middle of the foreign bytes, so foreign bytes also remain on
        // either side. Restoring from the buffer would leave 11 11 11 11 there.
        ASSERT_TRUE(Ok(transaction.Write(at + 2, mine)));
        ASSERT_TRUE(Ok(transaction.RollBack()));
    } else {
        WriteHistory history;
        ASSERT_TRUE(history.Write(*image, at + 2, mine.data(), mine.size(), "Apply Changes").ok);
        const HistoryResult undone = history.Undo(*image);
        ASSERT_TRUE(undone.ok) << undone.message;
    }
    const Bytes now = ReadBytes(image->Path());
    // The eight bytes are compared first to give a readable failure; the whole file follows, to
    // catch a change anywhere else.
    EXPECT_EQ(Bytes(now.begin() + at, now.begin() + at + 8), theirs)
        << "the read buffer's stale bytes were put back";
    EXPECT_TRUE(now == expected);
}

INSTANTIATE_TEST_SUITE_P(Both, StaleBuffer, ::testing::Values(TakeBack::RollBack, TakeBack::Undo),
                         [](const auto& info) {
                             return std::string(info.param == TakeBack::RollBack ? "RollBack"
                                                                                 : "Undo");
                         });

}  // namespace
}  // namespace qm::test
