// Identification, addressing, the image's reads and writes, the
// opening steps and ExpandRom, with its failure paths.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "../common/FaultInjection.h"
#include "../common/Sockets.h"
#include "TestFiles.h"
#include "rom/OutputFile.h"
#include "rom/RomImage.h"
#include "text/Decoder.h"

namespace qm {
namespace {

using test::Hex;
using test::MakeImage;
using test::OpenBytes;
using test::TempDir;

// The title ends at 0x101CF, so the default size of 0x10400 holds it whole. Identification needs
// no more of the image, which keeps these files small.
std::vector<uint8_t> ImageWithTitle(const std::string& title, size_t size = 0x10400) {
    std::vector<uint8_t> bytes(title.begin(), title.end());
    return MakeImage(size, 0, {{kTitleOffset, bytes}});
}

// ---- identification ----

struct TitleCase {
    const char* name;
    std::string title;  // bytes at 0x101C0
    RomType type;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TitleCase. A failure then shows the case's name instead of a dump of its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class IdentifyTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(IdentifyTitle, GivesItsType) {
    TempDir dir;
    auto image = OpenBytes(dir, ImageWithTitle(GetParam().title));
    ASSERT_TRUE(image);
    EXPECT_EQ(IdentifyRom(*image), GetParam().type);
}

// Each title fills 15 bytes, and each has to match in full. The zero bytes are appended as
// characters because a zero inside a literal would end the string built from it: 14 characters and
// '\0' make a title that differs from an accepted one in its last byte only. The lambda's names
// become part of the test names, where googletest wants letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Titles, IdentifyTitle,
    ::testing::Values(
        TitleCase{"EarthBound", "EARTH BOUND (J)", RomType::EarthBound},
        TitleCase{"Mother2", "MOTHER-2       ", RomType::Mother2},
        TitleCase{"EarthBoundBad", "EARTH BOUND    ", RomType::EarthBoundBad},
        TitleCase{"LowerCase", "earth bound (j)", RomType::Unknown},
        TitleCase{"MixedCase", "Earth Bound (J)", RomType::Unknown},
        TitleCase{"FewerBlanksBad", std::string("EARTH BOUND   ") + '\0', RomType::Unknown},
        TitleCase{"FewerBlanksMother2", std::string("MOTHER-2      ") + '\0', RomType::Unknown},
        TitleCase{"ZeroInside", std::string("EARTH BOUND") + '\0' + "   ", RomType::Unknown},
        TitleCase{"Empty", std::string(15, '\0'), RomType::Unknown},
        TitleCase{"Other", "SUPER MARIOWRLD", RomType::Unknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Identify, ImageWithoutHeaderIsUnknown) {
    TempDir dir;
    const std::string title = "EARTH BOUND (J)";
    // 0xFFC0 is 0x101C0 less the 0x200 bytes of the header: the place of the title in a file that
    // has none. Identification looks behind a header only, so even the right title is not found
    // there.
    auto image = OpenBytes(
        dir, MakeImage(0x300000, 0, {{0xFFC0, std::vector<uint8_t>(title.begin(), title.end())}}));
    EXPECT_EQ(IdentifyRom(*image), RomType::Unknown);
}

TEST(Identify, ShortFilesReadAsFF) {
    TempDir dir;
    auto exact = ImageWithTitle("EARTH BOUND (J)", 0x101CF);  // last title byte is the last byte
    auto image = OpenBytes(dir, exact, "exact.smc");
    EXPECT_EQ(IdentifyRom(*image), RomType::EarthBound);
    // The file now ends one byte before the title does. The missing byte cannot match the closing
    // bracket, so the type falls back to Unknown, and no error is raised for the short read.
    exact.pop_back();
    auto shorter = OpenBytes(dir, exact, "short.smc");
    EXPECT_EQ(IdentifyRom(*shorter), RomType::Unknown);
    auto empty = OpenBytes(dir, {}, "empty.smc");
    EXPECT_EQ(IdentifyRom(*empty), RomType::Unknown);
}

TEST(Identify, DisplayNames) {
    EXPECT_STREQ(RomTypeName(RomType::Unknown), "Unknown/invalid ROM");
    EXPECT_STREQ(RomTypeName(RomType::EarthBound), "EarthBound ROM");
    EXPECT_STREQ(RomTypeName(RomType::Mother2), "Mother 2 ROM");
    EXPECT_STREQ(RomTypeName(RomType::EarthBoundBad), "EarthBound ROM (bad)");
    // A value outside the enumerators must still give a printable name and not run past a table or
    // return null.
    EXPECT_STREQ(RomTypeName(static_cast<RomType>(7)), "Unknown/invalid ROM");
}

// ---- addressing ----

TEST(Addressing, MapsBothWays) {
    // The mapping is one subtraction, offset = address - 0xBFFE00: 0xC51B12 gives 0x51D12, and
    // 0xC00000 gives 0x200, the first byte behind the header.
    EXPECT_EQ(SnesToFileOffset(0xC00000), 0x200);
    EXPECT_EQ(SnesToFileOffset(0xC51B12), 0x51D12);
    EXPECT_EQ(FileOffsetToSnes(0x4001FF), 0xFFFFFF);
    EXPECT_EQ(FileOffsetToSnes(0x200), 0xC00000);
    EXPECT_EQ(SnesToFileOffset(0), -0xBFFE00);  // no range check
    EXPECT_EQ(SnesToFileOffset(0x1000000), 0x400200);
    // Subtracting from INT32_MIN would overflow a signed integer, which is undefined. The expected
    // value is therefore worked out unsigned, where it wraps to 0x7F400200, and the conversion has
    // to wrap the same way.
    EXPECT_EQ(SnesToFileOffset(INT32_MIN), static_cast<int32_t>(0x80000000u - 0xBFFE00u));
}

TEST(Addressing, ValidTextRange) {
    // Both ends belong to the range: 0x51D12 is the offset of 0xC51B12, and 0x4001FF that of
    // 0xFFFFFF. The lines below ask again through the address conversion, so the two cannot drift
    // apart unnoticed.
    EXPECT_FALSE(InValidTextRange(0x51D11));
    EXPECT_TRUE(InValidTextRange(0x51D12));
    EXPECT_TRUE(InValidTextRange(0x4001FF));
    EXPECT_FALSE(InValidTextRange(0x400200));
    EXPECT_FALSE(InValidTextRange(-1));
    EXPECT_TRUE(InValidTextRange(SnesToFileOffset(0xC51B12)));
    EXPECT_TRUE(InValidTextRange(SnesToFileOffset(0xFFFFFF)));
    EXPECT_FALSE(InValidTextRange(SnesToFileOffset(0xC51B11)));
    EXPECT_FALSE(InValidTextRange(SnesToFileOffset(0x1000000)));
}

// ---- reading and writing ----

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, so a read from the wrong block would return the right
    // value. The i / 251 term shifts the pattern as it goes on: byte 0 is 0, while byte 65536 is
    // 261 & 0xFF = 5.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(RomImageRead, ReadsEveryByteAcrossWindows) {
    TempDir dir;
    const auto bytes = Pattern(200000);
    auto image = OpenBytes(dir, bytes);
    ImageReader reader(*image);
    reader.Seek(0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // ASSERT and not EXPECT: the first wrong byte ends the test instead of filling the log
        // with up to 200000 messages.
        ASSERT_EQ(reader.Get(), bytes[i]) << i;
    }
    EXPECT_EQ(reader.Get(), -1);
    // Random positions, backwards and forwards.
    for (int64_t at : {199999, 0, 65535, 65536, 131071, 4095, 4096, 150000, 1}) {
        // Several of the positions are neighbours across a multiple of 4096 or 65536, and the
        // order jumps both ways, so a buffer refilled at the wrong start shows up here although
        // the straight run above passes.
        reader.Seek(at);
        EXPECT_EQ(reader.Get(), bytes[at]) << at;
        EXPECT_EQ(reader.Tell(), at + 1);
    }
}

// Readers keep positions of their own: one reading in another block leaves
// the other where it was.
TEST(RomImageRead, ReadersKeepTheirOwnPositions) {
    TempDir dir;
    const auto bytes = Pattern(200000);
    auto image = OpenBytes(dir, bytes);
    // The readers are made over a const image: reading asks for no write access to it, and the two
    // share the image while each counts its own place.
    const RomImage& only = *image;
    ImageReader first(only, 10);
    ImageReader second(only, 150000);
    for (int64_t i = 0; i < 1000; ++i) {
        // The reads alternate, so each reader comes back after the other has read 150000 bytes
        // away. A position or a block pointer shared between them would fail in the first rounds.
        ASSERT_EQ(first.Get(), bytes[10 + i]) << i;
        ASSERT_EQ(second.Get(), bytes[150000 + i]) << i;
    }
    EXPECT_EQ(first.Tell(), 1010);
    EXPECT_EQ(second.Tell(), 151000);
}

TEST(RomImageRead, OutsideTheFileReadsAsEndOfFile) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"));
    ImageReader reader(*image);
    // A read outside the file still moves the position. From -2 the first two reads return -1 and
    // step to -1 and 0, and the third returns the file's first byte.
    reader.Seek(-2);
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_EQ(reader.Tell(), -1);
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_EQ(reader.Get(), 0x78);  // reached the file
    reader.Seek(3);
    EXPECT_EQ(reader.Get(), -1);
    // Past the end the position moves on as well: the failed read at 3 leaves it at 4.
    EXPECT_EQ(reader.Tell(), 4);
    reader.Seek(1000000);
    EXPECT_EQ(reader.Get(), -1);
    reader.Seek(2);
    EXPECT_EQ(reader.Get(), 0x02);
    EXPECT_EQ(reader.Get(), -1);
}

TEST(RomImageRead, SizeAndFileSize) {
    TempDir dir;
    auto image = OpenBytes(dir, Pattern(12345));
    // The two ways to ask for the size must agree; 12345 is no multiple of a block, so a size
    // rounded to blocks would show.
    EXPECT_EQ(image->Size(), 12345);
    EXPECT_EQ(RomFileSize(*image), 12345);
}

TEST(RomImageRead, InvalidateSeesChangesMadeElsewhere) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"));
    ImageReader reader(*image);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), 0x78);
    ASSERT_TRUE(test::WriteBytes(image->Path(), Hex("11 22 33 44")));
    // The reader holds bytes from before the rewrite, and the image knows the old size of 3.
    // Invalidate drops both, so the same reader serves the new file after a Seek and need not be
    // made again.
    image->Invalidate();
    EXPECT_EQ(image->Size(), 4);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), 0x11);
    reader.Seek(3);
    EXPECT_EQ(reader.Get(), 0x44);
}

