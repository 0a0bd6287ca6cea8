// Adding the copier header: which images look headerless, and a copy that is
// written whole or not at all, never over the image it copies.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "../common/FaultInjection.h"
#include "../common/TempFiles.h"
#include "actions/edit/AddHeader.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The default title, "EARTH BOUND (J)", is one the check accepts. The other titles in the table
// are padded with spaces to the same 15 characters.
Bytes Image(bool header, const std::string& title = "EARTH BOUND (J)") {
    build::ImageOptions options;
    options.withHeader = header;
    options.title = title;
    return build::BuildImage(options);
}

// Returns no bytes both for a file that cannot be opened and for an empty one, so a caller that
// must tell them apart has to ask fs::exists as well.
Bytes Read(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    if (!f) return bytes;
    // An int, because fgetc returns EOF outside the range of byte values; held in a narrower type,
    // a 0xFF byte in the image could pass for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

struct LooksCase {
    const char* name;
    std::function<Bytes()> make;
    bool headerless;
};
void PrintTo(const LooksCase& c, std::ostream* os) { *os << c.name; }

// The two accepted titles are matched exactly: "(j)" for "(J)" is enough to fail. WithHeader holds
// an accepted title too, but the header in front moves it away from the place where it is looked
// for.
const LooksCase kLooksCases[] = {
    {"HeaderlessEarthBound", [] { return Image(false); }, true},
    {"HeaderlessEarthBoundBadTitle", [] { return Image(false, "EARTH BOUND    "); }, true},
    {"HeaderlessMother2", [] { return Image(false, "MOTHER-2       "); }, false},
    {"HeaderlessUnknownTitle", [] { return Image(false, "EARTH BOUND (j)"); }, false},
    {"WithHeader", [] { return Image(true); }, false},
    {"CutInsideTheTitle",
     [] {
         Bytes b = Image(false);
         // Leaves 0xFFC0 + 7 = 65479 bytes, so the file ends after the first seven title
         // characters, "EARTH B". A title that is cut short must count as no match.
         b.resize(0xFFC0 + 7);
         return b;
     },
     false},
    {"Empty", [] { return Bytes(); }, false},
};

class LooksHeaderless : public ::testing::TestWithParam<LooksCase> {};

TEST_P(LooksHeaderless, OnlyWithTheTitleWhereAHeaderlessImageHoldsIt) {
    TempDir dir;
    const std::string path = dir.File("image.sfc");
    ASSERT_TRUE(WriteBytes(path, GetParam().make()));
    EXPECT_EQ(LooksLikeHeaderlessEarthBound(path), GetParam().headerless);
}

INSTANTIATE_TEST_SUITE_P(Images, LooksHeaderless, ::testing::ValuesIn(kLooksCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LooksHeaderless, FifoFolderAndMissingFileDoNotBlockAndAreNot) {
    TempDir dir;
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test here instead of failing it.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LooksLikeHeaderlessEarthBound(fifo));
    EXPECT_FALSE(LooksLikeHeaderlessEarthBound(dir.path()));
    EXPECT_FALSE(LooksLikeHeaderlessEarthBound(dir.File("missing.sfc")));
}

// in.sfc is a headerless image; other.smc an unrelated file; each case may
// change the folder before the copy is asked for.
struct CopyCase {
    const char* name;
    // Runs once in.sfc and other.smc exist and the request holds its defaults, so a case sets just
    // what it changes. The lambdas return void, which the ASSERT_ macros need.
    std::function<void(const TempDir&, AddHeaderRequest&)> setUp;
    bool ok;
    // Empty for the successful cases: find("") returns 0, so the same message check passes for
    // them without a branch.
    const char* messagePart;  // of the refusal
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase kCopyCases[] = {
    {"NewFile", [](const TempDir&, AddHeaderRequest&) {}, true, ""},
    {"ExistingFileRefused",
     [](const TempDir& d, AddHeaderRequest& r) { r.out = d.File("other.smc"); }, false,
     "other.smc exists. Nothing was written."},
    {"ExistingFileReplaced",
     [](const TempDir& d, AddHeaderRequest& r) {
         r.out = d.File("other.smc");
         r.replaceExisting = true;
     },
     true, ""},
    {"TheImageItself",
     [](const TempDir& d, AddHeaderRequest& r) {
         // replaceExisting is set as well, so that the refusal comes from both paths naming one
         // file and not from the rule that an existing file is kept.
         r.out = d.File("in.sfc");
         r.replaceExisting = true;
     },
     false, "cannot go over the image itself"},
    {"TheImageByAnotherPath",
     [](const TempDir& d, AddHeaderRequest& r) {
         r.out = d.path() + "/./in.sfc";
         r.replaceExisting = true;
     },
     false, "cannot go over the image itself"},
    {"AHardLinkToTheImage",
     [](const TempDir& d, AddHeaderRequest& r) {
         // A hard link is a second name for the same file, and resolving the path does not lead
         // back to in.sfc; the identity of the file has to be compared.
         ASSERT_EQ(link(d.File("in.sfc").c_str(), d.File("link.smc").c_str()), 0);
         r.out = d.File("link.smc");
         r.replaceExisting = true;
     },
     false, "cannot go over the image itself"},
    {"ASymbolicLinkToTheImage",
     [](const TempDir& d, AddHeaderRequest& r) {
         fs::create_symlink(d.File("in.sfc"), d.File("symlink.smc"));
         r.out = d.File("symlink.smc");
         r.replaceExisting = true;
     },
     false, "cannot go over the image itself"},
    {"TheOpenImage",
     [](const TempDir& d, AddHeaderRequest& r) {
         r.out = d.File("other.smc");
         r.replaceExisting = true;
         // ExistingFileReplaced may write over other.smc; listing it in keep is what turns the
         // same request into a refusal.
         r.keep = {d.File("other.smc")};
     },
     false, "the image that is open"},
    {"AnImageWithItsHeader",
     [](const TempDir& d, AddHeaderRequest& r) {
         ASSERT_TRUE(WriteBytes(d.File("headed.smc"), Image(true)));
         r.in = d.File("headed.smc");
     },
     false, "does not look like an EarthBound image without the copier header"},
    {"AMissingImage", [](const TempDir& d, AddHeaderRequest& r) { r.in = d.File("none.sfc"); },
     false, "No such file or directory"},
    {"AFifo",
     [](const TempDir& d, AddHeaderRequest& r) {
         ASSERT_EQ(mkfifo(d.File("fifo").c_str(), 0600), 0);
         r.in = d.File("fifo");
     },
     false, "not a regular file"},
    {"AFolderAsTheCopy",
     [](const TempDir& d, AddHeaderRequest& r) {
         fs::create_directory(d.File("folder.smc"));
         r.out = d.File("folder.smc");
         r.replaceExisting = true;
     },
     false, "not a regular file"},
    {"AMissingFolder", [](const TempDir& d, AddHeaderRequest& r) { r.out = d.File("no/out.smc"); },
     false, "No such file or directory"},
};

class CopyWithHeader : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyWithHeader, IsWrittenWholeOrNotAtAll) {
    const CopyCase& c = GetParam();
    TempDir dir;
    const Bytes headerless = Image(false);
    const Bytes other = {1, 2, 3};
    ASSERT_TRUE(WriteBytes(dir.File("in.sfc"), headerless));
    ASSERT_TRUE(WriteBytes(dir.File("other.smc"), other));
    AddHeaderRequest request;
    request.in = dir.File("in.sfc");
    request.out = dir.File("out.smc");
    c.setUp(dir, request);
    // Taken after setUp, which may have created or redirected the output, and before the copy, so
    // it records the state a refusal has to leave. Both values are needed because Read gives no
    // bytes for a missing file.
    const bool outExisted = fs::exists(request.out);
    const Bytes before = Read(request.out);

    const AddHeaderResult result = AddCopierHeader(request);
    EXPECT_EQ(result.ok, c.ok) << result.message;
    EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
    // Checked for successes and refusals alike. Comparing inside EXPECT_TRUE keeps a mismatch from
    // printing whole images to the log.
    EXPECT_TRUE(Read(dir.File("in.sfc")) == headerless) << "the image changed";
    if (c.ok) {
        // The builder's own header: the size in 8 KB blocks, then zeros.
        EXPECT_TRUE(Read(request.out) == Image(true)) << "the copy is not header and image";
    } else {
        EXPECT_EQ(fs::exists(request.out), outExisted);
        EXPECT_TRUE(Read(request.out) == before) << "a refused copy changed " << request.out;
    }
    // No half-written file is left beside the copy.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".smc."), std::string::npos)
            << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Requests, CopyWithHeader, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up halfway: no new file is left, and a replaced one is
// as it was.
TEST(CopyWithHeader, AFailedWriteLeavesNothingBehind) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "new file");
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir.File("in.sfc"), Image(false)));
        const Bytes old = {9, 9, 9};
        if (replace) {
            ASSERT_TRUE(WriteBytes(dir.File("out.smc"), old));
        }
        AddHeaderRequest request{dir.File("in.sfc"), dir.File("out.smc"), replace, {}};
        AddHeaderResult result;
        {
            // 1 << 20 is 1048576 bytes, less than the copy needs, so the write fails partway with
            // the system's "File too large". The inner block ends the limit before the checks run.
            FileSizeLimit limit(1 << 20);
            ASSERT_TRUE(limit.IsSet());
            result = AddCopierHeader(request);
        }
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find("File too large"), std::string::npos) << result.message;
        EXPECT_NE(result.message.find("Nothing was written."), std::string::npos);
        EXPECT_EQ(fs::exists(request.out), replace);
        if (replace) {
            EXPECT_TRUE(Read(request.out) == old);
        }
        // Counts what is in the folder whatever its name: in.sfc alone for a new file, in.sfc and
        // the old out.smc when replacing. A temporary file under an unexpected name shows too.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, replace ? 2u : 1u) << "a temporary file was left";
    }
}

}  // namespace
}  // namespace qm::test
