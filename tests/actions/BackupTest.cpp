// Back Up Before Writing: IMAGE.bak holds the image, an older one is
// replaced whole, and a backup that cannot be made is refused and leaves
// the older one (and the image) as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "../common/FaultInjection.h"
#include "Fixture.h"
#include "actions/history/Backup.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ImageBytes() {
    Bytes bytes(0x20000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return bytes;
}

// Files in the folder other than the image and its backup: what a failed
// copy must not leave behind.
std::vector<std::string> Strays(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "game.smc" && name != "game.smc.bak") names.push_back(name);
    }
    return names;
}

TEST(Backup, CopiesTheImageOverAnOlderBackup) {
    TempDir dir;
    const std::string image = dir.File("game.smc");
    ASSERT_TRUE(WriteBytes(image, ImageBytes()));
    ASSERT_EQ(chmod(image.c_str(), 0640), 0);
    ASSERT_TRUE(WriteBytes(dir.File("game.smc.bak"), Bytes(0x40000, 0xAB)));

    const BackupResult r = BackUpImage(image);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.path, dir.File("game.smc.bak"));
    EXPECT_TRUE(ReadBytes(r.path) == ImageBytes());
    struct stat st;
    ASSERT_EQ(stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(Strays(dir).empty());
}

// Each case spoils the folder in one way; the refusal names the reason.
struct Refusal {
    const char* name;
    std::function<bool(const TempDir& dir)> spoil;  // false when it could not
    const char* says;
};

const Refusal kRefusals[] = {
    {"BackupIsALinkToTheImage",
     [](const TempDir& dir) { return symlink("game.smc", dir.File("game.smc.bak").c_str()) == 0; },
     "it is the image itself"},
    {"BackupIsAHardLinkToTheImage",
     [](const TempDir& dir) {
         return link(dir.File("game.smc").c_str(), dir.File("game.smc.bak").c_str()) == 0;
     },
     "it is the image itself"},
    {"BackupIsAFolder",
     [](const TempDir& dir) {
         return mkdir(dir.File("game.smc.bak").c_str(), 0755) == 0 &&
                WriteBytes(dir.File("game.smc.bak/keep"), Bytes(4, 1));
     },
     "Is a directory"},
    {"ImageIsGone", [](const TempDir& dir) { return unlink(dir.File("game.smc").c_str()) == 0; },
     "the image cannot be read (No such file or directory)"},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class BackupRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BackupRefusal, SaysWhyAndChangesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    const std::string image = dir.File("game.smc");
    ASSERT_TRUE(WriteBytes(image, ImageBytes()));
    ASSERT_TRUE(c.spoil(dir)) << std::strerror(errno);
    const bool hadImage = access(image.c_str(), F_OK) == 0;

    const BackupResult r = BackUpImage(image);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.caption, kBackupErrorCaption);
    EXPECT_NE(r.message.find("cannot be made"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    if (hadImage) {
        EXPECT_TRUE(ReadBytes(image) == ImageBytes());
    }
    EXPECT_TRUE(Strays(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

// A link at IMAGE.bak is replaced by the backup, never written through,
// whichever way the backup is asked for; one that leads to the image is
// refused.
TEST(Backup, ALinkAtTheBackupIsReplacedNotFollowed) {
    struct Case {
        const char* name;
        bool open;       // backed up from the open image, not from its path
        const char* to;  // where game.smc.bak leads
        bool ok;
    };
    const Case kCases[] = {
        {"ByPathLinkToAnotherFile", false, "other.smc", true},
        {"OpenLinkToAnotherFile", true, "other.smc", true},
        {"OpenLinkToTheImage", true, "game.smc", false},
        {"OpenHardLinkToTheImage", true, "", false},
    };
    const Bytes other(0x300, 0xCD);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir.File("game.smc"), backup = dir.File("game.smc.bak");
        ASSERT_TRUE(WriteBytes(image, ImageBytes()));
        ASSERT_TRUE(WriteBytes(dir.File("other.smc"), other));
        ASSERT_EQ(*c.to ? symlink(c.to, backup.c_str()) : link(image.c_str(), backup.c_str()), 0);
        BackupResult r;
        if (c.open) {
            auto opened = test::OpenImage(image, RomImage::Access::ReadWrite, nullptr);
            ASSERT_TRUE(opened);
            r = BackUpImage(*opened);
        } else {
            r = BackUpImage(image);
        }
        EXPECT_EQ(r.ok, c.ok) << r.message;
        EXPECT_TRUE(ReadBytes(image) == ImageBytes());
        EXPECT_TRUE(ReadBytes(dir.File("other.smc")) == other);
        if (c.ok) {
            struct stat st;
            ASSERT_EQ(lstat(backup.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_TRUE(ReadBytes(backup) == ImageBytes());
        } else {
            EXPECT_NE(r.message.find("it is the image itself"), std::string::npos) << r.message;
        }
        for (const std::string& stray : Strays(dir)) EXPECT_EQ(stray, "other.smc");
    }
}

// The copy fails partway (the file may not grow past 64 KiB): the older
// backup keeps its bytes and the half copy is removed.
TEST(Backup, CopyThatFailsPartwayLeavesTheOlderBackup) {
    TempDir dir;
    const std::string image = dir.File("game.smc");
    ASSERT_TRUE(WriteBytes(image, ImageBytes()));
    const Bytes older(0x100, 0xAB);
    ASSERT_TRUE(WriteBytes(dir.File("game.smc.bak"), older));
    BackupResult r;
    {
        FileSizeLimit limit(0x10000);
        ASSERT_TRUE(limit.IsSet());
        r = BackUpImage(image);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(std::strerror(EFBIG)), std::string::npos) << r.message;
    EXPECT_TRUE(ReadBytes(dir.File("game.smc.bak")) == older);
    EXPECT_TRUE(Strays(dir).empty());
}

// A folder that takes no new files, where the file system can say so.
TEST(Backup, FolderThatTakesNoFilesRefusesTheBackup) {
    TempDir dir;
    const std::string image = dir.File("game.smc");
    ASSERT_TRUE(WriteBytes(image, ImageBytes()));
    FileAttribute frozen(dir.path(), FileAttribute::Immutable);
    if (!frozen.Available()) GTEST_SKIP() << frozen.Why();
    const BackupResult r = BackUpImage(image);
    frozen.Clear();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("cannot be made"), std::string::npos) << r.message;
    EXPECT_FALSE(std::filesystem::exists(dir.File("game.smc.bak")));
    EXPECT_TRUE(Strays(dir).empty());
}

}  // namespace
}  // namespace qm::test
