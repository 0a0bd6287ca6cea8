// Measuring, encoding, bracket groups and writing, with the decisions for
// unclosed groups, long groups and long texts; and the characters a text may
// hold outside its groups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../common/FaultInjection.h"
#include "TestFiles.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {
namespace {

using test::Hex;
using test::OpenBytes;
using test::TempDir;
using test::ToHex;

// Checks how edit text becomes bytes and back. Tables of cases run EncodeText and MeasureEditText
// on one text and compare bytes and predicted length; the group parser and hex digits are tested
// alone. The writing tests run WriteEncodedText on small temporary images and read the file back,
// the round trips start from bytes, decode them and encode the result. The last part checks which
// characters FindUnshowableChar accepts outside bracket groups.
struct EncodeCase {
    const char* name;
    std::string text;
    const char* bytes;  // what EncodeText gives
    int32_t measure;    // what MeasureEditText gives
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodeCase.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// Outside a group a character gives its code plus 0x30, kept to eight bits: 'H' is 0x48 and gives
// 78, while \xD0 gives 0x100, stored as 00. Inside a group each token is a hex number that gives
// one byte.
TEST_P(Encode, BytesAndMeasure) {
    const EncodeCase& c = GetParam();
    std::vector<uint8_t> out{0xEE};  // replaced, not appended to
    // No case expects -7, so a count left unset shows up even for the empty text.
    int32_t count = -7;
    EncodeText(c.text.c_str(), out, count);
    EXPECT_EQ(ToHex(out), ToHex(Hex(c.bytes)));
    EXPECT_EQ(count, static_cast<int32_t>(out.size()));
    EXPECT_EQ(MeasureEditText(c.text.c_str()), c.measure);
}

// Unbalanced brackets still encode but measure -1: "Hi[02" gives three bytes, its group ending at
// the terminator. In "[[01]]" the first "]" closes the group, the inner "[" is a zero digit of the
// token "[01", and the second "]" is plain text, 8D. A tab is a zero digit too: "1\t2" is read as
// 0x102, whose low byte is 02. The lambda makes test names of the case names, so they must be
// unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Texts, Encode,
    ::testing::Values(
        EncodeCase{"HiEnd", "Hi[02]", "78 99 02", 3},
        EncodeCase{"CodesAndText", "[1C 02 05]H[02]", "1C 02 05 78 02", 5},
        EncodeCase{"LowerCase", "hi", "98 99", 2}, EncodeCase{"Empty", "", "", 0},
        EncodeCase{"UnclosedGroup", "Hi[02", "78 99 02", -1},
        EncodeCase{"LoneClose", "]", "8D", -1}, EncodeCase{"LowerCaseHex", "[0a 1B]", "0A 1B", 2},
        EncodeCase{"LowEightBits", "[12345]", "45", 1}, EncodeCase{"NotADigit", "[G]", "00", 1},
        EncodeCase{"Blanks", "[ 7   8 ]", "07 08", 2}, EncodeCase{"EmptyGroup", "[]", "", 0},
        EncodeCase{"BlankGroup", "[ ]", "", 0}, EncodeCase{"TextAndEmptyGroup", "Hi[]", "78 99", 2},
        EncodeCase{"NestedOpen", "[[01]]", "01 8D", 2}, EncodeCase{"LineBreak", "\r\n", "3D 3A", 2},
        EncodeCase{"HighCharactersWrap", "\xD0\xD1\xFF", "00 01 2F", 3},
        EncodeCase{"NoEndOfString", "Hi", "78 99", 2},
        EncodeCase{"CloseOutsideGroup", "a]b[01]]", "91 8D 92 01 8D", -1},
        EncodeCase{"OpenWithoutCloseAfter", "][", "8D", 1},
        EncodeCase{"OpenRunsToTheEnd", "][01 02 x", "8D 01 02 00", 4},
        EncodeCase{"TooManyTokenDigits", "[FFFFFFFFF1]", "F1", 1},
        EncodeCase{"TabIsNoBlank", "[1\t2]", "02", 1}, EncodeCase{"BlankCharacter", " ", "50", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Tokens run from 0 to 3E7, and from 256 on only the low byte survives: 0x100 gives 00 and 0x3E7
// gives E7.
TEST(EncodeText, GroupKeepsAllItsTokens) {
    std::string text = "[";
    std::vector<uint8_t> want;
    for (int i = 0; i < 1000; ++i) {
        char token[8];
        std::snprintf(token, sizeof token, "%s%X", i ? " " : "", i);
        text += token;
        want.push_back(static_cast<uint8_t>(i));
    }
    text += "]";
    std::vector<uint8_t> out;
    int32_t count = 0;
    EncodeText(text.c_str(), out, count);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(out, want);
    EXPECT_EQ(MeasureEditText(text.c_str()), 1000);
}

TEST(ParseBracketGroup, Values) {
    // The 99 has to be gone after the first successful parse, as the vector is replaced, not
    // extended.
    std::vector<uint32_t> values{99};
    // -1 means that the text does not begin with "[", as opposed to 0 for a group without tokens.
    // A group further along is not searched for.
    EXPECT_EQ(ParseBracketGroup("x[01]", values), -1);
    EXPECT_EQ(ParseBracketGroup("", values), -1);
    EXPECT_EQ(ParseBracketGroup("[1 22 333]", values), 3);
    EXPECT_EQ(values, (std::vector<uint32_t>{0x1, 0x22, 0x333}));
    EXPECT_EQ(ParseBracketGroup("[123456789]", values), 1);  // 32-bit, high bits lost
    EXPECT_EQ(values, (std::vector<uint32_t>{0x23456789}));
    EXPECT_EQ(ParseBracketGroup("[FFFFFFFF]", values), 1);
    EXPECT_EQ(values, (std::vector<uint32_t>{0xFFFFFFFF}));
    EXPECT_EQ(ParseBracketGroup("[]", values), 0);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(ParseBracketGroup("[  a  ]", values), 1);
    EXPECT_EQ(values, (std::vector<uint32_t>{0xA}));
    // Characters that are no hex digits count as 0 and do not end the token, so "zz" is one value.
    EXPECT_EQ(ParseBracketGroup("[zz 1]", values), 2);
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(ParseBracketGroup("[01", values), 1);  // the terminator ends it too
}

TEST(HexDigitValue, EveryCharacter) {
    for (int c = 0; c < 256; ++c) {
        int want = 0;
        if (c >= '0' && c <= '9') want = c - '0';
        if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
        // The cast also covers codes from 128 up, which are negative where char is signed.
        EXPECT_EQ(HexDigitValue(static_cast<char>(c)), want) << c;
    }
}

// The measure is -1 when the numbers of "[" and "]" differ, whatever their order. In "][" they
// match, so it counts one byte, 8D for the "]", and nothing for the group that opens at the end.
// "][02]" has one "[" against two "]" and fails.
TEST(MeasureEditText, OnlyCountsAreCompared) {
    EXPECT_EQ(MeasureEditText("]["), 1);
    EXPECT_EQ(MeasureEditText("][02]["), 2);
    EXPECT_EQ(MeasureEditText("][02]"), -1);
    EXPECT_EQ(MeasureEditText("[[01]]"), 2);
    EXPECT_EQ(MeasureEditText("[01]]"), -1);
    EXPECT_EQ(MeasureEditText(std::string(4000, 'a').c_str()), 4000);
}

// ---- writing ----

TEST(WriteEncodedText, WritesOnlyTheEncodedBytes) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("11 22 33 44 55 66 77"));
    // Read first, so that the image's read window holds the old bytes.
    int32_t size = 0;
    char out[kEditTextSize];
    DecodeString(*image, TextDictionary, Log, 0, out, true, false, size);
    // Three bytes go to offsets 1 to 3, over 22 33 44. The 11 before and the 55 after them must
    // survive.
    const Valued<int32_t> count = WriteEncodedText(*image, 1, "Hi[02]");
    ASSERT_TRUE(count.ok) << count.message;
    EXPECT_EQ(count.value, 3);
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("11 78 99 02 55 66 77"));
    // The next read sees the new bytes.
    EXPECT_EQ(DecodeText(*image, TextDictionary, 1, true, &size), "Hi[02]");
    EXPECT_EQ(size, 3);
}

// No bytes is a success with a count of 0, so success has to be read from ok and not from the
// count.
TEST(WriteEncodedText, EmptyTextWritesNothing) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("11 22 33"));
    const Valued<int32_t> count = WriteEncodedText(*image, 0, "");
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.value, 0);
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("11 22 33"));
}

