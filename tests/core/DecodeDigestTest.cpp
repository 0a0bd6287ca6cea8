// The decoder's every output on generated images, folded into one digest
// per image and compared with the digest the decoder gave before it was
// restructured: text, length, size, log and both log flags, for every
// listed string and a spread of arbitrary offsets, in all four flag
// combinations, and the codes-only groups. A change that moves any byte of
// any output changes the digest, and so does a change of the images the
// builder generates; a deliberate change of either records the new digest.

#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::OpenBytes;
using test::TempDir;

// FNV-1a, 64 bits: fixed everywhere, unlike std::hash.
struct Digest {
    uint64_t value = 0xCBF29CE484222325ull;
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
    }
    void Add(int64_t number) { Add(&number, sizeof number); }
    void Add(const char* text) { Add(text, std::strlen(text) + 1); }
};

struct DigestCase {
    const char* name;
    build::ImageOptions options;
    uint64_t expected;
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class DecodeDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DecodeDigest, EveryOutputAsBefore) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    const DigestCase& c = GetParam();
    build::ImageFacts facts;
    const std::vector<uint8_t> bytes = build::BuildImage(c.options, &facts);
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    ASSERT_TRUE(image);
    TextDictionary = LoadDictionary(*image);
    Log.PrevCodeKnown = false;

    std::vector<int32_t> offsets;
    for (int32_t pointer : facts.tptPointers) offsets.push_back(SnesToFileOffset(pointer));
    for (const build::PlacedString& s : facts.rawStrings) offsets.push_back(s.offset);
    // Arbitrary offsets, from before the file to past its end: garbage bytes,
    // unlisted codes, strings across the image's 64 KiB blocks.
    const int64_t span = static_cast<int64_t>(bytes.size()) + 64;
    uint64_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        offsets.push_back(static_cast<int32_t>(static_cast<int64_t>(state >> 33) % span) - 32);
    }

    Digest digest;
    char out[kEditTextSize];
    const bool flags[4][2] = {{true, false}, {false, false}, {false, true}, {true, true}};
    for (int32_t offset : offsets) {
        for (const auto& f : flags) {
            int32_t size = -1;
            const int length =
                DecodeString(*image, TextDictionary, Log, offset, out, f[0], f[1], size);
            digest.Add(length);
            digest.Add(size);
            digest.Add(out);
            digest.Add(Log.InterpreterLog);
            digest.Add(Log.PrevCodeKnown);
            digest.Add(Log.FirstLogItem);
        }
    }
    for (int32_t offset : {0, 0xFFFE, 0x51D12, 0x2FFFF0}) {
        for (int32_t count : {1, 7, 1332, 1400}) {
            RenderCodesOnly(*image, offset, count, out);
            digest.Add(out);
        }
    }
    EXPECT_EQ(digest.value, c.expected) << std::hex << "digest 0x" << digest.value;
}

build::ImageOptions Options(uint32_t seed, bool expanded = false, int64_t stress = 0) {
    build::ImageOptions options;
    options.seed = seed;
    options.expanded = expanded;
    options.stressStrings = stress;
    return options;
}

INSTANTIATE_TEST_SUITE_P(Images, DecodeDigest,
                         ::testing::Values(DigestCase{"Seed1", Options(1), 0xE409A22A23D4B7C0ull},
                                           DigestCase{"Seed42", Options(42), 0xA940C75D28A47B98ull},
                                           DigestCase{"ExpandedStress", Options(3, true, 70000),
                                                      0xC9EA602FC8A9F532ull}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