TEST(RomImageWrite, NextReadSeesTheNewBytes) {
    TempDir dir;
    auto bytes = Pattern(100000);
    auto image = OpenBytes(dir, bytes);
    ImageReader reader(*image);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), bytes[0]);  // the window now holds the start
    std::string error;
    // Inside the window, across its end, and outside it.
    for (int64_t at : {10, 65530, 90000}) {
        const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        ASSERT_TRUE(test::Wrote(image->Write(at, data, sizeof data), &error)) << error;
        // bytes is kept as the expected content of the whole file, so later rounds and the last
        // comparison include the earlier writes.
        for (int i = 0; i < 12; ++i) bytes[at + i] = data[i];
        reader.Seek(at - 1);
        // Fourteen reads for twelve bytes written: one byte before and one after are checked too,
        // so a write that spills over its ends is noticed. At 65530 the data runs to 65541 and
        // crosses the multiple at 65536.
        for (int i = -1; i <= 12; ++i) EXPECT_EQ(reader.Get(), bytes[at + i]) << at << " " << i;
    }
    EXPECT_EQ(test::ReadBytes(image->Path()), bytes);
}

// Held bytes are the file's, across blocks too, and see a write; bytes
// outside the file, or in a file too large to hold, are not held.
TEST(RomImageRead, HeldBytesAreTheFilesUntilTheNextWrite) {
    TempDir dir;
    auto bytes = Pattern(200000);
    auto image = OpenBytes(dir, bytes);
    for (int64_t at : {0, 65530, 199990}) {
        // 65530 + 10 passes 65536, so the bytes must lie in one piece although they come from two
        // blocks. 199990 + 10 ends exactly at the file's end and is still held; one byte further
        // on, below, gives null.
        const uint8_t* held = image->Held(at, 10);
        ASSERT_NE(held, nullptr) << at;
        EXPECT_TRUE(std::equal(held, held + 10, bytes.begin() + at)) << at;
    }
    EXPECT_EQ(image->Held(199991, 10), nullptr);
    EXPECT_EQ(image->Held(-1, 1), nullptr);
    const uint8_t data[2] = {0xAB, 0xCD};
    std::string error;
    ASSERT_TRUE(test::Wrote(image->Write(65535, data, sizeof data), &error)) << error;
    // The pointer is asked for again after the write. One taken before it is not to be relied on,
    // as held bytes are good until the next write only.
    const uint8_t* held = image->Held(65535, 2);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held[0], 0xAB);
    EXPECT_EQ(held[1], 0xCD);

    const std::string path = dir.File("huge.smc");
    // One MiB above the 64 MiB up to which an image is held. The file is sparse, so it takes
    // hardly any disk space or time.
    ASSERT_TRUE(test::WriteSparseFile(path, int64_t{65} * 1024 * 1024));  // all zeros
    auto huge = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
    ASSERT_TRUE(huge) << error;
    EXPECT_EQ(huge->Held(0, 10), nullptr);
}