// The encoder adds no 02 of its own. After this write the string at offset 0 runs on into the old
// 33 44.
TEST(WriteEncodedText, TextWithoutEndIsWrittenWithoutEnd) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("11 22 33 44"));
    const Valued<int32_t> count = WriteEncodedText(*image, 0, "hi");
    ASSERT_TRUE(count.ok);
    EXPECT_EQ(count.value, 2);
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("98 99 33 44"));
}

// A text that encodes to more than 1024 bytes is written whole.
TEST(WriteEncodedText, LongTextIsWrittenWhole) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, std::vector<uint8_t>(5000, 0xEE));
    // 2999 letters and one group give 3000 bytes, at offsets 100 to 3099, so the bytes at 99 and
    // 3100 have to keep their filler.
    std::string text(2999, 'a');
    text += "[02]";
    const Valued<int32_t> count = WriteEncodedText(*image, 100, text.c_str());
    ASSERT_TRUE(count.ok) << count.message;
    EXPECT_EQ(count.value, 3000);
    const auto bytes = test::ReadBytes(image->Path());
    ASSERT_EQ(bytes.size(), 5000u);
    EXPECT_EQ(bytes[99], 0xEE);
    for (int i = 100; i < 3099; ++i) ASSERT_EQ(bytes[i], 0x91) << i;
    EXPECT_EQ(bytes[3099], 0x02);
    EXPECT_EQ(bytes[3100], 0xEE);
    int32_t size = 0;
    EXPECT_EQ(DecodeText(*image, TextDictionary, 100, true, &size), text);
    EXPECT_EQ(size, 3000);
}

