// Dump to text file and Expand ROM, with their failures.

#include <gtest/gtest.h>
#include <unistd.h>

#include "Fixture.h"
#include "actions/edit/Expand.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// Runs the text dump and the ROM expansion on real files in temporary folders and compares the
// result's message and the bytes on disk. For a dump, FillListing fills the session's entry table
// for one listing mode, and DumpToTextFile then writes a line for each entry to the file named
// after that mode. ExpandImage works on the open image itself, so its tests look at the file size
// afterwards. The failure tests also check that the image was left as it was.
class DumpModes : public ::testing::TestWithParam<ListingMode> {};

TEST_P(DumpModes, OneLinePerRowInTheListingsFile) {
    const ListingMode mode = GetParam();
    TempDir dir;
    build::ImageOptions options;
    // The expanded listing needs an expanded image to have any rows; the other two modes use the
    // same image.
    options.expanded = true;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("gen.smc"), options, &error)) << error;
    Session session(test::OpenImage(dir.File("gen.smc"), RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;
    LabelList labels;
    FillListing(session, mode, labels);
    // With no rows, an empty dump would equal the empty expected text and the test would show
    // nothing.
    ASSERT_GT(session.EntryTable.count(), 0);

    // Indexed by the value of ListingMode, as is kNames in ModeName, so both arrays must follow
    // the order of the enum.
    const char* names[] = {"ptrlist.txt", "rawlist.txt", "explist.txt"};
    // An older, longer dump of the same name is overwritten.
    ASSERT_TRUE(
        WriteBytes(dir.File(names[static_cast<int>(mode)]), std::vector<uint8_t>(8 << 20, 'x')));
    const DumpResult result = DumpToTextFile(session, mode, dir.path());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.fileName, names[static_cast<int>(mode)]);
    EXPECT_EQ(result.message, std::string("Text has been dumped to ") +
                                  names[static_cast<int>(mode)] + "!\nHave a nice day!");
    EXPECT_EQ(result.caption, "Text dumped");

    std::string expected;
    // The expected text comes from the program's own decoder, so this checks which rows are
    // dumped, their order and the newline after each, not the decoding.
    for (const TextEntry& e : session.EntryTable.entries)
        expected +=
            DecodeText(*image, session.TextDictionary, SnesToFileOffset(e.pointer), true) + "\n";
    // The whole file is compared, so any x left over from the 8 MB older dump would fail here.
    EXPECT_TRUE(ReadText(dir.File(names[static_cast<int>(mode)])) == expected);
}

std::string ModeName(const ::testing::TestParamInfo<ListingMode>& info) {
    static const char* const kNames[] = {"Pointer", "Raw", "Expanded"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Modes, DumpModes,
                         ::testing::Values(ListingMode::PointerTable, ListingMode::RawText,
                                           ListingMode::ExpandedRom),
                         ModeName);

TEST(Dump, WithoutAnImageTheFileIsEmpty) {
    TempDir dir;
    // Having no image is no error for a dump: the result is ok and the file has no lines.
    Session none;
    const DumpResult result = DumpToTextFile(none, ListingMode::RawText, dir.path());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(ReadText(dir.File("rawlist.txt")), "");
}

TEST(Dump, UncreatableFileIsReportedWithItsReason) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // This folder is never created, so opening the dump file fails, and the message must give the
    // full path along with the system's reason.
    const std::string folder = dir.File("no-such-folder");
    const DumpResult result = DumpToTextFile(session, ListingMode::PointerTable, folder);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(folder + "/ptrlist.txt"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("No such file or directory"), std::string::npos)
        << result.message;
    EXPECT_NE(result.caption, "Text dumped");
}

// An image named like the listing's dump file, in the folder the dump goes
// to, or reached there by a link: the dump would replace it. Refused, and
// the image keeps every byte.
TEST(Dump, OntoTheOpenImageIsRefused) {
    // Each way gets a folder of its own, since all three put something at ptrlist.txt.
    for (const char* how : {"named so", "symbolic link", "hard link"}) {
        TempDir dir;
        Fixture f;
        f.Strings({Hex("78 99 02")});
        const bool named = std::string(how) == "named so";
        auto listed = f.OpenListed(dir, named ? "ptrlist.txt" : "image.smc");
        Session& session = *listed;
        RomImage* image = session.image.get();
        ASSERT_TRUE(image);
        const std::string dumpFile = dir.File("ptrlist.txt");
        if (std::string(how) == "symbolic link") {
            // A relative target is looked up from the link's own folder, so the bare file name is
            // enough.
            ASSERT_EQ(symlink("image.smc", dumpFile.c_str()), 0);
        } else if (std::string(how) == "hard link") {
            // A hard link is a second name for the same file, and resolving paths does not reveal
            // it; the refusal has to compare the files themselves.
            ASSERT_EQ(link(image->Path().c_str(), dumpFile.c_str()), 0);
        }
        const DumpResult result = DumpToTextFile(session, ListingMode::PointerTable, dir.path());
        EXPECT_FALSE(result.ok) << how;
        EXPECT_EQ(result.caption, "Dump Failed");
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(result.message.rfind("The text could not be dumped to " + dumpFile + ".\n" +
                                           dumpFile + " is the open image",
                                       0),
                  0u)
            << result.message;
        EXPECT_NE(result.message.find("Nothing was written."), std::string::npos) << result.message;
        // Opening a file for writing empties it, so a refusal that came after the open would
        // already show here as lost bytes.
        EXPECT_TRUE(ReadBytes(image->Path()) == f.bytes) << how;
    }
}