// Past 64 MiB the image keeps one block at a time instead of every block it
// has read; reads and writes must agree all the same.
TEST(RomImageWrite, HugeFileReadsAndWritesAgree) {
    TempDir dir;
    const std::string path = dir.File("huge.smc");
    // The odd 123 bytes leave the last block partly filled, so the end of the file falls inside a
    // block.
    const int64_t size = 65 * 1024 * 1024 + 123;
    ASSERT_TRUE(test::WriteSparseFile(path, size));  // all zeros
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    ImageReader reader(*image);
    const uint8_t data[3] = {0x78, 0x99, 0x02};
    for (int64_t at : {int64_t{10}, int64_t{40} * 1024 * 1024, size - 3}) {
        reader.Seek(at);
        EXPECT_EQ(reader.Get(), 0);  // this block is now the one held
        // Going back to the start changes which block is held before the write. For the two far
        // offsets the write then lands in a block that is not in memory, and for offset 10 in the
        // one that is. Both have to be read back correctly.
        reader.Seek(0);
        EXPECT_EQ(reader.Get(), 0);
        ASSERT_TRUE(test::Wrote(image->Write(at, data, sizeof data), &error)) << error;
        reader.Seek(at);
        for (uint8_t b : data) EXPECT_EQ(reader.Get(), b) << at;
    }
    reader.Seek(size - 1);
    EXPECT_EQ(reader.Get(), 0x02);
    EXPECT_EQ(reader.Get(), -1);
    // The first write again, after its block has given way to others: the bytes now have to come
    // from the file.
    reader.Seek(10);
    EXPECT_EQ(reader.Get(), 0x78);
    EXPECT_EQ(image->Size(), size);
}

// A write must end inside the file as it is now: the image never grows by
// a write, and a refusal says how many bytes the file lacks.
TEST(RomImageWrite, WritePastTheEndIsRefused) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"));
    ImageReader reader(*image);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), 0x78);
    const uint8_t data[2] = {0xAB, 0xCD};
    // The shortage is offset + 2 - 3: a write of two bytes at 2 in a file of three lacks 1, at 3
    // it lacks 2, and at 100 it lacks 99.
    const struct {
        int64_t at;
        const char* lacks;
    } kRefused[] = {{2, "the file lacks 1 byte"},
                    {3, "the file lacks 2 bytes"},
                    {100, "the file lacks 99 bytes"}};
    std::string error;
    for (const auto& c : kRefused) {
        EXPECT_FALSE(test::Wrote(image->Write(c.at, data, 2), &error)) << c.at;
        EXPECT_NE(error.find(image->Path()), std::string::npos) << error;
        EXPECT_NE(error.find(c.lacks), std::string::npos) << error;
        EXPECT_NE(error.find("(3 bytes)"), std::string::npos) << error;
    }
    // A refused write is refused whole. At offset 2 its first byte would have fitted, yet the file
    // keeps its 02.
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("78 99 02"));
    ASSERT_TRUE(test::Wrote(image->Write(1, data, 2), &error)) << error;  // ends at the end: fine
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("78 AB CD"));
    // The reader buffered the start of the file before the write, so this read shows that the
    // write reached the buffer as well.
    reader.Seek(1);
    EXPECT_EQ(reader.Get(), 0xAB);
}

// The observer sees each write just before and after it, with what the file
// held then; a refusal stops the write with its reason, a write the image
// refuses itself reaches it not at all, and its own writes are not shown to it.
struct Observed {
    std::string what;  // "b@1+2 a@1+2 ...": each call, offset and count
    // The byte at the write's offset, read while BeforeWrite runs. It must be the old value, or
    // the observer would be called too late to save what the write replaces.
    uint8_t seenBefore = 0;
    // When set, BeforeWrite fails with this text, and the caller of Write must receive it
    // unchanged.
    const char* refuse = nullptr;
    bool writeBack = false;  // writes a byte of its own before each write

