#pragma once
// Image bytes to edit text: the byte classes, the dictionary and DecodeString,
// the one road from a string in the image to its text, size and description.

#include <cstdint>
#include <string>

#include "rom/RomImage.h"

namespace qm {

enum ByteClass : int { Character = 0, DictionaryRef = 1, ControlCode = 2 };
ByteClass ClassifyByte(uint8_t b);

constexpr int kEditTextSize = 4000;       // characters, terminator included
constexpr int kDictionaryEntries = 768;
constexpr int kDictionaryWordSize = 25;   // 24 characters and the terminator
constexpr int32_t kDictionaryOffset = 0x8BE3E;

// Words stored already mapped (image byte - 0x30); entry 0 is empty.
extern char TextDictionary[kDictionaryEntries][kDictionaryWordSize];
void LoadDictionary(RomImage& image);

// A bounded, always zero-terminated text being appended to. Text that does
// not fit is cut; the length counts only what was kept, and cut says so.
struct TextSink {
    char* buffer;
    int capacity;  // terminator included
    int length = 0;
    bool cut = false;

    TextSink(char* buf, int cap) : buffer(buf), capacity(cap) { Clear(); }
    void Clear() {
        length = 0;
        cut = false;
        if (capacity > 0) buffer[0] = 0;
    }
    void Append(char c) {
        if (length + 1 >= capacity) {
            cut = true;
            return;
        }
        buffer[length++] = c;
        buffer[length] = 0;
    }
    void Append(const char* text);
    // prefix + two upper-case digits; inline, since every code byte takes it
    void AppendHex(uint8_t byte, const char* prefix) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        if (length + 3 < capacity && (!*prefix || !prefix[1])) {
            if (*prefix) buffer[length++] = *prefix;
            buffer[length++] = kDigits[byte >> 4];
            buffer[length++] = kDigits[byte & 15];
            buffer[length] = 0;
            return;
        }
        while (*prefix) Append(*prefix++);
        Append(kDigits[byte >> 4]);
        Append(kDigits[byte & 15]);
    }
};

// Decodes the string at a file offset into out (kEditTextSize characters).
// codes: control codes reach out as bracketed groups. log: characters, words
// and code descriptions reach the InterpreterLog. size receives the number of
// image bytes the string occupies, its END OF STRING included.
// Returns the length of the text in out; *cut, when given, says whether the
// text was longer than out holds and was cut.
int DecodeString(RomImage& image, int32_t offset, char* out, bool codes, bool log, int32_t& size,
                 bool* cut = nullptr);

// Convenience for callers that want a std::string.
std::string DecodeText(RomImage& image, int32_t offset, bool codes, int32_t* size = nullptr);

// count bytes at offset as one group, "[78 99 02]", into out (kEditTextSize);
// whole bytes only, as many as fit, and *cut says whether some did not.
void RenderCodesOnly(RomImage& image, int32_t offset, int32_t count, char* out,
                     bool* cut = nullptr);

}  // namespace qm