// Both ways to fail leave the value at 0 and the file as it was. The first message has to hold the
// path, the second the system's own error text.
TEST(WriteEncodedText, FailureIsReportedAndNothingCounted) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("11 22 33"), "ro.smc", RomImage::Access::ReadOnly);
    Valued<int32_t> count = WriteEncodedText(*image, 0, "Hi[02]");
    EXPECT_FALSE(count.ok);
    EXPECT_EQ(count.value, 0);
    EXPECT_NE(count.message.find(image->Path()), std::string::npos) << count.message;
    EXPECT_EQ(test::ReadBytes(image->Path()), Hex("11 22 33"));

    // A write the system refuses (a file size limit below it) names the reason.
    auto writable = OpenBytes(dir, Hex("11 22 33"), "rw.smc");
    {
        test::FileSizeLimit limit(0);
        // Without the limit in force the write would go through, and the failures below would
        // point at the wrong cause.
        ASSERT_TRUE(limit.IsSet());
        count = WriteEncodedText(*writable, 0, "Hi[02]");
        EXPECT_FALSE(count.ok);
    }
    EXPECT_EQ(count.value, 0);
    EXPECT_NE(count.message.find(std::strerror(EFBIG)), std::string::npos) << count.message;
    EXPECT_EQ(test::ReadBytes(writable->Path()), Hex("11 22 33"));
}

