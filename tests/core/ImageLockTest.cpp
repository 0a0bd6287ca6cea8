// The image while it is written: the write lock that keeps two writers
// apart, and what the image tells of a file another program changed or
// replaced since it was read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "TestFiles.h"
#include "rom/RomImage.h"

namespace qm {
namespace {

using test::TempDir;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

std::unique_ptr<RomImage> OpenAgain(const RomImage& image) {
    std::string error;
    auto again = test::OpenImage(image.Path(), RomImage::Access::ReadWrite, &error);
    EXPECT_TRUE(again) << error;
    return again;
}

// Two opens of one file are two writers, as two programs are: while one
// holds the lock, the other can neither take it nor write, and its write
// leaves every byte as it was.
TEST(ImageLock, SecondWriterIsRefusedAndWritesNothing) {
    TempDir dir;
    const auto bytes = Pattern(4096);
    auto first = test::OpenBytes(dir, bytes);
    auto second = OpenAgain(*first);
    ASSERT_TRUE(first && second);

    const Result held = first->LockForWriting();
    ASSERT_TRUE(held.ok) << held.message;
    const Result refused = second->LockForWriting();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, first->Path() + " is being written by another program.");
    EXPECT_EQ(refused.caption, kImageBusyCaption);
    EXPECT_FALSE(second->IsLockedForWriting());

    const uint8_t data[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(test::Wrote(second->Write(100, data, sizeof data), &error));
    EXPECT_EQ(error, first->Path() + " is being written by another program.");
    const ExpandRomResult grown = ExpandRom(*second, 8192);
    EXPECT_FALSE(grown.ok);
    EXPECT_EQ(grown.message, first->Path() + " is being written by another program.");
    EXPECT_EQ(test::ReadBytes(first->Path()), bytes);

    // The holder writes on; once it lets go, the other may.
    ASSERT_TRUE(test::Wrote(first->Write(100, data, sizeof data), &error)) << error;
    first->UnlockForWriting();
    EXPECT_FALSE(first->IsLockedForWriting());
    ASSERT_TRUE(test::Wrote(second->Write(200, data, sizeof data), &error)) << error;
    auto expected = bytes;
    for (size_t i = 0; i < 3; ++i) expected[100 + i] = expected[200 + i] = data[i];
    EXPECT_EQ(test::ReadBytes(first->Path()), expected);
}

// Taken again by the same image it is counted, and held until the last
// taking ends; closing the image ends it too.
TEST(ImageLock, NestsAndEndsWithTheImage) {
    TempDir dir;
    auto first = test::OpenBytes(dir, Pattern(1024));
    auto second = OpenAgain(*first);
    {
        const ImageWriteLock outer(*first);
        ASSERT_TRUE(outer.result().ok) << outer.result().message;
        {
            const ImageWriteLock inner(*first);
            EXPECT_TRUE(inner.result().ok) << inner.result().message;
        }
        EXPECT_FALSE(second->LockForWriting().ok) << "the inner lock let go of the outer one";
    }
    EXPECT_TRUE(first->LockForWriting().ok);
    first.reset();
    const Result after = second->LockForWriting();
    EXPECT_TRUE(after.ok) << after.message;
}

// Expanding closes the image's stream and opens it again: the lock held
// around it stays, and the filler is appended by the holder alone.
TEST(ImageLock, OutlivesTheReopenOfAnExpansion) {
    TempDir dir;
    auto first = test::OpenBytes(dir, Pattern(4000));
    auto second = OpenAgain(*first);
    const ImageWriteLock lock(*first);
    ASSERT_TRUE(lock.result().ok);
    const ExpandRomResult grown = ExpandRom(*first, 8192);
    ASSERT_TRUE(grown.ok) << grown.message;
    EXPECT_TRUE(grown.grew);
    EXPECT_FALSE(second->LockForWriting().ok) << "the expansion's reopen dropped the lock";
}

enum class Other { Nothing, WritesSameSize, Grows, RenamesOver, Removes };

struct ChangeCase {
    const char* name;
    Other other;
    FileChange change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeSinceLoaded : public ::testing::TestWithParam<ChangeCase> {};

// What another program did to the file since the image read it; the
// image's own writes are no change.
TEST_P(ChangeSinceLoaded, IsTold) {
    const ChangeCase& c = GetParam();
    TempDir dir;
    auto image = test::OpenBytes(dir, Pattern(2048), "game.smc");
    ASSERT_TRUE(image);
    const uint8_t own[2] = {9, 9};
    std::string error;
    ASSERT_TRUE(test::Wrote(image->Write(10, own, sizeof own), &error)) << error;
    EXPECT_EQ(image->ChangeSinceLoaded(), FileChange::None) << "its own write counted as a change";

    const std::string path = image->Path();
    const std::string other = dir.File("other.smc");
    switch (c.other) {
        case Other::Nothing:
            break;
        case Other::WritesSameSize: {
            // A time of its own: a write within the clock's last tick shows none.
            auto bytes = test::ReadBytes(path);
            bytes[500] ^= 0xFF;
            ASSERT_TRUE(test::WriteBytes(path, bytes));
            const timespec later[2] = {{UTIME_OMIT, UTIME_OMIT}, {2000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
            break;
        }
        case Other::Grows: {
            auto bytes = test::ReadBytes(path);
            bytes.resize(4096);
            ASSERT_TRUE(test::WriteBytes(path, bytes));
            break;
        }
        case Other::RenamesOver:
            ASSERT_TRUE(test::WriteBytes(other, Pattern(2048)));
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            break;
        case Other::Removes:
            ASSERT_EQ(unlink(path.c_str()), 0);
            break;
    }
    EXPECT_EQ(image->ChangeSinceLoaded(), c.change);
}

INSTANTIATE_TEST_SUITE_P(
    Others, ChangeSinceLoaded,
    ::testing::Values(ChangeCase{"Nothing", Other::Nothing, FileChange::None},
                      ChangeCase{"WritesSameSize", Other::WritesSameSize, FileChange::Written},
                      ChangeCase{"Grows", Other::Grows, FileChange::Written},
                      ChangeCase{"RenamesOver", Other::RenamesOver, FileChange::Replaced},
                      // No file takes its place: the open one is still the image.
                      ChangeCase{"Removes", Other::Removes, FileChange::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Read from the file, past a read buffer that another program's write
// left stale without a visible change.
TEST(ReadFromFile, SeesWhatTheBufferMisses) {
    TempDir dir;
    auto image = test::OpenBytes(dir, Pattern(1024));
    ImageReader reader(*image, 300);
    const int buffered = reader.Get();
    const int fd = open(image->Path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    const uint8_t other = static_cast<uint8_t>(buffered ^ 0xFF);
    ASSERT_EQ(pwrite(fd, &other, 1, 300), 1);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);

    reader.Seek(300);
    EXPECT_EQ(reader.Get(), buffered) << "the buffer was expected to be stale";
    uint8_t now = 0;
    ASSERT_TRUE(image->ReadFromFile(300, 1, &now));
    EXPECT_EQ(now, other);
    uint8_t past[8];
    EXPECT_FALSE(image->ReadFromFile(1020, sizeof past, past)) << "the file ends first";
}

}  // namespace
}  // namespace qm
