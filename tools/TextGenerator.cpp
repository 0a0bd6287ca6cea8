#include "tools/TextGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace qm::build {

uint64_t Random::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

constexpr uint8_t kEndOfString = 0x02;
constexpr uint8_t kBlank = ' ' + 0x30;
constexpr uint8_t kOpenBracket = '[' + 0x30;
constexpr uint8_t kCloseBracket = ']' + 0x30;

uint8_t CharByte(char c) { return static_cast<uint8_t>(c + 0x30); }

// Lower case; matched anywhere inside a word.
const char* const kBlockedWords[] = {
    "anal", "anus", "arse", "ass",  "bitch", "bollock", "boob", "chink", "clit", "cock",
    "coon", "crap", "cum",  "cunt", "dick",  "dildo",   "dyke", "fag",   "fuck", "gook",
    "jizz", "kike", "nazi", "nigg", "penis", "piss",    "porn", "pussy", "rape", "shit",
    "slut", "spic", "tit",  "turd", "twat",  "vagin",   "wank", "whore",
};

// Sound-alike pieces so that words look like words.
const char* const kOnsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",  "n",
                               "p",  "r",  "s",  "t",  "v",  "w",  "y",  "z",  "br", "ch", "cl",
                               "dr", "fl", "gr", "pl", "pr", "sh", "st", "th", "tr", "wh"};
const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "ou", "oo", "y"};
const char* const kCodas[] = {"", "", "", "n", "r", "s", "t", "ll", "nd", "ng", "ck", "st", "rd"};

template <typename T, size_t N>
const T& Pick(Random& rng, const T (&items)[N]) {
    return items[rng.Below(N)];
}

// A piece of at most limit letters (every list holds one-letter pieces).
template <size_t N>
std::string PickFitting(Random& rng, const char* const (&pieces)[N], int limit) {
    for (;;) {
        const char* piece = Pick(rng, pieces);
        if (static_cast<int>(std::strlen(piece)) <= limit) return piece;
    }
}

// Exactly length lower-case letters, built from whole syllables so that the
// word stays pronounceable at any length.
// A word that holds a blocked one is drawn again.
std::string MakeLetters(Random& rng, int length) {
    for (;;) {
        std::string word;
        while (static_cast<int>(word.size()) < length) {
            const int left = length - static_cast<int>(word.size());
            if (left >= 2 && (!word.empty() || rng.Percent(75)))
                word += PickFitting(rng, kOnsets, left - 1);
            word += PickFitting(rng, kVowels, length - static_cast<int>(word.size()));
            word += PickFitting(rng, kCodas, length - static_cast<int>(word.size()));
        }
        if (!HoldsBlockedWord(word)) return word;
    }
}

std::string MaybeCapitalised(Random& rng, std::string word, int percent) {
    if (!word.empty() && rng.Percent(percent)) word[0] = static_cast<char>(std::toupper(word[0]));
    return word;
}

// Rows of the game's control-code table that the strings use: the code, its
// sub-code (-1: none) and n, the bytes after the code byte.
struct CodeShape {
    uint8_t code;
    int sub;
    int n;
};