    // The watch only refers to its log, which has to outlive it. Keeping the two apart lets a test
    // change refuse and writeBack while the watch is in place.
    struct Watch : WriteObserver {
        Observed& log;
        explicit Watch(Observed& l) : log(l) {}
        Result BeforeWrite(RomImage& image, int64_t offset, size_t count) override {
            log.what += "b@" + std::to_string(offset) + "+" + std::to_string(count) + " ";
            log.seenBefore = static_cast<uint8_t>(ImageReader(image, offset).Get());
            if (log.writeBack) {
                const uint8_t mark = 0xEE;
                // This write goes through the same image while an observed write is under way. If
                // it were shown to the observer again, BeforeWrite would call itself without end.
                // Its failure is passed on and stops the outer write.
                if (Result written = image.Write(0, &mark, 1); !written.ok) return written;
            }
            if (!log.refuse) return Result::Done();
            return Result::Failed(log.refuse);
        }
        void AfterWrite(RomImage&, int64_t offset, const uint8_t* data, size_t count) override {
            log.what += "a@" + std::to_string(offset) + "+" + std::to_string(count) + "=" +
                        std::to_string(data[0]) + " ";
        }
    };
};

TEST(RomImageWrite, ObserverSeesEveryWriteAndMayRefuseIt) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02 00"));
    ASSERT_TRUE(image);
    Observed log;
    Observed::Watch watch(log);
    const uint8_t data[2] = {0xAB, 0xCD};
    std::string error;
    {
        ScopedWriteObserver scope(*image, &watch);
        ASSERT_TRUE(test::Wrote(image->Write(1, data, 2), &error)) << error;
        // The order of the entries is the order of the calls, and 171 is 0xAB, the first byte
        // written.
        EXPECT_EQ(log.what, "b@1+2 a@1+2=171 ");
        EXPECT_EQ(log.seenBefore, 0x99);

        log.what.clear();
        // Two bytes at 3 would end at 5 in a file of 4. The image checks this before it asks the
        // observer, so no backup or log entry arises for a write that cannot happen.
        EXPECT_FALSE(test::Wrote(image->Write(3, data, 2), &error));  // past the end: not shown
        EXPECT_EQ(log.what, "");

        log.refuse = "The backup cannot be made.";
        EXPECT_FALSE(test::Wrote(image->Write(0, data, 2), &error));
        EXPECT_EQ(error, "The backup cannot be made.");
        // A lone "b" without its "a": after a refusal AfterWrite is not called, and the file still
        // holds the result of the first write.
        EXPECT_EQ(log.what, "b@0+2 ");
        EXPECT_EQ(test::ReadBytes(image->Path()), Hex("78 AB CD 00"));

        log.what.clear();
        log.refuse = nullptr;
        log.writeBack = true;
        ASSERT_TRUE(test::Wrote(image->Write(3, data, 1), &error)) << error;
        // One pair only, although two writes took place. The observer's own 0xEE at offset 0
        // appears in the file below but not in the log.
        EXPECT_EQ(log.what, "b@3+1 a@3+1=171 ");
        EXPECT_EQ(test::ReadBytes(image->Path()), Hex("EE AB CD AB"));
    }
    // The end of the scope puts back what was there before, here no observer, so the next write
    // leaves the log empty.
    EXPECT_EQ(image->GetWriteObserver(), nullptr);
    log.what.clear();
    ASSERT_TRUE(test::Wrote(image->Write(0, data, 1), &error)) << error;
    EXPECT_EQ(log.what, "");
}

// A command that watches its own writes inside one watched as a whole:
// both see each write, the outer first, and an outer refusal stops it.
TEST(RomImageWrite, ObserversInsideOneAnotherBothSeeTheWrite) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02 00"));
    ASSERT_TRUE(image);
    Observed outerLog, innerLog;
    Observed::Watch outer(outerLog), inner(innerLog);
    const uint8_t data[1] = {0xAB};
    std::string error;
    // Declared before the inner scope and ended after it. Scopes have to nest like this, since
    // each one restores the observer it found.
    ScopedWriteObserver whole(*image, &outer);
    {
        ScopedWriteObserver own(*image, &inner);
        ASSERT_TRUE(test::Wrote(image->Write(1, data, 1), &error)) << error;
        // Set between two writes, so the first passes both observers and the second is stopped by
        // the outer one. The inner log has no "b@2+1", which shows that the outer is asked first.
        outerLog.refuse = "The backup cannot be made.";
        EXPECT_FALSE(test::Wrote(image->Write(2, data, 1), &error));
        EXPECT_EQ(error, "The backup cannot be made.");
    }
    EXPECT_EQ(outerLog.what, "b@1+1 a@1+1=171 b@2+1 ");
    EXPECT_EQ(innerLog.what, "b@1+1 a@1+1=171 ");
    // The image holds the scope object itself and not the Watch passed to it. After the inner
    // scope ends, the outer scope must be back in place.
    EXPECT_EQ(image->GetWriteObserver(), &whole);
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("78 AB 02 00"));
}

// Another program cuts the file while it is open: a write is measured
// against the file as it is now, and is not allowed to grow it back.
TEST(RomImageWrite, FileCutElsewhereIsNotRegrown) {
    TempDir dir;
    auto bytes = Pattern(100000);
    auto image = OpenBytes(dir, bytes);
    ImageReader reader(*image);
    reader.Seek(99999);
    EXPECT_EQ(reader.Get(), bytes[99999]);  // the end is buffered
    // truncate cuts the file by its path while the image has it open, and the image is not told.
    // The reader still buffers bytes from behind the new end.
    ASSERT_EQ(truncate(image->Path().c_str(), 50000), 0);
    const uint8_t data[2] = {1, 2};
    std::string error;
    EXPECT_FALSE(test::Wrote(image->Write(60000, data, 2), &error));
    // Measured against the file's size at the moment of the write: 60000 + 2 - 50000 = 10002. The
    // size of 100000 known from opening would have let the write through and left a hole of zeros.
    EXPECT_NE(error.find("(50000 bytes); the file lacks 10002 bytes"), std::string::npos) << error;
    EXPECT_EQ(test::FileSize(image->Path()), 50000);
    // Ends exactly at the new end of 50000, so it is allowed and leaves the size as it is.
    ASSERT_TRUE(test::Wrote(image->Write(49998, data, 2), &error)) << error;
    bytes.resize(50000);
    bytes[49998] = 1;
    bytes[49999] = 2;
    EXPECT_EQ(test::ReadBytes(image->Path()), bytes);
    reader.Seek(49999);
    EXPECT_EQ(reader.Get(), 2);
    EXPECT_EQ(reader.Get(), -1) << "the buffered bytes past the cut are still served";
}

