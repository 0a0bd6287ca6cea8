/*
 * Holds the table of text control codes and turns a row plus its argument bytes into readable
 * text. At start-up the rows are indexed by code and, for codes that have one, by sub-code, so a
 * lookup needs no search. A row's byte count takes in the sub-code: 1C 01 has count 2, the
 * sub-code and one argument. Describing a code works from a row already found, while interpreting
 * one goes through a decoder working on the caller's reader, log state and sink.
 */
#include "text/ControlCodes.h"

#include <string>

namespace qm {

// The table, row by row. fill: the argument numbers (a1 = first byte
// after the sub-code, or after the code byte for codes without one) that fill
// the "%.2X" fields in order.
const ControlCodeRow ControlCodeTable[] = {
    {0x00, kNoSubCode, 0, "NEWLINE", ""},
    {0x01, kNoSubCode, 0, "CLEAR WINDOW", ""},
    {0x02, kNoSubCode, 0, "END OF STRING", ""},
    {0x03, kNoSubCode, 0, "WAIT FOR USER - PROMPT", ""},
    {0x04, kNoSubCode, 2, "SET FLAG %.2X%.2X", "21"},
    {0x05, kNoSubCode, 2, "CLEAR FLAG %.2X%.2X", "21"},
    {0x06, kNoSubCode, 6, "IF FLAG %.2X%.2X IS SET GOTO %.2X%.2X%.2X%.2X", "216543", 3},
    {0x08, kNoSubCode, 4, "BRANCH TO %.2X%.2X%.2X%.2X", "4321", 1},
    {0x0A, kNoSubCode, 4, "GOTO %.2X%.2X%.2X%.2X", "4321", 1},
    {0x0B, kNoSubCode, 1, "IF CHAR %.2X", "1"},
    {0x0D, kNoSubCode, 1, "SET VARIABLE TO %.2X", "1"},
    {0x10, kNoSubCode, 1, "PAUSE FOR %.2X", "1"},
    {0x13, kNoSubCode, 0, "WAIT FOR USER - NO PROMPT", ""},
    {0x14, kNoSubCode, 0, "WAIT FOR USER - BATTLE TEXT PROMPT", ""},
    {0x18, 0x00, 1, "CLOSE WINDOW IN BATTLE", ""},
    {0x18, 0x01, 2, "OPEN WINDOW %.2X", "1"},
    {0x18, 0x04, 1, "CLOSE WINDOW OUT OF BATTLE", ""},
    {0x18, 0x0A, 1, "OPEN MONEY WINDOW", ""},
    {0x18, 0x0B, 1, "CLOSE MONEY WINDOW", ""},
    {0x18, 0x0D, 1, "OPEN STATUS WINDOW", ""},
    {0x19, 0x10, 2, "CHOOSE CHAR #%.2X IN CURRENT PARTY", "1"},
    {0x19, kAnySubCode, 0, "MENU", ""},
    {0x1A, 0x0A, 1, "PHONE MENU", ""},
    {0x1B, 0x03, 5, "IF TRUE GOTO %.2X%.2X%.2X%.2X", "4321", 1},
    {0x1B, 0x04, 1, "PREPARE VARIABLE", ""},
    {0x1C, 0x01, 2, "PLAYER STAT %.2X", "1"},
    {0x1C, 0x02, 2, "PLAYER NAME %.2X", "1"},
    {0x1C, 0x03, 2, "DISPLAY CHARACTER %.2X", "1"},
    {0x1C, 0x04, 1, "DISPLAY HP/PP BOXES", ""},
    {0x1C, 0x05, 2, "ITEM NAME %.2X", "1"},
    {0x1C, 0x06, 2, "TELEPORT NAME %.2X", "1"},
    {0x1C, 0x08, 2, "TEXT IMG %.2X", "1"},
    {0x1C, 0x0A, 5, "NUMBER AMOUNT %.2X%.2X%.2X%.2X", "4321"},
    {0x1C, 0x0D, 1, "SOURCE NAME", ""},
    {0x1C, 0x0E, 1, "TARGET NAME", ""},
    {0x1C, 0x0F, 1, "NUMERICAL AMOUNT", ""},
    {0x1D, 0x01, 3, "TAKE ITEM %.2X FROM %.2X", "21"},
    {0x1D, 0x05, 3, "CHECK IF CHAR %.2X HAS ITEM %.2X", "12"},
    {0x1D, 0x08, 3, "ADD $%.2X%.2X", "21"},
    {0x1D, 0x09, 3, "SUBTRACT $%.2X%.2X", "21"},
    {0x1D, 0x0E, 3, "GIVE ITEM %.2X TO %.2X", "21"},
    {0x1D, 0x14, 5, "CHECK IF PARTY HAS < $%.2X%.2X%.2X%.2X", "4321"},
    {0x1D, 0x15, 3, "MULTIPLY PARTY SIZE AND %.2X%.2X", "21"},
    {0x1E, 0x07, 3, "DECREASE %.2X'S CURRENT PP BY %.2X", "12"},
    {0x1E, 0x08, 3, "CHANGE %.2X'S LEVEL TO %.2X", "12"},
    {0x1E, 0x09, 6, "INCREASE %.2X'S EXP BY %.2X%.2X%.2X%.2X", "15432"},
    {0x1E, 0x0A, 3, "INCREASE %.2X'S IQ BY %.2X", "12"},
    {0x1E, 0x0B, 3, "INCREASE %.2X'S GUTS BY %.2X", "12"},
    {0x1E, 0x0C, 3, "INCREASE %.2X'S SPEED BY %.2X", "12"},
    {0x1E, 0x0D, 3, "INCREASE %.2X'S VITALITY BY %.2X", "12"},
    {0x1E, 0x0E, 3, "INCREASE %.2X'S LUCK BY %.2X", "12"},
    {0x1F, 0x00, 3, "PLAY MUSIC %.2X", "2"},
    {0x1F, 0x02, 2, "PLAY SOUND %.2X", "1"},
    {0x1F, 0x03, 1, "RELOAD MUSIC", ""},
    {0x1F, 0x07, 1, "FADE OUT MUSIC", ""},
    {0x1F, 0x11, 2, "ADD %.2X TO PARTY", "1"},
    {0x1F, 0x12, 2, "REMOVE %.2X FROM PARTY", "1"},
    {0x1F, 0x1A, 4, "MANIP CHAR %.2X%.2X WITH SPRITE %.2X", "213"},
    {0x1F, 0x1B, 3, "RESET CHAR %.2X%.2X", "21"},
    {0x1F, 0x1C, 3, "DISPLAY SPRITE %.2X ABOVE CHAR %.2X", "21"},
    {0x1F, 0x1D, 2, "RESET CHAR SPRITE %.2X", "1"},
    {0x1F, 0x1E, 4, "REMOVE SPRITE %.2X%.2X METHOD %.2X", "213"},
    {0x1F, 0x21, 2, "TELEPORT TO %.2X", "1"},
    {0x1F, 0x23, 3, "FIGHT ENEMY %.2X%.2X", "21"},
    {0x1F, 0x30, 1, "REGULAR FONT", ""},
    {0x1F, 0x31, 1, "MR. SATURN FONT", ""},
    {0x1F, 0x41, 2, "SPECIAL EVENT %.2X", "1"},
    {0x1F, 0x52, 2, "NUMBER CHOOSER SIZE %.2X", "1"},
    {0x1F, 0x71, 3, "GIVE PSI %.2X TO %.2X", "21"},
    {0x1F, 0xE1, 4, "CHANGE TO PALETTE %.2X%.2X", "21"},
    {0x1F, 0xEB, 2, "MAKE CHAR %.2X INVISIBLE", "1"},
    {0x1F, 0xF0, 1, "RIDE BICYCLE", ""},
};
// Taken from the array itself, so a row can be added or removed without a count to keep in step.
const int ControlCodeTableSize =
    static_cast<int>(sizeof(ControlCodeTable) / sizeof(ControlCodeTable[0]));

// Stores pointers into the table, not copies. A code or sub-code without a row keeps an empty
// slot. If two rows had the same code and sub-code, the later one would win.
ControlCodeIndex::ControlCodeIndex() {
    for (int i = 0; i < ControlCodeTableSize; ++i) {
        const ControlCodeRow& row = ControlCodeTable[i];
        if (!HasSubCode(row.code)) {
            plain[row.code] = &row;
        } else if (row.subCode >= 0) {
            // The families start at 18, so 1D 15 lands in sub[5][0x15]. A kAnySubCode row fails
            // the test above and waits for the second pass.
            sub[row.code - 0x18][row.subCode] = &row;
        }
    }
    // A second pass, so that exact rows are all in place before a catch-all fills what is left,
    // wherever the two stand in the table.
    for (int i = 0; i < ControlCodeTableSize; ++i) {
        const ControlCodeRow& row = ControlCodeTable[i];
        if (HasSubCode(row.code) && row.subCode == kAnySubCode) {
            for (auto& slot : sub[row.code - 0x18]) {
                // For family 19, slot 10 keeps its own row and the other sub-codes get MENU.
                // Without the check the catch-all would overwrite 19 10.
                if (!slot) slot = &row;
            }
        }
    }
}

// Built at start-up from the constant table, so lookups need no guard.
const ControlCodeIndex ControlCodeRows;

// args points at a1, past any sub-code, and must hold as many bytes as the highest digit in fill.
// The description is never used as a printf format; its fields are replaced by hand.
void DescribeControlCode(const ControlCodeRow& row, const uint8_t* args, TextSink& out) {
    const char* fill = row.fill;
    for (const char* p = row.description; *p; ++p) {
        // The tests run left to right and stop at the first mismatch, so a "%" near the end never
        // reads past the terminator. A field left over once fill has run out is copied as it
        // stands.
        if (p[0] == '%' && p[1] == '.' && p[2] == '2' && p[3] == 'X' && *fill) {
            // Digits in fill count from 1, args from 0. For 0A with bytes 12 34 56 78, "4321"
            // picks args[3] down to args[0], giving GOTO 78563412: the low byte comes first in the
            // text data.
            out.AppendHex(args[*fill++ - '1'], "");
            // Three here and one from the loop step over the four characters of the field.
            p += 3;
        } else {
            out.Append(*p);
        }
    }
}

// The 128 bytes suffice for the rows above: a four-character field shrinks to two digits, so the
// result is no longer than its description. A much longer description would need a larger buffer.
std::string DescribeControlCode(const ControlCodeRow& row, const uint8_t* args) {
    char buffer[128];
    TextSink text(buffer, sizeof buffer);
    DescribeControlCode(row, args, text);
    return buffer;
}

// NOLINTNEXTLINE(readability-function-size): the interpreter keeps no state; all is passed
void InterpretControlCode(ImageReader& reader, InterpreterLogState& state, TextSink& out,
                          uint8_t code, int32_t& size, bool codes, bool log, bool& stop) {
    // Consuming a code reads no words.
    static const Dictionary kNoWords;
    // The decoder lives for this one call, so whatever must last from code to code has to be in
    // the objects passed in.
    StringDecoder decoder(reader, kNoWords, state, out, codes, log);
    // stop is overwritten at each call, so a caller looping over codes has to test it before the
    // next one.
    stop = decoder.ConsumeCode(code, size);
}

}  // namespace qm