const CodeShape kListedCodes[] = {
    {0x00, -1, 0},   {0x01, -1, 0},   {0x03, -1, 0},   {0x04, -1, 2},   {0x05, -1, 2},
    {0x06, -1, 6},   {0x08, -1, 4},   {0x0A, -1, 4},   {0x0B, -1, 1},   {0x0D, -1, 1},
    {0x10, -1, 1},   {0x13, -1, 0},   {0x14, -1, 0},   {0x18, 0x00, 1}, {0x18, 0x01, 2},
    {0x18, 0x04, 1}, {0x18, 0x0A, 1}, {0x18, 0x0B, 1}, {0x18, 0x0D, 1}, {0x19, 0x10, 2},
    {0x1A, 0x0A, 1}, {0x1B, 0x03, 5}, {0x1B, 0x04, 1}, {0x1C, 0x01, 2}, {0x1C, 0x02, 2},
    {0x1C, 0x03, 2}, {0x1C, 0x04, 1}, {0x1C, 0x05, 2}, {0x1C, 0x06, 2}, {0x1C, 0x08, 2},
    {0x1C, 0x0A, 5}, {0x1C, 0x0D, 1}, {0x1C, 0x0E, 1}, {0x1C, 0x0F, 1}, {0x1D, 0x01, 3},
    {0x1D, 0x05, 3}, {0x1D, 0x08, 3}, {0x1D, 0x09, 3}, {0x1D, 0x0E, 3}, {0x1D, 0x14, 5},
    {0x1D, 0x15, 3}, {0x1E, 0x07, 3}, {0x1E, 0x08, 3}, {0x1E, 0x09, 6}, {0x1E, 0x0A, 3},
    {0x1E, 0x0B, 3}, {0x1E, 0x0C, 3}, {0x1E, 0x0D, 3}, {0x1E, 0x0E, 3}, {0x1F, 0x00, 3},
    {0x1F, 0x02, 2}, {0x1F, 0x03, 1}, {0x1F, 0x07, 1}, {0x1F, 0x11, 2}, {0x1F, 0x12, 2},
    {0x1F, 0x1A, 4}, {0x1F, 0x1B, 3}, {0x1F, 0x1C, 3}, {0x1F, 0x1D, 2}, {0x1F, 0x1E, 4},
    {0x1F, 0x21, 2}, {0x1F, 0x23, 3}, {0x1F, 0x30, 1}, {0x1F, 0x31, 1}, {0x1F, 0x41, 2},
    {0x1F, 0x52, 2}, {0x1F, 0x71, 3}, {0x1F, 0xE1, 4}, {0x1F, 0xEB, 2}, {0x1F, 0xF0, 1},
};

