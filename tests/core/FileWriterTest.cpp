/*
 * Tries whole-file writing on real files in a temporary folder and checks what the target holds
 * afterwards, which names the folder lists and which failure is reported. Several tests make one
 * WriteWholeFile call; where something has to happen between the steps, a FileWriter is taken by
 * hand through Open, Write and, if the file is to be kept, Commit. Tests with an open image hand
 * it over in FileWriterOptions and afterwards compare its file with the bytes it was made from, so
 * a refusal that still damaged the image would show.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "../common/TempFiles.h"
#include "rom/FileWriter.h"

namespace qm {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Sorted because directory_iterator promises no order. Comparing the whole list, not asking for
// one name, catches a leftover temporary whatever it was called.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileWriterTest, ReplacesTheTargetAndLeavesNoTemporary) {
    TempDir dir;
    const std::string out = dir.File("out.txt");
    ASSERT_TRUE(WriteBytes(out, {'o', 'l', 'd'}));
    ASSERT_TRUE(WriteWholeFile(out, std::string("new")).ok);
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
}

// A link at the target, or at any name a temporary might take, is never
// written through: the file it reaches keeps its bytes.
TEST(FileWriterTest, NeverWritesThroughALink) {
    TempDir dir;
    const std::string victim = dir.File("victim.bin");
    // A thousand equal bytes against the four written below: both a truncated victim and one with
    // only its start overwritten would differ from this.
    ASSERT_TRUE(WriteBytes(victim, std::vector<uint8_t>(1000, 0x55)));
    const std::string out = dir.File("out.po");
    ASSERT_EQ(symlink(victim.c_str(), (out + ".part").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), out.c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(out, std::string("text")).ok);
    EXPECT_EQ(ReadBytes(victim), std::vector<uint8_t>(1000, 0x55));
    struct stat st;
    // lstat looks at the name itself. stat would follow a link left in place, find the victim
    // behind it and report a regular file, so the check would pass wrongly.
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the new file";
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'t', 'e', 'x', 't'}));
}

TEST(FileWriterTest, RefusesTheOpenImageThroughAnyName) {
    TempDir dir;
    const std::vector<uint8_t> bytes(4096, 0x02);
    auto image = test::OpenBytes(dir, bytes);
    ASSERT_TRUE(image);
    // The two links need different detection: the symbolic one leads back to the image's path,
    // while the hard one is an equal name for the same file, with nothing in its path to give it
    // away.
    const std::string soft = dir.File("soft.txt"), hard = dir.File("hard.txt");
    ASSERT_EQ(symlink(image->Path().c_str(), soft.c_str()), 0);
    ASSERT_EQ(link(image->Path().c_str(), hard.c_str()), 0);
    FileWriterOptions options;
    options.image = image.get();
    for (const std::string& target : {image->Path(), soft, hard}) {
        const Result written = WriteWholeFile(target, std::string("x"), options);
        EXPECT_FALSE(written.ok) << target;
        EXPECT_NE(written.message.find("is the open image"), std::string::npos) << written.message;
    }
    EXPECT_EQ(ReadBytes(image->Path()), bytes);
}

TEST(FileWriterTest, AFailureLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string out = dir.File("out.txt");
    ASSERT_TRUE(WriteBytes(out, {'o', 'l', 'd'}));
    {
        // The inner block ends the writer's life before the checks, so whatever Open and Write put
        // in the folder must be gone by the time Names lists it.
        FileWriter writer;
        ASSERT_TRUE(writer.Open(out).ok);
        ASSERT_TRUE(writer.Write("new", 3));
    }  // dropped without Commit
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});

    FileWriterOptions once;
    // The default options allow replacing, as the first test relies on; with this off, an existing
    // target is refused and keeps its bytes.
    once.mayReplace = false;
    const Result refused = WriteWholeFile(out, std::string("new"), once);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, out + " already exists; it is not overwritten.");
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));

    const Result folder = WriteWholeFile(dir.path(), std::string("new"));
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
}

// Between Open and Commit the target changes; the second check sees it,
// the image keeps its bytes and the temporary goes.
struct LateChange {
    const char* name;
    bool mayReplace;
    // Runs after Write and before Commit. It returns void because a failing ASSERT_ does a plain
    // return, which leaves only this function and not the test that called it.
    void (*change)(const std::string& target, const std::string& image);
    FileWriteFailure failure;
};

// In each case out.txt does not exist yet when Open runs, so Open has nothing to refuse and the
// failure has to come from Commit.
const LateChange kLateChanges[] = {
    {"LinkToTheImage", true,
     [](const std::string& t, const std::string& i) {
         // symlink and link both take the existing file first and the new name second, hence i
         // before t.
         ASSERT_EQ(symlink(i.c_str(), t.c_str()), 0);
     },
     FileWriteFailure::TheImage},
    {"HardLinkToTheImage", true,
     [](const std::string& t, const std::string& i) { ASSERT_EQ(link(i.c_str(), t.c_str()), 0); },
     FileWriteFailure::TheImage},
    {"AFileMadeMeanwhile", false,
     [](const std::string& t, const std::string&) {
         ASSERT_TRUE(WriteBytes(t, {'m', 'e'}));
     },
     FileWriteFailure::Exists},
};

TEST(FileWriterTest, CommitChecksTheTargetAgain) {
    for (const LateChange& c : kLateChanges) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> bytes(4096, 0x02);
        auto image = test::OpenBytes(dir, bytes);
        ASSERT_TRUE(image);
        const std::string out = dir.File("out.txt");
        FileWriterOptions options;
        options.image = image.get();
        options.mayReplace = c.mayReplace;
        FileWriter writer;
        ASSERT_TRUE(writer.Open(out, options).ok);
        ASSERT_TRUE(writer.Write("new", 3));
        c.change(out, image->Path());
        const FileWriteResult committed = writer.Commit();
        EXPECT_FALSE(committed.ok);
        EXPECT_EQ(committed.failure, c.failure) << committed.message;
        EXPECT_EQ(ReadBytes(image->Path()), bytes);
        // The change itself made out.txt, so exactly these two names belong here; a third would be
        // the writer's temporary.
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"image.smc", "out.txt"}));
    }
}

TEST(FileWriterTest, GivesANewFileItsPermissionsAndKeepsAReplacedOnes) {
    TempDir dir;
    FileWriterOptions options;
    options.permissions = 0640;
    ASSERT_TRUE(WriteWholeFile(dir.File("new.bak"), std::string("x"), options).ok);
    const std::string old = dir.File("old.txt");
    ASSERT_TRUE(WriteBytes(old, {'o'}));
    // 0604 is not what a create gives under the common 022 mask (0644), so finding it after the
    // write means it was carried over from the replaced file.
    ASSERT_EQ(chmod(old.c_str(), 0604), 0);
    ASSERT_TRUE(WriteWholeFile(old, std::string("y")).ok);
    // The mask belongs to the whole process, so it is put back before the ASSERT below, which
    // could leave the test early and pass 027 on to later tests. An ordinary create asks for 0666,
    // and 0666 without the bits of 027 is 0640.
    const mode_t mask = umask(027);
    const FileWriteResult plain = WriteWholeFile(dir.File("plain.txt"), std::string("z"));
    umask(mask);
    ASSERT_TRUE(plain.ok) << plain.message;
    struct stat st;
    ASSERT_EQ(stat(dir.File("plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "as an ordinary create gives it";
    ASSERT_EQ(stat(dir.File("new.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(FileWriterTest, AMissingFolderIsReportedWithItsReason) {
    TempDir dir;
    const FileWriteResult written = WriteWholeFile(dir.File("no/such/out.txt"), std::string("x"));
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, FileWriteFailure::Create);
    // The message names the target as the caller gave it, not a temporary, followed by the
    // system's reason.
    EXPECT_EQ(written.message,
              "Cannot write " + dir.File("no/such/out.txt") + ": No such file or directory");
}

// A descriptor's name (standard output given as --output) is written to
// as it is, unless the descriptor is the image.
TEST(FileWriterTest, WritesToADescriptorsNameUnlessItIsTheImage) {
    TempDir dir;
    const std::vector<uint8_t> bytes(4096, 0x02);
    auto image = test::OpenBytes(dir, bytes);
    ASSERT_TRUE(image);
    const std::string log = dir.File("log.txt");
    ASSERT_TRUE(WriteBytes(log, {'a'}));
    FileWriterOptions options;
    options.image = image.get();
    for (const std::string& file : {log, image->Path()}) {
        // Opened for appending: the log must end as "ab", so the new byte goes after the old one
        // and the file is not replaced.
        const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        const FileWriteResult written =
            WriteWholeFile("/proc/self/fd/" + std::to_string(fd), std::string("b"), options);
        // Closed only after the write, since the name under /proc/self/fd exists only while the
        // descriptor is open.
        close(fd);
        // One check for both rounds: success is expected for the log and refusal for the image.
        EXPECT_EQ(written.ok, file == log) << written.message;
    }
    EXPECT_EQ(ReadBytes(log), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(ReadBytes(image->Path()), bytes);
}

TEST(FileWriterTest, AFifoNobodyReadsIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // An ordinary open for writing waits until a reader comes, so a writer that did that would
    // hang here and not fail.
    const FileWriteResult written = WriteWholeFile(fifo, std::string("x"));
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, FileWriteFailure::Create);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST(FileWriterTest, WritesADeviceAsItIs) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full can be opened but fails each write for lack of space, so this reaches the error
    // path of the writing itself, not that of the open.
    const Result full = WriteWholeFile("/dev/full", std::string("x"));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.message, "Cannot write /dev/full: No space left on device");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace qm
