// Every command that writes the image while another program holds its write
// lock: refused at once, exit 1, the lock's message, and the image as it
// was. Commands that only read go on.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "CliRunner.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Puts each writing command up against a second RomImage that the test opens and locks itself,
// then drops that lock and runs the same command again. A row of kWriters gives the arguments, Run
// fills in the paths SetUp made, and RunCli hands back exit code, output and errors to compare.
// The lock is held through that second RomImage, so its reset marks the turn from refusal to going
// ahead.
struct WriterCase {
    const char* name;
    // Placeholders, because the table is built before SetUp has made a folder.
    std::vector<std::string> args;  // "@" is the image, "%" the script file
};
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class LockedImage : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qmlock-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
        image_ = folder_ + "/game.smc";
        build::ImageOptions options;
        options.expanded = true;
        std::string error;
        ASSERT_TRUE(build::WriteImage(image_, options, &error)) << error;
        script_ = folder_ + "/script.po";
        const CliRun exported = RunCli({"export", image_, "--output", script_}, folder_);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // Takes a copy, so the parameter's own arguments keep their placeholders for the second run.
    CliRun Run(std::vector<std::string> args) {
        for (std::string& a : args) {
            if (a == "@") a = image_;
            if (a == "%") a = script_;
        }
        return RunCli(args, folder_);
    }

    std::string folder_, image_, script_;
};

TEST_P(LockedImage, WriterIsRefusedAndWritesNothing) {
    const std::string before = Slurp(image_);
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(image_, RomImage::Access::ReadWrite);
    ASSERT_TRUE(opened.ok) << opened.message;
    std::unique_ptr<RomImage> other = std::move(opened.value);
    const Result held = other->LockForWriting();
    ASSERT_TRUE(held.ok) << held.message;

    const CliRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, Err(other->Path() + " is being written by another program."));
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Slurp(image_) == before) << "the image changed under another writer's lock";
    // Puts only the rows with --backup to the test; the others never ask for one.
    EXPECT_FALSE(fs::exists(image_ + ".bak")) << "the backup was made under another's lock";

    // A reader is no writer.
    const CliRun list = Run({"list", "@"});
    EXPECT_EQ(list.exitCode, 0) << list.err;

    // Once the other program is done, the command runs.
    other.reset();
    // Below, only the lock's message is ruled out, not failure as such: the FontImport row names a
    // folder the fixture never makes.
    const CliRun again = Run(GetParam().args);
    EXPECT_EQ(again.err.find("is being written by another program"), std::string::npos)
        << again.err;
}

const WriterCase kWriters[] = {
    {"Apply", {"apply", "@", "3", "--text", "Hi[02]", "--backup"}},
    {"EditTpt", {"edit-tpt", "@", "3", "--pointer", "C6A2F3", "--sprite", "3", "--movement", "7"}},
    {"Expand", {"expand", "@", "--backup"}},
    {"Relocate", {"relocate", "@", "3", "--text", "A much longer text than before.[02]"}},
    {"Import", {"import", "@", "%", "--relocate"}},
    {"ChecksumFix", {"checksum", "@", "--fix", "--backup"}},
    {"FontImport", {"font", "@", "main", "--import", "fonts", "--backup"}},
};
// The names become part of the test names, so they keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(Writers, LockedImage, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
