// Expand ROM when the image cannot be appended to, cannot be reopened, or
// hits a file size limit partway: the failure is reported, the image ends
// as it was or exactly expanded, and a lost image is said to be lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "actions/edit/Expand.h"

namespace qm::faults {
namespace {

// Runs Expand ROM on a generated image while something interferes: a file attribute, a deletion, a
// size limit, or a change of size before or during the expansion. Expand condenses each attempt
// into an ExpandOutcome, and the tests compare that with the file's bytes. Interference is set up
// after the image is opened, except for the size limit, under which a forked child does both the
// opening and the expanding. The outcome must agree with itself: an image is either still open and
// readable, or lost with a message saying so.
struct ExpandOutcome {
    int result = 0;
    bool imageLost = false;
    bool open = false;
    std::string message;
};

// Reduces the result to 1 for expanded, 0 for already expanded and -1 for anything else, and asks
// the image whether it is open only after the attempt has ended.
ExpandOutcome Expand(RomImage& image) {
    const ExpandResult r = ExpandImage(image);
    const int result = r.kind == ExpandResult::Kind::Expanded          ? 1
                       : r.kind == ExpandResult::Kind::AlreadyExpanded ? 0
                                                                       : -1;
    return {result, r.imageLost, image.IsOpen(), r.message};
}

// A failed expansion that kept the image must leave it readable as it was.
void ExpectStillUsable(RomImage& image, const ExpandOutcome& o) {
    // Lost and open must be exact opposites; a lost image that is still open, or a closed one not
    // called lost, fails here.
    EXPECT_EQ(o.imageLost, !o.open);
    if (o.open)
        EXPECT_EQ(IdentifyRom(image), RomType::EarthBound)
            << "the image was kept but cannot be read";
    else
        EXPECT_NE(o.message.find("Open it again"), std::string::npos) << o.message;
}

TEST(ExpandFault, ImmutableImageCannotBeAppendedTo) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    // Opened before the attribute is set, since the system refuses to open an immutable file for
    // writing.
    auto image = OpenForUpdate(path);
    FileAttribute attribute(path, FileAttribute::Immutable);
    if (!attribute.Available()) GTEST_SKIP() << "no immutable attribute here: " << attribute.Why();
    const ExpandOutcome o = Expand(*image);
    // Cleared before the checks so that the scratch folder can be deleted; an immutable file
    // cannot be unlinked.
    attribute.Clear();
    EXPECT_EQ(o.result, -1);
    EXPECT_NE(o.message.find("appending"), std::string::npos) << o.message;
    EXPECT_TRUE(ReadFile(path) == original);
    ExpectStillUsable(*image, o);
}

TEST(ExpandFault, AppendOnlyImageIsExpandedButCannotBeReopened) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    auto image = OpenForUpdate(path);
    // Append-only lets the filler be added at the end but refuses an open for writing without
    // append mode. The expansion therefore completes on disk, yet the image cannot be opened for
    // update again.
    FileAttribute attribute(path, FileAttribute::AppendOnly);
    if (!attribute.Available())
        GTEST_SKIP() << "no append-only attribute here: " << attribute.Why();
    const ExpandOutcome o = Expand(*image);
    attribute.Clear();
    // The result is -1 although the file is fully expanded, because success also requires a usable
    // open image.
    EXPECT_EQ(o.result, -1) << "an image that could not be reopened was reported expanded";
    EXPECT_TRUE(o.imageLost);
    EXPECT_FALSE(o.open) << "a dangling stream was left behind";
    EXPECT_TRUE(ReadFile(path) == Expanded(original))
        << "the file holds neither the image nor its expansion";
}

TEST(ExpandFault, ImageDeletedWhileLoadedIsNotRecreated) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const std::string keep = dir.File("kept.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    auto image = OpenForUpdate(path);
    // The second hard link keeps the bytes reachable once the first name is gone, so they can be
    // compared afterwards.
    ASSERT_EQ(link(path.c_str(), keep.c_str()), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
    const ExpandOutcome o = Expand(*image);
    EXPECT_EQ(o.result, -1);
    // Opening for append normally creates a missing file, which would leave a file of bare filler
    // under the image's name.
    EXPECT_FALSE(Exists(path)) << "the expansion created a new file in place of the deleted image";
    EXPECT_TRUE(ReadFile(keep) == original);
    EXPECT_TRUE(!o.imageLost && o.open) << "nothing was appended, so the image stays loaded";
}

struct LimitCase {
    const char* name;
    int64_t extra;  // how far past the image's size the limit lies
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ExpandSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// The child reports result, open state and message as text. A failure recorded by an EXPECT in the
// child would not reach the parent, so the checks are made here on that text.
TEST_P(ExpandSizeLimit, FailsAndLeavesTheImageAsItWas) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    const std::string report =
        WithFileSizeLimit(static_cast<int64_t>(original.size()) + GetParam().extra, [&] {
            // Opened directly rather than through OpenForUpdate, whose EXPECT would be lost in the
            // child; a null image is reported as text instead.
            auto image = test::OpenImage(path, RomImage::Access::ReadWrite, nullptr);
            if (!image) return std::string("cannot open");
            const ExpandOutcome o = Expand(*image);
            std::string r =
                std::to_string(o.result) + (o.open ? " open" : " closed") + "\n" + o.message;
            // Reading through the image object shows that it still works, which the file's bytes
            // alone would not prove.
            if (o.open && IdentifyRom(*image) != RomType::EarthBound) r += "\nunreadable";
            return r;
        });
    EXPECT_EQ(report.rfind("-1 open\n", 0), 0u) << report;
    EXPECT_NE(report.find("too large"), std::string::npos) << "the message names no reason:\n"
                                                           << report;
    EXPECT_EQ(report.find("unreadable"), std::string::npos);
    const Bytes now = ReadFile(path);
    EXPECT_EQ(now.size(), original.size()) << "a failed expansion left part of its filler behind";
    // The min keeps the end iterator within the buffer if the file came back shorter; std::equal
    // then fails on the unequal lengths.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin(),
                           now.begin() + std::min(now.size(), original.size())));
}

