/*
 * Works out the ROM size byte, checksum and complement an image should hold, compares them with
 * the stored ones and can write them. SnesChecksum sums an image in memory and CheckChecksum one
 * in a file; both pass their own range adder to MirroredSum, which handles sizes that are not a
 * power of two. FixChecksum starts from the result of CheckChecksum and writes under a journal
 * with rollback. Offsets within the image start after the copier header, so headerSize is added
 * for each file access.
 */
#include "actions/edit/Checksum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/history/Journal.h"
#include "text/Hex.h"

namespace qm {

const char* const kChecksumCaption = "Checksum";

// The smallest n for which 1024 << n reaches size. 3 MB gives 12, since 1024 << 11 is only 2 MB;
// sizes up to 1024 give 0.
uint8_t RomSizeByte(int64_t size) {
    uint8_t n = 0;
    while ((int64_t{1024} << n) < size) ++n;
    return n;
}

bool operator==(const HeaderFields& a, const HeaderFields& b) {
    return a.romSize == b.romSize && a.checksum == b.checksum && a.complement == b.complement;
}

namespace {

// A byte and its complement add up to 0xFF, and the pair holds two of each: 2 * 0xFF = 0x1FE. The
// pair's share of the sum is thus known before the checksum is.
constexpr uint32_t kValidPairBytes = 0x1FE;

// Eight bytes at a time, into four 16-bit lanes of two bytes each: 128
// words add at most 128 * 2 * 0xFF = 0xFF00 to a lane, so none overflows.
uint64_t SumBytes(const uint8_t* bytes, size_t count) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    uint64_t sum = 0;
    size_t i = 0;
    while (count - i >= 8) {
        const size_t words = std::min<size_t>((count - i) / 8, 128);
        uint64_t lanes = 0;
        for (size_t w = 0; w < words; ++w, i += 8) {
            uint64_t v;
            // memcpy reads from an address that need not be aligned. Byte order does not matter,
            // as all eight bytes are added.
            std::memcpy(&v, bytes + i, 8);
            // The mask keeps every second byte and the shift brings the others into the same
            // lanes, leaving each lane room for carries.
            lanes += (v & kLowBytes) + ((v >> 8) & kLowBytes);
        }
        sum +=
            (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < count; ++i) sum += bytes[i];
    return sum;
}

// The sum of length bytes from start, mirrored up to target (a power of
// two, at least length): each part that is a power of two is counted as
// often as it repeats in the target. sum(start, length, &s) adds up a range;
// false when the bytes cannot be read.
template <typename Sum>
bool MirroredSum(Sum& sum, uint64_t start, uint64_t length, uint64_t target, uint64_t* total) {
    // The largest power of two within length. length must be at least 1: with 0, part would exceed
    // it and length - part would wrap.
    uint64_t part = 1;
    while (part * 2 <= length) part *= 2;
    uint64_t s = 0;
    if (part == length) {
        if (!sum(start, length, &s)) return false;
        *total = s * (target / length);
        return true;
    }
    uint64_t rest = 0;
    // The rest is mirrored up to the size of part, so the two fill 2 * part. For 3 MB and a target
    // of 4 MB, part is 2 MB, the last 1 MB counts twice, and the final factor is 4 / (2 * 2) = 1.
    if (!sum(start, part, &s) || !MirroredSum(sum, start + part, length - part, part, &rest))
        return false;
    *total = (s + rest) * (target / (2 * part));
    return true;
}

uint64_t NextPowerOfTwo(uint64_t n) {
    uint64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Describe(const ChecksumResult& r) {
    return "ROM size byte: " + HexNumber(r.stored.romSize, 2) + ", should be " +
           HexNumber(r.expected.romSize, 2) + "\nChecksum: " + HexNumber(r.stored.checksum, 4) +
           ", should be " + HexNumber(r.expected.checksum, 4) +
           "\nComplement: " + HexNumber(r.stored.complement, 4) + ", should be " +
           HexNumber(r.expected.complement, 4) + "\n" +
           (r.matches ? "They match the image." : "They do not match the image.");
}

}  // namespace

// The image must reach past the four bytes at kComplementOffset, which are read without a check of
// size.
uint16_t SnesChecksum(const uint8_t* image, size_t size) {
    auto sum = [image](uint64_t start, uint64_t length, uint64_t* s) {
        *s = SumBytes(image + start, static_cast<size_t>(length));
        return true;
    };
    uint64_t total = 0;
    MirroredSum(sum, 0, size, NextPowerOfTwo(size), &total);
    // The stored pair is taken out and the share of a valid pair put in, so the result does not
    // depend on what the image holds there now.
    total -= SumBytes(image + kComplementOffset, 4);
    return static_cast<uint16_t>(total + kValidPairBytes);
}

ChecksumResult CheckChecksum(const RomImage& image, int64_t headerSize) {
    ChecksumResult result;
    result.caption = kChecksumCaption;
    const long fileSize = image.Size();
    const int64_t size = fileSize - headerSize;
    if (fileSize < 0 || headerSize < 0 || size < kMinChecksumImage) {
        result.message = "The image is too short to have an internal header with a checksum.";
        return result;
    }
    // One read covers everything from the size byte to the end of the checksum; the fields are
    // then picked out by their distance from kRomSizeByteOffset.
    uint8_t fields[kChecksumOffset + 2 - kRomSizeByteOffset];
    if (!ReadImageBytes(image, headerSize + kRomSizeByteOffset, sizeof fields, fields)) {
        result.message = "The internal header of " + image.Path() + " cannot be read.";
        return result;
    }
    result.stored.romSize = fields[0];
    result.stored.complement = Le16(fields + (kComplementOffset - kRomSizeByteOffset));
    result.stored.checksum = Le16(fields + (kChecksumOffset - kRomSizeByteOffset));

    auto sum = [&](uint64_t start, uint64_t length, uint64_t* s) {
        ImageReader reader(image, headerSize + static_cast<int64_t>(start));
        *s = 0;
        while (length > 0) {
            const uint8_t* bytes;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(reader.Peek(&bytes), length));
            // No bytes left before length is used up means that the file ended early or could not
            // be read, and a partial sum would be wrong.
            if (n == 0) return false;
            *s += SumBytes(bytes, n);
            reader.Skip(n);
            length -= n;
        }
        return true;
    };
    uint64_t total = 0;
    if (!MirroredSum(sum, 0, static_cast<uint64_t>(size), NextPowerOfTwo(size), &total)) {
        result.message = "Cannot read all of " + image.Path() + ".";
        return result;
    }
    result.expected.romSize = RomSizeByte(size);
    // The pair as a valid one would hold it, and the size byte as it should be.
    total += kValidPairBytes + result.expected.romSize;
    // The stored size byte is swapped for the expected one as well, because FixChecksum writes
    // both: going from 0x0B to 0x0C raises the sum by 1. Adding first and subtracting after keeps
    // the unsigned total from dropping below zero.
    total -= SumBytes(fields + (kComplementOffset - kRomSizeByteOffset), 4) + fields[0];
    result.expected.checksum = static_cast<uint16_t>(total);
    // For checksum 0x1234 the complement is 0xEDCB; 0x12 + 0xED and 0x34 + 0xCB are 0xFF each,
    // which gives the 0x1FE counted above.
    result.expected.complement = result.expected.checksum ^ 0xFFFF;
    // ok says that the fields could be worked out; whether they agree is in matches.
    result.ok = true;
    result.matches = result.stored == result.expected;
    result.message = Describe(result);
    return result;
}

ChecksumFixResult FixChecksum(RomImage& image, WriteHistory* history, int64_t headerSize) {
    ChecksumFixResult result;
    result.caption = kChecksumCaption;
    result.check = CheckChecksum(image, headerSize);
    if (!result.check.ok) {
        result.message = result.check.message;
        return result;
    }
    if (result.check.matches) {
        result.ok = true;
        result.message = "The ROM size byte, checksum and complement match the image already.";
        return result;
    }
    const HeaderFields& e = result.check.expected;
    // Low bytes first and the complement before the checksum, the layout CheckChecksum reads.
    const uint8_t pair[4] = {
        static_cast<uint8_t>(e.complement), static_cast<uint8_t>(e.complement >> 8),
        static_cast<uint8_t>(e.checksum), static_cast<uint8_t>(e.checksum >> 8)};
    // The size byte and the pair are two writes: both go to the journal first.
    JournaledWrite journal(image);
    // Both ranges are covered before the first byte changes, so the journal knows the old state of
    // the whole fix.
    if (const Result covered = journal.Cover(
            {{headerSize + kRomSizeByteOffset, 1}, {headerSize + kComplementOffset, sizeof pair}});
        !covered.ok) {
        result.message = "The checksum cannot be fixed: " + covered.message;
        return result;
    }
    WriteCapture capture(image);
    Result written = capture.Write(headerSize + kRomSizeByteOffset, &e.romSize, 1);
    // Skipped when the size byte failed, so written keeps the first error.
    if (written.ok) written = capture.Write(headerSize + kComplementOffset, pair, sizeof pair);
    if (!written.ok) {
        result.message = "The checksum cannot be fixed: " + written.message + ".";
        // The checksum counts the size byte, so a new size byte beside the old pair would not
        // match. The journal is kept only if this undo fails too.
        if (const Result rolledBack = capture.RollBack(); !rolledBack.ok) {
            result.message +=
                " The ROM size byte written before could not be put back: " + rolledBack.message +
                ".";
            journal.KeepJournal();
        }
        return result;
    }
    result.step = capture.Finish("Fix Checksum");
    result.written = true;
    // history may be null; the caller still gets the step in the result.
    if (history) history->Record(result.step);
    result.ok = true;
    result.message = "The ROM size byte, checksum and complement now match the image.";
    return result;
}

}  // namespace qm
