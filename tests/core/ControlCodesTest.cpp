// The control-code table checked row by row against an independent
// copy of its wording (n and the filled wording for the arguments
// A1 B2 C3 D4 E5 F6), every code and sub-code's consumption, and the
// unlisted codes.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>

#include "TestFiles.h"
#include "text/ControlCodes.h"

namespace qm {
namespace {

using test::Hex;
using test::JoinLines;
using test::OpenBytes;
using test::TempDir;
using test::ToHex;

// Six distinct values, enough for the longest row: code 06 takes six argument bytes. Since no two
// are equal, a swapped or skipped argument shows in the wording. Multi-byte values are stored low
// byte first, so A1 B2 reads as B2A1.
constexpr uint8_t kArgs[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

// n counts the bytes after the code, the sub-code among them. 1C 02 has n = 2: the sub-code and
// one argument.
struct ExpectedRow {
    int code;
    int sub;  // kNoSubCode for codes without one
    int n;
    const char* described;  // with a1..a6 = A1 B2 C3 D4 E5 F6
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the row in a failure
// message.
void PrintTo(const ExpectedRow& r, std::ostream* os) {
    *os << std::hex << r.code << " " << r.sub << " " << r.described;
}

constexpr int X = kNoSubCode;
// Some rows take bytes their wording doesn't show: 1F 00 has two arguments but names only the
// second, B2. The 19 row for other sub-codes is left out here, so the tests below handle it apart.
const ExpectedRow kRows[] = {
    {0x00, X, 0, "NEWLINE"},
    {0x01, X, 0, "CLEAR WINDOW"},
    {0x02, X, 0, "END OF STRING"},
    {0x03, X, 0, "WAIT FOR USER - PROMPT"},
    {0x04, X, 2, "SET FLAG B2A1"},
    {0x05, X, 2, "CLEAR FLAG B2A1"},
    {0x06, X, 6, "IF FLAG B2A1 IS SET GOTO F6E5D4C3"},
    {0x08, X, 4, "BRANCH TO D4C3B2A1"},
    {0x0A, X, 4, "GOTO D4C3B2A1"},
    {0x0B, X, 1, "IF CHAR A1"},
    {0x0D, X, 1, "SET VARIABLE TO A1"},
    {0x10, X, 1, "PAUSE FOR A1"},
    {0x13, X, 0, "WAIT FOR USER - NO PROMPT"},
    {0x14, X, 0, "WAIT FOR USER - BATTLE TEXT PROMPT"},
    {0x18, 0x00, 1, "CLOSE WINDOW IN BATTLE"},
    {0x18, 0x01, 2, "OPEN WINDOW A1"},
    {0x18, 0x04, 1, "CLOSE WINDOW OUT OF BATTLE"},
    {0x18, 0x0A, 1, "OPEN MONEY WINDOW"},
    {0x18, 0x0B, 1, "CLOSE MONEY WINDOW"},
    {0x18, 0x0D, 1, "OPEN STATUS WINDOW"},
    {0x19, 0x10, 2, "CHOOSE CHAR #A1 IN CURRENT PARTY"},
    {0x1A, 0x0A, 1, "PHONE MENU"},
    {0x1B, 0x03, 5, "IF TRUE GOTO D4C3B2A1"},
    {0x1B, 0x04, 1, "PREPARE VARIABLE"},
    {0x1C, 0x01, 2, "PLAYER STAT A1"},
    {0x1C, 0x02, 2, "PLAYER NAME A1"},
    {0x1C, 0x03, 2, "DISPLAY CHARACTER A1"},
    {0x1C, 0x04, 1, "DISPLAY HP/PP BOXES"},
    {0x1C, 0x05, 2, "ITEM NAME A1"},
    {0x1C, 0x06, 2, "TELEPORT NAME A1"},
    {0x1C, 0x08, 2, "TEXT IMG A1"},
    {0x1C, 0x0A, 5, "NUMBER AMOUNT D4C3B2A1"},
    {0x1C, 0x0D, 1, "SOURCE NAME"},
    {0x1C, 0x0E, 1, "TARGET NAME"},
    {0x1C, 0x0F, 1, "NUMERICAL AMOUNT"},
    {0x1D, 0x01, 3, "TAKE ITEM B2 FROM A1"},
    {0x1D, 0x05, 3, "CHECK IF CHAR A1 HAS ITEM B2"},
    {0x1D, 0x08, 3, "ADD $B2A1"},
    {0x1D, 0x09, 3, "SUBTRACT $B2A1"},
    {0x1D, 0x0E, 3, "GIVE ITEM B2 TO A1"},
    {0x1D, 0x14, 5, "CHECK IF PARTY HAS < $D4C3B2A1"},
    {0x1D, 0x15, 3, "MULTIPLY PARTY SIZE AND B2A1"},
    {0x1E, 0x07, 3, "DECREASE A1'S CURRENT PP BY B2"},
    {0x1E, 0x08, 3, "CHANGE A1'S LEVEL TO B2"},
    {0x1E, 0x09, 6, "INCREASE A1'S EXP BY E5D4C3B2"},
    {0x1E, 0x0A, 3, "INCREASE A1'S IQ BY B2"},
    {0x1E, 0x0B, 3, "INCREASE A1'S GUTS BY B2"},
    {0x1E, 0x0C, 3, "INCREASE A1'S SPEED BY B2"},
    {0x1E, 0x0D, 3, "INCREASE A1'S VITALITY BY B2"},
    {0x1E, 0x0E, 3, "INCREASE A1'S LUCK BY B2"},
    {0x1F, 0x00, 3, "PLAY MUSIC B2"},
    {0x1F, 0x02, 2, "PLAY SOUND A1"},
    {0x1F, 0x03, 1, "RELOAD MUSIC"},
    {0x1F, 0x07, 1, "FADE OUT MUSIC"},
    {0x1F, 0x11, 2, "ADD A1 TO PARTY"},
    {0x1F, 0x12, 2, "REMOVE A1 FROM PARTY"},
    {0x1F, 0x1A, 4, "MANIP CHAR B2A1 WITH SPRITE C3"},
    {0x1F, 0x1B, 3, "RESET CHAR B2A1"},
    {0x1F, 0x1C, 3, "DISPLAY SPRITE B2 ABOVE CHAR A1"},
    {0x1F, 0x1D, 2, "RESET CHAR SPRITE A1"},
    {0x1F, 0x1E, 4, "REMOVE SPRITE B2A1 METHOD C3"},
    {0x1F, 0x21, 2, "TELEPORT TO A1"},
    {0x1F, 0x23, 3, "FIGHT ENEMY B2A1"},
    {0x1F, 0x30, 1, "REGULAR FONT"},
    {0x1F, 0x31, 1, "MR. SATURN FONT"},
    {0x1F, 0x41, 2, "SPECIAL EVENT A1"},
    {0x1F, 0x52, 2, "NUMBER CHOOSER SIZE A1"},
    {0x1F, 0x71, 3, "GIVE PSI B2 TO A1"},
    {0x1F, 0xE1, 4, "CHANGE TO PALETTE B2A1"},
    {0x1F, 0xEB, 2, "MAKE CHAR A1 INVISIBLE"},
    {0x1F, 0xF0, 1, "RIDE BICYCLE"},
};

// Finds the expected row for a code and sub-code, or null. Null also comes back for 19 with a
// sub-code other than 10, which the real table does list, so callers must allow for it.
const ExpectedRow* Expected(int code, int sub) {
    for (const ExpectedRow& r : kRows) {
        // A row without a sub-code matches whatever sub is passed, so a caller may pass 0 for such
        // codes.
        if (r.code == code && (r.sub == X || r.sub == sub)) return &r;
    }
    return nullptr;
}

// The bytes of one use of the row: code, sub-code, its arguments.
std::vector<uint8_t> RowBytes(const ExpectedRow& r) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(r.code)};
    // n includes the sub-code, so a row that has one gives up one argument. 1C 02 with n = 2
    // becomes 1C 02 A1, and 04 with n = 2 becomes 04 A1 B2.
    int args = r.n;
    if (r.sub != X) {
        bytes.push_back(static_cast<uint8_t>(r.sub));
        --args;
    }
    for (int i = 0; i < args; ++i) bytes.push_back(kArgs[i]);
    return bytes;
}

class ControlCodeRows : public ::testing::TestWithParam<ExpectedRow> {};

TEST_P(ControlCodeRows, TableRowMatchesTheDescription) {
    const ExpectedRow& r = GetParam();
    const ControlCodeRow* row = FindControlCode(static_cast<uint8_t>(r.code), r.sub);
    // Fatal, because the checks below dereference row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->code, r.code);
    EXPECT_EQ(row->subCode, r.sub);
    EXPECT_EQ(row->n, r.n);
    EXPECT_EQ(DescribeControlCode(*row, kArgs), r.described);
}

TEST_P(ControlCodeRows, DecodesWithItsBytesSizeAndLogLine) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    const ExpectedRow& r = GetParam();
    std::vector<uint8_t> bytes = RowBytes(r);
    std::vector<std::string> log{r.described};
    // Code 02 ends the string by itself. Other rows need a 02 after their arguments, or decoding
    // would run on through the FF bytes read past the end of the image.
    if (r.code != 0x02) {
        bytes.push_back(0x02);
        log.push_back("END OF STRING");
    }
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
    // The code, its arguments and the closing 02 have no text between them, so they share one
    // bracketed group.
    EXPECT_EQ(std::string(out), "[" + ToHex(bytes) + "]");
    EXPECT_EQ(size, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines(log));
    // The last code decoded is 02, which is listed, so the flag ends up true for every row.
    EXPECT_TRUE(Log.PrevCodeKnown);