// SizeNow notices a file rewritten elsewhere (its size or its modification
// time changed) and drops the bytes buffered from before.
TEST(RomImageRead, SizeNowSeesAFileChangedElsewhere) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02 03"));
    ImageReader reader(*image);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), 0x78);
    std::string error;
    ASSERT_TRUE(test::WriteBytes(image->Path(), Hex("11 22 33 44")));  // same size
    // The size has not changed, and a rewrite soon after the first may fall into the same clock
    // tick. Setting the modification time to one second after the epoch makes sure that it
    // differs.
    const timespec old[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, image->Path().c_str(), old, 0), 0);
    EXPECT_EQ(image->SizeNow().value, 4);
    reader.Seek(0);
    EXPECT_EQ(reader.Get(), 0x11);
    // This time the size differs as well, 2 bytes instead of 4, and Size must follow it.
    // LoadedSize, checked below, must not: it is the mark against which later changes are
    // measured.
    ASSERT_TRUE(test::WriteBytes(image->Path(), Hex("55 66")));
    EXPECT_EQ(image->SizeNow().value, 2);
    EXPECT_EQ(image->Size(), 2);
    reader.Seek(1);
    EXPECT_EQ(reader.Get(), 0x66);
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_EQ(image->LoadedSize(), 4) << "the size it was opened with is kept";
}

TEST(RomImageWrite, ReadOnlyImageRefusesAndSaysSo) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"), "ro.smc", RomImage::Access::ReadOnly);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsReadOnly());
    const uint8_t data[1] = {0x55};
    std::string error;
    // The refusal has to come as a message that names the file and says read-only, since the
    // caller shows it as it is.
    EXPECT_FALSE(test::Wrote(image->Write(0, data, 1), &error));
    EXPECT_NE(error.find(image->Path()), std::string::npos) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("78 99 02"));
}

TEST(RomImageWrite, SystemFailureIsReportedWithItsReason) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("01 02 03"));
    const uint8_t data[3] = {7, 8, 9};
    std::string error;
    {
        // With one byte allowed, the system may take the first of the three bytes before it fails.
        // The image must then put the old byte back, or the file would be left half written. The
        // limit ends with this block, before the file is read again.
        test::FileSizeLimit limit(1);  // the write reaches past the limit
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(test::Wrote(image->Write(0, data, 3), &error));
    }
    EXPECT_NE(error.find(image->Path()), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("01 02 03"))
        << "the part written was not taken back";
}

TEST(RomImageWrite, NegativeOffsetIsRefused) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"));
    const uint8_t data[1] = {0x55};
    std::string error;
    // One byte at -1 would end at 0, inside the file, so a check of the end alone would accept it.
    // The start has to be checked for itself.
    EXPECT_FALSE(test::Wrote(image->Write(-1, data, 1), &error));
    EXPECT_FALSE(error.empty());
}

// ---- opening ----

class CurrentDirectory {
public:
    // The current directory belongs to the whole process, so the old one is kept and restored by
    // the destructor; otherwise later tests would run in a directory that is gone. Declare it
    // after the TempDir: it is then destroyed first, and the directory is left before it is
    // removed.
    explicit CurrentDirectory(const std::string& to) {
        char buffer[4096];
        saved_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    // The "!" is there because GCC warns about an ignored chdir result even when it is cast to
    // void. A destructor has no way to report the failure.
    ~CurrentDirectory() { (void)!chdir(saved_.c_str()); }

private:
    std::string saved_;
};

TEST(RomImageOpen, PathIsAbsoluteAndFileNameIsBare) {
    TempDir dir;
    ASSERT_TRUE(test::WriteBytes(dir.File("game.smc"), Hex("00")));
    CurrentDirectory here(dir.path());
    Valued<std::unique_ptr<RomImage>> opened =
        RomImage::Open("game.smc", RomImage::Access::ReadWrite);
    ASSERT_TRUE(opened.ok) << opened.message;
    const std::unique_ptr<RomImage> image = std::move(opened.value);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Path().front(), '/');
    // Compared as paths and not as strings, so a doubled slash makes no difference.
    EXPECT_EQ(std::filesystem::path(image->Path()), std::filesystem::path(dir.File("game.smc")));
    EXPECT_EQ(image->FileName(), "game.smc");
}

TEST(RomImageOpen, NeverCreatesOrTruncates) {
    TempDir dir;
    // ReadWrite is the mode in which an open could create the file. The size of -1 below stands
    // for no file at that path.
    const auto missing = RomImage::Open(dir.File("missing.smc"), RomImage::Access::ReadWrite);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.value);
    EXPECT_EQ(test::FileSize(dir.File("missing.smc")), -1);
    ASSERT_TRUE(test::WriteBytes(dir.File("x.smc"), Hex("01 02 03")));
    const auto opened = RomImage::Open(dir.File("x.smc"), RomImage::Access::ReadWrite);
    EXPECT_TRUE(opened.ok);
    EXPECT_TRUE(opened.value);
    // Still three bytes: opening for writing must not empty the file.
    EXPECT_EQ(test::FileSize(dir.File("x.smc")), 3);
}

TEST(OpenRom, AcceptsEarthBoundImages) {
    TempDir dir;
    ASSERT_TRUE(test::WriteBytes(dir.File("eb.smc"), ImageWithTitle("EARTH BOUND (J)")));
    auto result = OpenRom(dir.File("eb.smc"));
    // An accepted image comes with its type, an image open for writing when no access is named,
    // and no message. A caller may take an empty message to mean that there is nothing to show.
    EXPECT_EQ(result.outcome, OpenRomResult::Outcome::Accepted);
    EXPECT_EQ(result.type, RomType::EarthBound);
    ASSERT_TRUE(result.image);
    EXPECT_FALSE(result.image->IsReadOnly());
    EXPECT_TRUE(result.message.empty());
}

