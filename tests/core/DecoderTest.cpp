// The decoder and the log's line rules: byte classes, the dictionary,
// DecodeString's text, size and log, its limits, and RenderCodesOnly.

#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace qm {
namespace {

using test::Hex;
using test::JoinLines;
using test::MakeImage;
using test::OpenBytes;
using test::TempDir;

TEST(ClassifyByte, EveryByteValue) {
    for (int b = 0; b < 256; ++b) {
        ByteClass want = ByteClass::ControlCode;
        if (b >= 0x50 && b <= 0xAA) want = ByteClass::Character;
        if (b >= 0x15 && b <= 0x17) want = ByteClass::DictionaryRef;
        EXPECT_EQ(ClassifyByte(static_cast<uint8_t>(b)), want) << b;
    }
    EXPECT_EQ(ClassifyByte(0x4F), ByteClass::ControlCode);
    EXPECT_EQ(ClassifyByte(0x50), ByteClass::Character);
    EXPECT_EQ(ClassifyByte(0xAA), ByteClass::Character);
    EXPECT_EQ(ClassifyByte(0xAB), ByteClass::ControlCode);
    EXPECT_EQ(ClassifyByte(0x14), ByteClass::ControlCode);
    EXPECT_EQ(ClassifyByte(0x18), ByteClass::ControlCode);
}

// One string at offset 0 of an image that holds exactly its bytes.
struct DecodeCase {
    const char* name;
    const char* bytes;
    bool codes;
    bool log;
    std::string text;
    int32_t size;
    std::vector<std::string> logLines;  // checked when log is on
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes << ")"; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, TextSizeAndLog) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    const DecodeCase& c = GetParam();
    TempDir dir;
    auto image = OpenBytes(dir, Hex(c.bytes));
    TextDictionary[1][0] = 0;  // tests here use no words but the empty one
    Log.PrevCodeKnown = false;
    char out[kEditTextSize];
    int32_t size = -5;
    DecodeString(*image, TextDictionary, Log, 0, out, c.codes, c.log, size);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(size, c.size);
    if (c.log) {
        EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines(c.logLines));
    } else {
        EXPECT_STREQ(Log.InterpreterLog, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, Decode,
    ::testing::Values(
        DecodeCase{"HiEnd", "78 99 02", true, false, "Hi[02]", 3, {}},
        DecodeCase{"HiEndNoCodes", "78 99 02", false, false, "Hi", 3, {}},
        DecodeCase{"CodesShareAGroup", "78 99 00 03 02", true, false, "Hi[00 03 02]", 5, {}},
        DecodeCase{
            "ArgumentsInTheirGroup", "1C 02 05 78 02", true, false, "[1C 02 05]H[02]", 5, {}},
        DecodeCase{"EmptyWordCountsTwo", "15 00 02", true, false, "[02]", 3, {}},
        DecodeCase{"EmptyWordBetweenText", "78 15 00 99 02", true, false, "Hi[02]", 5, {}},
        DecodeCase{"LogWithoutCodes",
                   "78 00 99 02",
                   false,
                   true,
                   "Hi",
                   4,
                   {"H", "NEWLINE", "i", "END OF STRING"}},
        DecodeCase{"LogWithCodes",
                   "78 00 99 02",
                   true,
                   true,
                   "H[00]i[02]",
                   4,
                   {"H", "NEWLINE", "i", "END OF STRING"}},
        DecodeCase{"JustEnd", "02", true, true, "[02]", 1, {"END OF STRING"}},
        DecodeCase{
            "CharactersJoin", "78 99 50 98 02", false, true, "Hi h", 5, {"Hi h", "END OF STRING"}},
        DecodeCase{"FirstByteAlwaysDecoded", "02 78", true, false, "[02]", 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Codes, Decode,
    ::testing::Values(
        DecodeCase{"PlayerName",
                   "1C 02 05 78 99 03 00 02",
                   true,
                   true,
                   "[1C 02 05]Hi[03 00 02]",
                   8,
                   {"PLAYER NAME 05", "Hi", "WAIT FOR USER - PROMPT", "NEWLINE", "END OF STRING"}},
        DecodeCase{"SetFlag",
                   "04 34 12 02",
                   true,
                   true,
                   "[04 34 12 02]",
                   4,
                   {"SET FLAG 1234", "END OF STRING"}},
        DecodeCase{"IfFlag",
                   "06 34 12 78 56 C5 00 02",
                   true,
                   true,
                   "[06 34 12 78 56 C5 00 02]",
                   8,
                   {"IF FLAG 1234 IS SET GOTO 00C55678", "END OF STRING"}},
        DecodeCase{"IncreaseExp",
                   "1E 09 01 10 27 00 00 02",
                   false,
                   true,
                   "",
                   8,
                   {"INCREASE 01'S EXP BY 00002710", "END OF STRING"}},
        DecodeCase{"IncreaseIq",
                   "1E 0A 01 05 02",
                   true,
                   true,
                   "[1E 0A 01 05 02]",
                   5,
                   {"INCREASE 01'S IQ BY 05", "END OF STRING"}},
        DecodeCase{"PlayerStat",
                   "1C 01 03 02",
                   true,
                   true,
                   "[1C 01 03 02]",
                   4,
                   {"PLAYER STAT 03", "END OF STRING"}},
        DecodeCase{"EndAmongArguments",
                   "04 02 00 02",
                   true,
                   true,
                   "[04 02 00 02]",
                   4,
                   {"SET FLAG 0002", "END OF STRING"}},
        DecodeCase{"UnlistedShareALine",
                   "07 0C 02",
                   true,
                   true,
                   "[07 0C 02]",
                   3,
                   {"07 0C ", "END OF STRING"}},
        DecodeCase{"UnlistedSubCode",
                   "1C 07 02",
                   true,
                   true,
                   "[1C 07 02]",
                   3,
                   {"1C 07 ", "END OF STRING"}},
        DecodeCase{"Menu", "19 02", true, true, "[19 02]", 2, {"MENU", "END OF STRING"}},
        DecodeCase{"ChooseChar",
                   "19 10 01 02",
                   true,
                   true,
                   "[19 10 01 02]",
                   4,
                   {"CHOOSE CHAR #01 IN CURRENT PARTY", "END OF STRING"}},
        DecodeCase{"PlayMusic",
                   "1F 00 00 0A 02",
                   true,
                   true,
                   "[1F 00 00 0A 02]",
                   5,
                   {"PLAY MUSIC 0A", "END OF STRING"}},
        DecodeCase{"TextAfterUnlisted",
                   "07 78 02",
                   true,
                   true,
                   "[07]H[02]",
                   3,
                   {"07 ", "H", "END OF STRING"}},
        DecodeCase{"UnlistedAfterListed",
                   "00 07 09 00 02",
                   true,
                   true,
                   "[00 07 09 00 02]",
                   5,
                   {"NEWLINE", "07 09 ", "NEWLINE", "END OF STRING"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A code's n bytes are read even past the end of the image: FF as arguments,
// FF as a sub-code matches no row.
TEST(DecodeEdges, ArgumentsPastTheEndReadAsFF) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 04 34"));
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
    EXPECT_EQ(std::string(out, 16), "H[04 34 FF FF FF");
    EXPECT_EQ(size, kEditTextSize);  // runs on through FF bytes to 4000
    EXPECT_EQ(std::string(Log.InterpreterLog, 24), "H\r\nSET FLAG FF34\r\nFF FF ");
}

TEST(DecodeEdges, StringAtTheEndOfTheImageRunsTo4000) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99"));
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 2, out, true, false, size);
    EXPECT_EQ(size, 4000);
    EXPECT_LT(std::strlen(out), static_cast<size_t>(kEditTextSize));
    EXPECT_EQ(std::string(out, 9), "[FF FF FF");
    DecodeString(*image, TextDictionary, Log, 0, out, false, false, size);
    EXPECT_STREQ(out, "Hi");
    EXPECT_EQ(size, 4000);
    DecodeString(*image, TextDictionary, Log, -10, out, true, false,
                 size);  // before the file: FF too
    EXPECT_EQ(size, 4000);
}

// The last item may carry the size past 4000: a code of six argument bytes
// begun at 3999 ends at 4006.
TEST(DecodeEdges, SizeStopsAtTheFirstItemBoundaryFrom4000) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    std::vector<uint8_t> bytes(3999, 0x71);  // 'A'
    for (uint8_t b : Hex("06 01 02 03 04 05 06 71 71 02")) bytes.push_back(b);
    auto image = OpenBytes(dir, bytes);
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, false, size);
    EXPECT_EQ(size, 4006);
    EXPECT_EQ(std::string(out), std::string(3999, 'A'));

    bytes.assign(4000, 0x71);
    bytes.push_back(0x02);
    auto exact = OpenBytes(dir, bytes, "exact.smc");
    DecodeString(*exact, TextDictionary, Log, 0, out, true, false, size);
    EXPECT_EQ(size, 4000);
    EXPECT_EQ(std::strlen(out), 3999u);

    // A dictionary reference begun at 3999 counts 2 and ends at 4001.
    bytes.assign(3999, 0x71);
    for (uint8_t b : Hex("15 00 71 02")) bytes.push_back(b);
    auto word = OpenBytes(dir, bytes, "word.smc");
    DecodeString(*word, TextDictionary, Log, 0, out, true, false, size);
    EXPECT_EQ(size, 4001);
}

// Text that does not fit is cut; nothing is written past out.
TEST(DecodeEdges, OutputIsCutNeverOverrun) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    std::vector<uint8_t> bytes(1500, 0x00);  // 1500 NEWLINE codes: 4500 characters of group
    bytes.push_back(0x02);
    auto image = OpenBytes(dir, bytes);
    std::vector<char> guarded(kEditTextSize + 64, '#');
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, guarded.data(), true, true, size);
    EXPECT_EQ(size, 1501);
    const size_t length = std::strlen(guarded.data());
    EXPECT_EQ(length, static_cast<size_t>(kEditTextSize - 1));
    EXPECT_EQ(std::string(guarded.data(), 6), "[00 00");
    for (size_t i = kEditTextSize; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], '#') << i;
    // 1500 x "NEWLINE\r\n" is 13500 characters: the log is cut at 11999.
    EXPECT_EQ(std::strlen(Log.InterpreterLog), static_cast<size_t>(kInterpreterLogSize - 1));
    EXPECT_EQ(std::string(Log.InterpreterLog, 16), "NEWLINE\r\nNEWLINE");
}