// Decoded strings without dictionary references and without the bytes 8B
// and 8D ("[" and "]") come back as their own bytes.
TEST(RoundTrip, HandMadeStrings) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    // A byte 8B would decode to "[" and be taken for a group on the way back. An 8D would come
    // back as a lone "]", which upsets the bracket count and makes the measure -1.
    const char* strings[] = {
        "78 99 02",
        "1C 02 05 78 99 03 00 02",
        "06 34 12 78 56 C5 00 02",
        "50 51 52 AA A9 00 01 02",
        "07 0C 1C 07 19 02",
        "1F 00 00 0A 78 1E 09 01 10 27 00 00 02",
        "04 02 00 02",
        "FF FE AB 4F 20 02",
    };
    TempDir dir;
    for (const char* s : strings) {
        auto image = OpenBytes(dir, Hex(s));
        const std::string text = DecodeText(*image, TextDictionary, 0, true);
        std::vector<uint8_t> bytes;
        int32_t count = 0;
        EncodeText(text.c_str(), bytes, count);
        EXPECT_EQ(ToHex(bytes), ToHex(Hex(s))) << text;
        EXPECT_EQ(MeasureEditText(text.c_str()), static_cast<int32_t>(Hex(s).size()));
    }
}

// Every byte value, alone in front of END OF STRING.
TEST(RoundTrip, EveryByteValue) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    for (int b = 0; b < 256; ++b) {
        if (ClassifyByte(static_cast<uint8_t>(b)) == ByteClass::DictionaryRef || b == 0x8B ||
            b == 0x8D)
            continue;
        // Six zero bytes give any code its arguments; the rest are NEWLINEs.
        std::vector<uint8_t> bytes{static_cast<uint8_t>(b), 0, 0, 0, 0, 0, 0, 0x02};
        // A string ends at its first 02, so here the decoder stops after one byte and the expected
        // size must be 1, not 8.
        if (b == 0x02) bytes.resize(1);
        auto image = OpenBytes(dir, bytes);
        int32_t size = 0;
        const std::string text = DecodeText(*image, TextDictionary, 0, true, &size);
        EXPECT_EQ(size, static_cast<int32_t>(bytes.size())) << b;
        std::vector<uint8_t> encoded;
        int32_t count = 0;
        EncodeText(text.c_str(), encoded, count);
        const std::vector<uint8_t>& read = bytes;
        EXPECT_EQ(ToHex(encoded), ToHex(read)) << b << " " << text;
    }
}