TEST(OpenRom, AcceptsTheBadTitleWithoutWarning) {
    TempDir dir;
    ASSERT_TRUE(test::WriteBytes(dir.File("bad.smc"), ImageWithTitle("EARTH BOUND    ")));
    auto result = OpenRom(dir.File("bad.smc"));
    // This title has its own type but is accepted like the normal one. Only the type's name tells
    // the user of it.
    EXPECT_EQ(result.outcome, OpenRomResult::Outcome::Accepted);
    EXPECT_EQ(result.type, RomType::EarthBoundBad);
    EXPECT_TRUE(result.image);
    EXPECT_TRUE(result.message.empty());
    EXPECT_STREQ(RomTypeName(result.type), "EarthBound ROM (bad)");
}

TEST(OpenRom, RefusesMother2) {
    TempDir dir;
    ASSERT_TRUE(test::WriteBytes(dir.File("m2.smc"), ImageWithTitle("MOTHER-2       ")));
    auto result = OpenRom(dir.File("m2.smc"));
    EXPECT_EQ(result.outcome, OpenRomResult::Outcome::RefusedMother2);
    EXPECT_EQ(result.type, RomType::Mother2);
    // A refusal hands back no image, but still says which type it found. The texts are compared as
    // literals, both in the result and in the constants, so neither can change alone.
    EXPECT_FALSE(result.image);
    EXPECT_EQ(result.message, "This program does not work with the Mother 2 ROM.");
    EXPECT_EQ(result.caption, "Mother 2 ROM Not Supported");
    EXPECT_STREQ(kMother2Message, "This program does not work with the Mother 2 ROM.");
    EXPECT_STREQ(kMother2Caption, "Mother 2 ROM Not Supported");
}

TEST(OpenRom, RefusesUnrecognisedImages) {
    TempDir dir;
    // One lower-case letter is the only difference from the accepted title: the match is exact in
    // case.
    ASSERT_TRUE(test::WriteBytes(dir.File("x.smc"), ImageWithTitle("EARTH BOUND (j)")));
    auto result = OpenRom(dir.File("x.smc"));
    EXPECT_EQ(result.outcome, OpenRomResult::Outcome::RefusedUnknown);
    EXPECT_EQ(result.type, RomType::Unknown);
    EXPECT_FALSE(result.image);
    EXPECT_EQ(result.message, "This is an unrecognized ROM.");
    EXPECT_EQ(result.caption, "Bad ROM");
    EXPECT_STREQ(kUnknownMessage, "This is an unrecognized ROM.");
    EXPECT_STREQ(kUnknownCaption, "Bad ROM");
}

TEST(OpenRom, FileThatCannotBeOpenedNamesFileAndReason) {
    TempDir dir;
    const std::string missing = dir.File("missing.smc");
    auto result = OpenRom(missing);
    EXPECT_EQ(result.outcome, OpenRomResult::Outcome::CannotOpen);
    EXPECT_FALSE(result.image);
    // The message must name the file and give the system's reason, so the user can tell a wrong
    // path from a missing right.
    EXPECT_NE(result.message.find(missing), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(std::strerror(ENOENT)), std::string::npos) << result.message;

    auto folder = OpenRom(dir.path());
    EXPECT_EQ(folder.outcome, OpenRomResult::Outcome::CannotOpen);
    // The system lets a program open a directory for reading, so this case fails only if the image
    // checks what it has opened. The reason is the same EISDIR that opening for writing gives.
    auto folderRo = OpenRom(dir.path(), RomImage::Access::ReadOnly);
    EXPECT_EQ(folderRo.outcome, OpenRomResult::Outcome::CannotOpen);
    EXPECT_NE(folderRo.message.find(std::strerror(EISDIR)), std::string::npos) << folderRo.message;

    auto empty = OpenRom("");  // the cancelled file dialog
    EXPECT_EQ(empty.outcome, OpenRomResult::Outcome::CannotOpen);
    EXPECT_FALSE(empty.message.empty());
}

TEST(OpenRom, ReadOnlyAccess) {
    TempDir dir;
    ASSERT_TRUE(test::WriteBytes(dir.File("eb.smc"), ImageWithTitle("EARTH BOUND (J)")));
    auto result = OpenRom(dir.File("eb.smc"), RomImage::Access::ReadOnly);
    ASSERT_EQ(result.outcome, OpenRomResult::Outcome::Accepted);
    // The access asked for has to reach the image itself and not just the opening step.
    EXPECT_TRUE(result.image->IsReadOnly());
}

// Anything but a regular file is refused at once, naming the path and what
// it is: an ordinary open of a FIFO would wait for a writer for ever.
std::string BlockDevice() {
    // With an error code a /dev that cannot be listed ends the loop instead of throwing. The empty
    // string means that no block device was found, as is common in containers, and the test skips
    // that case.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
        if (entry.is_block_file(ec)) return entry.path().string();
    return "";
}

TEST(RomImageOpen, NotARegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.smc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        const char* says;
    } kCases[] = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
        {test::SocketAt(dir.File("socket.smc")), "it is a socket, not a regular file"},
        {BlockDevice(), "it is a block device, not a regular file"},
        {dir.path(), std::strerror(EISDIR)},
    };
    alarm(60);  // a hang ends the test instead of the run
    for (const auto& c : kCases) {
        if (c.path.empty()) continue;  // none of that kind here
        // Both accesses are tried, because an open for reading and one for writing behave
        // differently on a FIFO and on a directory. The outcome and the whole message must be the
        // same for both.
        for (auto access : {RomImage::Access::ReadWrite, RomImage::Access::ReadOnly}) {
            const OpenRomResult open = OpenRom(c.path, access);
            EXPECT_EQ(open.outcome, OpenRomResult::Outcome::CannotOpen) << c.path;
            EXPECT_EQ(open.message, "Cannot open " + c.path + ": " + c.says);
        }
    }
    // Cancels the pending alarm, which would otherwise go off during a later test.
    alarm(0);
}

