#pragma once
// The control-code table and the interpreter that describes codes in words.
// One table drives the decoder, the Details page, the help and the tests.

#include <cstdint>
#include <string>

#include "text/Decoder.h"

namespace qm {

constexpr int kNoSubCode = -1;   // the code is picked by its byte alone
constexpr int kAnySubCode = -2;  // every sub-code not named by another row

struct ControlCodeRow {
    uint8_t code;
    int subCode;              // 0..255, kNoSubCode or kAnySubCode
    int n;                    // bytes after the code byte, sub-code included
    const char* description;  // printf format with "%.2X" fields
    const char* fill;         // argument numbers filling the fields, "21" = a2 a1
    // The argument that begins a four-byte SNES address the code jumps to
    // (1 = a1), for the scans that find and repoint references; 0 for none.
    int address = 0;
};

extern const ControlCodeRow ControlCodeTable[];
extern const int ControlCodeTableSize;

// Codes whose row is picked by the byte after them (0x18 to 0x1F).
inline bool HasSubCode(uint8_t code) { return code >= 0x18 && code <= 0x1F; }

// Row lookup by code and sub-code, built once from the table; inline, since
// the decoder asks for every code byte it meets.
struct ControlCodeIndex {
    const ControlCodeRow* plain[256] = {};
    const ControlCodeRow* sub[8][256] = {};
    ControlCodeIndex();
};
extern const ControlCodeIndex ControlCodeRows;

// The row for a code (and the sub-code that follows it), or null if unlisted.
inline const ControlCodeRow* FindControlCode(uint8_t code, int subCode) {
    if (!HasSubCode(code)) return ControlCodeRows.plain[code];
    if (subCode < 0 || subCode > 255) return nullptr;
    return ControlCodeRows.sub[code - 0x18][subCode];
}
// Arguments a row takes after its code byte and sub-code (its "%.2X" bytes
// and any it does not print): n, less one for a sub-code.
inline int ArgumentCount(const ControlCodeRow& row) {
    return row.subCode == kNoSubCode ? row.n : (row.n > 0 ? row.n - 1 : 0);
}
// The row's description filled from its arguments a1, a2, ... (args[0] = a1).
void DescribeControlCode(const ControlCodeRow& row, const uint8_t* args, TextSink& out);
std::string DescribeControlCode(const ControlCodeRow& row, const uint8_t* args);

// Called by DecodeString right after it read, counted and grouped the code
// byte; the reader is positioned right after it. Consumes the code's n bytes,
// extends the group, adds n to size, writes the log entry and sets stop when
// the code is END OF STRING.
void InterpretControlCode(ImageReader& reader, InterpreterLogState& state, TextSink& out,
                          uint8_t code, int32_t& size, bool codes, bool log, bool& stop);

}  // namespace qm
