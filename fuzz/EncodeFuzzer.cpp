// Measuring, encoding and writing any edit text, against a plain reading of
// the encoding rules; and the round trip: a string without dictionary
// references and without the bytes 8B and 8D that ends with END OF STRING
// encodes back from its decoded text to its own bytes.
//
// Input: the edit text (every byte value but zero, up to 3999 of them); its
// first 1000 bytes also serve as the string bytes of the round trip.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "text/CharTable.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace {

int Digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<unsigned char>(c & ~0x20);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}

// Characters + 0x30; a group runs from "[" to the next "]" (or the end of
// the text); blanks separate its tokens; each token's hex value, low 8 bits.
std::vector<uint8_t> Reference(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '[') {
            out.push_back(static_cast<uint8_t>(static_cast<unsigned char>(text[i]) + 0x30));
            ++i;
            continue;
        }
        size_t close = text.find(']', i);
        if (close == std::string::npos) close = text.size();
        uint32_t value = 0;
        bool inToken = false;
        for (size_t j = i + 1; j <= close; ++j) {
            if (j == close || text[j] == ' ') {
                if (inToken) out.push_back(static_cast<uint8_t>(value));
                inToken = false;
                value = 0;
            } else {
                inToken = true;
                value =
                    value * 16 + static_cast<uint32_t>(Digit(static_cast<unsigned char>(text[j])));
            }
        }
        i = close + 1;
    }
    return out;
}

void CheckEncoding(const std::string& text, qm::fuzz::ScratchImage& scratch) {
    using namespace qm;
    const std::vector<uint8_t> expected = Reference(text);
    std::vector<uint8_t> bytes;
    int32_t count = -7;
    EncodeText(text.c_str(), bytes, count);
    FUZZ_CHECK(count == static_cast<int32_t>(expected.size()));
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), bytes.begin(), bytes.end()));

    const auto opens = std::count(text.begin(), text.end(), '[');
    const auto closes = std::count(text.begin(), text.end(), ']');
    const int32_t measured = MeasureEditText(text.c_str());
    if (text.empty())
        FUZZ_CHECK(measured == 0);
    else
        FUZZ_CHECK(measured == (opens == closes ? count : -1));

    // Every group alone, as ParseBracketGroup sees it.
    std::vector<uint32_t> values;
    FUZZ_CHECK(ParseBracketGroup("x]", values) == -1);
    for (size_t i = text.find('['); i != std::string::npos; i = text.find('[', i + 1)) {
        const size_t close = text.find(']', i);
        const std::string group =
            text.substr(i, close == std::string::npos ? std::string::npos : close - i) + "]";
        FUZZ_CHECK(ParseBracketGroup(group.c_str(), values) ==
                   static_cast<int>(Reference(group).size()));
    }

    // Written whole at an offset, nothing else touched; a text that would end
    // past the end of the file is refused and writes nothing.
    constexpr int64_t kAt = 0x300, kLength = 0x2000;
    static const std::vector<uint8_t> filler(kLength, 0xEE);
    scratch.Reset(kLength);
    scratch.Put(0, filler.data(), filler.size());
    const bool fits = kAt + count <= kLength;
    {
        auto image = scratch.Open();
        const Valued<int32_t> written = WriteEncodedText(*image, kAt, text.c_str());
        FUZZ_CHECK(written.ok == fits);
        FUZZ_CHECK(written.value == (fits ? count : 0));
        // The next read sees the write.
        ImageReader reader(*image, kAt);
        if (fits)
            for (uint8_t b : expected) FUZZ_CHECK(reader.Get() == b);
    }
    const int64_t end = kLength;
    FUZZ_CHECK(scratch.Length() == end);
    const std::string file = scratch.Read(0, static_cast<size_t>(end));
    for (int64_t i = 0; i < end; ++i) {
        const uint8_t want =
            fits && i >= kAt && i < kAt + count ? expected[static_cast<size_t>(i - kAt)] : 0xEE;
        FUZZ_CHECK(static_cast<uint8_t>(file[static_cast<size_t>(i)]) == want);
    }
}

