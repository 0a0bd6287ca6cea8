#pragma once
// Generated game text for the synthetic images: dictionary words and strings
// in the game's byte encoding, from a seeded generator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::build {

// splitmix64: the same numbers for a seed on every platform and library,
// which std::uniform_int_distribution does not promise.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ^ 0x5DEECE66Dull) {}
    uint64_t Next();
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    int Between(int lo, int hi) {
        return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1)));
    }
    bool Percent(int p) { return Below(100) < static_cast<uint32_t>(p); }
    uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

private:
    uint64_t state_;
};

constexpr int kDictionaryWords = 767;

// True when letters holds, in any letter case, a word of a short list that
// demo text must never show: swear words and slurs. Words that merely hold
// one (such as "class") are refused too; the generator just draws again.
bool HoldsBlockedWord(std::string_view letters);

// 767 distinct words of letters (one of 1 and one of 24 characters among
// them) whose stored form, with a zero byte after each, fits in maxBytes.
std::vector<std::string> MakeDictionaryWords(Random& rng, int maxBytes);

// What a string may hold besides characters and codes.
enum class StringKind {
    Plain,  // no dictionary references and no '[' or ']' characters
    Mixed,  // dictionary references and every character byte
};

// Appends one string of exactly length bytes (at least 1), its last byte the
// END OF STRING code 0x02 and no earlier byte ending it.
void AppendString(std::vector<uint8_t>& out, Random& rng, int length, StringKind kind);

// A string length drawn from a spread like the game's: a few empty strings,
// mostly short lines, some long scenes.
int DrawStringLength(Random& rng);

}  // namespace qm::build
