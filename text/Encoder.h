#pragma once
// Edit text back to image bytes: characters + 0x30, bracketed groups as the
// bytes they list. No dictionary references are ever produced.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/RomImage.h"

namespace qm {

class CharTable;

// Whether the text holds as many "[" as "]".
bool BracketsBalance(const char* text);

// -1 when the counts of "[" and "]" differ, else the encoded byte count.
int32_t MeasureEditText(const char* text, const CharTable* table = nullptr);

// Encodes a zero-terminated text; a "[" with no "]" after it makes a group
// that runs to the end of the text. table, when given, reads the text as
// UTF-8: outside groups the longest entry text that matches is its byte,
// and with *00 a line break (CR LF, LF or CR) is 00.
void EncodeText(const char* text, std::vector<uint8_t>& out, int32_t& count,
                const CharTable* table = nullptr);

// Parses "[...]" into one 32-bit value per blank-separated token; returns the
// number of values, or -1 when the text does not start with "[".
int ParseBracketGroup(const char* group, std::vector<uint32_t>& values);

int HexDigitValue(char c);  // 0..15; every non-digit gives 0

// Encodes and writes the text at a file offset, whole: the bytes written, or
// why the write failed (and 0).
[[nodiscard]] Valued<int32_t> WriteEncodedText(RomImage& image, int32_t offset, const char* text);

// Writes an encoding made already, as WriteEncodedText writes its own.
[[nodiscard]] Valued<int32_t> WriteTextBytes(RomImage& image, int32_t offset,
                                             const std::vector<uint8_t>& bytes);

}  // namespace qm
