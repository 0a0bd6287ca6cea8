#pragma once
// BPS and IPS read again from the formats' published descriptions, apart
// from the program's own code, so a patch is checked by a second reader.
// A malformed patch throws std::out_of_range (every access is .at()).

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qm::test {

using Bytes = std::vector<uint8_t>;

// CRC-32 bit by bit: reflected polynomial 0xEDB88320, start and end inverted.
inline uint32_t ReferenceCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Numbers: seven bits a byte, lowest first, the last byte flagged by 0x80,
// and each further byte adding one more of its weight.
inline void PutBpsNumber(Bytes& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(low | 0x80);
            return;
        }
        out.push_back(low);
        value -= 1;
    }
}

inline void PutLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint32_t Le32At(const Bytes& bytes, size_t at) {
    return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
           uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}

// The footer's patch checksum made right again after a test changed the patch.
inline void RefixPatchCrc(Bytes& patch) {
    const uint32_t crc = ReferenceCrc32(patch.data(), patch.size() - 4);
    for (int i = 0; i < 4; ++i)
        patch.at(patch.size() - 4 + i) = static_cast<uint8_t>(crc >> (8 * i));
}

struct BpsRead {
    Bytes target;
    int actions[4] = {};  // SourceRead, TargetRead, SourceCopy, TargetCopy
    bool sizesMatch = false;
    bool sourceCrcMatches = false;
    bool targetCrcMatches = false;
    bool patchCrcMatches = false;
};

inline BpsRead ReadBps(const Bytes& source, const Bytes& patch) {
    BpsRead r;
    size_t at = 0;
    if (patch.at(0) != 'B' || patch.at(1) != 'P' || patch.at(2) != 'S' || patch.at(3) != '1')
        throw std::out_of_range("no BPS1");
    at = 4;
    auto number = [&] {
        uint64_t data = 0, shift = 1;
        for (;;) {
            const uint8_t x = patch.at(at++);
            data += (x & 0x7F) * shift;
            if (x & 0x80) return data;
            shift <<= 7;
            data += shift;
        }
    };
    const uint64_t sourceSize = number();
    const uint64_t targetSize = number();
    at += number();  // metadata
    const size_t end = patch.size() - 12;
    int64_t sourceRelative = 0, targetRelative = 0;
    while (at < end) {
        const uint64_t data = number();
        const uint64_t length = (data >> 2) + 1;
        const int action = static_cast<int>(data & 3);
        ++r.actions[action];
        int64_t* relative = action == 2 ? &sourceRelative : &targetRelative;
        if (action >= 2) {
            const uint64_t offset = number();
            *relative += (offset & 1 ? -1 : 1) * static_cast<int64_t>(offset >> 1);
        }
        for (uint64_t i = 0; i < length; ++i) {
            uint8_t byte = 0;
            switch (action) {
                case 0:
                    byte = source.at(r.target.size());
                    break;
                case 1:
                    byte = patch.at(at++);
                    break;
                case 2:
                    byte = source.at(static_cast<size_t>(sourceRelative++));
                    break;
                case 3:
                    byte = r.target.at(static_cast<size_t>(targetRelative++));
                    break;
            }
            r.target.push_back(byte);
        }
    }
    r.sizesMatch = sourceSize == source.size() && targetSize == r.target.size();
    r.sourceCrcMatches = Le32At(patch, end) == ReferenceCrc32(source.data(), source.size());
    r.targetCrcMatches = Le32At(patch, end + 4) == ReferenceCrc32(r.target.data(), r.target.size());
    r.patchCrcMatches = Le32At(patch, end + 8) == ReferenceCrc32(patch.data(), end + 8);
    return r;
}

struct IpsRecord {
    uint32_t offset;
    uint32_t size;
    bool rle;
};

struct IpsRead {
    Bytes target;
    std::vector<IpsRecord> records;
    bool truncated = false;
};

// Stops at the first offset that reads "EOF", as any reader must; a record
// placed there would be lost.
inline IpsRead ReadIps(const Bytes& source, const Bytes& patch) {
    IpsRead r;
    r.target = source;
    if (Bytes(patch.begin(), patch.begin() + std::min<size_t>(5, patch.size())) !=
        Bytes{'P', 'A', 'T', 'C', 'H'})
        throw std::out_of_range("no PATCH");
    size_t at = 5;
    auto be = [&](int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | patch.at(at++);
        return v;
    };
    for (;;) {
        const uint32_t offset = be(3);
        if (offset == 0x454F46) break;
        uint32_t size = be(2);
        const bool rle = size == 0;
        if (rle) size = be(2);
        r.records.push_back({offset, size, rle});
        if (r.target.size() < offset + size) r.target.resize(offset + size);
        const uint8_t value = rle ? patch.at(at++) : 0;
        for (uint32_t i = 0; i < size; ++i) r.target[offset + i] = rle ? value : patch.at(at++);
    }
    if (patch.size() - at == 3) {
        r.target.resize(be(3));
        r.truncated = true;
    }
    return r;
}

}  // namespace qm::test
