// Apply Changes and the entry editor when the write fails: the failure is
// reported with the system's reason, and the image keeps every byte it had.

#include <gtest/gtest.h>

#include "../common/DiskFaults.h"
#include "FaultSupport.h"
#include "actions/edit/Apply.h"
#include "actions/edit/TptEdit.h"
#include "actions/history/WriteHistory.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"

namespace qm::faults {
namespace {

// Makes the write of Apply Changes and of the entry editor fail in four ways and checks that a
// reason is reported and the image file is unchanged. TargetOf finds the offsets the operation
// writes to, from which the size limits are made. RunOp opens the image, fills the listing, lets
// the caller interfere, performs the operation and folds the outcome into a string. The
// parameterized test picks the fault, then judges that string and the file's bytes.
constexpr int kRow = 5;

enum class Op { Apply, TptEdit };
enum class Fault { ReadOnlyStream, Immutable, SizeLimitBefore, SizeLimitPartway };

struct WriteFaultCase {
    const char* name;
    Op op;
    Fault fault;
};

// Where the operation writes first, and a limit that lets part of it through.
struct Target {
    int64_t first = 0;
    int64_t partway = 0;
};

Target TargetOf(Op op, const std::string& path) {
    Session session(OpenForUpdate(path));
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const TextEntry& e = session.EntryTable.entries.at(kRow);
    if (op == Op::Apply) return {SnesToFileOffset(e.pointer), SnesToFileOffset(e.pointer) + 2};
    // Sprite and movement land below the limit, the pointer above it.
    return {e.location.value() + TptRecord::kSpriteOffset,
            e.location.value() + TptRecord::kPointerOffset + 1};
}

// Runs the operation on a fresh listing; "written" or "failed\n" + message.
std::string RunOp(Op op, const std::string& path, RomImage::Access access,
                  const std::function<void()>& beforeWrite) {
    std::string error;
    Session session(test::OpenImage(path, access, &error));
    RomImage* image = session.image.get();
    if (!image) return "cannot open: " + error;
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const TextEntry before = session.EntryTable.entries.at(kRow);
    beforeWrite();
    if (op == Op::Apply) {
        const ApplyResult r =
            ApplyChanges(session, kRow, "Quite another text than before[02]", false);
        if (r.outcome == ApplyResult::Outcome::Written) return "written";
        if (r.outcome != ApplyResult::Outcome::WriteFailed) return "unexpected outcome";
        return "failed\n" + r.message;
    }
    const TptEditResult r = ApplyTptEdit(session, kRow, TptFields{SnesAddress(0xC6A2F3), 300, 7});
    const TextEntry& after = session.EntryTable.entries.at(kRow);
    if (r.ok) return "written";
    if (after.pointer != before.pointer || after.sprite != before.sprite ||
        after.movement != before.movement)
        return "failed, but the table took the new values";
    return "failed\n" + r.message;
}

void PrintTo(const WriteFaultCase& c, std::ostream* os) { *os << c.name; }

class WriteFault : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteFault, IsReportedAndLosesNothing) {
    const WriteFaultCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    const Target target = TargetOf(c.op, path);

