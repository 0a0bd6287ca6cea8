// Apply Changes and the entry editor when the write fails: the failure is
// reported with the system's reason, and the image keeps every byte it had.

#include <gtest/gtest.h>

#include "FaultSupport.h"
#include "actions/Apply.h"
#include "actions/Listing.h"
#include "actions/TptEdit.h"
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

// Opens the image in a session of its own and returns plain numbers, so nothing here outlives the
// session or stays open during the run under test.
Target TargetOf(Op op, const std::string& path) {
    Session session(OpenForUpdate(path));
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const TextEntry& e = session.EntryTable.entries.at(kRow);
    // With the first offset as the limit no byte of the text gets through; with two more, exactly
    // two bytes fit.
    if (op == Op::Apply) return {SnesToFileOffset(e.pointer), SnesToFileOffset(e.pointer) + 2};
    // Sprite and movement land below the limit, the pointer above it.
    return {e.location + TptRecord::kSpriteOffset, e.location + TptRecord::kPointerOffset + 1};
}

// Runs the operation on a fresh listing; "written" or "failed\n" + message.
std::string RunOp(Op op, const std::string& path, RomImage::Access access,
                  const std::function<void()>& beforeWrite) {
    std::string error;
    Session session(RomImage::Open(path, access, &error));
    RomImage* image = session.image.get();
    // This text does not start with "failed\n", so an image that could not be opened is not taken
    // for a failed write.
    if (!image) return "cannot open: " + error;
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    // A copy, not a reference, because the operation may change the entry in place and the old
    // values are compared afterwards.
    const TextEntry before = session.EntryTable.entries.at(kRow);
    // Runs when the image is already open and listed. A file made immutable earlier could not be
    // opened for writing, and the write itself would not be reached.
    beforeWrite();
    if (op == Op::Apply) {
        const ApplyResult r =
            ApplyChanges(session, kRow, "Quite another text than before[02]", false);
        if (r.outcome == ApplyResult::Outcome::Written) return "written";
        if (r.outcome != ApplyResult::Outcome::WriteFailed) return "unexpected outcome";
        return "failed\n" + r.message;
    }
    const TptEditResult r = ApplyTptEdit(session, kRow, TptFields{0xC6A2F3, 300, 7});
    const TextEntry& after = session.EntryTable.entries.at(kRow);
    if (r.ok) return "written";
    // A refused write must leave the table in memory as it was too, or the listing would show
    // values the file does not hold. The text returned has a comma after "failed", so the test's
    // prefix check rejects it.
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
