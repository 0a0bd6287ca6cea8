#pragma once
// Image bytes to edit text: the byte classes, the dictionary and DecodeString,
// the one road from a string in the image to its text, size and description.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rom/RomImage.h"
#include "text/Hex.h"

namespace qm {

class CharTable;

enum class ByteClass : uint8_t { Character, DictionaryRef, ControlCode };
ByteClass ClassifyByte(uint8_t b);

// The decoder's dispatch on each byte value for a character table's classes
// (256 of them, and whether 00 is a line break) into items (256), made
// once with the table so that a decode through it looks up one byte an item.
void MakeDecoderItems(const ByteClass* classes, bool lineBreaks, uint8_t* items);

constexpr int kEditTextSize = 4000;  // characters, terminator included
constexpr int kDictionaryEntries = 768;
constexpr int kDictionaryWordSize = 25;  // 24 characters and the terminator
constexpr int32_t kDictionaryOffset = 0x8BE3E;

// The image's dictionary: words stored already mapped (image byte - 0x30);
// entry 0 is empty.
struct Dictionary {
    char words[kDictionaryEntries][kDictionaryWordSize] = {};
    char* operator[](size_t entry) { return words[entry]; }
    const char* operator[](size_t entry) const { return words[entry]; }
};
// The dictionary as the image holds it at kDictionaryOffset.
Dictionary LoadDictionary(const RomImage& image);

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
    void Append(const char* text, size_t count);
    // prefix (none or one character) and the byte's two digits
    void AppendHex(uint8_t byte, const char* prefix) {
        if (length + 3 < capacity && (!*prefix || !prefix[1])) {
            if (*prefix) buffer[length++] = *prefix;
            length = static_cast<int>(PutHex(buffer + length, byte) - buffer);
            buffer[length] = 0;
            return;
        }
        while (*prefix) Append(*prefix++);
        Append(HexDigit(byte >> 4));
        Append(HexDigit(byte));
    }
};

constexpr int kInterpreterLogSize = 12000;  // characters, terminator included

// The interpreter's log and its two flags. Every decode empties the log and
// sets FirstLogItem; PrevCodeKnown carries from one decode to the next.
struct InterpreterLogState {
    char InterpreterLog[kInterpreterLogSize] = {};
    TextSink sink{InterpreterLog, kInterpreterLogSize};  // appends to InterpreterLog
    bool FirstLogItem = false;
    bool PrevCodeKnown = false;

    InterpreterLogState() = default;
    // The sink points into the object itself.
    InterpreterLogState(const InterpreterLogState&) = delete;
    InterpreterLogState& operator=(const InterpreterLogState&) = delete;
};

// One string from image bytes to its text, size and log: a step for each
// byte class and one way to consume a control code (in Decoder.cpp), which
// DecodeString and InterpretControlCode both run.
class StringDecoder {
public:
    // out receives the text; codes: control codes reach it as bracketed
    // groups. logging: characters, words and code descriptions reach the log.
    // table, when given, shows its bytes as its letters (CharTable.h).
    // It reads through reader, which it leaves where the decode ended.
    StringDecoder(ImageReader& reader, const Dictionary& dictionary, InterpreterLogState& log,
                  TextSink& out, bool codes, bool logging, const CharTable* table = nullptr)
        : reader_(reader),
          dictionary_(dictionary),
          log_(log),
          out_(out),
          codes_(codes),
          logging_(logging),
          table_(table) {}

    // Decodes the string at a file offset: empties the log first, appends the
    // text to out and returns the string's size in image bytes.
    int32_t Decode(int32_t offset);

    // The rest of a control code whose byte was read, counted in size and
    // grouped already, from the reader's position right after that byte: its
    // n bytes into the group and into size, its log line, both flags. Leaves
    // the reader right after those n bytes; true when the code ends the string.
    bool ConsumeCode(uint8_t code, int32_t& size);

private:
    ImageReader& reader_;
    const Dictionary& dictionary_;
    InterpreterLogState& log_;
    TextSink& out_;
    bool codes_;
    bool logging_;
    const CharTable* table_;
};

// Decodes the string at a file offset into out (kEditTextSize characters),
// its words from dictionary. codes: control codes reach out as bracketed
// groups. log: characters, words and code descriptions reach the log state's
// InterpreterLog; the flags change with every decode. size receives
// the number of image bytes the string occupies, its END OF STRING included.
// Returns the length of the text in out; *cut, when given, says whether the
// text was longer than out holds and was cut. table, when given, shows its
// bytes (and the dictionary's) as its letters, in UTF-8, and with *00 each
// line-break code as CR LF; without one the text is the editor's 8-bit text.
int DecodeString(const RomImage& image, const Dictionary& dictionary, InterpreterLogState& state,
                 int32_t offset, char* out, bool codes, bool log, int32_t& size,
                 bool* cut = nullptr, const CharTable* table = nullptr);

// Convenience for callers that want a std::string; the decode has a log
// state of its own, so no other decode sees it.
std::string DecodeText(const RomImage& image, const Dictionary& dictionary, int32_t offset,
                       bool codes, int32_t* size = nullptr, const CharTable* table = nullptr);

// count bytes at offset as one group, "[78 99 02]", into out (kEditTextSize);
// *cut, when given, says whether some bytes did not fit.
void RenderCodesOnly(const RomImage& image, int32_t offset, int32_t count, char* out,
                     bool* cut = nullptr);

}  // namespace qm
