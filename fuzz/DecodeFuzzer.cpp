// DecodeString at any offset with all four flag combinations, the interpreter
// log, RenderCodesOnly and LoadDictionary, on images made from the input.
//
// Input: flags (1 byte), dictionary length (2), offset (4), render count (2),
// then the dictionary bytes, then the string bytes. The dictionary goes where
// the image keeps it; the string goes at the first raw text offset, or right
// behind the dictionary so that both run into the end of the file, or the
// offset is taken as it stands (negative, past the end, anywhere).

#include <cstdint>
#include <cstring>
#include <string>

#include "ScratchImage.h"
#include "text/CharTable.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace {

uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool Terminated(const char* text, size_t capacity) {
    return std::memchr(text, 0, capacity) != nullptr;
}

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    static fuzz::ScratchImage scratch;
    constexpr size_t kPrologue = 9;
    if (size < kPrologue) return 0;
    const uint8_t flags = data[0];
    const size_t dictLength = std::min<size_t>(Le(data + 1, 2), size - kPrologue);
    const int32_t offsetParam = static_cast<int32_t>(Le(data + 3, 4));
    const int32_t renderCount = static_cast<int32_t>(Le(data + 7, 2) % 2000);
    const uint8_t* dict = data + kPrologue;
    const uint8_t* str = dict + dictLength;
    const size_t strLength = size - kPrologue - dictLength;

    const int placement = (flags >> 2) % 3;
    const int64_t dictEnd = kDictionaryOffset + static_cast<int64_t>(dictLength);
    const int64_t strAt = placement == 1 ? dictEnd : kTextRangeFirst;
    const int64_t length =
        std::max<int64_t>(dictLength ? dictEnd : 0, strAt + static_cast<int64_t>(strLength));
    scratch.Reset(length);
    scratch.Put(kDictionaryOffset, dict, dictLength);
    scratch.Put(strAt, str, strLength);

    int32_t offset = offsetParam;
    if (placement != 2) {
        offset = static_cast<int32_t>(
            strAt + static_cast<int64_t>(static_cast<uint32_t>(offsetParam) % (strLength + 16)) -
            8);
    }

    auto image = scratch.Open();

    // The dictionary and log state of one open image, for this input alone.
    const Dictionary TextDictionary = LoadDictionary(*image);
    InterpreterLogState Log;
    FUZZ_CHECK(TextDictionary[0][0] == 0);
    for (int e = 0; e < kDictionaryEntries; ++e)
        FUZZ_CHECK(Terminated(TextDictionary[e], kDictionaryWordSize));

    // Every flag combination: the size never depends on the flags, the text
    // depends only on the codes flag.
    static char out[2][2][kEditTextSize];
    int32_t sizes[2][2] = {};
    for (int codes = 0; codes < 2; ++codes) {
        for (int log = 0; log < 2; ++log) {
            std::memset(out[codes][log], 0x55, kEditTextSize);
            DecodeString(*image, TextDictionary, Log, offset, out[codes][log], codes, log,
                         sizes[codes][log]);
            FUZZ_CHECK(Terminated(out[codes][log], kEditTextSize));
            FUZZ_CHECK(Terminated(Log.InterpreterLog, kInterpreterLogSize));
            FUZZ_CHECK(sizes[codes][log] >= 1 && sizes[codes][log] <= kEditTextSize + 6);
            if (!log) FUZZ_CHECK(Log.InterpreterLog[0] == 0);
        }
    }
    FUZZ_CHECK(sizes[0][0] == sizes[0][1] && sizes[0][0] == sizes[1][0] &&
               sizes[0][0] == sizes[1][1]);
    FUZZ_CHECK(std::strcmp(out[0][0], out[0][1]) == 0);
    FUZZ_CHECK(std::strcmp(out[1][0], out[1][1]) == 0);
    int32_t again = 0;
    FUZZ_CHECK(DecodeText(*image, TextDictionary, offset, true, &again) == out[1][0]);
    FUZZ_CHECK(again == sizes[1][0]);

    // Through a character table: letters of one to twenty bytes, AB to CF
    // characters and line breaks, which take no bytes after them, so the size
    // stays the one without a table.
    static const auto table =
        ParseCharTable(
            "*00\n50=\xC3\xA9\n8B=\xE2\x82\xAC\nAB=x\nCF=twenty-byte-letter!\n"
            "71=\xF0\x9F\x98\x80\n",
            "fuzz.tbl")
            .table;
    for (int codes = 0; codes < 2; ++codes) {
        static char through[kEditTextSize];
        std::memset(through, 0x55, kEditTextSize);
        int32_t tableSize = 0;
        DecodeString(*image, TextDictionary, Log, offset, through, codes, false, tableSize, nullptr,
                     table.get());
        FUZZ_CHECK(Terminated(through, kEditTextSize));
        FUZZ_CHECK(tableSize == sizes[1][0]);
    }

    // The log as the Details window reads it: the last decode had the log on.
    DecodeString(*image, TextDictionary, Log, offset, out[0][1], false, true, again);
    FUZZ_CHECK(Terminated(Log.InterpreterLog, kInterpreterLogSize));

    // Codes only, for the measured size and for any count: a well-formed group
    // of the image's own bytes (0xFF past the end), cut to as many whole bytes
    // as fit.
    for (int32_t count : {sizes[1][0], renderCount + 1}) {
        static char group[kEditTextSize];
        RenderCodesOnly(*image, offset, count, group);
        FUZZ_CHECK(Terminated(group, kEditTextSize));
        const size_t len = std::strlen(group);
        FUZZ_CHECK(len >= 4 && len % 3 == 1 && group[0] == '[' && group[len - 1] == ']');
        const size_t shown = len / 3;
        FUZZ_CHECK(shown == static_cast<size_t>(count) ||
                   (shown < static_cast<size_t>(count) && 3 * (shown + 1) + 2 > kEditTextSize));
        ImageReader reader(*image, offset);
        for (size_t i = 0; i < shown; ++i) {
            const int expected = reader.Get();
            const int got = HexValue(group[1 + 3 * i]) * 16 + HexValue(group[2 + 3 * i]);
            FUZZ_CHECK(got == (expected < 0 ? 0xFF : expected));
        }
    }
    return 0;
}
