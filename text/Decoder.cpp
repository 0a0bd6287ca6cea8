#include "text/Decoder.h"

#include <algorithm>
#include <cstring>

#include "text/ControlCodes.h"

namespace qm {

char TextDictionary[kDictionaryEntries][kDictionaryWordSize];

ByteClass ClassifyByte(uint8_t b) {
    if (b >= 0x50 && b <= 0xAA) return Character;
    if (b >= 0x15 && b <= 0x17) return DictionaryRef;
    return ControlCode;
}

void TextSink::Append(const char* text) {
    while (*text && length + 1 < capacity) buffer[length++] = *text++;
    if (*text) cut = true;
    if (capacity > 0) buffer[length] = 0;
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

int DecodeString(RomImage& image, int32_t offset, char* out, bool codes, bool log, int32_t& size,
                 bool* cut) {
    TextSink text(out, kEditTextSize);
    TextSink& logText = InterpreterLogSink;
    image.Seek(offset);
    logText.Clear();
    FirstLogItem = true;

    // Length and size live in locals: stores through out may alias anything
    // in memory, and would make the compiler reload them after every byte.
    int length = 0;
    int32_t n = 0;
    bool dropped = false;  // some text did not fit out
    bool groupOpen = false;
    ByteClass previous = Character;
    // Bytes come from the image's buffer through locals, so that the stores
    // into out do not make the compiler reload the image's position.
    const uint8_t* p = nullptr;
    size_t available = 0;
    size_t used = 0;
    auto next = [&]() -> uint8_t {
        if (used == available) {
            image.Skip(used);
            used = 0;
            available = image.Peek(&p);
            if (available == 0) {
                image.Skip(1);  // past the end: reads as 0xFF and moves on
                return 0xFF;
            }
        }
        return p[used++];
    };
    // A code byte as two digits after its prefix, straight into out.
    auto putHex = [&](uint8_t byte, char prefix) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        if (length + 3 < kEditTextSize) {
            out[length] = prefix;
            out[length + 1] = kDigits[byte >> 4];
            out[length + 2] = kDigits[byte & 15];
            length += 3;
        } else {
            const char before[2] = {prefix, 0};
            text.length = length;
            text.AppendHex(byte, before);
            length = text.length;
        }
    };
    auto sync = [&]() {
        image.Skip(used);
        used = available = 0;
    };
    while (n < kEditTextSize) {
        const uint8_t b = next();
        const ByteClass cls = ClassifyByte(b);
        if (cls == ControlCode) {
            n += 1;
            if (codes) {
                putHex(b, groupOpen ? ' ' : '[');
                groupOpen = true;
            }
            text.length = length;
            if (!log) {
                // With the log off a code only consumes its bytes and sets the
                // two flags; done here on the buffered bytes when they hold the
                // code's whole length, else by the interpreter below.
                const ControlCodeRow* row = nullptr;
                bool buffered = true;
                if (HasSubCode(b)) {
                    buffered = used < available;
                    if (buffered) row = FindControlCode(b, p[used]);
                } else {
                    row = FindControlCode(b, kNoSubCode);
                }
                const size_t count = row ? static_cast<size_t>(row->n) : 0;
                if (buffered && available - used >= count) {
                    for (size_t i = 0; i < count; ++i) {
                        const uint8_t arg = p[used++];
                        if (codes) putHex(arg, ' ');
                    }
                    n += static_cast<int32_t>(count);
                    PrevCodeKnown = row != nullptr;
                    FirstLogItem = false;
                    previous = cls;
                    if (b == 0x02) break;
                    continue;
                }
            }
            sync();
            bool stop = false;
            int32_t counted = n;
            InterpretControlCode(image, text, b, counted, codes, log, stop);
            n = counted;
            length = text.length;
            if (stop) break;
        } else {
            if (previous == ControlCode && log) logText.Append("\r\n");
            if (groupOpen && codes) {
                if (length + 1 < kEditTextSize) out[length++] = ']';
                else
                    dropped = true;
                groupOpen = false;
            }
            if (cls == Character && !log) {
                // A run of characters, the bulk of any text, in one tight loop
                // over the buffered bytes, bounded once by the size limit and
                // by the room left in out.
                if (length + 1 < kEditTextSize) out[length++] = static_cast<char>(b - 0x30);
                else
                    dropped = true;
                n += 1;
                const size_t limit =
                    std::min(available - used, static_cast<size_t>(kEditTextSize - n));
                const size_t room = static_cast<size_t>(kEditTextSize - 1 - length);
                const uint8_t* q = p + used;
                const uint8_t* const end = q + limit;
                if (room >= limit) {
                    char* o = out + length;
                    while (q < end && static_cast<uint8_t>(*q - 0x50) <= 0xAA - 0x50)
                        *o++ = static_cast<char>(*q++ - 0x30);
                    length = static_cast<int>(o - out);
                } else {
                    while (q < end && static_cast<uint8_t>(*q - 0x50) <= 0xAA - 0x50) {
                        if (length + 1 < kEditTextSize) out[length++] = static_cast<char>(*q - 0x30);
                        else
                            dropped = true;
                        ++q;
                    }
                }
                const size_t run = static_cast<size_t>(q - (p + used));
                used += run;
                n += static_cast<int32_t>(run);
            } else if (cls == Character) {
                const char c = static_cast<char>(b - 0x30);
                if (length + 1 < kEditTextSize) out[length++] = c;
                else
                    dropped = true;
                n += 1;
                if (log) logText.Append(c);
            } else {
                const uint8_t second = next();
                const char* word = TextDictionary[(b - 0x15) * 256 + second];
                if (length + kDictionaryWordSize < kEditTextSize) {
                    // The whole entry in one copy; the word's own length counts.
                    std::memcpy(out + length, word, kDictionaryWordSize - 1);
                    length += static_cast<int>(strnlen(word, kDictionaryWordSize - 1));
                } else {
                    while (*word && length + 1 < kEditTextSize) out[length++] = *word++;
                    if (*word) dropped = true;
                }
                n += 2;
                if (log) logText.Append(TextDictionary[(b - 0x15) * 256 + second]);
            }
            FirstLogItem = false;
        }
        previous = cls;
    }
    sync();
    out[length] = 0;
    text.length = length;
    if (groupOpen && codes) text.Append(']');
    size = n;
    if (cut) *cut = dropped || text.cut;
    return text.length;
}

std::string DecodeText(RomImage& image, int32_t offset, bool codes, int32_t* size) {
    char buffer[kEditTextSize];
    int32_t measured = 0;
    DecodeString(image, offset, buffer, codes, false, measured);
    if (size) *size = measured;
    return std::string(buffer);
}

void RenderCodesOnly(RomImage& image, int32_t offset, int32_t count, char* out, bool* cut) {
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
    if (cut) *cut = count > kMaxBytes;
}

}  // namespace qm
