// The image changes under the editor: made read-only, deleted or truncated
// while it is loaded.

#include <gtest/gtest.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "actions/edit/Apply.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "text/Encoder.h"

namespace qm::faults {
namespace {

// Makes an image file immutable, unlinks it, cuts it or grows it, mostly while a Session holds it
// open, and checks what opening, listing and applying then do. The expected file is built in
// memory: the bytes read from disk, with kText laid over them by WithWrite where a write should
// succeed. A listing has to be filled before an offset is taken, since the offsets come from the
// pointers in session.EntryTable.
constexpr const char* kText = "Brand new words[02]";

// The image is taken by value, so the caller's copy stays as the baseline. std::copy overwrites in
// place and cannot lengthen the vector, so offset plus the encoded length must lie within the
// image.
Bytes WithWrite(Bytes image, int32_t offset) {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    EncodeText(kText, bytes, count);
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return image;
}

TEST(LoadedImageFault, ReadOnlyImageOpensForReadingOnly) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    FileAttribute attribute(path, FileAttribute::Immutable);
    if (!attribute.Available()) GTEST_SKIP() << "no immutable attribute here: " << attribute.Why();

    const OpenRomResult update = OpenRom(path, RomImage::Access::ReadWrite);
    EXPECT_EQ(update.outcome, OpenRomResult::Outcome::CannotOpen);
    EXPECT_NE(update.message.find(path), std::string::npos) << update.message;
    // This is the text for EPERM, which an immutable file gives when opened for writing. Missing
    // permission bits would give "Permission denied" instead.
    EXPECT_NE(update.message.find("Operation not permitted"), std::string::npos) << update.message;
    EXPECT_EQ(OpenRom(path, RomImage::Access::ReadOnly).outcome, OpenRomResult::Outcome::Accepted);

    if (!CliPath().empty()) {
        EXPECT_EQ(RunCli({"list", path}).exitCode, 0);
        const CliRun apply = RunCli({"apply", path, "0", "--text", kText, "--no-guard"});
        EXPECT_EQ(apply.exitCode, 1) << apply.how;
        EXPECT_NE(apply.err.find("Operation not permitted"), std::string::npos) << apply.err;
    }
    // An immutable file cannot be unlinked, so the attribute has to go before the file can be
    // removed.
    attribute.Clear();
    EXPECT_TRUE(ReadFile(path) == original);
}

TEST(LoadedImageFault, DeletedImageKeepsWorkingOnWhatIsOpen) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const std::string keep = dir.File("kept.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    Session session(OpenForUpdate(path));
    LabelList before, after;
    FillListing(session, ListingMode::PointerTable, before);
    // The second hard link keeps a name for the same file after the unlink. What the session
    // writes through its open file can then still be read back, through keep.
    ASSERT_EQ(link(path.c_str(), keep.c_str()), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);

    FillListing(session, ListingMode::PointerTable, after);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after.at(i), before.at(i)) << "row " << i;
    const int32_t offset = SnesToFileOffset(session.EntryTable.entries.at(3).pointer);
    const ApplyResult r = ApplyChanges(session, 3, kText, false);
    EXPECT_EQ(r.outcome, ApplyResult::Outcome::Written) << r.message;
    // The write must reach the file already open; reopening by name and creating a new file would
    // make this fail.
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(ReadFile(keep) == WithWrite(original, offset));
}

TEST(LoadedImageFault, TruncatedImageListsWhatIsLeftAndIsNotRegrown) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    Session session(OpenForUpdate(path));
    LabelList labels;
    FillListing(session, ListingMode::RawText, labels);

    constexpr int64_t kCut = 0xA0000;  // inside the tenth raw range; no pointer table
    ASSERT_EQ(truncate(path.c_str(), kCut), 0);
    const Bytes left = ReadFile(path);
    // The pointer table lay past the cut, so this refill must come back empty instead of keeping
    // the rows listed earlier.
    FillListing(session, ListingMode::PointerTable, labels);
    EXPECT_EQ(labels.size(), 0u) << "records the file no longer holds were listed";
    FillListing(session, ListingMode::RawText, labels);
    EXPECT_GE(labels.size(), 11u);
    EXPECT_TRUE(ReadFile(path) == left) << "reading changed the image";

    // A string that is still there takes the write, and only that changes.
    const int32_t inside = SnesToFileOffset(session.EntryTable.entries.at(2).pointer);
    // The encoded text takes 16 bytes, so 40 leaves room to spare: the write lies wholly within
    // what is left, and a refusal could not be blamed on the cut.
    ASSERT_LT(inside + 40, kCut);
    const ApplyResult r = ApplyChanges(session, 2, kText, false);
    EXPECT_EQ(r.outcome, ApplyResult::Outcome::Written) << r.message;
    EXPECT_TRUE(ReadFile(path) == WithWrite(left, inside));
}

// Cut or grown while loaded, and the listed string applied at once, with no
// refill: the write is measured against the file as it is then, and a cut
// file never grows back with zeros.
TEST(LoadedImageFault, ChangedWhileLoadedThenApplied) {
    constexpr int kRow = 3;
    const struct {
        const char* name;
        // Gets the string's file offset and the current size. With 16 encoded bytes, a cut at
        // offset + 5 leaves room for 5, hence the 11 missing bytes in the expected message.
        int64_t (*size)(int32_t offset, int64_t size);  // the file's size afterwards
        bool written;
        const char* messagePart;
    } kCases[] = {
        {"CutTo327680", [](int32_t, int64_t) { return int64_t{327680}; }, false,
         "past the end of the image (327680 bytes).\nNothing was written."},
        {"CutInsideTheText", [](int32_t at, int64_t) { return int64_t{at} + 5; }, false,
         "the file lacks 11 bytes.\nNothing was written."},
        {"Grown", [](int32_t, int64_t size) { return size + 0x1000; }, true, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("image.smc");
        WriteGenerated(path);
        Session session(OpenForUpdate(path));
        RomImage* image = session.image.get();
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        const int32_t offset = SnesToFileOffset(session.EntryTable.entries.at(kRow).pointer);
        ASSERT_EQ(truncate(path.c_str(), c.size(offset, image->Size())), 0);
        // Read after the size change, so a refused case must match the cut file exactly, and the
        // grown one must keep its added bytes.
        const Bytes changed = ReadFile(path);

        const ApplyResult r = ApplyChanges(session, kRow, kText, false);
        EXPECT_EQ(r.outcome == ApplyResult::Outcome::Written, c.written) << r.message;
        // An empty messagePart is found at position 0, so this check places no demand on the Grown
        // case.
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
        EXPECT_TRUE(ReadFile(path) == (c.written ? WithWrite(changed, offset) : changed));
    }
}

}  // namespace
}  // namespace qm::faults
