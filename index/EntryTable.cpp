/*
 * Builds the list of strings for a listing mode and writes an edited record back to the image. The
 * pointer table scan reads fixed-size records and keeps those whose pointer lands in valid text;
 * the range scan has no pointers to follow, so it decodes string after string and lets each one's
 * size give the start of the next. An entry's location ties the two halves together: the table
 * scan stores the record's file offset there, the range scan stores 0, and WriteTptEntry refuses
 * 0.
 */
#include "index/EntryTable.h"

#include "text/Decoder.h"

namespace qm {

// The ranges ascend without overlapping, so a raw listing comes out in file order, and the gaps
// between them are not decoded.
const TextRange RawTextRanges[11] = {
    {0x51D12, 0x581C1}, {0x5B5B1, 0x680EC}, {0x68200, 0x701E2},   {0x70200, 0x78100},
    {0x78200, 0x8013B}, {0x80200, 0x88120}, {0x88200, 0x8BE2C},   {0x8DC31, 0x901F2},
    {0x90200, 0x981B2}, {0x98200, 0xA0123}, {0x2F5020, 0x2FA579},
};

namespace {

void BuildFromPointerTable(const RomImage& image, EntryTableData& table) {
    ImageReader reader(image, TptRecord::kFirst);
    // The bounds hold whole records: 0xFE8F0 - 0xF8B92 = 23902 = 1406 * 17.
    for (int32_t r = TptRecord::kFirst; r < TptRecord::kEnd; r += TptRecord::kSize) {
        int b[TptRecord::kSize];
        // All 17 bytes are taken even from a record that is then skipped, which keeps the reader
        // in step with r.
        for (int& v : b) v = reader.Get();  // -1 past the end of the file
        // 32-bit two's-complement arithmetic: a read past the end (-1) makes the
        // pointer negative, so a cut record never passes.
        auto shifted = [](int v, int by) { return static_cast<uint32_t>(v) << by; };
        const uint32_t pointer =
            shifted(b[13], 0) + shifted(b[14], 8) + shifted(b[15], 16) + shifted(b[16], 24);
        const int32_t snes = static_cast<int32_t>(pointer);
        // Skipped records leave no gap in the table, so an entry's index is not its record number;
        // location is what leads back to the record.
        if (!InValidTextRange(SnesToFileOffset(snes))) continue;
        TextEntry entry;
        entry.location = FileOffset(r);
        entry.pointer = SnesAddress(snes);
        // Low byte first: bytes 0x34 and 0x01 give 52 + 256 * 1 = 308.
        entry.sprite = b[5] + 256 * b[6];
        entry.movement = b[8];
        table.entries.push_back(entry);
    }
}

void BuildFromRange(const RomImage& image, const Dictionary& dictionary, InterpreterLogState& log,
                    const TextRange& range,
                    const std::function<void(const char*, int, int32_t)>* onText,
                    const CharTable* characters, EntryTableData& table) {
    // One buffer serves the whole range, so onText must copy text it wants to keep past the call.
    char scratch[kEditTextSize];
    int32_t offset = range.first;
    // The first string is decoded before the end is tested, and the test looks only at where a
    // string starts, so the last one may run past range.end.
    do {
        int32_t size = 0;
        const int length = DecodeString(image, dictionary, log, offset, scratch, false, false, size,
                                        nullptr, characters);
        if (onText) (*onText)(scratch, length, size);
        table.entries.push_back(
            TextEntry{FileOffset(0), SnesAddress(FileOffsetToSnes(offset)), 0, 0});
        // Added as unsigned, where wrapping is defined. The unsigned comparison below then sees a
        // negative offset as a huge one and ends the loop.
        offset = static_cast<int32_t>(static_cast<uint32_t>(offset) + static_cast<uint32_t>(size));
    } while (static_cast<uint32_t>(offset) < static_cast<uint32_t>(range.end));
}

}  // namespace

void BuildEntryTable(const RomImage& image, const Dictionary& dictionary, InterpreterLogState& log,
                     ListingMode mode, EntryTableData& table,
                     const std::function<void(const char*, int, int32_t)>& onText,
                     const CharTable* characters) {
    // Calling an empty std::function throws, so an absent callback is passed on as a null pointer.
    const std::function<void(const char*, int, int32_t)>* visit = onText ? &onText : nullptr;
    table.entries.clear();
    switch (mode) {
        case ListingMode::PointerTable:
            BuildFromPointerTable(image, table);
            break;
        case ListingMode::RawText:
            for (const TextRange& range : RawTextRanges)
                BuildFromRange(image, dictionary, log, range, visit, characters, table);
            break;
        case ListingMode::ExpandedRom:
            BuildFromRange(image, dictionary, log, kExpandedRange, visit, characters, table);
            break;
    }
}

Result WriteTptEntry(RomImage& image, FileOffset location, const TptFields& fields) {
    if (location.value() <= 0) {
        return Result::Failed("Cannot write the Text Pointer Table entry: " +
                              std::to_string(location.value()) + " is not the offset of a record");
    }
    const uint32_t p = static_cast<uint32_t>(fields.pointer.value());
    const uint8_t spriteBytes[2] = {
        static_cast<uint8_t>(fields.sprite & 0xFF),
        static_cast<uint8_t>(static_cast<uint32_t>(fields.sprite) >> 8)};
    // Only the low 8 bits are stored: a movement of 300 would be written as 44.
    const uint8_t movementByte = static_cast<uint8_t>(fields.movement & 0xFF);
    const uint8_t pointerBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
    // The record as it is, so that a field written before one that fails can
    // be put back: the record is written whole or not at all.
    uint8_t old[TptRecord::kSize];
    ImageReader reader(image, location.value());
    for (uint8_t& b : old) b = static_cast<uint8_t>(reader.Get());
    const int64_t at = location.value();
    // When this first write fails, the other fields have not been touched, so it returns without
    // restoring.
    if (Result sprite = image.Write(at + TptRecord::kSpriteOffset, spriteBytes, 2); !sprite.ok)
        return sprite;
    Result rest = image.Write(at + TptRecord::kMovementOffset, &movementByte, 1);
    // The pointer goes last and only after the movement succeeded, so rest holds the first failure
    // when the old bytes are put back.
    if (rest.ok) rest = image.Write(at + TptRecord::kPointerOffset, pointerBytes, 4);
    if (rest.ok) return rest;
    // Best effort: the first failure is the one reported.
    (void)image.Write(at + TptRecord::kSpriteOffset, old + TptRecord::kSpriteOffset, 2);
    (void)image.Write(at + TptRecord::kMovementOffset, old + TptRecord::kMovementOffset, 1);
    return rest;
}

}  // namespace qm
