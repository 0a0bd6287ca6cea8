// Who reaches a string: records and jump codes into it, found in file order,
// and the ones that only look alike left out.

#include <gtest/gtest.h>

#include "ExpandedFixture.h"
#include "actions/fit/References.h"

namespace qm::test {
namespace {

using Kind = Reference::Kind;

constexpr int32_t kS = kFirstString;  // the string looked at: "Hello there[02]", 12 bytes
constexpr int32_t kSnes = kS + kSnesToFileDelta;

struct Expected {
    Kind kind;
    int32_t offset;
    int32_t addressOffset;
    int32_t target;
    const char* group;
};

struct Layout {
    Fixture f;
    std::vector<int32_t> at;  // offsets of the strings after S
    Layout() {
        Expand(f);
        at = f.Strings({
            Cat(Chars("Hello there"), Hex("02")),
            Cat(Cat(Chars("Go"), Jump(Hex("0A"), kSnes)), Hex("02")),  // S's start
            Cat(Jump(Hex("08"), kSnes + 5), Hex("02")),                // its middle
            Cat(Jump(Hex("06 34 12"), kSnes + 12), Hex("02")),         // just past it
            Cat(Jump(Hex("1C 0A"), kSnes), Hex("02")),                 // a number, no jump
            Cat(Jump(Hex("1B 03"), kSnes + 11), Hex("02")),            // its last byte
        });
        f.Record(10, kSnes, 0, 0);
        f.Record(11, kSnes + 4, 0, 0);
        f.Record(12, kSnes + 12, 0, 0);
        f.Record(13, kSnes + 11, 0, 0);
        f.Put(Block(7), Cat(Jump(Hex("0A"), kSnes), Hex("02")));
        // Reached from two ranges: range 8's last string runs on into range 9.
        f.Put(0x90200, Cat(Jump(Hex("0A"), kSnes), Hex("02")));
        // No listing reaches it.
        f.Put(0xB0000, Cat(Jump(Hex("0A"), kSnes), Hex("02")));
    }
};

TEST(References, RecordsAndCodesIntoTheStringInFileOrder) {
    Layout layout;
    TempDir dir;
    auto image = layout.f.Open(dir);
    ASSERT_TRUE(image);
    const ReferencesResult r = FindReferences(*image, SnesAddress(kSnes));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.size, 12);
    const auto& at = layout.at;
    const int32_t rec = TptRecord::kFirst;
    const std::vector<Expected> want = {
        {Kind::Code, at[1] + 2, at[1] + 3, kSnes, "[0A 12 1B C5 00]"},
        {Kind::Code, at[2], at[2] + 1, kSnes + 5, "[08 17 1B C5 00]"},
        {Kind::Code, at[5], at[5] + 2, kSnes + 11, "[1B 03 1D 1B C5 00]"},
        {Kind::Code, 0x90200, 0x90201, kSnes, "[0A 12 1B C5 00]"},
        {Kind::Record, rec, rec + 13, kSnes, ""},
        {Kind::Record, rec + 10 * 17, rec + 10 * 17 + 13, kSnes, ""},
        {Kind::Record, rec + 11 * 17, rec + 11 * 17 + 13, kSnes + 4, ""},
        {Kind::Record, rec + 13 * 17, rec + 13 * 17 + 13, kSnes + 11, ""},
        {Kind::Code, Block(7), Block(7) + 1, kSnes, "[0A 12 1B C5 00]"},
    };
    ASSERT_EQ(r.references.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const Reference& got = r.references[i];
        EXPECT_EQ(got.kind, want[i].kind);
        EXPECT_EQ(got.offset.value(), want[i].offset);
        EXPECT_EQ(got.addressOffset.value(), want[i].addressOffset);
        EXPECT_EQ(got.target.value(), want[i].target);
        EXPECT_EQ(got.group, want[i].group);
    }
}

TEST(References, TheWholeScanKeepsEveryRecordAndEachCodeOnce) {
    Layout layout;
    TempDir dir;
    auto image = layout.f.Open(dir);
    ASSERT_TRUE(image);
    const std::vector<Reference> all = ScanReferences(*image);
    int records = 0, codes = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i) {
            EXPECT_LT(all[i - 1].offset, all[i].offset) << i;
        }
        (all[i].kind == Kind::Record ? records : codes)++;
    }
    EXPECT_EQ(records, TptRecord::kCount);
    EXPECT_EQ(codes, 6);  // every jump but the one no listing reaches
}

TEST(References, RefusalsSayWhy) {
    Layout layout;
    layout.f.bytes.resize(0x300000);  // not expanded: no area to scan
    TempDir dir;
    auto image = layout.f.Open(dir);
    ASSERT_TRUE(image);

    const ReferencesResult none = FindReferences(*image, SnesAddress(0x60000 + kSnesToFileDelta));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "No references found.");
    EXPECT_EQ(none.caption, "Find References");
    EXPECT_TRUE(none.references.empty());

    const ReferencesResult outside =
        FindReferences(*image, SnesAddress(0x300000 + kSnesToFileDelta));
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.message, "$EFFE00 lies outside the image (3145728 bytes).");
    // The copier header's bytes are no bank of the cartridge.
    EXPECT_EQ(FindReferences(*image, SnesAddress(0xBFFF00)).message,
              "$BFFF00 lies outside the image (3145728 bytes).");

    // The same string on the shorter image: its references but the area's.
    const ReferencesResult found = FindReferences(*image, SnesAddress(kSnes));
    ASSERT_TRUE(found.ok) << found.message;
    EXPECT_EQ(found.references.size(), 8u);
}

}  // namespace
}  // namespace qm::test
