// The decoder and the interpreter over a log state of their own: another
// state is left alone, and each state carries its own PrevCodeKnown from one
// decode to the next.

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace qm {
namespace {

using test::Hex;
using test::JoinLines;
using test::OpenBytes;
using test::TempDir;

TEST(LogState, DecodesKeepToTheirOwnState) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("02 78 07 02"));
    char out[kEditTextSize];
    int32_t size = 0;
    const Dictionary words;
    InterpreterLogState own;
    InterpreterLogState other;
    other.PrevCodeKnown = false;
    DecodeString(*image, words, other, 1, out, false, true, size);
    const std::string global = JoinLines({"H07 ", "END OF STRING"});
    ASSERT_EQ(std::string(other.InterpreterLog), global);
    other.PrevCodeKnown = false;  // as after a string whose last code was unlisted

    // END OF STRING, a listed code, is the last code own has seen.
    DecodeString(*image, words, own, 0, out, true, true, size);
    EXPECT_STREQ(out, "[02]");
    EXPECT_EQ(size, 1);
    EXPECT_TRUE(own.PrevCodeKnown);
    EXPECT_FALSE(own.FirstLogItem);
    EXPECT_EQ(std::string(own.InterpreterLog), "END OF STRING");

    // So 07 after text breaks the line in own's log, and not in the other one.
    DecodeString(*image, words, own, 1, out, false, true, size);
    EXPECT_EQ(std::string(own.InterpreterLog), JoinLines({"H", "07 ", "END OF STRING"}));
    EXPECT_EQ(std::string(other.InterpreterLog), global);
    EXPECT_FALSE(other.PrevCodeKnown);
    DecodeString(*image, words, other, 1, out, false, true, size);
    EXPECT_EQ(std::string(other.InterpreterLog), global);
    EXPECT_TRUE(other.PrevCodeKnown);
    EXPECT_EQ(std::string(own.InterpreterLog), JoinLines({"H", "07 ", "END OF STRING"}));
}

TEST(LogState, InterpretControlCodeWritesTheStateItIsGiven) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("34 12 02"));
    InterpreterLogState own;
    own.FirstLogItem = true;
    InterpreterLogState other;
    other.PrevCodeKnown = false;
    other.FirstLogItem = true;
    other.sink.Clear();
    char buffer[64];
    TextSink out(buffer, sizeof buffer);
    out.AppendHex(0x04, "[");
    int32_t size = 1;
    bool stop = true;
    ImageReader reader(*image, 0);
    InterpretControlCode(reader, own, out, 0x04, size, true, true, stop);
    EXPECT_STREQ(buffer, "[04 34 12");
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(stop);
    EXPECT_EQ(reader.Tell(), 2);
    EXPECT_STREQ(own.InterpreterLog, "SET FLAG 1234");
    EXPECT_TRUE(own.PrevCodeKnown);
    EXPECT_FALSE(own.FirstLogItem);
    EXPECT_STREQ(other.InterpreterLog, "");
    EXPECT_FALSE(other.PrevCodeKnown);
    EXPECT_TRUE(other.FirstLogItem);
}

}  // namespace
}  // namespace qm