    // With text around it: the code stands on a line of its own.
    std::vector<uint8_t> framed{0x78};
    // For code 00, bytes is 00 02, so framed goes from 78 00 02 to 78 00 99 02, which is "H", the
    // code, "i" and the end. For code 02 it stays 78 02.
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    if (r.code != 0x02) {
        framed.back() = 0x99;  // replace the 02 by "i", then end
        framed.push_back(0x02);
    }
    auto second = OpenBytes(dir, framed, "framed.smc");
    // Codes are off and the log is on: the brackets vanish from the text, while the log still
    // describes each code.
    DecodeString(*second, TextDictionary, Log, 0, out, false, true, size);
    EXPECT_EQ(size, static_cast<int32_t>(framed.size()));
    if (r.code == 0x02) {
        EXPECT_EQ(std::string(Log.InterpreterLog), JoinLines({"H", r.described}));
        EXPECT_STREQ(out, "H");
    } else {
        EXPECT_EQ(std::string(Log.InterpreterLog),
                  JoinLines({"H", r.described, "i", "END OF STRING"}));
        EXPECT_STREQ(out, "Hi");
    }
}

// Test names must be unique and hold only letters, digits and underscores. The code and sub-code
// pair gives that: Code04, Code1C_02.
INSTANTIATE_TEST_SUITE_P(Table, ControlCodeRows, ::testing::ValuesIn(kRows), [](const auto& info) {
    char name[16];
    if (info.param.sub == X) {
        std::snprintf(name, sizeof name, "Code%02X", info.param.code);
    } else {
        std::snprintf(name, sizeof name, "Code%02X_%02X", info.param.code, info.param.sub);
    }
    return std::string(name);
});

TEST(ControlCodeTable, HoldsExactlyTheDescribedRows) {
    // Every row above, the 19/any row, and nothing else.
    EXPECT_EQ(ControlCodeTableSize, static_cast<int>(std::size(kRows)) + 1);
    // With the row count fixed, no pair repeated and each row either expected or the one 19/any
    // row, the two tables must match one to one.
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < ControlCodeTableSize; ++i) {
        const ControlCodeRow& row = ControlCodeTable[i];
        EXPECT_TRUE(seen.insert({row.code, row.subCode}).second) << "duplicate row " << i;
        EXPECT_EQ(ClassifyByte(row.code), ByteClass::ControlCode) << i;
        EXPECT_EQ(HasSubCode(row.code), row.subCode != kNoSubCode) << i;
        // The fill names one argument per field, each within the row's bytes.
        int fields = 0;
        // Each placeholder is four characters long, so p moves past the one just found. The loop
        // ends when strstr returns null.
        for (const char* p = row.description; (p = std::strstr(p, "%.2X")); p += 4) ++fields;
        EXPECT_EQ(fields, static_cast<int>(std::strlen(row.fill))) << row.description;
        // Each fill character is a digit counting arguments from 1. A digit above ArgumentCount
        // would name a byte the row doesn't own.
        for (const char* f = row.fill; *f; ++f) {
            EXPECT_GE(*f, '1');
            EXPECT_LE(*f - '0', ArgumentCount(row)) << row.description;
        }
        if (row.subCode == kAnySubCode) {
            EXPECT_EQ(row.code, 0x19);
            // n is 0 although a sub-code was looked at: the byte isn't consumed and is decoded
            // again as the next item. The bytes 19 02 therefore give MENU and then END OF STRING.
            EXPECT_EQ(row.n, 0);
            EXPECT_STREQ(row.description, "MENU");
        } else {
            EXPECT_NE(Expected(row.code, row.subCode), nullptr) << i;
        }
    }
}