const uint8_t kUnlistedTopCodes[] = {0x07, 0x09, 0x0C, 0x0E, 0x0F, 0x11, 0x12};
const uint8_t kSubCodeFamilies[] = {0x18, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

bool IsListedSub(uint8_t code, uint8_t sub) {
    if (code == 0x19) return true;  // "MENU" takes every sub-code but 0x10 as n = 0
    for (const CodeShape& shape : kListedCodes)
        if (shape.code == code && shape.sub == sub) return true;
    return false;
}

// A byte that decodes as one item of exactly itself and does not end the
// string: a character or a control code with n = 0 and no sub-code.
bool IsSingleByteItem(uint8_t b) {
    if (b == kEndOfString) return false;
    if (b >= 0x15 && b <= 0x1F) return false;  // dictionary references and sub-code families
    switch (b) {
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x08:
        case 0x0A:
        case 0x0B:
        case 0x0D:
        case 0x10:
            return false;
        default:
            return true;
    }
}

// A stray code byte of the kind hacks and odd data leave: mostly the unlisted
// top-level codes, sometimes one above 0x1F.
uint8_t UnlistedCodeByte(Random& rng) {
    if (rng.Percent(80)) return Pick(rng, kUnlistedTopCodes);
    return rng.Percent(50) ? static_cast<uint8_t>(rng.Between(0x20, 0x4F))
                           : static_cast<uint8_t>(rng.Between(0xAB, 0xFF));
}

// The byte after a sub-code family byte that no row names; it is decoded
// again as an item of its own, so it must be a single-byte item too.
uint8_t UnlistedSubCode(Random& rng, uint8_t code) {
    for (;;) {
        uint8_t sub;
        if (rng.Percent(85)) {
            static const uint8_t kPlausible[] = {0x00, 0x01, 0x03, 0x07, 0x09, 0x0C, 0x0E,
                                                 0x0F, 0x11, 0x12, 0x13, 0x14, 0x20, 0x40};
            sub = Pick(rng, kPlausible);
        } else {
            sub = rng.Byte();
        }
        if (!IsSingleByteItem(sub)) continue;
        if (code == 0x19 ? sub != 0x10 : !IsListedSub(code, sub)) return sub;
    }
}

void AppendArguments(std::vector<uint8_t>& item, Random& rng, const CodeShape& shape) {
    const int count = shape.n - (shape.sub >= 0 ? 1 : 0);
    const bool endsInAddress = (shape.code == 0x06 || shape.code == 0x08 || shape.code == 0x0A ||
                                (shape.code == 0x1B && shape.sub == 0x03));
    for (int i = 0; i < count; ++i) {
        const int fromEnd = count - i;  // 4..1 for the address bytes
        if (endsInAddress && fromEnd <= 4) {
            // A SNES address in the text banks, lowest byte first.
            if (fromEnd == 1)
                item.push_back(0x00);
            else if (fromEnd == 2)
                item.push_back(static_cast<uint8_t>(rng.Between(0xC5, 0xEF)));
            else
                item.push_back(rng.Byte());
        } else {
            // Small numbers mostly, but any byte, END OF STRING included, may
            // stand among the arguments.
            item.push_back(rng.Percent(60) ? static_cast<uint8_t>(rng.Below(0x20)) : rng.Byte());
        }
    }
}

// One piece of a string, with the characters a list label shows of it (its
// control codes left out), which is where words can join across pieces.
struct Item {
    std::vector<uint8_t> bytes;
    std::string shown;
    bool reference = false;  // a dictionary reference; its word is not known here
};

void Letters(Item& item, const std::string& letters) {
    for (char c : letters) item.bytes.push_back(CharByte(c));
    item.shown += letters;
}

void MakeItem(Item& item, Random& rng, StringKind kind) {
    item.bytes.clear();
    item.shown.clear();
    item.reference = false;
    std::vector<uint8_t>& bytes = item.bytes;
    const int roll = rng.Below(100);
    if (roll < 54) {  // a word and usually a blank
        Letters(item, MaybeCapitalised(rng, MakeLetters(rng, rng.Between(1, 9)), 12));
        if (rng.Percent(75)) Letters(item, " ");
    } else if (roll < 64) {
        static const char kPunctuation[] = ".,!?'-\":;";
        Letters(item, std::string(1, kPunctuation[rng.Below(sizeof kPunctuation - 1)]));
        if (rng.Percent(50)) Letters(item, " ");
    } else if (roll < 78) {
        if (kind == StringKind::Mixed) {
            bytes.push_back(static_cast<uint8_t>(0x15 + rng.Below(3)));
            bytes.push_back(rng.Byte());  // 15 00 is the empty entry 0
            item.reference = true;
            if (rng.Percent(60)) Letters(item, " ");
        } else {
            Letters(item, MakeLetters(rng, rng.Between(2, 6)));
        }
    } else if (roll < 87) {
        const CodeShape& shape = Pick(rng, kListedCodes);
        bytes.push_back(shape.code);
        if (shape.sub >= 0) bytes.push_back(static_cast<uint8_t>(shape.sub));
        AppendArguments(bytes, rng, shape);
    } else if (roll < 90) {
        if (rng.Percent(50)) {
            bytes.push_back(UnlistedCodeByte(rng));
        } else {
            const uint8_t code = rng.Percent(20) ? 0x19 : Pick(rng, kSubCodeFamilies);
            bytes.push_back(code);
            const uint8_t sub = UnlistedSubCode(rng, code);
            bytes.push_back(sub);
            // Decoded as an item of its own: a character when it is one.
            if (sub >= 0x50 && sub <= 0xAA) item.shown += static_cast<char>(sub - 0x30);
        }
    } else if (roll < 97) {
        // NEWLINE, prompts and CLEAR WINDOW; a prompt is often followed by a NEWLINE.
        static const uint8_t kBreaks[] = {0x00, 0x03, 0x13, 0x01};
        bytes.push_back(Pick(rng, kBreaks));
        if (bytes[0] == 0x03 && rng.Percent(50)) bytes.push_back(0x00);
    } else {
        uint8_t b;
        do {
            b = static_cast<uint8_t>(rng.Between(0x50, 0xAA));
        } while (kind == StringKind::Plain && (b == kOpenBracket || b == kCloseBracket));
        bytes.push_back(b);
        item.shown += static_cast<char>(b - 0x30);
    }
}

// The letters a reader sees as the word in progress, after shown is added:
// false when they would hold a blocked word.
bool Extend(std::string& word, const std::string& shown) {
    for (const char c : shown) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            word.clear();
            continue;
        }
        word += c;
        if (HoldsBlockedWord(word)) return false;
    }
    return true;
}

}  // namespace

