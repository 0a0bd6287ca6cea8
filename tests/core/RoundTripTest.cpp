// Every string of several generated images that ends
// with END OF STRING, holds no dictionary reference and neither of the
// character bytes 8B and 8D encodes back from its EditText (codes on) to
// exactly its own bytes. Strings with references come back with each word
// spelled out, so they grow.

#include <gtest/gtest.h>

#include <set>

#include "../common/Listing.h"
#include "TestFiles.h"
#include "index/EntryTable.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::TempDir;
using test::ToHex;

// The string's items walked independently of DecodeString: whether it ends
// with END OF STRING, what it holds, and the bytes its EditText must encode
// to (each dictionary reference replaced by its word's character bytes).
struct Walk {
    bool endsWithEnd = false;
    bool hasReference = false;
    bool hasBracketByte = false;
    std::vector<uint8_t> own;       // the string's bytes
    std::vector<uint8_t> expected;  // what encoding its text must give
};

Walk WalkString(const RomImage& image, const Dictionary& TextDictionary, int32_t offset) {
    Walk w;
    ImageReader reader(image, offset);
    auto next = [&]() {
        const uint8_t b = static_cast<uint8_t>(reader.Get());
        w.own.push_back(b);
        return b;
    };
    while (w.own.size() < static_cast<size_t>(kEditTextSize)) {
        const uint8_t b = next();
        switch (ClassifyByte(b)) {
            case ByteClass::Character:
                if (b == 0x8B || b == 0x8D) w.hasBracketByte = true;
                w.expected.push_back(b);
                break;
            case ByteClass::DictionaryRef: {
                w.hasReference = true;
                const uint8_t c = next();
                for (const char* p = TextDictionary[(b - 0x15) * 256 + c]; *p; ++p) {
                    w.expected.push_back(static_cast<uint8_t>(*p + 0x30));
                }
                break;
            }
            case ByteClass::ControlCode: {
                w.expected.push_back(b);
                const int64_t at = reader.Tell();
                const int sub = HasSubCode(b) ? reader.Get() : kNoSubCode;
                reader.Seek(at);
                const ControlCodeRow* row =
                    FindControlCode(b, sub < 0 && HasSubCode(b) ? 0xFF : sub);
                for (int i = 0; row && i < row->n; ++i) w.expected.push_back(next());
                if (b == 0x02) {
                    w.endsWithEnd = true;
                    return w;
                }
                break;
            }
        }
    }
    return w;
}

struct ImageCase {
    const char* name;
    build::ImageOptions options;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

build::ImageOptions Seeded(uint32_t seed, bool expanded = false) {
    build::ImageOptions options;
    options.seed = seed;
    options.expanded = expanded;
    return options;
}

class GeneratedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(GeneratedImage, EveryPlainStringEncodesBackToItsOwnBytes) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    const std::string path = dir.File("generated.smc");
    std::string error;
    build::ImageFacts facts;
    ASSERT_TRUE(build::WriteImage(path, GetParam().options, &error, &facts)) << error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    TextDictionary = LoadDictionary(*image);

    // Every string any listing reaches.
    std::set<int32_t> offsets;
    for (ListingMode mode :
         {ListingMode::PointerTable, ListingMode::RawText, ListingMode::ExpandedRom}) {
        if (mode == ListingMode::ExpandedRom && !GetParam().options.expanded) continue;
        test::BuildTable(*image, TextDictionary, Log, mode, EntryTable);
        for (const TextEntry& e : EntryTable.entries) offsets.insert(SnesToFileOffset(e.pointer));
    }
    for (const auto& s : facts.rawStrings) offsets.insert(s.offset);

    int plain = 0, withWords = 0;
    std::vector<uint8_t> encoded;
    char text[kEditTextSize];
    for (int32_t offset : offsets) {
        const Walk w = WalkString(*image, TextDictionary, offset);
        if (!w.endsWithEnd || w.hasBracketByte) continue;
        int32_t size = 0;
        DecodeString(*image, TextDictionary, Log, offset, text, true, false, size);
        ASSERT_EQ(size, static_cast<int32_t>(w.own.size())) << std::hex << offset;
        // The log takes the interpreter's own road; text, size and the flag
        // it leaves must not depend on which road was taken.
        const bool knownWithoutLog = Log.PrevCodeKnown;
        char logged[kEditTextSize];
        int32_t loggedSize = 0;
        DecodeString(*image, TextDictionary, Log, offset, logged, true, true, loggedSize);
        ASSERT_STREQ(logged, text) << std::hex << offset;
        ASSERT_EQ(loggedSize, size) << std::hex << offset;
        ASSERT_EQ(Log.PrevCodeKnown, knownWithoutLog) << std::hex << offset;
        int32_t count = 0;
        EncodeText(text, encoded, count);
        if (!w.hasReference) {
            ++plain;
            ASSERT_EQ(ToHex(encoded), ToHex(w.own))
                << "string at 0x" << std::hex << offset << ": " << text;
            ASSERT_EQ(MeasureEditText(text), size) << std::hex << offset;
        } else if (w.expected.size() <
                   static_cast<size_t>(kEditTextSize) / 3) {  // its text fits whole
            ++withWords;
            ASSERT_EQ(ToHex(encoded), ToHex(w.expected))
                << "string at 0x" << std::hex << offset << ": " << text;
        }
    }
    // The images must hold plenty of both kinds, or this test proves nothing.
    EXPECT_GT(plain, 1000);
    EXPECT_GT(withWords, 1000);
    RecordProperty("plainStrings", plain);
    RecordProperty("stringsWithWords", withWords);
}

INSTANTIATE_TEST_SUITE_P(Images, GeneratedImage,
                         ::testing::Values(ImageCase{"Seed1", Seeded(1)},
                                           ImageCase{"Seed2", Seeded(2)},
                                           ImageCase{"Seed3", Seeded(3)},
                                           ImageCase{"SeedC0FFEE", Seeded(0xC0FFEE)},
                                           ImageCase{"Seed7Expanded", Seeded(7, true)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing a decoded text back in place leaves the image byte for byte as it
// was: over every plain string of the listing.
TEST(GeneratedImageWrite, WritingEveryPlainStringBackChangesNothing) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    const std::string path = dir.File("generated.smc");
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, Seeded(11), &error)) << error;
    const auto before = test::ReadBytes(path);
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    TextDictionary = LoadDictionary(*image);
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    const std::vector<TextEntry> entries = EntryTable.entries;
    char text[kEditTextSize];
    int written = 0;
    for (const TextEntry& e : entries) {
        const int32_t offset = SnesToFileOffset(e.pointer);
        const Walk w = WalkString(*image, TextDictionary, offset);
        if (!w.endsWithEnd || w.hasBracketByte || w.hasReference) continue;
        int32_t size = 0;
        DecodeString(*image, TextDictionary, Log, offset, text, true, false, size);
        const Valued<int32_t> count = WriteEncodedText(*image, offset, text);
        ASSERT_TRUE(count.ok) << count.message;
        ASSERT_EQ(count.value, size);
        ++written;
    }
    EXPECT_GT(written, 1000);
    image.reset();
    EXPECT_TRUE(test::ReadBytes(path) == before);
}

}  // namespace
}  // namespace qm