TEST(ControlCodeTable, SubCodes) {
    for (int c = 0; c < 256; ++c) EXPECT_EQ(HasSubCode(c), c >= 0x18 && c <= 0x1F) << c;
    // 19 with any sub-code but 10 is MENU.
    for (int sub = 0; sub < 256; ++sub) {
        const ControlCodeRow* row = FindControlCode(0x19, sub);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->description, sub == 0x10 ? "CHOOSE CHAR #%.2X IN CURRENT PARTY" : "MENU");
    }
    // A code that takes sub-codes can still have unlisted ones, and the lookup then gives null
    // rather than a neighbouring row.
    EXPECT_EQ(FindControlCode(0x1C, 0x07), nullptr);
    EXPECT_EQ(FindControlCode(0x1F, 0xFF), nullptr);
}

// Every control code and sub-code, called the way DecodeString calls it.
TEST(InterpretControlCode, ConsumesExactlyItsBytes) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    for (int code = 0; code < 256; ++code) {
        if (ClassifyByte(code) != ByteClass::ControlCode) continue;
        // Codes without a sub-code run once, with sub 0 serving as their first argument byte.
        for (int sub = 0; sub < (HasSubCode(code) ? 256 : 1); ++sub) {
            // The image begins after the code byte, which the caller has already read. Seven bytes
            // cover the largest n, 6, so no read runs past the end.
            auto image =
                OpenBytes(dir, {static_cast<uint8_t>(sub), 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
            const ExpectedRow* want = Expected(code, sub);
            const bool listed = want || code == 0x19;
            // n stays 0 both for unlisted codes and for 19 as MENU: neither consumes anything
            // after the code.
            const int n = want ? want->n : 0;
            char buffer[64];
            TextSink out(buffer, sizeof buffer);
            // The caller has already written the code, so the sink starts with three characters,
            // such as "[1C", and size starts at 1.
            out.AppendHex(static_cast<uint8_t>(code), "[");
            int32_t size = 1;
            bool stop = true;
            ImageReader reader(*image, 0);
            // The flags and stop start at the opposite of what is expected, except stop for code
            // 02, so a call that leaves them untouched fails.
            Log.PrevCodeKnown = !listed;
            Log.FirstLogItem = true;
            InterpretControlCode(reader, Log, out, static_cast<uint8_t>(code), size, true, false,
                                 stop);
            // For 1C 02, n is 2: size becomes 3, the reader stands at 2 and the sink holds "[1C 02
            // EE", nine characters. These checks are fatal, so one mismatch doesn't repeat over
            // thousands of pairs.
            ASSERT_EQ(size, 1 + n) << code << " " << sub;
            ASSERT_EQ(reader.Tell(), n) << code << " " << sub;
            ASSERT_EQ(stop, code == 0x02) << code;
            ASSERT_EQ(Log.PrevCodeKnown, listed) << code << " " << sub;
            ASSERT_FALSE(Log.FirstLogItem);
            ASSERT_EQ(out.length, 3 + 3 * n);
        }
    }
}

TEST(InterpretControlCode, UnlistedCodesShowAsBareBytes) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    std::vector<int> unlisted{0x07, 0x09, 0x0C, 0x0E, 0x0F, 0x11, 0x12};
    // The gap from 50 to AA is left out because those bytes are characters; 15 to 17 are
    // dictionary references.
    for (int c = 0x20; c <= 0x4F; ++c) unlisted.push_back(c);
    for (int c = 0xAB; c <= 0xFF; ++c) unlisted.push_back(c);
    TempDir dir;
    for (int c : unlisted) {
        EXPECT_EQ(FindControlCode(static_cast<uint8_t>(c), kNoSubCode), nullptr) << c;
        auto image = OpenBytes(dir, {static_cast<uint8_t>(c), 0x02});
        char out[kEditTextSize];
        int32_t size = 0;
        DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
        char want[32];
        std::snprintf(want, sizeof want, "[%02X 02]", c);
        EXPECT_STREQ(out, want);
        EXPECT_EQ(size, 2);
        // An unlisted code is logged as its hex and a space. The listed code after it starts a new
        // line, so the space stays before the break.
        std::snprintf(want, sizeof want, "%02X \r\nEND OF STRING", c);
        EXPECT_STREQ(Log.InterpreterLog, want);
    }
}

TEST(InterpretControlCode, LogLeavesNoBreakAtTheEnd) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    TempDir dir;
    // Two listed codes, an unlisted one, the letter H and the end cover each change of line kind
    // in one string.
    auto image = OpenBytes(dir, Hex("00 01 07 78 02"));
    char out[kEditTextSize];
    int32_t size = 0;
    DecodeString(*image, TextDictionary, Log, 0, out, true, true, size);
    EXPECT_EQ(std::string(Log.InterpreterLog),
              JoinLines({"NEWLINE", "CLEAR WINDOW", "07 ", "H", "END OF STRING"}));
    EXPECT_STREQ(out, "[00 01 07]H[02]");
}

}  // namespace
}  // namespace qm