TEST(Dump, FullDiskIsReported) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // Linux lets this device be opened as usual but fails writes to it with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full) << "/dev/full is needed for this test";
    // A dump this short fits in the stdio buffer, where writing it succeeds. The error appears
    // only on a flush, so WriteDump has to flush before it reports; the fclose below would be too
    // late.
    const Result written = WriteDump(session, full);
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.message.find("No space left"), std::string::npos) << written.message;
    std::fclose(full);
}

TEST(Expand, GrowsOnceThenSaysItIsLongEnough) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("eb.smc"), build::ImageOptions{}, &error)) << error;
    Session session(test::OpenImage(dir.File("eb.smc"), RomImage::Access::ReadWrite, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;

    const ExpandResult grown = ExpandImage(*image);
    EXPECT_EQ(grown.kind, ExpandResult::Kind::Expanded);
    // The text carries 0x4001FF, the offset of the last byte, while the file size checked below is
    // 0x400200.
    EXPECT_EQ(grown.message, "ROM expanded to 0x4001FF bytes.\nHave a nice day!");
    EXPECT_EQ(grown.caption, "ROM Expanded");
    EXPECT_FALSE(grown.imageLost);
    // 4 MB and the 0x200 bytes of copier header, up from 0x300200.
    EXPECT_EQ(RomFileSize(*image), 0x400200);

    // A second call is not a failure: it has a kind of its own and leaves the size alone.
    const ExpandResult again = ExpandImage(*image);
    EXPECT_EQ(again.kind, ExpandResult::Kind::AlreadyExpanded);
    EXPECT_EQ(again.message, kAlreadyExpandedLine);
    EXPECT_EQ(RomFileSize(*image), 0x400200);
}

// Cut or grown by another program after it was opened: not expanded, not
// reported as expanded, and the file left as the other program left it.
TEST(Expand, ImageChangedSinceItWasOpenedIsNotExpanded) {
    // The image is 0x300200 bytes when opened, so the first size cuts it and the second is longer
    // by a single byte: any difference counts, not just a large one.
    for (const int64_t changedTo : {int64_t{0x200000}, int64_t{0x300201}}) {
        TempDir dir;
        std::string error;
        ASSERT_TRUE(build::WriteImage(dir.File("eb.smc"), build::ImageOptions{}, &error)) << error;
        Session session(test::OpenImage(dir.File("eb.smc"), RomImage::Access::ReadWrite, &error));
        RomImage* image = session.image.get();
        ASSERT_TRUE(image) << error;
        // truncate goes by path, past the open image, as another program would. Growing the file
        // adds zero bytes.
        ASSERT_EQ(truncate(dir.File("eb.smc").c_str(), changedTo), 0);
        // Read after the change, because this state, not the generated image, must survive the
        // refusal.
        const std::vector<uint8_t> changed = ReadBytes(dir.File("eb.smc"));
        const ExpandResult result = ExpandImage(*image);
        EXPECT_EQ(result.kind, ExpandResult::Kind::Failed);
        EXPECT_EQ(result.caption, "Expand ROM Failed");
        EXPECT_EQ(result.message.rfind("The ROM could not be expanded.\n" + image->Path() +
                                           " changed size since it was opened",
                                       0),
                  0u)
            << result.message;
        EXPECT_EQ(result.message.find("ROM expanded"), std::string::npos);
        EXPECT_FALSE(result.imageLost);
        EXPECT_TRUE(ReadBytes(dir.File("eb.smc")) == changed);
    }
}

TEST(Expand, FailureIsReportedAndKeepsTheImage) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("eb.smc"), build::ImageOptions{}, &error)) << error;
    // Read-only access is what makes the expansion fail here.
    Session session(test::OpenImage(dir.File("eb.smc"), RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;
    const ExpandResult result = ExpandImage(*image);
    EXPECT_EQ(result.kind, ExpandResult::Kind::Failed);
    EXPECT_NE(result.message.find("could not be expanded"), std::string::npos);
    EXPECT_NE(result.message.find("eb.smc"), std::string::npos) << result.message;
    EXPECT_FALSE(result.imageLost);
    // The session can go on with the same image after the failure: it is still open and still has
    // its 0x300200 bytes.
    EXPECT_TRUE(image->IsOpen());
    EXPECT_EQ(RomFileSize(*image), 0x300200);
}

}  // namespace
}  // namespace qm::test