// The filler is 0x100000 bytes. An extra of 0 refuses its first byte, 0x80001 stops it one byte
// past the middle, and 0xFFFFF leaves no room for just the last byte.
const LimitCase kLimits[] = {
    {"AtTheImagesSize", 0}, {"Partway", 0x80001}, {"OneByteShort", 0xFFFFF}};
INSTANTIATE_TEST_SUITE_P(Faults, ExpandSizeLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program cuts or grows the image while the filler is appended: the
// size afterwards is not the old one and the filler, so it is reported, not
// "ROM expanded", and the file is left as the other program left it: cutting
// or padding it by guess could destroy what that program wrote.
enum class Meanwhile { Cut, Grown };
struct MeanwhileCase {
    const char* name;
    Meanwhile what;
};
void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }

class ExpandChangedMeanwhile : public ::testing::TestWithParam<MeanwhileCase> {};

TEST_P(ExpandChangedMeanwhile, IsReportedAndTheFileLeftAsItIs) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    const Bytes tail(100, 0x55);
    auto image = OpenForUpdate(path);
    Bytes left;
    // Armed after the image is opened, and the action runs at most once, so the second Expand
    // below meets the changed file without changing it again.
    BeforeFlushOf other(path, [&] {
        if (GetParam().what == Meanwhile::Cut) {
            // Cuts away the filler and the end of the original image, leaving 2097152 bytes.
            ASSERT_EQ(truncate(path.c_str(), 0x200000), 0);
        } else {
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
            close(fd);
        }
        // Taken as soon as the change is made, this is the state the expansion must not touch
        // afterwards.
        left = ReadFile(path);
    });
    const ExpandOutcome o = Expand(*image);
    ASSERT_TRUE(other.Ran()) << "the expansion never flushed its filler";
    EXPECT_EQ(o.result, -1);
    const std::string now = std::to_string(left.size());
    // The original is 3146240 bytes, and 3146240 + 1048576 = 4194816. The size found instead is
    // 2097152 after the cut, or 4194916 with the 100 bytes added.
    EXPECT_NE(o.message.find(path + " changed size while it was being expanded: it was " +
                             std::to_string(original.size()) +
                             " bytes, 1048576 bytes of filler were appended, and it is now " + now +
                             " bytes instead of 4194816."),
              std::string::npos)
        << o.message;
    EXPECT_EQ(o.message.find("ROM expanded"), std::string::npos) << o.message;
    EXPECT_TRUE(ReadFile(path) == left) << "the file was changed after the other program";
    if (GetParam().what == Meanwhile::Grown) {
        // This holds only if the whole filler had reached the file before the flush, with the
        // other program's bytes following it.
        Bytes expected = Expanded(original);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(left == expected);
    }
    ExpectStillUsable(*image, o);
    EXPECT_FALSE(o.imageLost);
    // A second try sees a file that is not the one opened, and leaves it.
    const ExpandOutcome again = Expand(*image);
    EXPECT_EQ(again.result, -1);
    EXPECT_NE(again.message.find("changed size since it was opened"), std::string::npos)
        << again.message;
    EXPECT_TRUE(ReadFile(path) == left);
}

const MeanwhileCase kMeanwhile[] = {{"Cut", Meanwhile::Cut}, {"Grown", Meanwhile::Grown}};
INSTANTIATE_TEST_SUITE_P(Faults, ExpandChangedMeanwhile, ::testing::ValuesIn(kMeanwhile),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut or grown while it was loaded, before Expand ROM: nothing is appended.
TEST(ExpandFault, ImageChangedWhileLoadedIsNotExpanded) {
    // One size is far below the original 0x300200 bytes and the other is 256 bytes above it;
    // truncate fills the added part with zeros.
    for (const int64_t changedTo : {int64_t{327680}, int64_t{0x300300}}) {
        ScratchDir dir;
        const std::string path = dir.File("image.smc");
        WriteGenerated(path);
        auto image = OpenForUpdate(path);
        ASSERT_EQ(truncate(path.c_str(), changedTo), 0);
        const Bytes changed = ReadFile(path);
        const ExpandOutcome o = Expand(*image);
        EXPECT_EQ(o.result, -1);
        EXPECT_NE(o.message.find("changed size since it was opened"), std::string::npos)
            << o.message;
        EXPECT_TRUE(ReadFile(path) == changed) << changedTo;
        EXPECT_TRUE(o.open && !o.imageLost);
    }
}

}  // namespace
}  // namespace qm::faults