TEST(DecodeEdges, LongWordsAreCutToo) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.push_back(0x15);
        bytes.push_back(0x01);
    }
    bytes.push_back(0x02);
    auto image = OpenBytes(dir, bytes);
    std::strcpy(TextDictionary[1], "ABCDEFGHIJKLMNOPQRSTUVWX");  // 24 characters
    std::vector<char> guarded(kEditTextSize + 64, '#');
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, guarded.data(), true, true, size);
    EXPECT_EQ(size, 601);
    EXPECT_EQ(std::strlen(guarded.data()), static_cast<size_t>(kEditTextSize - 1));
    for (size_t i = kEditTextSize; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], '#') << i;
    EXPECT_EQ(std::string(Log.InterpreterLog, 26), "ABCDEFGHIJKLMNOPQRSTUVWXAB");
    TextDictionary[1][0] = 0;
}

// The buffer is not cleared whole, but a shorter string after a longer one
// leaves only its own text.
TEST(DecodeEdges, ShorterStringAfterLongerOne) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 99 78 99 78 99 02 98 02"));
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
    EXPECT_STREQ(out, "HiHiHi[02]");
    DecodeString(*image, TextDictionary, Log, 7, out, true, false, size);
    EXPECT_STREQ(out, "h[02]");
    EXPECT_STREQ(Log.InterpreterLog, "");  // emptied whatever the flags
    EXPECT_EQ(DecodeText(*image, TextDictionary, 7, false), "h");
    EXPECT_EQ(DecodeText(*image, TextDictionary, 0, true, &size), "HiHiHi[02]");
    EXPECT_EQ(size, 7);
}

