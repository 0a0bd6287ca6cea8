#include "tools/ImageBuilder.h"

#include <algorithm>

#include "rom/FileWriter.h"
#include "tools/FontBuilder.h"
#include "tools/TextGenerator.h"

namespace qm::build {
namespace {

// The image layout is written out here again on purpose, independent of rom/
// and index/: images built from the program's own constants could not catch
// a wrong constant there.
constexpr int32_t kHeaderSize = 0x200;
constexpr int32_t kTitleOffset = 0x101C0;
constexpr int kTitleLength = 15;
constexpr int32_t kDictionaryOffset = 0x8BE3E;
constexpr int32_t kDictionaryLimit = 0x8DC31;  // raw range 8 starts here
constexpr int32_t kTptFirst = 0xF8B92;
constexpr int kTptRecords = 1406;
constexpr int kTptRecordSize = 17;
// SNES address minus file offset (header included): $C51B12 - 0xBFFE00 = 0x51D12, the first text
// byte.
constexpr int32_t kSnesToFileDelta = 0xBFFE00;
constexpr int32_t kTextRangeFirst = 0x51D12;
// The last byte of an expanded image. A pointer into the expanded area therefore counts as listed
// even when the image built has only the base size.
constexpr int32_t kTextRangeLast = 0x4001FF;

struct RawRange {
    int32_t first;
    int32_t end;  // a string must start before it
};
const RawRange kRawRanges[11] = {
    {0x51D12, 0x581C1}, {0x5B5B1, 0x680EC}, {0x68200, 0x701E2},   {0x70200, 0x78100},
    {0x78200, 0x8013B}, {0x80200, 0x88120}, {0x88200, 0x8BE2C},   {0x8DC31, 0x901F2},
    {0x90200, 0x981B2}, {0x98200, 0xA0123}, {0x2F5020, 0x2FA579},
};
// How far the last string of a range may run past its end: range 8 ends 14
// bytes before range 9 starts, range 7 18 bytes before the dictionary.
constexpr int kMaxOverrun = 12;

// Independent streams, so that one part's draws do not shift another's.
enum Stream : uint64_t { kFillStream = 1, kWordStream, kStringStream, kTableStream };
// The stream number fills the low 8 bits below the seed, so seed 1 with kWordStream starts from
// 0x102. Stream numbers must stay below 256, or two seeds could share a start state.
Random StreamFor(uint32_t seed, Stream stream) {
    return Random((static_cast<uint64_t>(seed) << 8) | stream);
}

// Lowest byte first whatever the host's byte order: 0xC51B12 in 4 bytes becomes 12 1B C5 00. The
// caller makes sure that at + bytes lies inside the image.
void PutLe(std::vector<uint8_t>& image, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Must run before the other parts are placed, as it overwrites everything behind the copier
// header. Bytes that no later step touches keep this noise.
void FillPseudoRandom(std::vector<uint8_t>& image, uint32_t seed) {
    Random rng = StreamFor(seed, kFillStream);
    for (size_t i = kHeaderSize; i < image.size(); i += 8) {
        const uint64_t v = rng.Next();
        for (size_t k = 0; k < 8 && i + k < image.size(); ++k)
            image[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

void PlaceHeaders(std::vector<uint8_t>& image, const std::string& title) {
    // Copier header: the size in 8 KB blocks, then zeros.
    std::fill(image.begin(), image.begin() + kHeaderSize, 0);
    // 0x300000 / 0x2000 = 384 blocks, stored as 80 01.
    PutLe(image, 0, (kBaseImageSize - kHeaderSize) / 0x2000, 2);

    // Cartridge header behind the title: the rest of the 21-byte name field
    // blank, then a HiROM map mode, cartridge type, ROM and SRAM sizes.
    for (int i = 0; i < 21; ++i) image[kTitleOffset + i] = ' ';
    // Always writes 15 bytes: a shorter title is filled up with zeros, a longer one cut. The last
    // 6 of the 21 blanks stay.
    for (int i = 0; i < kTitleLength; ++i)
        image[kTitleOffset + i] =
            i < static_cast<int>(title.size()) ? static_cast<uint8_t>(title[i]) : 0;
    const uint8_t rest[] = {0x31, 0x02, 0x0C, 0x03, 0x01, 0x33, 0x00};
    std::copy(std::begin(rest), std::end(rest), image.begin() + kTitleOffset + 21);
}

void PlaceDictionary(std::vector<uint8_t>& image, uint32_t seed, ImageFacts& facts) {
    Random rng = StreamFor(seed, kWordStream);
    // The budget is 0x8DC31 - 0x8BE3E = 7667 bytes and has to cover the zero behind each word as
    // well as its letters. Exceeding it would run into the raw range that starts at the limit.
    facts.words = MakeDictionaryWords(rng, kDictionaryLimit - kDictionaryOffset);
    size_t at = kDictionaryOffset;
    for (const std::string& word : facts.words) {
        // Text codes are ASCII plus 0x30, so 'a' (0x61) is stored as 0x91.
        for (char c : word) image[at++] = static_cast<uint8_t>(c + 0x30);
        image[at++] = 0;
    }
}

// Packs each range with strings back to back, so that a scan from its first byte meets them one
// after another. Only the last string reaches past the end, by at most kMaxOverrun bytes.
void PlaceRawStrings(std::vector<uint8_t>& image, uint32_t seed, ImageFacts& facts) {
    Random rng = StreamFor(seed, kStringStream);
    std::vector<uint8_t> bytes;
    for (int r = 0; r < 11; ++r) {
        const RawRange& range = kRawRanges[r];
        // One long scene per image, for the decoder's cut of a text that
        // does not fit its buffer.
        bool longStringDue = (r == 3);
        int32_t offset = range.first;
        for (;;) {
            int length = DrawStringLength(rng);
            // The 0x4000 bytes before it leave ample space behind: the range is 0x7F00 long, so
            // the long string is never the last one, whose length would be replaced.
            if (longStringDue && offset >= range.first + 0x4000) {
                length = rng.Between(1500, 2500);
                longStringDue = false;
            }
            // A string ending exactly at range.end counts as last too, because the next one would
            // have to start there. Its length is then stretched past the end: with 20 bytes left
            // and a draw of 5 it becomes 25.
            const bool last = offset + length >= range.end;
            if (last) length = range.end - offset + rng.Between(1, kMaxOverrun);
            bytes.clear();
            AppendString(bytes, rng, length,
                         rng.Percent(35) ? StringKind::Plain : StringKind::Mixed);
            std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
            // Relies on AppendString adding exactly length bytes, END OF STRING included;
            // otherwise the noted sizes and following offsets would not match the image.
            facts.rawStrings.push_back({offset, length, r});
            offset += length;
            if (last) break;
        }
    }
}

bool Listed(int32_t pointer) {
    // Widened first because a pointer such as 0x80000000 is negative as int32_t, and subtracting
    // the delta would overflow.
    const int64_t offset = static_cast<int64_t>(pointer) - kSnesToFileDelta;
    return offset >= kTextRangeFirst && offset <= kTextRangeLast;
}

void PlacePointerTable(std::vector<uint8_t>& image, uint32_t seed, bool shared, ImageFacts& facts) {
    Random rng = StreamFor(seed, kTableStream);
    std::vector<int32_t> pointers(kTptRecords, 0);
    std::vector<bool> taken(kTptRecords, false);
    auto place = [&](uint32_t value) {
        int index;
        do {
            index = rng.Below(kTptRecords);
        } while (taken[index]);
        taken[index] = true;
        pointers[index] = static_cast<int32_t>(value);
    };
    // Pointers the listing skips, and the two ends of the valid text range.
    for (uint32_t value : {0x000000u, 0xC51B11u, 0x1000000u, 0xC00000u, 0xFFFFFFFFu, 0x80000000u,
                           0x7FFFFFFFu, 0x01C51B12u})
        place(value);
    for (int i = 0, extra = rng.Between(2, 6); i < extra; ++i)
        place(rng.Percent(50) ? rng.Between(0xC00000, 0xC51B11)
                              : 0x1000000u + rng.Below(0x3000000));
    place(0xC51B12);
    place(0xFFFFFF);

    // The other records point at distinct strings of the raw ranges; the
    // first one is $C51B12's already.
    std::vector<size_t> candidates;
    for (size_t i = 1; i < facts.rawStrings.size(); ++i) candidates.push_back(i);
    for (size_t i = candidates.size(); i > 1; --i)
        std::swap(candidates[i - 1], candidates[rng.Below(i)]);
    size_t next = 0;
    for (int i = 0; i < kTptRecords; ++i)
        if (!taken[i]) pointers[i] = facts.rawStrings[candidates[next++]].offset + kSnesToFileDelta;
    // The second listed record takes the first one's string; its own is
    // then reached by nothing.
    for (int i = 0; shared && i < kTptRecords; ++i)
        if (Listed(pointers[i]) && facts.sharedRecords.size() < 2) facts.sharedRecords.push_back(i);
    if (facts.sharedRecords.size() == 2)
        pointers[facts.sharedRecords[1]] = pointers[facts.sharedRecords[0]];

    for (int i = 0; i < kTptRecords; ++i) {
        const size_t at = kTptFirst + static_cast<size_t>(i) * kTptRecordSize;
        for (int k = 0; k < kTptRecordSize; ++k) image[at + k] = rng.Byte();
        const uint32_t sprite = rng.Percent(25)   ? 0
                                : rng.Percent(90) ? rng.Between(1, 0x1FF)
                                                  : rng.Between(0x200, 0xFFFF);
        const uint32_t movement = rng.Percent(30)   ? 0
                                  : rng.Percent(85) ? rng.Between(1, 0x3F)
                                                    : rng.Between(0x40, 0xFF);
        PutLe(image, at + 5, sprite, 2);
        PutLe(image, at + 8, movement, 1);
        PutLe(image, at + 13, static_cast<uint32_t>(pointers[i]), 4);
    }
    facts.tptPointers = pointers;
    for (int32_t p : pointers)
        if (Listed(p)) facts.listedPointers.push_back(p);
}

// The expanded area exactly as ExpandRom leaves it: blocks of 255 zeros and
// an END OF STRING.
void AppendExpansion(std::vector<uint8_t>& image) {
    const size_t from = image.size();
    image.resize(kExpandedImageSize, 0);
    // Puts the END OF STRING bytes at 0x3002FF, 0x3003FF and so on to 0x4001FF, the very last
    // byte. This needs the image at its base size with the header still on.
    for (size_t at = from + 255; at < image.size(); at += 256) image[at] = 0x02;
}

ImageOptions Clamped(ImageOptions options) {
    options.stressStrings = std::clamp<int64_t>(options.stressStrings, 0, kMaxStressStrings);
    // -1 survives as the "off" value, and anything lower becomes -1 as well.
    options.truncateTo = std::clamp<int64_t>(options.truncateTo, -1, kMaxImageBytes);
    options.padTo = std::clamp<int64_t>(options.padTo, -1, kMaxImageBytes);
    return options;
}

}  // namespace

std::string CheckImageOptions(const ImageOptions& options) {
    if (options.stressStrings < 0 || options.stressStrings > kMaxStressStrings)
        return "The stress string count must be 0 to " + std::to_string(kMaxStressStrings) + ".";
    if (options.truncateTo < -1 || options.truncateTo > kMaxImageBytes)
        return "The truncated size must be 0 to " + std::to_string(kMaxImageBytes) + " bytes.";
    if (options.padTo < -1 || options.padTo > kMaxImageBytes)
        return "The padded size must be 0 to " + std::to_string(kMaxImageBytes) + " bytes.";
    return {};
}

std::vector<uint8_t> BuildImage(const ImageOptions& requested, ImageFacts* factsOut) {
    const ImageOptions options = Clamped(requested);
    ImageFacts facts;
    std::vector<uint8_t> image(kBaseImageSize, 0);
    FillPseudoRandom(image, options.seed);
    PlaceHeaders(image, options.title);
    PlaceDictionary(image, options.seed, facts);
    PlaceRawStrings(image, options.seed, facts);
    PlacePointerTable(image, options.seed, options.sharedString, facts);
    if (options.fonts || options.wideMainFont) PlaceFontsAndWindows(image, options.wideMainFont);

    if (options.expanded || options.stressStrings > 0) AppendExpansion(image);
    std::fill_n(image.begin() + kExpandedAreaFirst, options.stressStrings, 0x02);

    if (!options.withHeader) image.erase(image.begin(), image.begin() + kHeaderSize);
    if (options.truncateTo >= 0 && static_cast<size_t>(options.truncateTo) < image.size())
        image.resize(options.truncateTo);
    if (options.padTo >= 0) image.resize(options.padTo, 0xFF);

    if (factsOut) *factsOut = std::move(facts);
    return image;
}

bool WriteImage(const std::string& path, const ImageOptions& options, std::string* error,
                ImageFacts* facts) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (const std::string problem = CheckImageOptions(options); !problem.empty())
        return fail(problem);
    const std::vector<uint8_t> image = BuildImage(options, facts);

    if (const Result written = WriteWholeFile(path, image); !written.ok)
        return fail(written.message + ".");
    return true;
}

}  // namespace qm::build