// ---- the open image as a file to write ----

TEST(SameFile, TheImageThroughAnyPathOrLink) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 02"));
    const std::string path = image->Path();
    // The target is relative and is resolved from the link's own directory, so it names the image
    // whatever the current directory is.
    ASSERT_EQ(symlink("image.smc", dir.File("link.txt").c_str()), 0);
    // A hard link is a second name for the same file, with nothing in its path to show it.
    // Comparing paths, even resolved ones, would miss it; the file's identity has to be compared.
    ASSERT_EQ(link(path.c_str(), dir.File("hard.txt").c_str()), 0);
    // Same bytes, different file: writing to it does the image no harm, so it must not count as
    // the image.
    ASSERT_TRUE(test::WriteBytes(dir.File("copy.smc"), Hex("78 99 02")));
    ASSERT_EQ(symlink("missing.smc", dir.File("dangling.txt").c_str()), 0);
    // The directory has to exist, since the system looks up "sub" before it follows the "..".
    std::filesystem::create_directory(dir.File("sub"));
    CurrentDirectory here(dir.path());
    for (const std::string& same : {path, dir.File("sub/../image.smc"), std::string("image.smc"),
                                    std::string("./link.txt"), dir.File("hard.txt")}) {
        const SameFileResult r = IsTheOpenImage(*image, same);
        EXPECT_TRUE(r.same) << same;
        // rfind with position 0 tests for a beginning. The message starts with the path as the
        // caller gave it and also names the image's own path, so the user sees both names of the
        // one file.
        EXPECT_EQ(r.message.rfind(same + " is the open image", 0), 0u) << r.message;
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("Nothing was written."), std::string::npos) << r.message;
    }
    // Paths that lead to no file, to a directory or nowhere at all answer "not the same" and are
    // no error here. Opening them is left to the caller.
    for (const std::string& other : {dir.File("copy.smc"), dir.File("missing.smc"),
                                     dir.File("dangling.txt"), dir.path(), std::string("")}) {
        EXPECT_FALSE(IsTheOpenImage(*image, other).same) << other;
    }
}

// ---- ExpandRom ----

// ExpandRom's result as 1 grew, 0 already long enough, -1 failed; *error
// receives its message.
int Expanded(RomImage& image, std::string* error) {
    const ExpandRomResult result = ExpandRom(image, kExpandedImageLimit);
    *error = result.message;
    // A failure is looked at first, so grew counts only for a result that is ok.
    return !result.ok ? -1 : result.grew ? 1 : 0;
}

// A sparse file of the given size (zeros), quick to make at 4 MB.
void MakeSizedFile(const std::string& path, int64_t size) {
    // truncate needs an existing file, so an empty one is made first. An ASSERT in a helper leaves
    // only the helper, and the test itself goes on.
    ASSERT_TRUE(test::WriteBytes(path, {}));
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

void ExpectFiller(const std::vector<uint8_t>& bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) {
        // The filler is a run of 256 bytes, 255 zeros and a 0x02, counted from where it starts and
        // not from offset 0. Started at 0x300200, the first 0x02 lies at 0x3002FF.
        const uint8_t want = ((i - from) % 256 == 255) ? 0x02 : 0x00;
        if (bytes[i] != want) {
            ADD_FAILURE() << "byte at 0x" << std::hex << i << " is " << int(bytes[i]);
            // One wrong byte is reported and the rest skipped, as a shifted pattern would give
            // thousands of messages.
            return;
        }
    }
}

struct ExpandCase {
    const char* name;
    int64_t size;
    int expected;
    int64_t sizeAfter;
};
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class ExpandSizes : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandSizes, GrowsToTheTarget) {
    TempDir dir;
    const std::string path = dir.File("image.smc");
    MakeSizedFile(path, GetParam().size);
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(Expanded(*image, &error), GetParam().expected) << error;
    EXPECT_TRUE(image->IsOpen());
    EXPECT_EQ(test::FileSize(path), GetParam().sizeAfter);
    // The image's own idea of its size must agree with the file on disk, whether it grew or not.
    EXPECT_EQ(image->Size(), GetParam().sizeAfter);
    // Filler is looked for only where the file grew, and it must begin right at the old end.
    if (GetParam().sizeAfter > GetParam().size) {
        ExpectFiller(test::ReadBytes(path), static_cast<size_t>(GetParam().size));
    }
}