// PrevCodeKnown survives between decodes: an unlisted code after text at the
// start of a string breaks the line as the last code of the string before.
TEST(DecodeLog, PrevCodeKnownCarriesOver) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("02 78 07 02 07"));
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true,
                 size);  // ends with END OF STRING, listed
    EXPECT_TRUE(Log.PrevCodeKnown);
    DecodeString(*image, TextDictionary, Log, 1, out, false, true, size);
    EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines({"H", "07 ", "END OF STRING"}));

    Log.PrevCodeKnown = false;  // as after a string whose last code was unlisted
    DecodeString(*image, TextDictionary, Log, 1, out, false, true, size);
    EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines({"H07 ", "END OF STRING"}));

    // A real decode that leaves it clear: the string at 4 runs on through FF.
    DecodeString(*image, TextDictionary, Log, 4, out, false, false, size);
    EXPECT_FALSE(Log.PrevCodeKnown);
    DecodeString(*image, TextDictionary, Log, 1, out, false, true, size);
    EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines({"H07 ", "END OF STRING"}));
}

TEST(DecodeLog, FirstLogItemIsClearedByEveryItem) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("07 02 78 02 15 00 02"));
    char out[kEditTextSize];
    int32_t size = 0;
    for (int32_t offset : {0, 2, 4}) {
        Log.FirstLogItem = false;
        DecodeString(*image, TextDictionary, Log, offset, out, false, true, size);
        EXPECT_FALSE(Log.FirstLogItem) << offset;
    }
    // An unlisted code first on the log gets no line break before it.
    Log.PrevCodeKnown = true;
    DecodeString(*image, TextDictionary, Log, 0, out, false, true, size);
    EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines({"07 ", "END OF STRING"}));
}

