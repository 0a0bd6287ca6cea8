// Files the tool reads besides the image (texts, scripts, patches, images
// to compare): a FIFO once blocked it for ever and /dev/zero filled memory
// until it ran out. Each is refused at once by name, as a file past its
// kind's limit is, and nothing is written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FaultSupport.h"

namespace qm::faults {
namespace {

struct InputCase {
    const char* name;
    bool expanded;                  // the image the command needs
    std::vector<std::string> args;  // "@": the image, "%": the file under test
    int64_t limit;                  // the most the file may hold
    bool addsFullStop;              // the patch commands end the reason with "."
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

constexpr int64_t kMiB = 1 << 20;

const InputCase kInputs[] = {
    {"ApplyTextFile", false, {"apply", "@", "0", "--text-file", "%"}, kMiB, false},
    {"RelocateTextFile", true, {"relocate", "@", "0", "--text-file", "%"}, kMiB, false},
    {"ImportPo", false, {"import", "@", "%", "--format", "po"}, 64 * kMiB, false},
    {"ImportCsv", false, {"import", "@", "%", "--format", "csv"}, 64 * kMiB, false},
    {"PatchOriginal", false, {"patch", "%", "@", "--output", "@.bps"}, 256 * kMiB, true},
    {"PatchModified", false, {"patch", "@", "%", "--output", "@.bps"}, 256 * kMiB, true},
    {"ApplyPatchImage", false, {"apply-patch", "%", "@", "--output", "@.out"}, 256 * kMiB, true},
    {"ApplyPatchPatch", false, {"apply-patch", "@", "%", "--output", "@.out"}, 32 * kMiB, true},
};

class HostileInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(HostileInput, IsRefusedAtOnceAndNothingIsWritten) {
    const InputCase& c = GetParam();
    if (CliPath().empty()) GTEST_SKIP() << "this build has no quillmark-cli";
    ScratchDir dir;
    const std::string image = dir.File("game.smc");
    WriteGenerated(image, c.expanded);
    const Bytes original = ReadFile(image);

    const std::string fifo = dir.File("input");  // no writer: an ordinary open waits
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big");
    ASSERT_TRUE(
        test::WriteSparseFile(big, c.limit + 1));  // sparse: refused by its size, never read
    const std::string limit = c.limit % kMiB == 0 ? std::to_string(c.limit / kMiB) + " MiB"
                                                  : std::to_string(c.limit) + " bytes";
    const struct {
        std::string path;
        std::string says;
    } kFiles[] = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {dir.path(), "Is a directory"},
        {big, "the file is larger than " + limit},
    };
    for (const auto& file : kFiles) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "%") a = file.path;
            if (a.rfind("@", 0) == 0) a = image + a.substr(1);
        }
        const CliRun run = RunCli(args, 60);
        SCOPED_TRACE(file.path + ": " + run.how);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, CliLines("Cannot read " + file.path + ": " + file.says +
                                    (c.addsFullStop ? "." : "")));
        EXPECT_TRUE(ReadFile(image) == original) << "the image changed";
        EXPECT_FALSE(Exists(image + ".bps"));
        EXPECT_FALSE(Exists(image + ".out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::faults