// One text for FindUnshowableChar and the place it has to report. Line and column count from 1,
// and a letter of two UTF-8 bytes takes one column.
struct CharCase {
    const char* name;
    std::string text;
    const char* refused;  // how the refused character is named; null: accepted
    int line, column;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class Characters : public ::testing::TestWithParam<CharCase> {};

TEST_P(Characters, OnlyBlankToLowerCaseZOutsideGroups) {
    const CharCase& c = GetParam();
    const UnshowableChar found = FindUnshowableChar(c.text);
    ASSERT_EQ(found.found, c.refused != nullptr);
    // Accepted cases have no name or place to compare, and their null pointer must not reach the
    // name check.
    if (!c.refused) return;
    EXPECT_EQ(found.name, c.refused);
    EXPECT_EQ(found.line, c.line);
    EXPECT_EQ(found.column, c.column);
}

// Both ends are included. "[" is left out since it would open a group without an end and hide all
// that follows from the check; "]" stays, as it is plain text outside a group.
std::string BlankToZ() {
    std::string all;
    for (int c = kFirstShowable; c <= kLastShowable; ++c)
        if (c != '[') all += static_cast<char>(c);
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Characters,
    ::testing::Values(
        CharCase{"PlainText", "Hi there, you![02]", nullptr, 0, 0},
        CharCase{"EveryCharacterBlankToZ", BlankToZ(), nullptr, 0, 0},
        CharCase{"LineBreakCrLf", "Hi\r\nthere[02]", "a line break", 1, 3},
        CharCase{"LineFeed", "Hi\nthere", "a line break", 1, 3},
        CharCase{"CarriageReturn", "Hi\rthere", "a line break", 1, 3},
        CharCase{"Tab", "a\tb", "a tab", 1, 2},
        CharCase{"AccentedLetterUtf8", "Caf\xC3\xA9[02]", "'\xC3\xA9' (U+00E9)", 1, 4},
        // The window's 8-bit text holds the same letter as one byte.
        CharCase{"AccentedLetterEightBit", "Caf\xE9[02]", "'\xC3\xA9' (U+00E9)", 1, 4},
        CharCase{"OpenBrace", "a{", "'{' (U+007B)", 1, 2},
        CharCase{"Bar", "|", "'|' (U+007C)", 1, 1},
        CharCase{"CloseBrace", "}", "'}' (U+007D)", 1, 1},
        CharCase{"Tilde", "~", "'~' (U+007E)", 1, 1},
        CharCase{"Delete", "\x7F", "the control character U+007F", 1, 1},
        CharCase{"ControlCharacter", "x\x01", "the control character U+0001", 1, 2},
        CharCase{"NoBreakSpace",
                 "a\xC2\xA0"
                 "b",
                 "a no-break space (U+00A0)", 1, 2},
        CharCase{"EuroSign", "5 \xE2\x82\xAC", "'\xE2\x82\xAC' (U+20AC)", 1, 3},
        CharCase{"OutsideTheBasicPlane", "\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80' (U+1F600)", 1, 1},
        CharCase{"NotUtf8IsEightBit", "\xC3(", "'\xC3\x83' (U+00C3)", 1, 1},
        CharCase{"InsideAGroup", "[\xE9 ~ 02]", nullptr, 0, 0},
        CharCase{"UnclosedGroupRunsToTheEnd", "Hi[02 \xE9\r\n", nullptr, 0, 0},
        CharCase{"CloseOutsideAGroup", "]\xE9", "'\xC3\xA9' (U+00E9)", 1, 2},
        CharCase{"LineBreakInAGroupStartsALine", "[00\r\n02]x~", "'~' (U+007E)", 2, 5},
        CharCase{"ColumnsCountCharacters", "[\xC3\xA9\n]\xC3\xA9\xC3\xA9", "'\xC3\xA9' (U+00E9)", 2,
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The messages are compared whole, so new wording has to be entered here too. The CR LF is one
// line break, reported at the column of its CR.
TEST(Characters, MessageNamesTheCharacterAndTheWayOut) {
    EXPECT_EQ(UnshowableCharMessage(FindUnshowableChar("Caf\xC3\xA9")),
              "The game cannot show '\xC3\xA9' (U+00E9) at line 1, column 4.\n"
              "Raw bytes are written as a bracketed group such as [19].");
    EXPECT_EQ(UnshowableCharMessage(FindUnshowableChar("Hi\r\n")),
              "The game cannot show a line break at line 1, column 3.\n"
              "Raw bytes are written as a bracketed group such as [19].");
}

// Whatever the decoder gives, the check accepts: every byte value but the
// dictionary's, alone in front of END OF STRING, and all of them in a row.
TEST(Characters, EveryDecodedTextPasses) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    std::vector<uint8_t> all;
    for (int b = 0; b < 256; ++b)
        if (ClassifyByte(static_cast<uint8_t>(b)) != ByteClass::DictionaryRef && b != 0x02)
            all.push_back(static_cast<uint8_t>(b));
    all.push_back(0x02);
    auto image = OpenBytes(dir, all);
    // Each start makes another byte the first one decoded, so a byte taken as an argument from an
    // earlier start also gets its turn as a character or code. The bound leaves out the closing
    // 02.
    for (size_t start = 0; start + 1 < all.size(); ++start) {
        const std::string text =
            DecodeText(*image, TextDictionary, static_cast<int32_t>(start), true);
        const UnshowableChar found = FindUnshowableChar(text);
        // The label gives the byte where decoding began; the refused character may come from a
        // later one.
        EXPECT_FALSE(found.found) << ToHex({all[start]}) << ": " << found.name;
    }
}

}  // namespace
}  // namespace qm