TEST(DecodeLog, WordsJoinTextAndBreakAfterCodes) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, Hex("78 15 01 00 15 01 99 02"));
    std::strcpy(TextDictionary[1], "ello");
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
    EXPECT_STREQ(out, "Hello[00]elloi[02]");
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::string(Log.InterpreterLog),
              JoinLines({"Hello", "NEWLINE", "elloi", "END OF STRING"}));
    TextDictionary[1][0] = 0;
}

// ---- the dictionary ----

std::vector<uint8_t> Word(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c + 0x30));
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> Words(const std::vector<std::string>& words) {
    std::vector<uint8_t> bytes;
    for (const auto& w : words) {
        auto b = Word(w);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

void ScribbleDictionary(Dictionary& dictionary) {
    for (auto& entry : dictionary.words) std::strcpy(entry, "junk");
}

TEST(LoadDictionary, ReadsWordsOneAfterAnother) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    std::vector<std::string> words;
    for (int i = 1; i < kDictionaryEntries; ++i) words.push_back("w" + std::to_string(i) + " ");
    auto image = OpenBytes(dir, MakeImage(0x100000, 0x55, {{kDictionaryOffset, Words(words)}}));
    ScribbleDictionary(TextDictionary);
    TextDictionary = LoadDictionary(*image);
    EXPECT_STREQ(TextDictionary[0], "");
    EXPECT_STREQ(TextDictionary[1], "w1 ");
    EXPECT_STREQ(TextDictionary[256], "w256 ");
    EXPECT_STREQ(TextDictionary[767], "w767 ");

    // References: 15 xx is entry xx, 16 xx is 256 + xx, 17 FF is entry 767.
    std::vector<uint8_t> string = Hex("15 01 16 00 17 FF 02");
    auto strings =
        MakeImage(0x100000, 0x55, {{kDictionaryOffset, Words(words)}, {0x90000, string}});
    auto second = OpenBytes(dir, strings, "refs.smc");
    int32_t size = 0;
    EXPECT_EQ(DecodeText(*second, TextDictionary, 0x90000, true, &size), "w1 w256 w767 [02]");
    EXPECT_EQ(size, 7);
}

TEST(LoadDictionary, StoresBytesMappedWithoutCheck) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    // 0x71 -> 'A'; 0x20 -> 0xF0 (wraps); 0xFF -> 0xCF.
    auto image =
        OpenBytes(dir, MakeImage(0x8C000, 0, {{kDictionaryOffset, Hex("71 20 FF 00 72 00")}}));
    TextDictionary = LoadDictionary(*image);
    EXPECT_EQ(std::string(TextDictionary[1]), std::string("A\xF0\xCF"));
    EXPECT_STREQ(TextDictionary[2], "B");
    EXPECT_STREQ(TextDictionary[3], "");  // zero bytes: empty words
}

