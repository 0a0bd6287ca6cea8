// Files read whole: a FIFO, device, socket or folder is refused by name at
// once (a FIFO with no writer would block an ordinary open forever), and a
// file is never read past its limit, whatever size it claims.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../common/Sockets.h"
#include "TestFiles.h"
#include "rom/FileReader.h"

namespace qm::test {
namespace {

TEST(FileReader, RefusesWhatIsNotARegularFileAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("script.po");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: an ordinary open would wait
    const std::string socket = SocketAt(dir.File("sock"));
    struct Case {
        std::string path;
        std::string says;
    };
    std::vector<Case> cases = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {dir.path(), "Is a directory"},
        {dir.File("missing.po"), "No such file or directory"},
    };
    if (!socket.empty()) cases.push_back({socket, "it is a socket, not a regular file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "old";
        const Result read = ReadWholeFile(c.path, kTextFileLimit, &text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, "Cannot read " + c.path + ": " + c.says);
        EXPECT_TRUE(text.empty());
        std::vector<uint8_t> bytes{1, 2};
        EXPECT_EQ(ReadWholeFile(c.path, kPatchFileLimit, &bytes).message, read.message);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(FileReader, ReadsUpToItsLimitAndRefusesOneBytePast) {
    TempDir dir;
    const std::string path = dir.File("text.txt");
    const std::vector<uint8_t> sixteen(16, 'a');
    ASSERT_TRUE(WriteBytes(path, sixteen));
    std::vector<uint8_t> bytes;
    const Result exact = ReadWholeFile(path, 16, &bytes);
    EXPECT_TRUE(exact.ok) << exact.message;
    EXPECT_TRUE(bytes == sixteen);
    const Result past = ReadWholeFile(path, 15, &bytes);
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.message, "Cannot read " + path + ": the file is larger than 15 bytes");
    EXPECT_TRUE(bytes.empty());

    // A sparse file one byte past the text limit is refused by its size,
    // before anything is read or allocated.
    const std::string big = dir.File("big.txt");
    ASSERT_TRUE(WriteSparseFile(big, kTextFileLimit + 1));
    std::string text;
    EXPECT_EQ(ReadWholeFile(big, kTextFileLimit, &text).message,
              "Cannot read " + big + ": the file is larger than 1 MiB");
}

// A file may hold more than its size says (the system's own files say 0,
// and one may grow while it is read): it is read to its end, and refused
// once it passes the limit rather than read on without end.
TEST(FileReader, ReadsPastTheClaimedSizeButNotPastTheLimit) {
    struct stat st;
    const std::string path = "/proc/self/maps";
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        GTEST_SKIP() << "no /proc that claims size 0";
    std::string text;
    const Result whole = ReadWholeFile(path, kTextFileLimit, &text);
    ASSERT_TRUE(whole.ok) << whole.message;
    EXPECT_GT(text.size(), 32u);
    const Result cut = ReadWholeFile(path, 32, &text);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, "Cannot read " + path + ": the file is larger than 32 bytes");
    EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace qm::test
