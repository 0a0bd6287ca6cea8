#pragma once
// A character table (.tbl): which letter each character byte stands for, as
// a translation's font draws it. One `XX=text` line a byte from 50 to CF, and
// `*00` for the line break. The decoder shows a byte with an entry as its
// text, the encoder writes the longest entry text that matches as its byte;
// everything else stays as without a table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rom/Result.h"
#include "text/Decoder.h"

namespace qm {

constexpr uint8_t kFirstTableByte = 0x50;
constexpr uint8_t kLastTableByte = 0xCF;

class CharTable {
public:
    // What a byte shows as in a decode through the table: its entry, or the
    // character it shows as without one (as UTF-8, so that the whole text is).
    struct Shown {
        uint32_t offset;  // in Pool(), padded so that 16 bytes can always be copied
        uint32_t length;
    };

    const std::string& Name() const { return name_; }  // the file's name, for messages
    bool LineBreaks() const { return lineBreaks_; }    // *00: byte 00 is a line break
    bool HasEntry(uint8_t byte) const { return !entries_[byte].empty(); }
    const std::string& Entry(uint8_t byte) const { return entries_[byte]; }
    ByteClass Class(uint8_t byte) const { return classes_[byte]; }
    const ByteClass* Classes() const { return classes_.data(); }
    const Shown& ShownAs(uint8_t byte) const { return shown_[byte]; }
    const char* Pool() const { return pool_.data(); }
    const uint8_t* DecoderItems() const { return decoderItems_.data(); }  // MakeDecoderItems

    // The character bytes 50 to AA that entries override, as at most
    // kStretches ranges (first byte, last - first) that hold them all and
    // perhaps a few that are not overridden: the decoder copies the bytes
    // outside them by the block and looks up only those inside. Range k is
    // bytes [16 k, 16 k + 16) of each, the value repeated for a vector.
    static constexpr int kStretches = 1;
    const uint8_t* OverriddenFirst() const { return overriddenFirst_; }
    const uint8_t* OverriddenSpan() const { return overriddenSpan_; }

    // The byte of the longest entry text that text begins with, and that
    // text's length in bytes; 0 when none does.
    size_t LongestMatch(std::string_view text, uint8_t& byte) const;

    // The byte the character c (blank to "z") is written as, or -1 when an
    // entry has taken that byte for another letter.
    int PlainByte(unsigned char c) const;

    // A table made of entries (byte, text) and *00; checked by ParseCharTable.
    CharTable(std::string name, const std::vector<std::pair<uint8_t, std::string>>& entries,
              bool lineBreaks);

private:
    std::string name_;
    bool lineBreaks_ = false;
    std::array<std::string, 256> entries_;
    std::array<ByteClass, 256> classes_{};
    std::array<Shown, 256> shown_{};
    std::string pool_;
    std::array<uint8_t, 256> decoderItems_{};
    // Unused ranges are byte 00 alone, never a character.
    alignas(16) uint8_t overriddenFirst_[16 * kStretches] = {};
    alignas(16) uint8_t overriddenSpan_[16 * kStretches] = {};
    // Entry texts by their first byte, longest first.
    std::array<std::vector<std::pair<std::string, uint8_t>>, 256> byFirst_;
};

struct [[nodiscard]] CharTableResult : Result {
    std::shared_ptr<const CharTable> table;  // set when ok
};

// Reads a table's text; name (the file's name) starts every message.
CharTableResult ParseCharTable(std::string_view text, const std::string& name);

// Reads the table file at path.
CharTableResult LoadCharTable(const std::string& path);

// The built-in alphabet as a table (50 for the blank to AA for "z", the
// brackets left out since they open and close groups), a comment on top.
std::string BuiltInTableText();

}  // namespace qm
