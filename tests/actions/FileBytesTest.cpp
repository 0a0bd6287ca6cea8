// Whole files for the patch commands: the patched image goes only to a file
// that does not exist yet, and a write that fails leaves no file behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "../common/FaultInjection.h"
#include "Fixture.h"
#include "actions/patch/FileBytes.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FileBytes, NewFileIsWrittenAndReadBack) {
    TempDir dir;
    const Bytes bytes(0x30000, 0x5C);
    const Result written = WriteNewFile(dir.File("out.smc"), bytes);
    ASSERT_TRUE(written.ok) << written.message;
    const Valued<Bytes> read = ReadFileBytes(dir.File("out.smc"));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(read.value == bytes);
}

TEST(FileBytes, ExistingFileIsNotOverwritten) {
    TempDir dir;
    const std::string path = dir.File("out.smc");
    ASSERT_TRUE(WriteBytes(path, Bytes(10, 1)));
    const Result written = WriteNewFile(path, Bytes(20, 2));
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.message, path + " already exists; it is not overwritten");
    EXPECT_TRUE(ReadBytes(path) == Bytes(10, 1));
}

// A link at the new file's name counts as something there: refused, and
// nothing is written where it leads, even where nothing is yet.
TEST(FileBytes, ALinkAtTheNewFileIsNotWrittenThrough) {
    for (const char* to : {"image.smc", "missing.smc"}) {
        SCOPED_TRACE(to);
        TempDir dir;
        const Bytes image(0x100, 7);
        ASSERT_TRUE(WriteBytes(dir.File("image.smc"), image));
        const std::string path = dir.File("out.smc");
        ASSERT_EQ(symlink(to, path.c_str()), 0);
        const Result written = WriteNewFile(path, Bytes(20, 2));
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.message, path + " already exists; it is not overwritten");
        EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == image);
        EXPECT_FALSE(std::filesystem::exists(dir.File("missing.smc")));
    }
}

TEST(FileBytes, WriteThatFailsLeavesNoFile) {
    TempDir dir;
    const std::string path = dir.File("out.smc");
    Result written;
    {
        FileSizeLimit limit(0x1000);
        ASSERT_TRUE(limit.IsSet());
        written = WriteNewFile(path, Bytes(0x4000, 3));
        EXPECT_FALSE(written.ok);
    }
    EXPECT_NE(written.message.find(std::strerror(EFBIG)), std::string::npos) << written.message;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file or temporary was left";
}

// A FIFO with no writer once blocked the patch commands for ever: it is
// refused by name at once, as a file past the limit is.
TEST(FileBytes, UnreadableFilesAreRefusedWithTheReason) {
    TempDir dir;
    const std::string fifo = dir.File("patch.bps");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> kCases[] = {
        {dir.File("missing.smc"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
    };
    for (const auto& [path, reason] : kCases) {
        const Valued<Bytes> read = ReadFileBytes(path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, "Cannot read " + path + ": " + reason);
        EXPECT_TRUE(read.value.empty());
    }
}

TEST(FileBytes, AFileLargerThanTheLimitIsRefused) {
    TempDir dir;
    const std::string path = dir.File("p.ips");
    ASSERT_TRUE(WriteBytes(path, Bytes(5, 1)));
    const Valued<Bytes> whole = ReadFileBytes(path, 5);
    EXPECT_TRUE(whole.ok) << whole.message;
    EXPECT_TRUE(whole.value == Bytes(5, 1));
    const Valued<Bytes> over = ReadFileBytes(path, 4);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "Cannot read " + path + ": the file is larger than 4 bytes");
    EXPECT_TRUE(over.value.empty());
}

}  // namespace
}  // namespace qm::test
