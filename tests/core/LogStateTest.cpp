// The decoder and the interpreter over a log state of their own: the
// process-wide state is left alone, and each state carries its own
// PrevCodeKnown from one decode to the next.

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
    InterpreterLogState own;
    PrevCodeKnown = false;
    DecodeString(*image, 1, out, false, true, size);
    const std::string global = JoinLines({"H07 ", "END OF STRING"});
    ASSERT_EQ(std::string(InterpreterLog), global);
    PrevCodeKnown = false;  // as after a string whose last code was unlisted

    // END OF STRING, a listed code, is the last code own has seen.
    DecodeString(*image, own, 0, out, true, true, size);
    EXPECT_STREQ(out, "[02]");
    EXPECT_EQ(size, 1);
    EXPECT_TRUE(own.PrevCodeKnown);
    EXPECT_FALSE(own.FirstLogItem);
    EXPECT_EQ(std::string(own.InterpreterLog), "END OF STRING");

    // So 07 after text breaks the line in own's log, and not in the global one.
    DecodeString(*image, own, 1, out, false, true, size);
    EXPECT_EQ(std::string(own.InterpreterLog), JoinLines({"H", "07 ", "END OF STRING"}));
    EXPECT_EQ(std::string(InterpreterLog), global);
    EXPECT_FALSE(PrevCodeKnown);
    DecodeString(*image, 1, out, false, true, size);
    EXPECT_EQ(std::string(InterpreterLog), global);
    EXPECT_TRUE(PrevCodeKnown);
    EXPECT_EQ(std::string(own.InterpreterLog), JoinLines({"H", "07 ", "END OF STRING"}));
}

TEST(LogState, InterpretControlCodeWritesTheStateItIsGiven) {
    TempDir dir;
    auto image = OpenBytes(dir, Hex("34 12 02"));
    InterpreterLogState own;
    own.FirstLogItem = true;
    PrevCodeKnown = false;
    FirstLogItem = true;
    InterpreterLogSink.Clear();
    char buffer[64];
    TextSink out(buffer, sizeof buffer);
    out.AppendHex(0x04, "[");
    int32_t size = 1;
    bool stop = true;
    image->Seek(0);
    InterpretControlCode(*image, own, out, 0x04, size, true, true, stop);
    EXPECT_STREQ(buffer, "[04 34 12");
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(stop);
    EXPECT_EQ(image->Tell(), 2);
    EXPECT_STREQ(own.InterpreterLog, "SET FLAG 1234");
    EXPECT_TRUE(own.PrevCodeKnown);
    EXPECT_FALSE(own.FirstLogItem);
    EXPECT_STREQ(InterpreterLog, "");
    EXPECT_FALSE(PrevCodeKnown);
    EXPECT_TRUE(FirstLogItem);
}

}  // namespace
}  // namespace qm
