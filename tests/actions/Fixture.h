#pragma once
// Hand-made images for the action tests: a small image with a title, a few
// pointer-table records and strings placed where a test wants them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/TempFiles.h"
#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/Decoder.h"

namespace qm::test {

// Plain text as image bytes (character + 0x30).
inline std::vector<uint8_t> Chars(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c + 0x30));
    return bytes;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The first string sits at the start of the valid text range.
constexpr int32_t kFirstString = 0x51D12;

// An image just long enough for the pointer table, zero-filled, with the
// EarthBound title, an empty dictionary and no records that list.
struct Fixture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x100000, 0);

    explicit Fixture(const std::string& title = "EARTH BOUND (J)") { SetTitle(title); }

    void SetTitle(const std::string& title) {
        for (int i = 0; i < kTitleLength; ++i)
            bytes[kTitleOffset + i] = i < static_cast<int>(title.size()) ? title[i] : ' ';
    }
    void Put(int32_t offset, const std::vector<uint8_t>& data) {
        if (offset + data.size() > bytes.size()) bytes.resize(offset + data.size(), 0);
        std::copy(data.begin(), data.end(), bytes.begin() + offset);
    }
    // Dictionary entries 1, 2, ... in order, as their plain text.
    void SetWords(const std::vector<std::string>& words) {
        int32_t at = kDictionaryOffset;
        for (const std::string& w : words) {
            Put(at, Chars(w));
            at += static_cast<int32_t>(w.size());
            bytes[at++] = 0;
        }
    }
    void Record(int record, int32_t pointer, int sprite, int movement) {
        const int32_t r = TptRecord::kFirst + record * TptRecord::kSize;
        bytes[r + 5] = sprite & 0xFF;
        bytes[r + 6] = (sprite >> 8) & 0xFF;
        bytes[r + 8] = movement & 0xFF;
        for (int i = 0; i < 4; ++i)
            bytes[r + 13 + i] = (static_cast<uint32_t>(pointer) >> (8 * i)) & 0xFF;
    }
    // Strings one after another from kFirstString, each with a record
    // (sprite 1, movement 1) in the order given. Returns their offsets.
    std::vector<int32_t> Strings(const std::vector<std::vector<uint8_t>>& strings) {
        std::vector<int32_t> offsets;
        int32_t at = kFirstString;
        for (size_t i = 0; i < strings.size(); ++i) {
            Put(at, strings[i]);
            Record(static_cast<int>(i), FileOffsetToSnes(at), 1, 1);
            offsets.push_back(at);
            at += static_cast<int32_t>(strings[i].size());
        }
        return offsets;
    }

    std::unique_ptr<RomImage> Open(const TempDir& dir, const std::string& name = "image.smc",
                                   RomImage::Access access = RomImage::Access::ReadWrite) const {
        return test::OpenBytes(dir, bytes, name, access);
    }

    // Opens the image in a session and fills the pointer table listing, as
    // File/Open does.
    std::unique_ptr<Session> OpenListed(
        const TempDir& dir, const std::string& name = "image.smc",
        RomImage::Access access = RomImage::Access::ReadWrite) const {
        auto session = std::make_unique<Session>(Open(dir, name, access));
        if (session->image) {
            LabelList labels;
            FillListing(*session, ListingMode::PointerTable, labels);
        }
        return session;
    }
};

}  // namespace qm::test

namespace qm {

// A listing mode in a parameterized test's case line, by name.
inline void PrintTo(ListingMode mode, std::ostream* os) {
    static const char* const kNames[] = {"PointerTable", "RawText", "ExpandedRom"};
    *os << kNames[static_cast<int>(mode)];
}

}  // namespace qm
