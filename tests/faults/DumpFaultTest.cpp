// A dump that cannot be created or written: reported with the reason,
// nothing claimed as dumped, the image untouched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FaultSupport.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"

namespace qm::faults {
namespace {

// Drives the pointer table dump into places where it must fail or must not write through, then
// checks both the report and the bytes left on disk. The parameterised test sets up an obstacle in
// a scratch folder, opens a session, fills the listing, dumps it and searches the returned text
// for the expected reason. Two further tests use links and the command line tool, where the output
// name may lead to a device, to another file or to the image itself. Each test reads the image's
// bytes before dumping and compares them afterwards.
enum class Place { MissingFolder, FileAsFolder, FolderAsDumpFile, ImmutableFolder, SizeLimit };

struct DumpCase {
    // Doubles as the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    Place place;
    const char* reason;  // part of the message
};
// GoogleTest finds this by argument-dependent lookup and shows the case by name; without it a
// failure would print the struct's raw bytes.
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class DumpFault : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpFault, IsReportedAndWritesNothingFalse) {
    const DumpCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    std::string folder = dir.File("out");
    std::filesystem::create_directory(folder);
    // Declared outside the switch so that the attribute object lives on through the dump and can
    // be cleared afterwards.
    std::unique_ptr<FileAttribute> attribute;
    switch (c.place) {
        case Place::MissingFolder:
            folder = dir.File("no/such/folder");
            break;
        case Place::FileAsFolder:
            folder = path;
            break;
        case Place::FolderAsDumpFile:
            // The dump names its file ptrlist.txt within the folder it is given, so a folder of
            // that name blocks the file itself.
            std::filesystem::create_directory(folder + "/ptrlist.txt");
            break;
        case Place::ImmutableFolder:
            // An immutable folder refuses new entries, even from root.
            attribute = std::make_unique<FileAttribute>(folder, FileAttribute::Immutable);
            if (!attribute->Available())
                GTEST_SKIP() << "no immutable attribute here: " << attribute->Why();
            break;
        case Place::SizeLimit:
            break;
    }

    // The outcome is returned as text, "ok" or "failed" on the first line and the message after
    // it, because under the size limit this runs in a forked child and only a string comes back.
    auto dump = [&] {
        Session session(test::OpenImage(path, RomImage::Access::ReadOnly, nullptr));
        RomImage* image = session.image.get();
        if (!image) return std::string("cannot open");
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        const DumpResult r = DumpToTextFile(session, ListingMode::PointerTable, folder);
        return std::string(r.ok ? "ok" : "failed") + "\n" + r.message;
    };
    // The limit is set only in the child and after the image was written, so it affects the dump
    // alone. The case relies on the dump being longer than 2000 bytes.
    const std::string report = c.place == Place::SizeLimit ? WithFileSizeLimit(2000, dump) : dump();
    // Cleared before the checks: the ASSERT below can leave the test early, and an immutable
    // folder cannot be removed.
    if (attribute) attribute->Clear();

    // Searching backwards from position 0 matches only at the start. "cannot open" or a report
    // that the child hung fails here too, so neither passes for a failed dump.
    ASSERT_EQ(report.rfind("failed\n", 0), 0u) << report;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_EQ(report.find("Text has been dumped"), std::string::npos) << report;
    EXPECT_TRUE(ReadFile(path) == original);
    // FolderAsDumpFile is left out because the test itself made an entry of that name, which
    // Exists would find.
    if (c.place == Place::ImmutableFolder || c.place == Place::MissingFolder) {
        EXPECT_FALSE(Exists(folder + "/ptrlist.txt"));
    }
}

// The reasons are the system's texts for ENOENT, ENOTDIR, EISDIR, EPERM and EFBIG; a change of
// locale or C library wording would break the match.
const DumpCase kCases[] = {
    {"MissingFolder", Place::MissingFolder, "No such file or directory"},
    {"FileInPlaceOfFolder", Place::FileAsFolder, "Not a directory"},
    {"FolderInPlaceOfDumpFile", Place::FolderAsDumpFile, "Is a directory"},
    {"ImmutableFolder", Place::ImmutableFolder, "Operation not permitted"},
    {"CutByFileSizeLimit", Place::SizeLimit, "too large"},
};
INSTANTIATE_TEST_SUITE_P(Faults, DumpFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A link named like the dump, to a device or to another file, is replaced
// by the dump, never written through: the dump lands, the file the link led
// to keeps its bytes. The same in the core and in the tool.
TEST(DumpFault, ALinkNamedLikeTheDumpIsReplaced) {
    if (CliPath().empty()) GTEST_SKIP() << "this build has no quillmark-cli";
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const bool tool : {false, true}) {
        for (const bool toDevice : {true, false}) {
            SCOPED_TRACE(std::string(tool ? "tool" : "core") +
                         (toDevice ? ", to /dev/full" : ", to a file"));
            ScratchDir dir;
            const std::string path = dir.File("image.smc");
            WriteGenerated(path);
            const Bytes original = ReadFile(path);
            const Bytes kept = {'k', 'e', 'p', 't'};
            // The core is given only the folder and picks the name ptrlist.txt itself, while the
            // tool is given the full name, so both arrive at the same link.
            const std::string other = dir.File("other.txt"), dumpFile = dir.File("ptrlist.txt");
            WriteFile(other, kept);
            // The relative target is resolved from the link's own folder, so it leads to the
            // other.txt written above. Writes to /dev/full fail with ENOSPC, so following that
            // link could not produce a dump.
            ASSERT_EQ(symlink(toDevice ? "/dev/full" : "other.txt", dumpFile.c_str()), 0);
            if (tool) {
                const CliRun run = RunCli({"dump", path, "--output", dumpFile}, 60);
                EXPECT_EQ(run.exitCode, 0) << run.err;
            } else {
                Session session(test::OpenImage(path, RomImage::Access::ReadOnly, nullptr));
                ASSERT_TRUE(session.image);
                LabelList labels;
                FillListing(session, ListingMode::PointerTable, labels);
                const DumpResult r = DumpToTextFile(session, ListingMode::PointerTable, dir.path());
                EXPECT_TRUE(r.ok) << r.message;
            }
            struct stat st;
            // lstat looks at the entry itself. stat would follow a remaining link to other.txt and
            // see a regular file there.
            ASSERT_EQ(lstat(dumpFile.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was followed";
            EXPECT_GT(st.st_size, 1000);
            EXPECT_TRUE(ReadFile(other) == kept);
            EXPECT_TRUE(ReadFile(path) == original);
        }
    }
}

// "dump IMAGE --output IMAGE" once replaced the image by its dump. Any name
// of the open image is refused, standard output appended to it too, and the
// image keeps every byte.
TEST(DumpFault, OntoTheImageThroughTheTool) {
    if (CliPath().empty()) GTEST_SKIP() << "this build has no quillmark-cli";
    ScratchDir dir;
    const std::string path = dir.File("v.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);
    ASSERT_EQ(symlink("v.smc", dir.File("ptrlist.txt").c_str()), 0);
    // A hard link shares the image's inode but has an unrelated name, so comparing paths, even
    // resolved ones, would not recognise it.
    ASSERT_EQ(link(path.c_str(), dir.File("hard.smc").c_str()), 0);
    for (const std::string& output : {path, dir.File("./v.smc"), dir.File("ptrlist.txt"),
                                      dir.File("hard.smc"), std::string("-")}) {
        SCOPED_TRACE(output);
        CliRun run;
        // Without --output the dump goes to standard output, which here is a descriptor open on
        // the image.
        if (output == "-") {
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            run = RunCli({"dump", path}, 60, fd);
            close(fd);
        } else {
            run = RunCli({"dump", path, "--output", output}, 60);
        }
        EXPECT_EQ(run.exitCode, 1) << run.how;
        const std::string name = output == "-" ? std::string("Standard output") : output;
        // The image's path is added only when the name given differs from it: hard.smc gives
        // "hard.smc is the open image v.smc;", each with its folder, while v.smc gives "v.smc is
        // the open image;". The "./v.smc" spelling counts as different.
        EXPECT_EQ(run.err, "quillmark-cli: " + name + " is the open image" +
                               (name == path ? "" : " " + path) +
                               "; writing to it would change the image.\n"
                               "quillmark-cli: Nothing was written.\n");
        EXPECT_TRUE(ReadFile(path) == original);
    }
    // Beside it, the dump is written as ever.
    const CliRun run = RunCli({"dump", path, "--output", dir.File("dump.txt")}, 60);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(ReadFile(dir.File("dump.txt")).empty());
}

}  // namespace
}  // namespace qm::faults
