// quillmark-cli's patch, apply-patch and checksum commands and --backup, on
// generated images: what the files hold afterwards, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "tests/common/FaultInjection.h"
#include "tests/common/TempFiles.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Length of the copier header in front of the game data. Offsets into the game data need it added
// to become file offsets: 0xFFDC lies at 0x101DC in the file.
constexpr size_t kHeader = 0x200;

Bytes Build(const build::ImageOptions& options) { return build::BuildImage(options); }

// --- patch, then apply-patch ---

enum class Change {
    Scattered,    // single bytes all over the image, the copier header kept
    // At 65535 bytes a record, 200000 bytes need at least four: three full ones make 196605, which
    // leaves 3395.
    LongRun,      // 200000 equal bytes: RLE records, and records cut at 65535 bytes
    Grown,        // the modified image is the expanded one, 1 MB longer
    AtEofOffset,  // a 5 MB image changed where an IPS record would read "EOF"
    Shrunk,       // the modified image is 1 MB shorter
};

// One test case. The name becomes the end of the test's name, so it must be unique and use only
// letters, digits and underscores.
struct RoundTrip {
    const char* name;
    Change change;
    const char* format;
    bool keepHeader;
};
// gtest finds this overload through the argument's namespace and prints the case name in its
// messages; without it the struct would be dumped as raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// The pair: original and modified, both with a copier header.
void MakePair(Change change, Bytes* original, Bytes* modified) {
    // Default options give 3 MB of game data behind the header, 0x300200 bytes in the file. Cases
    // that need another size replace one or both images below.
    build::ImageOptions base;
    *original = Build(base);
    *modified = *original;
    switch (change) {
        case Change::Scattered:
            // The first change is at 0x1434, past the header, and the next ones follow 40503 bytes
            // apart. The | 1 makes the mask odd, so the lowest bit flips and no chosen byte can
            // keep its value: at 0x1434 the mask is 0x286 | 1 = 0x287, cut to 0x87.
            for (size_t at = kHeader + 0x1234; at < modified->size(); at += 0x9E37)
                (*modified)[at] = static_cast<uint8_t>((*modified)[at] ^ (at >> 3 | 1));
            break;
        case Change::LongRun:
            // The run lies well inside the image. The single byte inverted after it sits far from
            // the run, so the patch also has to skip a long unchanged stretch.
            std::fill(modified->begin() + 0x150000, modified->begin() + 0x150000 + 200000, 0x5A);
            (*modified)[0x2FFFFF] = static_cast<uint8_t>(~(*modified)[0x2FFFFF]);
            break;
        case Change::Grown: {
            build::ImageOptions expanded;
            // The changed byte at 0x3ABCDE is past the original's end at 0x300200, so it can reach
            // the output only through data that the patch adds.
            expanded.expanded = true;
            *modified = Build(expanded);
            (*modified)[0x3ABCDE] = 0x42;
            break;
        }
        case Change::AtEofOffset: {
            build::ImageOptions big;
            // The image must be this long for the offset to exist: 5 MB of game data plus the
            // 0x200 header bytes.
            big.padTo = 0x500200;
            *original = Build(big);
            *modified = *original;
            // An IPS record starts with a three-byte offset, and the bytes 45 4F 46 are the
            // letters EOF that also end the file. The sixteen changed bytes span 0x454F46, counted
            // from behind the header.
            for (size_t at = 0x454F40; at < 0x454F50; ++at) (*modified)[kHeader + at] = 0x11;
            break;
        }
        case Change::Shrunk:
            // 0x200200 is 2 MB plus the header. Applying has to cut the output to this length as
            // well as change bytes; copying the original and overwriting it would leave the last 1
            // MB in place.
            modified->resize(0x200200);
            (*modified)[0x1000] = 0x77;
            break;
    }
}

class CliPatchRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Makes a patch from the pair, applies it to the original and compares the output with the
// modified image. Both inputs are read back at the end, since neither command may write to them.
TEST_P(CliPatchRoundTrip, ApplyingThePatchGivesTheModifiedImageExactly) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    Bytes original, modified;
    MakePair(c.change, &original, &modified);
    const std::string a = dir.File("original.smc"), b = dir.File("modified.smc");
    const std::string patch = dir.File(std::string("hack.") + c.format);
    const std::string out = dir.File("patched.smc");
    ASSERT_TRUE(WriteBytes(a, original));
    ASSERT_TRUE(WriteBytes(b, modified));

    std::vector<std::string> make{"patch", a, b, "--output", patch, "--format", c.format};
    std::vector<std::string> apply{"apply-patch", a, patch, "--output", out};
    // Both commands get the flag or neither does: with it patch offsets count from the start of
    // the file, without it from behind the header, so a mixed pair would be 0x200 bytes apart.
    if (c.keepHeader) {
        make.push_back("--keep-header");
        apply.push_back("--keep-header");
    }
    const CliRun made = RunCli(make, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const Bytes patchBytes = ReadBytes(patch);
    const std::string magic = std::string(c.format) == "bps" ? "BPS1" : "PATCH";
    // Has to be an ASSERT: with a shorter file the iterator range in the next check would run past
    // the end.
    ASSERT_GE(patchBytes.size(), magic.size());
    EXPECT_EQ(std::string(patchBytes.begin(), patchBytes.begin() + magic.size()), magic);
    // A patch describes the difference, not the image.
    EXPECT_LT(patchBytes.size(), original.size() / 4);

    const CliRun applied = RunCli(apply, dir.path());
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // The comparison sits inside EXPECT_TRUE so that a failure doesn't print elements of two
    // vectors of several megabytes.
    EXPECT_TRUE(ReadBytes(out) == modified);
    EXPECT_TRUE(ReadBytes(a) == original) << "apply-patch changed IMAGE";
    EXPECT_TRUE(ReadBytes(b) == modified) << "patch changed MODIFIED";
}

