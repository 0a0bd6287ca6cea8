// Character tables: the lines a table file may hold and those it may not,
// decoding and encoding through one (overrides, AB..CF characters, *00
// around groups, the longest match, what is refused), and the compressor
// and the dictionary through one.

#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "text/CharTable.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {
namespace {

using test::Hex;
using test::OpenBytes;
using test::TempDir;
using test::ToHex;

// Parses a table the caller expects to read. A refusal only records a failure, so the test goes
// on, then with a null table. The name t.tbl is the one that the encoding refusals further down
// quote.
std::shared_ptr<const CharTable> Table(const std::string& text) {
    CharTableResult read = ParseCharTable(text, "t.tbl");
    EXPECT_TRUE(read.ok) << read.message;
    return read.table;
}

// ---- reading ----

struct ReadCase {
    const char* name;
    std::string text;
    const char* message;  // empty when the table reads
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Read, AcceptsOrRefuses) {
    const ReadCase& c = GetParam();
    const CharTableResult read = ParseCharTable(c.text, "french.tbl");
    // An expected message of "" begins with its terminator, so !*c.message is true just for the
    // cases that should read.
    EXPECT_EQ(read.ok, !*c.message);
    EXPECT_EQ(read.message, c.message);
    // A refused table comes back as null, not as the lines that were read before the bad one.
    EXPECT_EQ(read.table != nullptr, read.ok);
}

// A macro and not a constant, because the cases join it to the file name and line number as
// adjacent string literals.
#define ACCEPTED "only one-byte entries from 50 to CF and *00 are read"

INSTANTIATE_TEST_SUITE_P(
    Lines, Read,
    ::testing::Values(
        ReadCase{"Empty", "", ""}, ReadCase{"Entry", "AB=\xC3\xA9\n", ""},
        ReadCase{"LowerCaseHex", "ab=x\ncf=y", ""},
        ReadCase{"BomCrLfCommentsBlanks", "\xEF\xBB\xBF# accents\r\n\r\n  \r\n*00\r\n50= \r\n", ""},
        ReadCase{"SeveralCharacters", "B0=the\n", ""},
        ReadCase{"Junk", "50=a\nhello\n", "french.tbl, line 2: " ACCEPTED},
        ReadCase{"TwoBytes", "5051=ab\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"OneDigit", "5=a\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"BelowRange", "4F=a\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"AboveRange", "D0=a\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"NotHex", "5G=a\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"TableId", "@main\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"EndToken", "/02=<end>\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"Bookmark", "$50=a\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"ControlEntry", "!01=x\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"OtherLineBreak", "*01\n", "french.tbl, line 1: " ACCEPTED},
        ReadCase{"EmptyText", "\n\n50=\n",
                 "french.tbl, line 3: the entry for 50 has no text; " ACCEPTED},
        ReadCase{"Bracket", "50=a[b\n",
                 "french.tbl, line 1: a text cannot hold \"[\" or \"]\", which open and close "
                 "groups"},
        ReadCase{"NotUtf8", "50=\xE9\n",
                 "french.tbl, line 1: the text is not UTF-8 or holds a control character"},
        ReadCase{"SameByteTwice", "50=a\n# x\nab=b\n50=c\n",
                 "french.tbl, line 4: byte 50 is given twice (lines 1 and 4)"},
        ReadCase{"SameTextTwice", "50=a\nAB=a\n",
                 "french.tbl, line 2: the text \"a\" is given twice (lines 1 and 2)"},
        ReadCase{"LineBreakTwice", "*00\n*00\n",
                 "french.tbl, line 2: *00 is given twice (lines 1 and 2)"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(CharTableFile, LoadsByPathAndNamesTheFile) {
    TempDir dir;
    const std::string path = dir.File("spanish.tbl");
    ASSERT_TRUE(test::WriteBytes(path, {'5', '0', '=', 'x', '\n', 'z'}));
    const CharTableResult read = LoadCharTable(path);
    EXPECT_FALSE(read.ok);
    // Only the file's own name is quoted, so the expected message does not depend on the random
    // folder name.
    EXPECT_EQ(read.message, "spanish.tbl, line 2: " ACCEPTED);
    const CharTableResult missing = LoadCharTable(dir.File("none.tbl"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("Cannot open"), std::string::npos);
}

TEST(CharTableFile, BuiltInTableReadsAndMapsTheAlphabet) {
    const auto table = Table(BuiltInTableText());
    ASSERT_TRUE(table);
    // Without a table a byte shows the ASCII character 0x30 below it, and the built-in table
    // agrees: 0x50 gives 0x20, a blank, 0x71 gives 0x41, "A", and 0xAA gives 0x7A, "z".
    EXPECT_EQ(table->Entry(0x50), " ");
    EXPECT_EQ(table->Entry(0x71), "A");
    EXPECT_EQ(table->Entry(0xAA), "z");
    EXPECT_FALSE(table->HasEntry(0x8B));  // "[" and "]" open and close groups
    EXPECT_FALSE(table->HasEntry(0x8D));
    EXPECT_FALSE(table->HasEntry(0xAB));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with "#".
    EXPECT_EQ(BuiltInTableText().rfind("#", 0), 0u);  // a comment on top
}

// ---- decoding ----

// Words are stored as LoadDictionary keeps them: image byte - 0x30.
Dictionary Words() {
    Dictionary words;
    const uint8_t word[] = {0x71, 0xAB, 0x8B};  // "A", an AB character, "["
    // Entry 5 is what the bytes 15 05 refer to. It holds 0x41, 0x7B and 0x5B, so a decoder has to
    // add 0x30 again before it looks a character up in a table keyed by image bytes.
    for (size_t i = 0; i < sizeof word; ++i) words[5][i] = static_cast<char>(word[i] - 0x30);
    return words;
}

struct DecodeCase {
    const char* name;
    const char* table;
    const char* bytes;
    // False leaves the codes out of the text: 78 00 99 02 then shows as H, a line break and i,
    // with no [02] behind them.
    bool codes;
    std::string text;
    // Image bytes the string takes, its closing 02 included, whatever the length of the text: B0
    // 50 02 is 3 although it shows as the eight characters "the [02]".
    int32_t size;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeThrough : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeThrough, TextAndSize) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    auto image = OpenBytes(dir, Hex(c.bytes));
    const auto table = Table(c.table);
    const Dictionary words = Words();
    int32_t size = 0;
    EXPECT_EQ(DecodeText(*image, words, 0, c.codes, &size, table.get()), c.text);
    EXPECT_EQ(size, c.size);
}

// A 00 is a line break only where it is not an argument. 1C takes two bytes, so in 1C 02 05 00 03
// 02 the 00 comes after a complete code, closes the group and 03 opens a new one; in 1C 02 00 78
// 02 it is the second argument and stays in the brackets. Bytes from AB up without an entry show
// as codes in plain text, but inside a word as their ASCII character: WordOverrides keeps "{" for
// AB.
INSTANTIATE_TEST_SUITE_P(
    Strings, DecodeThrough,
    ::testing::Values(
        DecodeCase{"EmptyTableIsToday", "", "78 99 00 03 02", true, "Hi[00 03 02]", 5},
        DecodeCase{"Override", "71=\xD0\x90\n", "71 99 02", true, "\xD0\x90i[02]", 3},
        DecodeCase{"AbToCfCharacter", "AB=\xC3\xA9\nCF=\xC3\xB1", "AB CF 99 02", true,
                   "\xC3\xA9\xC3\xB1i[02]", 4},
        DecodeCase{"AbWithoutEntryStaysCode", "AB=x", "AC 02", true, "[AC 02]", 2},
        DecodeCase{"CharacterClosesGroup", "AB=x", "03 AB 02", true, "[03]x[02]", 3},
        DecodeCase{"SeveralCharacters", "B0=the", "B0 50 02", true, "the [02]", 3},
        DecodeCase{"BracketBytesOverridden", "8B=\xC3\xA0\n8D=\xC3\xA8", "8B 8D 02", true,
                   "\xC3\xA0\xC3\xA8[02]", 3},
        DecodeCase{"LineBreakEndsGroup", "*00", "1C 02 05 00 03 02", true, "[1C 02 05]\r\n[03 02]",
                   6},
        DecodeCase{"LineBreakAsArgumentStays", "*00", "1C 02 00 78 02", true, "[1C 02 00]H[02]", 5},
        DecodeCase{"LineBreaksInText", "*00", "78 00 00 99 02", true, "H\r\n\r\ni[02]", 5},
        DecodeCase{"LineBreakWithoutCodes", "*00", "78 00 99 02", false, "H\r\ni", 4},
        DecodeCase{"NoLineBreakWithoutStar", "AB=x", "78 00 99 02", true, "H[00]i[02]", 4},
        DecodeCase{"WordThroughTable", "AB=\xC3\xA9", "15 05 02", true, "A\xC3\xA9[[02]", 3},
        DecodeCase{"WordOverrides", "71=\xD0\x90\n8B=q", "15 05 02", true, "\xD0\x90{q[02]", 3}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Each byte value then END OF STRING: the built-in table shows what no
// table shows.
TEST(DecodeThrough, BuiltInTableShowsEveryByteAsWithout) {
    const auto table = Table(BuiltInTableText());
    const Dictionary words;
    TempDir dir;
    for (int b = 0; b < 256; ++b) {
        // Left out are 02, which ends a string by itself, and 15 to 1F, among them the word
        // references 15 to 17 and codes such as 1C that read the bytes after them.
        if (b == 0x02 || (b >= 0x15 && b <= 0x1F)) continue;
        // A code that reads the next byte as its argument uses up one 02 and still finds another
        // to end on.
        auto image = OpenBytes(dir, {static_cast<uint8_t>(b), 0x02, 0x02, 0x02});
        int32_t plainSize = 0, tableSize = 0;
        EXPECT_EQ(DecodeText(*image, words, 0, true, &tableSize, table.get()),
                  DecodeText(*image, words, 0, true, &plainSize))
            << b;
        EXPECT_EQ(tableSize, plainSize) << b;
    }
}

TEST(DecodeThrough, LongTextIsCutWholeCharacters) {
    // 4000 bytes of a three-byte letter: the text holds whole letters only.
    std::vector<uint8_t> bytes(3000, 0xAB);
    bytes.push_back(0x02);
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    const auto table = Table("AB=\xE2\x82\xAC");
    InterpreterLogState log;
    // The 3000 letters would need 9000 bytes and a terminator, which is meant to be more than this
    // buffer holds.
    char out[kEditTextSize];
    int32_t size = 0;
    bool cut = false;
    const int length =
        DecodeString(*image, Dictionary(), log, 0, out, true, false, size, &cut, table.get());
    EXPECT_TRUE(cut);
    // Each letter is the three bytes E2 82 AC, so a length that 3 does not divide would mean a
    // letter split at the cut.
    EXPECT_EQ(length % 3, 0);
    EXPECT_EQ(static_cast<int>(std::strlen(out)), length);
    // The size covers the whole string, 3000 letters and the 02, even though the text stops early.
    // It describes the image and not the buffer.
    EXPECT_EQ(size, 3001);
}

// ---- encoding ----

struct EncodeCase {
    const char* name;
    const char* table;
    std::string text;
    // Left empty in the refused cases, where the test returns before it encodes anything.
    const char* bytes;
    std::string refusal;  // empty: the text is written
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeThrough : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeThrough, BytesAndRefusal) {
    const EncodeCase& c = GetParam();
    const auto table = Table(c.table);
    std::vector<uint8_t> out;
    int32_t count = 0;
    const Result writable = CheckWritableText(c.text, table.get());
    EXPECT_EQ(writable.message, c.refusal);
    EXPECT_EQ(writable.ok, c.refusal.empty());
    // The message and the flag are compared before this return, so a refused case is checked in
    // full without being encoded.
    if (!writable.ok) return;
    EncodeText(c.text.c_str(), out, count, table.get());
    EXPECT_EQ(ToHex(out), ToHex(Hex(c.bytes)));
    // Measuring must agree with the count from the real encoding, with the same table passed to
    // both.
    EXPECT_EQ(MeasureEditText(c.text.c_str(), table.get()), count);
}

#define CANNOT "With the character table t.tbl, the game cannot show:\n"
#define ADVICE "\nAdd them to the table, or write raw bytes as a bracketed group such as [19]."

// LongestMatch splits "thetheth e" into the, the, th, a blank and e, although th would also match
// at the start. CR LF, LF and CR each become a single 00. In TakenLatinRefused byte 71 now shows a
// Cyrillic letter, so no byte is left for a Latin A. Columns count letters, neither bytes nor
// entries: after "the" and an accented letter of two bytes, the next one is in column 5. Twelve
// tabs list ten and then "(and 2 more)".
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeThrough,
    ::testing::Values(
        EncodeCase{"PlainLetters", "AB=\xC3\xA9", "Hi[02]", "78 99 02", ""},
        EncodeCase{"Entry", "AB=\xC3\xA9", "\xC3\xA9t\xC3\xA9", "AB A4 AB", ""},
        EncodeCase{"LongestMatch", "B0=the\nB1=th\nB2=e", "thetheth e", "B0 B0 B1 50 B2", ""},
        EncodeCase{"EntryBeatsPlain", "B0=ab", "abc", "B0 93", ""},
        EncodeCase{"GroupsUntouched", "B0=ab", "[ab]ab", "AB B0", ""},
        EncodeCase{"LineBreakCrLf", "*00", "a\r\nb\nc\rd", "91 00 92 00 93 00 94", ""},
        EncodeCase{"BracketBytesWriteBack", "8B=\xC3\xA0\n8D=\xC3\xA8", "\xC3\xA0x\xC3\xA8[02]",
                   "8B A8 8D 02", ""},
        EncodeCase{
            "TakenLatinRefused", "71=\xD0\x90\n72=\xD0\x91",
            "\xD0\x90"
            "AB",
            "", CANNOT "'A' (U+0041) at line 1, column 2\n'B' (U+0042) at line 1, column 3" ADVICE},
        EncodeCase{
            "LineBreakWithoutStar", "AB=x", "x\r\nq\xC3\xB1", "",
            CANNOT
            "a line break at line 1, column 2\n'\xC3\xB1' (U+00F1) at line 2, column 2" ADVICE},
        EncodeCase{"ColumnsCountLetters", "B0=the\nAB=\xC3\xA9", "the\xC3\xA9\xC3\xB1", "",
                   CANNOT "'\xC3\xB1' (U+00F1) at line 1, column 5" ADVICE},
        EncodeCase{"TenAtMost", "AB=x", std::string(12, '\t'), "",
                   CANNOT
                   "a tab at line 1, column 1\na tab at line 1, column 2\na tab at line 1, column "
                   "3\na tab at line 1, column 4\na tab at line 1, column 5\na tab at line 1, "
                   "column 6\na tab at line 1, column 7\na tab at line 1, column 8\na tab at line "
                   "1, column 9\na tab at line 1, column 10\n(and 2 more)" ADVICE}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(EncodeThrough, NoTableMessageIsToday) {
    const Result accented = CheckWritableText("a\xC3\xA9", nullptr);
    EXPECT_FALSE(accented.ok);
    EXPECT_EQ(accented.message, UnshowableCharMessage(FindUnshowableChar("a\xC3\xA9")));
    // The tab stands inside brackets and is passed over as part of a group, while the accented
    // letter above stands in the text itself and is refused.
    const Result plain = CheckWritableText("abc[\t]", nullptr);
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(plain.message, "");
}

// What a decode through a table shows comes back as the same bytes.
TEST(EncodeThrough, DecodedTextWritesTheSameBytes) {
    const auto table = Table("*00\n8B=\xC3\xA0\n8D=\xC3\xA8\nAB=\xC3\xA9\nB0=the\n71=\xD0\x90");
    // Holds 00 in both roles: after 8D it is a line break, after 1C 02 it is the second argument,
    // and the 00 that follows is a break again. The 02 behind 1C is an argument too, so only the
    // last 02 ends the string.
    const std::vector<uint8_t> bytes = Hex("71 8B AB B0 8D 00 1C 02 00 00 03 50 02");
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    const std::string text = DecodeText(*image, Dictionary(), 0, true, nullptr, table.get());
    // What the decoder shows, line breaks and groups included, must also pass the check made
    // before writing.
    const Result writable = CheckWritableText(text, table.get());
    EXPECT_TRUE(writable.ok);
    EXPECT_EQ(writable.message, "");
    std::vector<uint8_t> out;
    int32_t count = 0;
    EncodeText(text.c_str(), out, count, table.get());
    EXPECT_EQ(ToHex(out), ToHex(bytes));
}

// ---- compression ----

TEST(CompressThrough, WordsCompareAsTheTableShowsThem) {
    // Word 1 holds an AB character, word 2 the bracket byte 8B: neither is
    // used without a table, both are through one that names them.
    Dictionary words;
    // The empty first element keeps the index equal to the entry number; the loop starts at 1 and
    // leaves entry 0 alone.
    const std::vector<std::vector<uint8_t>> stored = {{}, {0x91, 0xAB, 0x92}, {0x91, 0x8B, 0x92}};
    for (size_t entry = 1; entry < stored.size(); ++entry)
        for (size_t i = 0; i < stored[entry].size(); ++i)
            words[entry][i] = static_cast<char>(stored[entry][i] - 0x30);
    const CompressionDictionary plain(words.words);
    // Without a table AB and 8B stand for "{" and "[", which no usable word may hold.
    EXPECT_EQ(plain.WordCount(), 0);
    const auto table = Table("AB=\xC3\xA9\n8B=\xC3\xA0");
    // The dictionary carries the table from here on: the compressing and measuring calls below
    // take no table of their own.
    const CompressionDictionary through(words.words, table);
    EXPECT_EQ(through.WordCount(), 2);
    std::vector<uint8_t> out;
    int32_t count = 0;
    // The literals are split because a hexadecimal escape takes in every hex digit after it:
    // "\xA9b" would be read as one escape.
    EncodeCompressedText(through,
                         "a\xC3\xA9"
                         "b-a\xC3\xA0"
                         "b[02]",
                         out, count);
    // Word 1 is 15 01, the hyphen is 2D + 30 = 5D, and word 2 is 15 02; the last 02 comes from the
    // group [02].
    EXPECT_EQ(ToHex(out), "15 01 5D 15 02 02");
    EXPECT_EQ(MeasureCompressedText(through,
                                    "a\xC3\xA9"
                                    "b"),
              2);
}

TEST(CompressThrough, LineBreaksAndEntriesAsThePlainEncoding) {
    Dictionary words;
    // No words are filled in, so the bytes can come only from the table and plain characters:
    // "the" is B0, CR LF is one 00, and x is 78 + 30 = A8.
    const auto table = Table("*00\nB0=the");
    const CompressionDictionary through(words.words, table);
    std::vector<uint8_t> out;
    int32_t count = 0;
    EncodeCompressedText(through, "the\r\nx", out, count);
    EXPECT_EQ(ToHex(out), "B0 00 A8");
}

}  // namespace
}  // namespace qm