// The image grows by whole blocks of 256 bytes until it has at least 0x4001FF. One byte short,
// 0x4001FE, therefore still gains a full block and ends at 0x4002FE. From 0x300200 it takes 4096
// blocks: after 4095 the size is 0x400100, which is too small, and the next one gives 0x400200.
INSTANTIATE_TEST_SUITE_P(Sizes, ExpandSizes,
                         ::testing::Values(ExpandCase{"OneShort", 0x4001FE, 1, 0x4002FE},
                                           ExpandCase{"AtTarget", 0x4001FF, 0, 0x4001FF},
                                           ExpandCase{"Larger", 0x500000, 0, 0x500000},
                                           ExpandCase{"Usual", 0x300200, 1, 0x400200},
                                           ExpandCase{"Empty", 0, 1, 0x400200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandRom, UsualImageGetsTheFillerPattern) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    const std::string path = dir.File("image.smc");
    // Filled with the pattern and not with zeros, so filler written over the old bytes would be
    // seen in the comparison below.
    auto before = Pattern(0x300200);
    ASSERT_TRUE(test::WriteBytes(path, before));
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    ImageReader reader(*image);
    // The last byte of the old file. Reading it puts the block at the old end into the buffer, and
    // the decodes below would get stale data if the expansion left it there.
    reader.Seek(0x3001FF);
    EXPECT_EQ(reader.Get(), before[0x3001FF]);  // something in the window before
    ASSERT_EQ(Expanded(*image, &error), 1) << error;
    const auto after = test::ReadBytes(path);
    ASSERT_EQ(after.size(), 0x400200u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after[0x3002FF], 0x02);
    EXPECT_EQ(after[0x4001FF], 0x02);
    EXPECT_EQ(after[0x300200], 0x00);
    ExpectFiller(after, 0x300200);

    // The reopened image works without being reopened by hand.
    int32_t size = 0;
    char text[kEditTextSize];
    // The filler reads as a text of its own: 255 zero bytes and the 02 that ends a string, 256
    // bytes in all.
    DecodeString(*image, TextDictionary, Log, 0x300200, text, true, false, size);
    EXPECT_EQ(size, 256);
    const uint8_t data[3] = {0x78, 0x99, 0x02};
    // The reopened stream must take writes as before. The three bytes replace the start of the
    // filler and decode as "Hi" and the end code.
    ASSERT_TRUE(test::Wrote(image->Write(0x300200, data, 3), &error)) << error;
    EXPECT_EQ(DecodeText(*image, TextDictionary, 0x300200, true, &size), "Hi[02]");
    EXPECT_EQ(size, 3);
    // A second expansion finds 0x400200 bytes, which is past the target, and changes nothing.
    EXPECT_EQ(Expanded(*image, &error), 0);
}

TEST(ExpandRom, ReopensByFullPathNotByCurrentDirectory) {
    TempDir dir, elsewhere;
    const std::string path = dir.File("image.smc");
    const std::string decoy = elsewhere.File("image.smc");
    MakeSizedFile(path, 0x300200);
    // A file of the same bare name waits in the directory that is current during the expansion. If
    // the image reopened itself by its name alone, the filler would go into this one.
    ASSERT_TRUE(test::WriteBytes(decoy, Hex("01 02 03")));
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image);
    {
        CurrentDirectory there(elsewhere.path());
        ASSERT_EQ(Expanded(*image, &error), 1) << error;
    }
    EXPECT_EQ(test::FileSize(path), 0x400200);
    EXPECT_EQ(test::ReadBytes(decoy), Hex("01 02 03"));
}

// The image's stream stays open until appending is possible, so an image
// removed meanwhile is not expanded, not recreated, and stays loaded.
TEST(ExpandRom, ImageRemovedMeanwhileFailsAndKeepsItLoaded) {
    TempDir dir;
    const std::string path = dir.File("image.smc");
    MakeSizedFile(path, 0x300200);
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image);
    // unlink removes the name only. The open stream keeps the file's content alive, which is why
    // the image can still tell its size of 0x300200 at the end.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(Expanded(*image, &error), -1);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(test::FileSize(path), -1) << "no file may be created at the image's path";
    EXPECT_TRUE(image->IsOpen());
    EXPECT_EQ(image->Size(), 0x300200);
}

// Filler appended to a file that another program cut or grew since it was
// opened would not land where the listings expect it: nothing is written.
TEST(ExpandRom, FileChangedSinceOpenedIsNotTouched) {
    // Cut, grown by one filler block, and grown to the full size. The last would pass as already
    // long enough if only the present size counted, but it must fail with -1 and not return 0.
    for (const int64_t changedTo : {int64_t{0x50000}, int64_t{0x300300}, int64_t{0x400200}}) {
        TempDir dir;
        const std::string path = dir.File("image.smc");
        MakeSizedFile(path, 0x300200);
        std::string error;
        auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(truncate(path.c_str(), changedTo), 0);
        EXPECT_EQ(Expanded(*image, &error), -1) << changedTo;
        // 3146240 is 0x300200 in decimal. The message gives both sizes, so the user can see what
        // happened to the file.
        EXPECT_NE(error.find(path +
                             " changed size since it was opened: it was 3146240 bytes and is now " +
                             std::to_string(changedTo) + " bytes"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("Nothing was written"), std::string::npos) << error;
        EXPECT_EQ(test::FileSize(path), changedTo);
        EXPECT_TRUE(image->IsOpen());
    }
}

TEST(ExpandRom, ReadOnlyImageIsNotExpanded) {
    TempDir dir;
    const std::string path = dir.File("image.smc");
    MakeSizedFile(path, 0x300200);
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
    ASSERT_TRUE(image);
    // The refusal has to come before anything is closed or appended: the image stays open and the
    // file keeps its size.
    EXPECT_EQ(Expanded(*image, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(image->IsOpen());
    EXPECT_EQ(test::FileSize(path), 0x300200);
}

// A write that the system refuses (the file-size limit, in a child process so
// the limit stays there) is reported, and the image stays open.
TEST(ExpandRom, WriteFailureIsReported) {
    TempDir dir;
    const std::string path = dir.File("image.smc");
    MakeSizedFile(path, 0x300200);
    const std::string report = dir.File("report.txt");
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process at the limit. When it is ignored, the write fails
        // with EFBIG instead, and that is the failure to be reported.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes beyond the image, so the expansion gets past its checks and fails while it is
        // writing filler.
        struct rlimit limit = {0x300200 + 4096, 0x300200 + 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        std::string error;
        auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
        if (!image) _exit(11);
        const int result = Expanded(*image, &error);
        // The exit status holds only a small number, so the message travels to the parent in a
        // file. It is short and stays far below the limit.
        FILE* f = std::fopen(report.c_str(), "w");
        if (f) {
            std::fputs(error.c_str(), f);
            std::fclose(f);
        }
        // Each step has its own exit code, so the parent's failure message tells which one went
        // wrong. _exit runs no destructors: the child's copy of TempDir would otherwise remove the
        // directory the parent still reads from.
        if (result != -1) _exit(12);
        if (!image->IsOpen()) _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child; without this check the exit code below would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto bytes = test::ReadBytes(report);
    const std::string message(bytes.begin(), bytes.end());
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
}

}  // namespace
}  // namespace qm
