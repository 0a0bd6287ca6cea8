// The compressed encoding of any edit text with any dictionary: it measures
// what it writes, is never longer than the plain encoding, and decodes to
// what the plain encoding decodes to.
//
// Input: a byte k, then k dictionary words each ended by a line feed (cut
// to 24 characters), then the edit text (to the first zero byte, at most
// 3999 bytes). Word i goes to entry 1 + 97 i mod 767, so all three banks
// get words.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"

namespace {

constexpr int32_t kAt = 0x200;

// The text the bytes decode to, with END OF STRING behind them for a code
// left open at the end to take its arguments from.
std::string Decode(qm::fuzz::ScratchImage& scratch, const qm::Dictionary& words,
                   std::vector<uint8_t> bytes) {
    bytes.insert(bytes.end(), 8, 0x02);
    scratch.Reset(kAt + static_cast<int64_t>(bytes.size()));
    scratch.Put(kAt, bytes.data(), bytes.size());
    auto image = scratch.Open(qm::RomImage::Access::ReadOnly);
    return qm::DecodeText(*image, words, kAt, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    static fuzz::ScratchImage scratch;
    if (size == 0) return 0;
    static Dictionary words;
    std::memset(words.words, 0, sizeof words.words);
    const size_t count = std::min<size_t>(data[0], kDictionaryEntries - 1);
    size_t at = 1;
    for (size_t i = 0; i < count && at < size; ++i) {
        const size_t end = std::find(data + at, data + size, '\n') - data;
        const size_t length = std::min<size_t>(end - at, kDictionaryWordSize - 1);
        char* word = words.words[1 + (97 * i) % (kDictionaryEntries - 1)];
        std::memcpy(word, data + at, length);
        word[length] = 0;  // a zero inside ends the word early, as the image's would
        at = end + 1;
    }
    const size_t rest = at < size ? size - at : 0;
    const char* start = reinterpret_cast<const char*>(data + std::min(at, size));
    const std::string text(start, strnlen(start, std::min<size_t>(rest, kEditTextSize - 1)));

    const CompressionDictionary dictionary(words.words);
    std::vector<uint8_t> compressed, plain;
    int32_t compressedCount = -1, plainCount = -1;
    EncodeCompressedText(dictionary, text.c_str(), compressed, compressedCount);
    EncodeText(text.c_str(), plain, plainCount);
    FUZZ_CHECK(compressedCount == static_cast<int32_t>(compressed.size()));
    FUZZ_CHECK(compressed.size() <= plain.size());
    const int32_t measured = MeasureCompressedText(dictionary, text.c_str());
    const int32_t plainMeasured = MeasureEditText(text.c_str());
    FUZZ_CHECK(measured == (plainMeasured < 0 ? -1 : compressedCount));
    FUZZ_CHECK(Decode(scratch, words, compressed) == Decode(scratch, words, plain));
    return 0;
}
