#include "text/Decoder.h"

#include "text/ControlCodes.h"

namespace qm {

char TextDictionary[kDictionaryEntries][kDictionaryWordSize];

ByteClass ClassifyByte(uint8_t b) {
    if (b >= 0x50 && b <= 0xAA) return Character;
    if (b >= 0x15 && b <= 0x17) return DictionaryRef;
    return ControlCode;
}

void TextSink::Append(char c) {
    if (length + 1 >= capacity) return;
    buffer[length++] = c;
    buffer[length] = 0;
}

void TextSink::Append(const char* text) {
    while (*text && length + 1 < capacity) buffer[length++] = *text++;
    if (capacity > 0) buffer[length] = 0;
}

void TextSink::AppendHex(uint8_t byte, const char* prefix) {
    static const char kDigits[] = "0123456789ABCDEF";
    Append(prefix);
    Append(kDigits[byte >> 4]);
    Append(kDigits[byte & 15]);
}

void LoadDictionary(RomImage& image) {
    TextDictionary[0][0] = 0;
    image.Seek(kDictionaryOffset);
    bool atEnd = false;
    for (int entry = 1; entry < kDictionaryEntries; ++entry) {
        char* word = TextDictionary[entry];
        int length = 0;
        while (!atEnd) {
            const int b = image.Get();
            if (b < 0) {
                atEnd = true;  // the end of the image ends this word and the table
                break;
            }
            if (b == 0) break;
            // Past 24 characters the word is cut, but reading goes on to its zero.
            if (length < kDictionaryWordSize - 1) word[length++] = static_cast<char>(b - 0x30);
        }
        word[length] = 0;
    }
}

void DecodeString(RomImage& image, int32_t offset, char* out, bool codes, bool log,
                  int32_t& size) {
    TextSink text(out, kEditTextSize);
    TextSink& logText = InterpreterLogSink;
    image.Seek(offset);
    logText.Clear();
    FirstLogItem = true;
    size = 0;

    bool groupOpen = false;
    ByteClass previous = Character;
    while (size < kEditTextSize) {
        const uint8_t b = static_cast<uint8_t>(image.Get());
        const ByteClass cls = ClassifyByte(b);
        if (cls == ControlCode) {
            size += 1;
            if (codes) {
                text.AppendHex(b, groupOpen ? " " : "[");
                groupOpen = true;
            }
            bool stop = false;
            InterpretControlCode(image, text, b, size, codes, log, stop);
            if (stop) break;
        } else {
            if (previous == ControlCode && log) logText.Append("\r\n");
            if (groupOpen && codes) {
                text.Append(']');
                groupOpen = false;
            }
            if (cls == Character) {
                const char c = static_cast<char>(b - 0x30);
                text.Append(c);
                size += 1;
                if (log) logText.Append(c);
            } else {
                const uint8_t second = static_cast<uint8_t>(image.Get());
                const char* word = TextDictionary[(b - 0x15) * 256 + second];
                text.Append(word);
                size += 2;
                if (log) logText.Append(word);
            }
            FirstLogItem = false;
        }
        previous = cls;
    }
    if (groupOpen && codes) text.Append(']');
}

std::string DecodeText(RomImage& image, int32_t offset, bool codes, int32_t* size) {
    char buffer[kEditTextSize];
    int32_t measured = 0;
    DecodeString(image, offset, buffer, codes, false, measured);
    if (size) *size = measured;
    return std::string(buffer);
}

void RenderCodesOnly(RomImage& image, int32_t offset, int32_t count, char* out) {
    // "[" + three characters a byte, the last blank becoming "]": whole bytes
    // only, as many as fit (1332), so the text stays a well-formed group.
    constexpr int32_t kMaxBytes = (kEditTextSize - 2) / 3;
    TextSink text(out, kEditTextSize);
    image.Seek(offset);
    text.Append('[');
    const int32_t shown = count < kMaxBytes ? count : kMaxBytes;
    for (int32_t i = 0; i < shown; ++i) {
        text.AppendHex(static_cast<uint8_t>(image.Get()), "");
        text.Append(' ');
    }
    out[text.length - 1] = ']';
}

}  // namespace qm