bool HoldsBlockedWord(std::string_view letters) {
    std::string lower(letters);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : kBlockedWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::vector<std::string> MakeDictionaryWords(Random& rng, int maxBytes) {
    std::vector<std::string> words;
    std::set<std::string> seen;
    const int oneLetter = rng.Below(kDictionaryWords);
    int longWord;
    do {
        longWord = rng.Below(kDictionaryWords);
    } while (longWord == oneLetter);

    int used = 0;
    for (int i = 0; i < kDictionaryWords; ++i) {
        // Keep room for the words still to come, the long one among them.
        int reserve = 0;
        for (int j = i + 1; j < kDictionaryWords; ++j)
            reserve += (j == longWord) ? 25 : (j == oneLetter) ? 2 : 3;
        const int room = maxBytes - used - reserve - 1;

        std::string word;
        if (i == oneLetter) {
            word = rng.Percent(50) ? "I" : "a";
        } else {
            int length = (i == longWord) ? 24 : 2 + rng.Below(5) + rng.Below(4) + rng.Below(3);
            if (i != longWord) length = std::max(2, std::min(length, room));
            for (int attempt = 0;; ++attempt) {
                word = MaybeCapitalised(rng, MakeLetters(rng, length), 15);
                if (!seen.count(word)) break;
                if (attempt > 40 && length < room && i != longWord) ++length;
            }
        }
        seen.insert(word);
        used += static_cast<int>(word.size()) + 1;
        words.push_back(word);
    }
    return words;
}

void AppendString(std::vector<uint8_t>& out, Random& rng, int length, StringKind kind) {
    size_t remaining = static_cast<size_t>(std::max(length, 1) - 1);
    // Most lines open with the speaker mark and close with a prompt.
    if (remaining >= 4 && rng.Percent(40)) {
        out.push_back(CharByte('@'));
        --remaining;
    }
    std::vector<uint8_t> closing;
    if (remaining >= 6 && rng.Percent(60)) {
        static const uint8_t kClosings[][2] = {{0x03, 0x00}, {0x13, 0x00}, {0x03, 0x01}};
        const int which = rng.Below(4);
        if (which < 3)
            closing.assign(kClosings[which], kClosings[which] + 2);
        else
            closing.push_back(0x13);
        remaining -= closing.size();
    }
    // Letters joined across pieces could spell what no piece does: a piece
    // that would is drawn again, and a dictionary word stands between blanks.
    std::string word;
    Item item;
    while (remaining > 0) {
        MakeItem(item, rng, kind);
        if (item.reference) {
            if (!word.empty()) item.bytes.insert(item.bytes.begin(), kBlank);
            if (item.bytes.back() != kBlank) item.bytes.push_back(kBlank);
            item.shown = " ";
        }
        if (item.bytes.size() > remaining) {
            // Too long for what is left: finish with letters, which always
            // fit, or blanks where no letters keep the word clean.
            item.bytes.clear();
            item.shown.clear();
            for (int attempt = 0; attempt < 20 && item.bytes.empty(); ++attempt) {
                const std::string tail = MakeLetters(rng, static_cast<int>(remaining));
                std::string joined = word;
                if (Extend(joined, tail)) Letters(item, tail);
            }
            if (item.bytes.empty()) Letters(item, std::string(remaining, ' '));
        }
        std::string joined = word;
        if (!Extend(joined, item.shown)) continue;
        word = joined;
        out.insert(out.end(), item.bytes.begin(), item.bytes.end());
        remaining -= item.bytes.size();
    }
    out.insert(out.end(), closing.begin(), closing.end());
    out.push_back(kEndOfString);
}

int DrawStringLength(Random& rng) {
    const int roll = rng.Below(100);
    if (roll < 3) return 1;
    if (roll < 75) return rng.Between(8, 80);
    if (roll < 95) return rng.Between(81, 250);
    return rng.Between(251, 600);
}

}  // namespace qm::build
