// The pointer-table entry editor: parsing, validation and the record write.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/edit/TptEdit.h"
#include "actions/listing/Listing.h"

namespace qm::test {
namespace {

// Tests the entry editor in two stages. ValidateTptFields, FormatTptPointer and ParseTptPointer
// are checked on strings alone, with the exact messages. ApplyTptEdit then runs on a two-string
// image on disk, where the tests compare both the session's EntryTable and the file's bytes, since
// an edit has to change the two together and a refusal neither. The range message is shared by
// both stages because ApplyTptEdit checks the pointer again by itself.
struct TptCase {
    const char* name;
    const char* pointer;
    const char* sprite;
    const char* movement;
    // The first field that fails its check, or None when the three pass; the message is then
    // empty.
    TptField failed;
    const char* message;
    // Compared only when failed is None, so the 0 in the refused rows is never looked at.
    uint32_t parsed;  // the pointer, when every check passed
};
void PrintTo(const TptCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kHex = "Please enter a hexadecimal number.";
// Both ends belong to the range: C51B12 and FFFFFF pass, C51B11 is refused.
constexpr const char* kRange = "Please enter a hexadecimal number between C51B12 and FFFFFF.";
constexpr const char* kSix = "Please enter no more than 6 characters.";

// Only the first failure is reported, in the order pointer, sprite, movement. Within the pointer,
// length comes before range: "1234567" is valid hex but gets the six-character message. For the
// numbers, "12a" is no integer, while "-1" and a value too long for 64 bits count as integers out
// of range.
const TptCase kTptCases[] = {
    {"UpperCasePointer", "C6A2F3", "300", "7", TptField::None, "", 0xC6A2F3},
    {"LowerCasePointer", "c6a2f3", "300", "7", TptField::None, "", 0xC6A2F3},
    {"FirstListedPointer", "C51B12", "1", "1", TptField::None, "", 0xC51B12},
    {"LastListedPointer", "FFFFFF", "1", "1", TptField::None, "", 0xFFFFFF},
    // What strtoul would pass over or stop at is refused, not read as a
    // shorter pointer.
    {"LetterAfterDigits", "12G4", "1", "1", TptField::Pointer, kHex, 0},
    {"EmptyPointer", "", "1", "1", TptField::Pointer, kHex, 0},
    {"HexPrefix", "0x1F", "1", "1", TptField::Pointer, kHex, 0},
    {"LeadingBlank", " C6A2F", "1", "1", TptField::Pointer, kHex, 0},
    {"TrailingBlank", "C6A2F ", "1", "1", TptField::Pointer, kHex, 0},
    {"Minus", "-1", "1", "1", TptField::Pointer, kHex, 0},
    {"DollarSign", "$C6A2F", "1", "1", TptField::Pointer, kHex, 0},
    // A record that points outside the range drops out of the listing.
    {"BelowTheListedRange", "C51B11", "1", "1", TptField::Pointer, kRange, 0},
    {"Zero", "0", "1", "1", TptField::Pointer, kRange, 0},
    {"FileOffsetNotSnesAddress", "51D12", "1", "1", TptField::Pointer, kRange, 0},
    {"SevenCharacters", "C6A2F30", "1", "1", TptField::Pointer, kSix, 0},
    {"Sprite463", "C6A2F3", "463", "255", TptField::None, "", 0xC6A2F3},
    {"Sprite464", "C6A2F3", "464", "1", TptField::Sprite,
     "Please enter an integer between 0 and 463.", 0},
    {"SpriteEmpty", "C6A2F3", "", "1", TptField::Sprite, "Please enter an integer.", 0},
    {"SpriteNotWhole", "C6A2F3", "12a", "1", TptField::Sprite, "Please enter an integer.", 0},
    {"SpriteNegative", "C6A2F3", "-1", "1", TptField::Sprite,
     "Please enter an integer between 0 and 463.", 0},
    {"SpriteHuge", "C6A2F3", "99999999999999999999", "1", TptField::Sprite,
     "Please enter an integer between 0 and 463.", 0},
    {"Movement256", "C6A2F3", "1", "256", TptField::Movement,
     "Please enter an integer between 0 and 255.", 0},
    {"PointerCheckedFirst", "1234567", "x", "999", TptField::Pointer, kSix, 0},
    {"PointerRangeBeforeSprite", "12", "x", "999", TptField::Pointer, kRange, 0},
    {"SpriteBeforeMovement", "C6A2F3", "x", "999", TptField::Sprite, "Please enter an integer.", 0},
};

class TptValidationCases : public ::testing::TestWithParam<TptCase> {};

TEST_P(TptValidationCases, ChecksInOrder) {
    const TptCase& c = GetParam();
    const TptValidation v = ValidateTptFields(c.pointer, c.sprite, c.movement);
    EXPECT_EQ(v.failed, c.failed);
    EXPECT_EQ(v.message, c.message);
    if (c.failed == TptField::None) {
        EXPECT_EQ(v.pointer, c.parsed);
        // Comparing as text works because the passing rows write their numbers without leading
        // zeros; a row with "007" would fail here though it parsed to 7.
        EXPECT_EQ(std::to_string(v.sprite), c.sprite);
        EXPECT_EQ(std::to_string(v.movement), c.movement);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TptValidationCases, ::testing::ValuesIn(kTptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TptPointer, ShownAsUpperCaseHex) {
    EXPECT_EQ(FormatTptPointer(SnesAddress(0xC6A2F3)), "C6A2F3");
    // No padding to six digits: zero is shown as one "0".
    EXPECT_EQ(FormatTptPointer(SnesAddress(0)), "0");
    EXPECT_EQ(ParseTptPointer(FormatTptPointer(SnesAddress(0xFFFFFF))), 0xFFFFFFu);
}

// The directory is declared before the session, so it is destroyed after it. The fixture stays
// alive because its bytes are the baseline that the file is compared with after an edit.
struct TptImage {
    TempDir dir;
    Fixture f;
    std::unique_ptr<Session> image;

    explicit TptImage(RomImage::Access access = RomImage::Access::ReadWrite) {
        // Two strings give rows 0 and 1, which makes 2 the first row past the end.
        f.Strings({Hex("78 99 02"), Hex("89 9F 02")});
        image = f.OpenListed(dir, "image.smc", access);
    }
};

TEST(ApplyTptEdit, WritesTheThreeFieldsAndNothingElse) {
    TptImage t;
    ASSERT_TRUE(t.image->image);
    // The start of the record in the file; the offsets in the list below count from here.
    const int32_t location = t.image->EntryTable.entries[1].location.value();
    const TptEditResult result =
        ApplyTptEdit(*t.image, 1, TptFields{SnesAddress(0xC6A2F3), 300, 7});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.pointerChanged);
    EXPECT_EQ(t.image->EntryTable.entries[1].pointer.value(), 0xC6A2F3);
    EXPECT_EQ(t.image->EntryTable.entries[1].sprite, 300);
    EXPECT_EQ(t.image->EntryTable.entries[1].movement, 7);

    std::vector<uint8_t> expected = t.f.bytes;
    // Values are stored low byte first. Sprite 300 is 0x012C, so 2C goes to 5 and 01 to 6;
    // movement 7 goes to 8; pointer C6A2F3 becomes F3 A2 C6 00 from 13 on.
    const std::vector<std::pair<int, uint8_t>> fields = {
        {5, 0x2C}, {6, 0x01}, {8, 0x07}, {13, 0xF3}, {14, 0xA2}, {15, 0xC6}, {16, 0x00}};
    for (const auto& [at, value] : fields) expected[location + at] = value;
    // The whole file is compared, so a stray byte written anywhere else fails the test too.
    EXPECT_TRUE(ReadBytes(t.dir.File("image.smc")) == expected);
}

TEST(ApplyTptEdit, UnchangedPointerIsNotAChange) {
    TptImage t;
    ASSERT_TRUE(t.image->image);
    const TextEntry before = t.image->EntryTable.entries[0];
    // The entry's own pointer goes back in with a new sprite and movement: the edit is written,
    // yet pointerChanged speaks of the pointer alone.
    const TptEditResult result = ApplyTptEdit(*t.image, 0, TptFields{before.pointer, 2, 3});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(result.pointerChanged);
    EXPECT_EQ(t.image->EntryTable.entries[0].sprite, 2);
}

TEST(ApplyTptEdit, RefusalsWriteNothing) {
    {
        TptImage t(RomImage::Access::ReadOnly);
        ASSERT_TRUE(t.image->image);
        const TextEntry before = t.image->EntryTable.entries[0];
        const TptEditResult result =
            ApplyTptEdit(*t.image, 0, TptFields{SnesAddress(0xC6A2F3), 1, 1});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find("image.smc"), std::string::npos) << result.message;
        // The entry in memory must keep its pointer as well, or the listing would show an edit
        // that the file never got.
        EXPECT_EQ(t.image->EntryTable.entries[0].pointer.value(), before.pointer.value());
        EXPECT_TRUE(ReadBytes(t.dir.File("image.smc")) == t.f.bytes);
    }
    {
        TptImage t;
        ASSERT_TRUE(t.image->image);
        EXPECT_FALSE(ApplyTptEdit(*t.image, 2, TptFields{SnesAddress(0xC6A2F3), 1, 1}).ok);
        EXPECT_FALSE(ApplyTptEdit(*t.image, -1, TptFields{SnesAddress(0xC6A2F3), 1, 1}).ok);
        // A pointer the listing would drop, though nothing checked it before.
        const TptEditResult outside = ApplyTptEdit(*t.image, 0, TptFields{SnesAddress(0x12), 1, 1});
        EXPECT_FALSE(outside.ok);
        EXPECT_EQ(outside.message, kRange);
        EXPECT_EQ(t.image->EntryTable.entries[0].pointer.value(), FileOffsetToSnes(kFirstString));
        // Offset 0 marks an entry without a pointer record. Taking it as a real location would put
        // the fields at bytes 5 to 16 of the file.
        t.image->EntryTable.entries[0].location = FileOffset(0);  // as a raw-listing entry
        EXPECT_FALSE(ApplyTptEdit(*t.image, 0, TptFields{SnesAddress(0xC6A2F3), 1, 1}).ok);
        // One comparison at the end covers the four refusals above, as none of them may have
        // written a byte.
        EXPECT_TRUE(ReadBytes(t.dir.File("image.smc")) == t.f.bytes);
    }
}

}  // namespace
}  // namespace qm::test