TEST(LoadDictionary, LongWordKeepsItsFirst24AndTheNextStartsAfterItsZero) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    const std::string longWord = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";  // 30 characters
    auto image = OpenBytes(
        dir, MakeImage(0x8C100, 0, {{kDictionaryOffset, Words({longWord, "Next", "x"})}}));
    TextDictionary = LoadDictionary(*image);
    EXPECT_STREQ(TextDictionary[1], "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_STREQ(TextDictionary[2], "Next");
    EXPECT_STREQ(TextDictionary[3], "x");
}

TEST(LoadDictionary, EndOfImageEndsTheWordAndEmptiesTheRest) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto bytes = Words({"One", "Two"});
    for (uint8_t b : Hex("71 72 73")) bytes.push_back(b);  // "ABC" and no zero
    auto data = MakeImage(kDictionaryOffset, 0);
    data.insert(data.end(), bytes.begin(), bytes.end());
    auto image = OpenBytes(dir, data);
    ScribbleDictionary(TextDictionary);
    TextDictionary = LoadDictionary(*image);
    EXPECT_STREQ(TextDictionary[0], "");
    EXPECT_STREQ(TextDictionary[1], "One");
    EXPECT_STREQ(TextDictionary[2], "Two");
    EXPECT_STREQ(TextDictionary[3], "ABC");
    for (int i = 4; i < kDictionaryEntries; ++i) ASSERT_STREQ(TextDictionary[i], "") << i;
}

TEST(LoadDictionary, NoZeroBeforeTheEndNeverReadsForEver) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto data = MakeImage(kDictionaryOffset + 200000, 0x71);
    auto image = OpenBytes(dir, data);
    ScribbleDictionary(TextDictionary);
    TextDictionary = LoadDictionary(*image);
    EXPECT_STREQ(TextDictionary[1], "AAAAAAAAAAAAAAAAAAAAAAAA");
    for (int i = 2; i < kDictionaryEntries; ++i) ASSERT_STREQ(TextDictionary[i], "") << i;
}

TEST(LoadDictionary, ImageEndingBeforeTheDictionaryGivesEmptyWords) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    auto image = OpenBytes(dir, MakeImage(0x1000, 0x71));
    ScribbleDictionary(TextDictionary);
    TextDictionary = LoadDictionary(*image);
    for (int i = 0; i < kDictionaryEntries; ++i) ASSERT_STREQ(TextDictionary[i], "") << i;
}

// ---- RenderCodesOnly ----

TEST(RenderCodesOnly, OneGroupOfEveryByte) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("00 78 99 02 AB"));
    char out[kEditTextSize];
    RenderCodesOnly(*image, 1, 3, out);
    EXPECT_STREQ(out, "[78 99 02]");
    RenderCodesOnly(*image, 4, 1, out);
    EXPECT_STREQ(out, "[AB]");
    RenderCodesOnly(*image, 3, 3, out);  // past the end: FF
    EXPECT_STREQ(out, "[02 AB FF]");
}

TEST(RenderCodesOnly, TooManyBytesAreCutToWholeBytes) {
    TempDir dir;
    auto image = OpenBytes(dir, std::vector<uint8_t>(2000, 0x5A));
    std::vector<char> guarded(kEditTextSize + 64, '#');
    RenderCodesOnly(*image, 0, 2000, guarded.data());
    const std::string text(guarded.data());
    EXPECT_EQ(text.size(), 1u + 3u * 1332u);
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), ']');
    EXPECT_EQ(text.substr(text.size() - 4), " 5A]");
    for (size_t i = kEditTextSize; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], '#') << i;
    RenderCodesOnly(*image, 0, 1332, guarded.data());
    EXPECT_EQ(std::strlen(guarded.data()), 1u + 3u * 1332u);
}

}  // namespace
}  // namespace qm