void CheckRoundTrip(const uint8_t* data, size_t size, qm::fuzz::ScratchImage& scratch) {
    using namespace qm;
    constexpr int64_t kAt = 0x200;
    // No dictionary references and no 8B or 8D anywhere, and enough 02s
    // behind that one of them is read as END OF STRING.
    std::vector<uint8_t> bytes(data, data + std::min<size_t>(size, 1000));
    for (uint8_t& b : bytes) {
        if (ClassifyByte(b) == ByteClass::DictionaryRef || b == 0x8B || b == 0x8D) b ^= 0x40;
    }
    bytes.insert(bytes.end(), 8, 0x02);
    scratch.Reset(kAt + static_cast<int64_t>(bytes.size()));
    scratch.Put(kAt, bytes.data(), bytes.size());
    auto image = scratch.Open();
    static char text[kEditTextSize];
    int32_t stringSize = 0;
    const Dictionary noWords;  // the bytes hold no references
    InterpreterLogState log;
    DecodeString(*image, noWords, log, kAt, text, true, false, stringSize);
    FUZZ_CHECK(stringSize >= 1 && static_cast<size_t>(stringSize) <= bytes.size());
    std::vector<uint8_t> encoded;
    int32_t count = 0;
    EncodeText(text, encoded, count);
    FUZZ_CHECK(count == stringSize);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
    FUZZ_CHECK(MeasureEditText(text) == stringSize);
}

// Through a character table whose letters are none of the plain ones, a
// string without dictionary references encodes back from its decoded text
// to its own bytes, plainly and compressed, and the text has nothing the
// table cannot write. Any text at all encodes without a fault.
void CheckTableRoundTrip(const uint8_t* data, size_t size, const std::string& anyText,
                         qm::fuzz::ScratchImage& scratch) {
    using namespace qm;
    static const auto table = ParseCharTable(
                                  "*00\n8B=\xC3\xA0\n8D=\xC3\xA8\nAB=\xC3\xA9\nCF=\xE2\x82\xAC\n"
                                  "B0=\xD0\x96\nB1=\xF0\x9F\x98\x80",
                                  "fuzz.tbl")
                                  .table;
    static const Dictionary noWords;
    static const CompressionDictionary compression(noWords.words, table);
    constexpr int64_t kAt = 0x200;
    std::vector<uint8_t> bytes(data, data + std::min<size_t>(size, 1000));
    for (uint8_t& b : bytes)
        if (ClassifyByte(b) == ByteClass::DictionaryRef) b ^= 0x40;
    bytes.insert(bytes.end(), 8, 0x02);
    scratch.Reset(kAt + static_cast<int64_t>(bytes.size()));
    scratch.Put(kAt, bytes.data(), bytes.size());
    auto image = scratch.Open();
    int32_t stringSize = 0;
    const std::string text = DecodeText(*image, noWords, kAt, true, &stringSize, table.get());
    FUZZ_CHECK(CheckWritableText(text, table.get()).ok);
    std::vector<uint8_t> encoded;
    int32_t count = 0;
    EncodeText(text.c_str(), encoded, count, table.get());
    FUZZ_CHECK(count == stringSize);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
    EncodeCompressedText(compression, text.c_str(), encoded, count);
    FUZZ_CHECK(count == stringSize);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));

    EncodeText(anyText.c_str(), encoded, count, table.get());
    FUZZ_CHECK(count == static_cast<int32_t>(encoded.size()));
    (void)CheckWritableText(anyText, table.get());  // any text gets an answer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qm::fuzz::ScratchImage scratch;
    const size_t length = std::min<size_t>(size, qm::kEditTextSize - 1);
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), length));
    CheckEncoding(text, scratch);
    CheckRoundTrip(data, size, scratch);
    CheckTableRoundTrip(data, size, text, scratch);
    return 0;
}