    std::string report;
    switch (c.fault) {
        case Fault::ReadOnlyStream:
            report = RunOp(c.op, path, RomImage::Access::ReadOnly, [] {});
            break;
        case Fault::Immutable: {
            // Declared outside the lambda so that the attribute object lives through the write; it
            // is destroyed at the end of this case, before the image is read back.
            std::unique_ptr<FileAttribute> attribute;
            std::string why;
            report = RunOp(c.op, path, RomImage::Access::ReadWrite, [&] {
                attribute = std::make_unique<FileAttribute>(path, FileAttribute::Immutable);
                why = attribute->Why();
            });
            // Setting the attribute can be refused, for instance without the needed privilege. The
            // skip returns from the test, so the report of a write that met no fault is not
            // judged.
            if (!attribute || !attribute->Available())
                GTEST_SKIP() << "no immutable attribute here: " << why;
            break;
        }
        case Fault::SizeLimitBefore:
        case Fault::SizeLimitPartway: {
            // Both limits share this body: one stops the write before its first byte, the other in
            // the middle of it.
            const int64_t limit = c.fault == Fault::SizeLimitBefore ? target.first : target.partway;
            report = WithFileSizeLimit(
                limit, [&] { return RunOp(c.op, path, RomImage::Access::ReadWrite, [] {}); });
            break;
        }
    }
    ASSERT_EQ(report.rfind("failed\n", 0), 0u) << report;
    // The prefix "failed\n" is seven characters, so a size above 8 asks for a message of at least
    // two.
    EXPECT_GT(report.size(), 8u) << "the failure names no reason";
    EXPECT_TRUE(ReadFile(path) == original)
        << "the image changed although the write was reported failed:\n"
        << report;
}

// Both operations are crossed with the four faults. The names become part of the test names, so
// they must be unique and hold letters and digits only.
const WriteFaultCase kCases[] = {
    {"ApplyOnReadOnlyImage", Op::Apply, Fault::ReadOnlyStream},
    {"ApplyOnImmutableFile", Op::Apply, Fault::Immutable},
    {"ApplyPastFileSizeLimit", Op::Apply, Fault::SizeLimitBefore},
    {"ApplyCutByFileSizeLimit", Op::Apply, Fault::SizeLimitPartway},
    {"TptEditOnReadOnlyImage", Op::TptEdit, Fault::ReadOnlyStream},
    {"TptEditOnImmutableFile", Op::TptEdit, Fault::Immutable},
    {"TptEditPastFileSizeLimit", Op::TptEdit, Fault::SizeLimitBefore},
    {"TptEditCutByFileSizeLimit", Op::TptEdit, Fault::SizeLimitPartway},
};
INSTANTIATE_TEST_SUITE_P(Faults, WriteFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The disk fails two bytes into Apply's write and again when those bytes are
// put back: the string holds part of the new text, and Apply says the image
// may be damaged instead of that nothing was written. A capture watching
// the write keeps what the file holds, so an undo, once the disk works
// again, puts back every byte.
TEST(WriteFault, ApplyWhosePutBackFailsSaysTheImageMayBeDamaged) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    Session session(OpenForUpdate(path));
    ASSERT_TRUE(session.image);
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const int64_t offset = SnesToFileOffset(session.EntryTable.entries.at(kRow).pointer);

    WriteCapture capture(*session.image);
    ApplyResult result;
    {
        const ScopedWriteObserver watch(*session.image, &capture);
        const test::FailingDisk disk(path, 2);
        ASSERT_TRUE(disk.Armed());
        result = ApplyChanges(session, kRow, "Quite another text than before[02]", false);
        EXPECT_GE(disk.Failed(), 2u) << "the write or its put-back did not fail";
    }
    EXPECT_EQ(result.outcome, ApplyResult::Outcome::WriteFailed);
    EXPECT_TRUE(result.damaged);
    EXPECT_EQ(result.message.rfind("The text was written only in part, and the bytes it had could "
                                   "not be put back: the image may be damaged.\n",
                                   0),
              0u)
        << result.message;
    EXPECT_NE(result.message.find("Input/output error"), std::string::npos) << result.message;
    EXPECT_EQ(result.caption, "Write Error");

    const Bytes now = ReadFile(path);
    ASSERT_EQ(now.size(), original.size());
    size_t changed = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == original[i]) continue;
        ++changed;
        EXPECT_TRUE(static_cast<int64_t>(i) >= offset && static_cast<int64_t>(i) < offset + 2)
            << "changed at " << i;
    }
    EXPECT_GT(changed, 0u);

    WriteHistory history;
    history.Record(capture.Finish("Apply Changes"));
    ASSERT_TRUE(history.CanUndo()) << "the bytes left in the file were not kept";
    const HistoryResult undone = history.Undo(*session.image);
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_TRUE(ReadFile(path) == original);
}

// A device that takes no bytes is no image: refused when opened, so no
// write can go out to it and be taken for done.
TEST(WriteFault, FullDeviceIsNoImage) {
    // The device exists on Linux but not on every system, so the test is skipped elsewhere.
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const OpenRomResult open = OpenRom("/dev/full", RomImage::Access::ReadWrite);
    EXPECT_EQ(open.outcome, OpenRomResult::Outcome::CannotOpen);
    EXPECT_EQ(open.message, "Cannot open /dev/full: it is a character device, not a regular file");
}

}  // namespace
}  // namespace qm::faults