const RoundTrip kRoundTrips[] = {
    {"ScatteredBps", Change::Scattered, "bps", false},
    {"ScatteredIps", Change::Scattered, "ips", false},
    {"ScatteredBpsWithHeader", Change::Scattered, "bps", true},
    {"ScatteredIpsWithHeader", Change::Scattered, "ips", true},
    {"LongRunBps", Change::LongRun, "bps", false},
    {"LongRunIps", Change::LongRun, "ips", false},
    {"LongRunIpsWithHeader", Change::LongRun, "ips", true},
    {"GrownBps", Change::Grown, "bps", false},
    {"GrownIps", Change::Grown, "ips", false},
    {"GrownBpsWithHeader", Change::Grown, "bps", true},
    {"AtEofOffsetIps", Change::AtEofOffset, "ips", false},
    {"AtEofOffsetIpsWithHeader", Change::AtEofOffset, "ips", true},
    {"AtEofOffsetBps", Change::AtEofOffset, "bps", false},
    {"ShrunkBps", Change::Shrunk, "bps", false},
    {"ShrunkIps", Change::Shrunk, "ips", false},
};
INSTANTIATE_TEST_SUITE_P(Pairs, CliPatchRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --keep-header the patch leaves the copier header out: applied to
// the same game data behind another header, it keeps that header.
TEST(CliPatchHeader, ApplyingKeepsTheImagesOwnCopierHeader) {
    TempDir dir;
    Bytes original, modified;
    MakePair(Change::Scattered, &original, &modified);
    Bytes otherHeader = original;
    // A pattern that repeats after 256 bytes and serves as a recognizable header: byte 1 is 0x07,
    // byte 37 is 259 cut to 0x03.
    for (size_t i = 0; i < kHeader; ++i) otherHeader[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(WriteBytes(dir.File("a.smc"), original));
    ASSERT_TRUE(WriteBytes(dir.File("b.smc"), modified));
    ASSERT_TRUE(WriteBytes(dir.File("c.smc"), otherHeader));
    for (const char* format : {"bps", "ips"}) {
        SCOPED_TRACE(format);
        // The format is part of both file names because the commands refuse an output that already
        // exists, and the second pass would otherwise meet the files of the first.
        const std::string patch = dir.File(std::string("p.") + format);
        const std::string out = dir.File(std::string("out.") + format);
        ASSERT_EQ(RunCli({"patch", dir.File("a.smc"), dir.File("b.smc"), "--output", patch,
                          "--format", format},
                         dir.path())
                      .exitCode,
                  0);
        const CliRun run =
            RunCli({"apply-patch", dir.File("c.smc"), patch, "--output", out}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Bytes expected = modified;
        // The expected file is the modified game data behind the header of c.smc, not that of the
        // image the patch was made from.
        std::copy(otherHeader.begin(), otherHeader.begin() + kHeader, expected.begin());
        EXPECT_TRUE(ReadBytes(out) == expected);
    }
}

// A clean image is often kept without the copier header. A patch made from
// one describes the same game data as one made from the image with its
// header, and applying it to a headerless image gives a headerless result.
TEST(CliPatchHeader, AHeaderlessCleanImageCountsAsTheSameGameData) {
    TempDir dir;
    Bytes original, modified;
    MakePair(Change::Scattered, &original, &modified);
    // The same game data with the first 0x200 bytes dropped, so an offset here is 0x200 lower than
    // in the original.
    const Bytes bare(original.begin() + kHeader, original.end());
    ASSERT_TRUE(WriteBytes(dir.File("a.smc"), original));
    ASSERT_TRUE(WriteBytes(dir.File("bare.sfc"), bare));
    ASSERT_TRUE(WriteBytes(dir.File("b.smc"), modified));
    for (const char* format : {"bps", "ips"}) {
        SCOPED_TRACE(format);
        const std::string patch = dir.File(std::string("p.") + format);
        std::remove(patch.c_str());
        // The two inputs differ in form: the clean image has no header and the modified one does.
        // Compared byte by byte from the start of each file, nearly all the data would seem
        // shifted by 0x200.
        ASSERT_EQ(RunCli({"patch", dir.File("bare.sfc"), dir.File("b.smc"), "--output", patch,
                          "--format", format},
                         dir.path())
                      .exitCode,
                  0);
        const std::string withHeader = dir.File(std::string("with.") + format);
        const std::string without = dir.File(std::string("without.") + format);
        // One patch serves both images. The run on a.smc has to bring the header back; the run on
        // bare.sfc must not add one.
        const CliRun full =
            RunCli({"apply-patch", dir.File("a.smc"), patch, "--output", withHeader}, dir.path());
        ASSERT_EQ(full.exitCode, 0) << full.err;
        EXPECT_TRUE(ReadBytes(withHeader) == modified);
        EXPECT_EQ(full.out,
                  "The patched image is " + std::to_string(modified.size()) + " bytes.\n");
        const CliRun bareRun =
            RunCli({"apply-patch", dir.File("bare.sfc"), patch, "--output", without}, dir.path());
        ASSERT_EQ(bareRun.exitCode, 0) << bareRun.err;
        EXPECT_TRUE(ReadBytes(without) == Bytes(modified.begin() + kHeader, modified.end()));
        // The size of the file written, not of the image with a header put in front.
        EXPECT_EQ(bareRun.out, "The patched image is " + std::to_string(modified.size() - kHeader) +
                                   " bytes.\n");
    }
}

// --- refusals: exit 1, a message, and no file written or changed ---

enum class Setup {
    None,
    // The output path holds an unrelated file, which must survive.
    OutExists,
    // The output is a second name for an input, so writing to it would destroy what the command is
    // still reading.
    OutIsImageLink,
    OutIsPatchLink,
    DamagedBps,
    TruncatedIps,
    WrongSource,
    NotAPatch,
    // The images differ past the highest offset that a three-byte IPS field can hold.
    IpsTooLarge
};

// One refusal. For apply-patch the format is that of the patch made first, which the setup may
// then spoil or replace.
struct Refusal {
    const char* name;
    const char* command;  // "patch" or "apply-patch"
    const char* format;
    Setup setup;
    const char* says;  // a part of the message
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class CliPatchRefusals : public ::testing::TestWithParam<Refusal> {};

// Prepares valid inputs, spoils one thing according to the setup, records the files' bytes and
// runs the command. Afterwards it checks the exit code, the message, those bytes and the number of
// files in the folder.
TEST_P(CliPatchRefusals, SayWhyAndWriteNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    Bytes original, modified;
    MakePair(Change::Scattered, &original, &modified);
    if (c.setup == Setup::IpsTooLarge) {
        build::ImageOptions big;
        // The second 0x200 makes room for the changed byte. That byte is at game data offset
        // 0x1000000, one past 0xFFFFFF, the largest value of three bytes, so leaving the header
        // out doesn't bring it into range.
        big.padTo = 0x1000000 + 2 * kHeader;
        original = Build(big);
        modified = original;
        modified[0x1000000 + kHeader] ^= 1;
    }
    const std::string a = dir.File("a.smc"), b = dir.File("b.smc");
    const std::string patch = dir.File(std::string("p.") + c.format);
    std::string out = dir.File("out.bin");
    ASSERT_TRUE(WriteBytes(a, original));
    ASSERT_TRUE(WriteBytes(b, modified));
    const bool applying = std::string(c.command) == "apply-patch";
    // The patch is made before the setup changes anything, so a refusal later comes from the setup
    // and not from a bad start.
    if (applying) {
        ASSERT_EQ(
            RunCli({"patch", a, b, "--output", patch, "--format", c.format}, dir.path()).exitCode,
            0);
    }
    // Stays empty for the patch command. DamagedBps and TruncatedIps index and shorten this
    // vector, so they may be used with apply-patch only: on an empty one size() - 5 would wrap
    // around to a huge length.
    Bytes patchBytes = applying ? ReadBytes(patch) : Bytes{};
    std::string image = a;
    switch (c.setup) {
        case Setup::OutExists:
            ASSERT_TRUE(WriteBytes(out, {1, 2, 3}));
            break;
        case Setup::OutIsImageLink:
            out = dir.File("hard-link.smc");
            // A hard link has its own path but is the same file, so comparing path strings can't
            // detect it; the file's identity has to be compared.
            ASSERT_EQ(link(a.c_str(), out.c_str()), 0);
            break;
        case Setup::OutIsPatchLink:
            out = dir.File("link-to-patch");
            // Here the path leads to the patch through a symbolic link, so the link has to be
            // followed before the two are found to be the same file.
            ASSERT_EQ(symlink(patch.c_str(), out.c_str()), 0);
            break;
        case Setup::DamagedBps:
            // Flips one bit and keeps the length. BPS ends in CRC-32 values, which show such a
            // change even where the commands still parse.
            patchBytes[patchBytes.size() / 2] ^= 0x40;
            ASSERT_TRUE(WriteBytes(patch, patchBytes));
            break;
        case Setup::TruncatedIps:
            // Five bytes are more than the three-byte EOF marker, so the end marker of the file is
            // lost.
            patchBytes.resize(patchBytes.size() - 5);
            ASSERT_TRUE(WriteBytes(patch, patchBytes));
            break;
        case Setup::WrongSource: {
            build::ImageOptions other;
            // Another seed gives an image with other contents. The patch is intact; it's the
            // source checksum stored in a BPS file that no longer fits.
            other.seed = 7;
            image = dir.File("other.smc");
            ASSERT_TRUE(WriteBytes(image, Build(other)));
            break;
        }
        case Setup::NotAPatch:
            // Starts with neither BPS1 nor PATCH, although the file name still ends in the
            // format's name.
            patchBytes = {'N', 'O', 'P', 'E', 0, 1, 2};
            ASSERT_TRUE(WriteBytes(patch, patchBytes));
            break;
        case Setup::None:
        case Setup::IpsTooLarge:
            break;
    }
    // Taken after the setup and before the run, so the comparison covers what the command did and
    // not what the setup did.
    const Bytes imageBefore = ReadBytes(image);
    // symlink_status looks at the link itself, so a link counts as existing whatever it points to.
    const bool outExisted = fs::exists(fs::symlink_status(out));
    const Bytes outBefore = outExisted ? ReadBytes(out) : Bytes{};

    std::vector<std::string> args;
    if (applying)
        args = {"apply-patch", image, patch, "--output", out};
    else
        args = {"patch", a, b, "--output", out, "--format", c.format};
    const CliRun run = RunCli(args, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    // rfind with position 0 can match at the very start only, which makes this a test for the
    // prefix.
    EXPECT_EQ(run.err.rfind("quillmark-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(ReadBytes(image) == imageBefore);
    // patchBytes holds the patch as the setup left it, damaged or not, so this compares with the
    // file the command was given.
    if (applying)
        EXPECT_TRUE(ReadBytes(patch) == patchBytes);
    else
        EXPECT_TRUE(ReadBytes(b) == modified);
    if (outExisted)
        EXPECT_TRUE(ReadBytes(out) == outBefore);
    else
        EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
    // Nothing half-written left beside it either.
    size_t files = 0;
    // cli.out and cli.err are left out of the count; what remains must be exactly the files the
    // test itself put there.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "cli.out" && name != "cli.err") ++files;
    }
    // Two images, plus the patch, an existing output and other.smc where they apply.
    // ApplyBpsToTheWrongSource gives 2 + 1 + 0 + 1 = 4; PatchOutExists gives 2 + 0 + 1 + 0 = 3. A
    // link counts as a file of its own.
    EXPECT_EQ(files, 2u + (applying ? 1u : 0u) + (outExisted ? 1u : 0u) + (image != a ? 1u : 0u));
}

// An output linked to an input exists too, yet its cases expect the message about reading. The
// check for the same file must therefore be reported ahead of the one for an existing output.
const Refusal kRefusals[] = {
    {"PatchOutExists", "patch", "bps", Setup::OutExists, "already exists"},
    {"PatchOutIsTheImage", "patch", "ips", Setup::OutIsImageLink, "which this command reads"},
    {"PatchIpsPast16MiB", "patch", "ips", Setup::IpsTooLarge, "16"},
    {"ApplyOutExists", "apply-patch", "bps", Setup::OutExists, "already exists"},
    {"ApplyOutIsTheImage", "apply-patch", "ips", Setup::OutIsImageLink, "which this command reads"},
    {"ApplyOutIsThePatch", "apply-patch", "bps", Setup::OutIsPatchLink, "which this command reads"},
    {"ApplyDamagedBps", "apply-patch", "bps", Setup::DamagedBps, "Nothing was written."},
    {"ApplyTruncatedIps", "apply-patch", "ips", Setup::TruncatedIps, "Nothing was written."},
    {"ApplyBpsToTheWrongSource", "apply-patch", "bps", Setup::WrongSource, "Nothing was written."},
    {"ApplyNotAPatch", "apply-patch", "bps", Setup::NotAPatch, "neither a BPS nor an IPS patch"},
};
INSTANTIATE_TEST_SUITE_P(Cases, CliPatchRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails part way (the disk full, here a file size limit the
// tool inherits) leaves no file behind: the whole file or nothing.
TEST(CliPatchWrite, AFailedWriteLeavesNoFile) {
    TempDir dir;
    Bytes original = Build({});
    Bytes modified = original;
    uint32_t noise = 12345;
    // Fills 64 KB with pseudo-random bytes. They offer no runs or repeats to shorten, so the patch
    // must be larger than the 16 KB limit below; a small patch would fit and the write would
    // succeed.
    for (size_t at = 0x100000; at < 0x110000; ++at) {
        noise = noise * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods. The multiplication wraps at 32 bits, which is well defined for unsigned values.
        modified[at] = static_cast<uint8_t>(noise >> 16);
    }
    const std::string a = dir.File("a.smc"), b = dir.File("b.smc"), patch = dir.File("p.bps");
    ASSERT_TRUE(WriteBytes(a, original));
    ASSERT_TRUE(WriteBytes(b, modified));
    // Made while no limit is set, since the apply-patch run needs a whole patch to read.
    ASSERT_EQ(RunCli({"patch", a, b, "--output", patch}, dir.path()).exitCode, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"patch", a, b, "--output", dir.File("new.bps")},
        {"apply-patch", a, patch, "--output", dir.File("new.smc")},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.front());
        CliRun run;
        {
            // The limit lives in this inner block and is destroyed before the checks and before
            // the next command.
            FileSizeLimit limit(16 * 1024);
            if (!limit.IsSet()) GTEST_SKIP() << "no file size limit";
            run = RunCli(args, dir.path());
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Nothing was written."), std::string::npos) << run.err;
        // Relies on the output path being the last argument of both commands.
        EXPECT_FALSE(fs::exists(args.back()));
    }
}

// Usage errors exit with 2, unlike the refusals above, which exit with 1. Naming one file for both
// inputs is enough here, as the arguments themselves are at fault.
TEST(CliPatchUsage, AnUnknownFormatOrAMissingOutputIsAUsageError) {
    TempDir dir;
    const std::string a = dir.File("a.smc");
    ASSERT_TRUE(WriteBytes(a, Bytes(0x1000, 0)));
    const CliRun format =
        RunCli({"patch", a, a, "--output", dir.File("p"), "--format", "ups"}, dir.path());
    EXPECT_EQ(format.exitCode, 2);
    EXPECT_NE(format.err.find("Unknown patch format 'ups'"), std::string::npos) << format.err;
    const CliRun output = RunCli({"apply-patch", a, a}, dir.path());
    EXPECT_EQ(output.exitCode, 2);
    EXPECT_NE(output.err.find("Missing --output."), std::string::npos) << output.err;
    EXPECT_FALSE(fs::exists(dir.File("p")));
}

// --- checksum ---

// Offsets in the image behind the copier header.
constexpr size_t kSizeByte = 0xFFD7;
// The complement takes 0xFFDC and 0xFFDD, the checksum 0xFFDE and 0xFFDF.
constexpr size_t kPair = 0xFFDC;  // complement, then checksum, little-endian

// Adds the header length itself, so callers pass offsets into the game data. The range isn't
// checked and must lie within the image.
uint64_t Sum(const Bytes& image, size_t from, size_t count) {
    uint64_t s = 0;
    for (size_t i = 0; i < count; ++i) s += image[kHeader + from + i];
    return s;
}

// Worked out by hand for the two sizes: 4 MB is summed once; 3 MB is its
// first 2 MB and its last 1 MB twice. The pair counts as 0x1FE, the size
// byte as 0x0C (both are 4096 KB or less, more than 2048 KB).
uint16_t ExpectedChecksum(const Bytes& image) {
    // Any size but 4 MB takes the 3 MB branch, which reads up to 0x300000; a shorter image would
    // be read past its end.
    const size_t size = image.size() - kHeader;
    uint64_t sum = size == 0x400000 ? Sum(image, 0, size)
                                    : Sum(image, 0, 0x200000) + 2 * Sum(image, 0x200000, 0x100000);
    // The fields lie in the first 2 MB, counted once.
    sum -= Sum(image, kPair, 4) + image[kHeader + kSizeByte];
    // A checksum and its complement add up to 0xFF in each byte position, so the pair adds 0x1FE
    // whatever the checksum is: 0x34 + 0x12 + 0xCB + 0xED = 0x1FE. That lets the sum include its
    // own field. The size byte is the power of two in KB, and 2^12 is 4096.
    sum += 0x1FE + 0x0C;
    // Keeps the low 16 bits; carries beyond them are dropped.
    return static_cast<uint16_t>(sum);
}

// Uppercase digits padded with zeros, behind a lowercase 0x: 12 with two digits gives 0x0C. The
// value isn't cut to the width, so higher bits would lengthen the text.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The expanded flag selects 4 MB instead of 3 MB and with it the branch of ExpectedChecksum that
// is tested.
struct ChecksumCase {
    const char* name;
    bool expanded;
    int sizeByte;  // stored before the check; -1: as built
};
void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

class CliChecksum : public ::testing::TestWithParam<ChecksumCase> {};

// Runs the command three times on one file: a check that must not write, a fix, and a second check
// that must find nothing left to do.
TEST_P(CliChecksum, PrintsTheFieldsAndFixWritesOnlyThem) {
    const ChecksumCase& c = GetParam();
    TempDir dir;
    build::ImageOptions options;
    options.expanded = c.expanded;
    Bytes image = Build(options);
    if (c.sizeByte >= 0) image[kHeader + kSizeByte] = static_cast<uint8_t>(c.sizeByte);
    // A stale pair, as an edited image has.
    image[kHeader + kPair] = 0x34;
    // The stale fields read 0x1234 and 0xEDCB, which are proper complements of each other.
    // Comparing the two fields alone would find nothing wrong; the image has to be summed.
    image[kHeader + kPair + 1] = 0x12;
    image[kHeader + kPair + 2] = 0xCB;
    image[kHeader + kPair + 3] = 0xED;
    const std::string path = dir.File("image.smc");
    ASSERT_TRUE(WriteBytes(path, image));
    // Can be worked out from the stale image, because the stored values of the fields are taken
    // out of the sum. Writing the fields doesn't change the result.
    const uint16_t checksum = ExpectedChecksum(image);
    // Each line holds the field's name, the stored value and the computed one. The complement is
    // formed with ^ 0xFFFFu because ~ on a promoted uint16_t would set the upper bits too and
    // print eight digits.
    const std::string fields = "rom-size\t" + Hex(image[kHeader + kSizeByte], 2) + "\t0x0C\n" +
                               "checksum\t0xEDCB\t" + Hex(checksum, 4) + "\n" +
                               "complement\t0x1234\t" + Hex(checksum ^ 0xFFFFu, 4) + "\n";

    const CliRun check = RunCli({"checksum", path}, dir.path());
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, fields + "match\tno\n");
    EXPECT_NE(check.err.find("--fix"), std::string::npos) << check.err;
    EXPECT_TRUE(ReadBytes(path) == image) << "checksum without --fix wrote";

    const CliRun fix = RunCli({"checksum", path, "--fix"}, dir.path());
    EXPECT_EQ(fix.exitCode, 0) << fix.err;
    // The same lines as in the check: --fix reports the values it found, not those it has just
    // written.
    EXPECT_EQ(fix.out, fields + "match\tfixed\n");
    Bytes expected = image;
    // Exactly five bytes may differ from the image before the fix. The casts cut off the upper
    // bits that ~ sets.
    expected[kHeader + kSizeByte] = 0x0C;
    expected[kHeader + kPair] = static_cast<uint8_t>(~checksum);
    expected[kHeader + kPair + 1] = static_cast<uint8_t>(~checksum >> 8);
    expected[kHeader + kPair + 2] = static_cast<uint8_t>(checksum);
    expected[kHeader + kPair + 3] = static_cast<uint8_t>(checksum >> 8);
    EXPECT_TRUE(ReadBytes(path) == expected) << "--fix wrote more than the header's fields";

    const CliRun again = RunCli({"checksum", path}, dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const std::string fixedHex = Hex(checksum, 4), complementHex = Hex(checksum ^ 0xFFFFu, 4);
    EXPECT_EQ(again.out, "rom-size\t0x0C\t0x0C\nchecksum\t" + fixedHex + "\t" + fixedHex +
                             "\ncomplement\t" + complementHex + "\t" + complementHex +
                             "\nmatch\tyes\n");
    EXPECT_TRUE(again.err.empty()) << again.err;
}

// The wrong size bytes lie on both sides of the right one, 0x0A below 0x0C and 0x0D above it.
const ChecksumCase kChecksumCases[] = {
    {"ThreeMegabytes", false, -1},
    {"ThreeMegabytesWrongSizeByte", false, 0x0A},
    {"FourMegabytes", true, -1},
    {"FourMegabytesWrongSizeByte", true, 0x0D},
};
INSTANTIATE_TEST_SUITE_P(Sizes, CliChecksum, ::testing::ValuesIn(kChecksumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- --backup ---

struct BackupCase {
    const char* name;
    std::vector<std::string> args;  // "@" is the image
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

// Takes the arguments by value, so the shared test parameter keeps its placeholder. Only an
// argument that is exactly "@" is replaced.
std::vector<std::string> WithImage(std::vector<std::string> args, const std::string& image) {
    for (std::string& a : args)
        if (a == "@") a = image;
    return args;
}

// Each image as the command wants it: checksum --fix a stale pair.
Bytes ImageFor(const BackupCase& c) {
    Bytes image = Build({});
    // Flipping the low byte of the complement gives --fix something to write, which the backup
    // test needs in order to see the image change.
    if (c.args.front() == "checksum") image[kHeader + kPair] ^= 0xFF;
    return image;
}

// Used by both backup suites. A command added here has to change the default image, or
// CopiesTheImageBeforeWriting fails at its last check.
const BackupCase kBackupCases[] = {
    {"Apply", {"apply", "@", "3", "--text", "Hi[02]", "--backup"}},
    {"EditTpt",
     {"edit-tpt", "@", "2", "--pointer", "C60000", "--sprite", "5", "--movement", "7", "--backup"}},
    {"Expand", {"expand", "@", "--backup"}},
    {"ChecksumFix", {"checksum", "@", "--fix", "--backup"}},
};

class CliBackup : public ::testing::TestWithParam<BackupCase> {};

TEST_P(CliBackup, CopiesTheImageBeforeWriting) {
    const BackupCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("image.smc");
    const Bytes before = ImageFor(c);
    ASSERT_TRUE(WriteBytes(path, before));
    // An older backup is replaced.
    ASSERT_TRUE(WriteBytes(path + ".bak", {9, 9, 9}));
    const CliRun run = RunCli(WithImage(c.args, path), dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The backup must hold the bytes from before the command, so a copy taken after the write
    // would fail here, as would the three old bytes left in place.
    EXPECT_TRUE(ReadBytes(path + ".bak") == before);
    EXPECT_FALSE(ReadBytes(path) == before) << "the command wrote nothing";
}

// Ways to make the backup fail while the image itself can be read. The order must match the name
// tables in PrintTo and BackupRefusedName, which are indexed by value.
enum class Blocker { BakIsAFolder, FolderImmutable, FileSizeLimit };
void PrintTo(Blocker blocker, std::ostream* os) {
    static const char* const kNames[] = {"BakIsAFolder", "FolderImmutable", "FileSizeLimit"};
    *os << kNames[static_cast<int>(blocker)];
}

class CliBackupRefused : public ::testing::TestWithParam<std::tuple<BackupCase, Blocker>> {};

// With the backup impossible, the command has to stop before it touches the image, name the backup
// in its message and leave no partial copy.
TEST_P(CliBackupRefused, RefusesAndWritesNothing) {
    const auto& [c, blocker] = GetParam();
    TempDir dir;
    // A folder of its own, so that making it immutable doesn't affect the rest of the temporary
    // directory and its entries can be counted without exceptions.
    const std::string folder = dir.File("images");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string path = folder + "/image.smc";
    const Bytes before = ImageFor(c);
    ASSERT_TRUE(WriteBytes(path, before));

    CliRun run;
    switch (blocker) {
        case Blocker::BakIsAFolder:
            // A folder already has the backup's name, so no file can be put there. It must still
            // be a folder after the run.
            ASSERT_TRUE(fs::create_directory(path + ".bak"));
            run = RunCli(WithImage(c.args, path), dir.path());
            EXPECT_TRUE(fs::is_directory(path + ".bak"));
            break;
        case Blocker::FolderImmutable: {
            // An immutable folder takes no new entries, but files already in it can still be
            // written. A command that ignored the failed backup would therefore succeed in
            // changing the image.
            FileAttribute immutable(folder, FileAttribute::Immutable);
            if (!immutable.Available()) GTEST_SKIP() << immutable.Why();
            run = RunCli(WithImage(c.args, path), dir.path());
            immutable.Clear();
            EXPECT_FALSE(fs::exists(path + ".bak"));
            break;
        }
        case Blocker::FileSizeLimit: {
            // The copy cannot grow past half the image; the tool inherits the limit.
            FileSizeLimit limit(static_cast<int64_t>(before.size() / 2));
            // Skipped rather than failed where no limit can be set, as the backup would then
            // succeed.
            if (!limit.IsSet()) GTEST_SKIP() << "no file size limit";
            run = RunCli(WithImage(c.args, path), dir.path());
            break;
        }
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("quillmark-cli: The backup " + path + ".bak cannot be made: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Nothing was written."), std::string::npos) << run.err;
    EXPECT_TRUE(ReadBytes(path) == before) << "the image was written without its backup";
    // No temporary copy left behind.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    // The image alone, or the image and the folder that blocks the backup's name.
    EXPECT_EQ(files, blocker == Blocker::BakIsAFolder ? 2u : 1u);
}

// Joins the command's name and the blocker's, as in ExpandFileSizeLimit, so the twelve
// combinations of four commands and three blockers get distinct names.
std::string BackupRefusedName(
    const ::testing::TestParamInfo<std::tuple<BackupCase, Blocker>>& info) {
    static const char* const kBlockers[] = {"BakIsAFolder", "FolderImmutable", "FileSizeLimit"};
    return std::string(std::get<0>(info.param).name) +
           kBlockers[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Commands, CliBackupRefused,
                         ::testing::Combine(::testing::ValuesIn(kBackupCases),
                                            ::testing::Values(Blocker::BakIsAFolder,
                                                              Blocker::FolderImmutable,
                                                              Blocker::FileSizeLimit)),
                         BackupRefusedName);

INSTANTIATE_TEST_SUITE_P(Commands, CliBackup, ::testing::ValuesIn(kBackupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
