// Writes the fuzzers' seed corpora from generated images into a folder:
// decode/, listing/, encode/, tpt/, cli/, and po/, csv/, bps/, ips/,
// compress/, relocate/ and font/ from what the program exports and makes of them.
// Run at build time, so that no image bytes live in the repository.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "actions/patch/PatchFormats.h"
#include "actions/preview/FontFiles.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptCsv.h"
#include "actions/script/ScriptPo.h"
#include "rom/RomImage.h"
#include "tools/FontBuilder.h"
#include "tools/ImageBuilder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// File offset of the first dictionary word, where DictionaryBytes starts its scan. PatchSeeds and
// the listing cuts in main write the same number as a literal, so a change here has to be made
// there too.
constexpr int32_t kDictionaryOffset = 0x8BE3E;

// Appends the low n bytes of v, least significant first, and silently drops the rest: Le(out,
// 0x300200, 3) appends 00 02 30. n must not exceed 4, since shifting a 32-bit value by 32 or more
// is undefined.
void Le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Replaces a file of the same name. The folder must exist already, because an ofstream creates
// files but no directories; main makes them all first. A file that cannot be opened gives false.
bool Save(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out.good();
}
// Writes the characters as they are, embedded zeros and line endings included, since the other
// overload opens the file in binary.
bool Save(const fs::path& folder, const std::string& name, const std::string& text) {
    return Save(folder, name, Bytes(text.begin(), text.end()));
}

// The dictionary as the image holds it: 767 zero-terminated words.
Bytes DictionaryBytes(const Bytes& image) {
    size_t end = kDictionaryOffset;
    // The increment of end follows the count, so the range stops just past the last word's zero.
    // With a limit of two words, the bytes a 0 b 0 would leave end at 4 and keep both terminators.
    // An image that ends early ends the dictionary there.
    for (int words = 0; words < 767 && end < image.size(); ++end)
        if (image[end] == 0) ++words;
    return Bytes(image.begin() + kDictionaryOffset, image.begin() + static_cast<long>(end));
}

// Lays out a nine-byte prologue (flags 1, dictionary length 2, offset 4, render 2), then the
// dictionary, then the string, which has no length of its own and runs to the end of the seed. The
// dictionary must stay below 65536 bytes for its length to fit.
Bytes DecodeSeed(uint8_t flags, const Bytes& dict, uint32_t offset, uint16_t render,
                 const Bytes& str) {
    Bytes seed{flags};
    Le(seed, static_cast<uint32_t>(dict.size()), 2);
    Le(seed, offset, 4);
    Le(seed, render, 2);
    seed.insert(seed.end(), dict.begin(), dict.end());
    seed.insert(seed.end(), str.begin(), str.end());
    return seed;
}

// Must match what ListingFuzzer reads: six bytes of prologue, then the patches back to back. The
// base byte holds base + 3 * mode, so base 2 with mode 1 is 5, which the fuzzer splits again into
// 5 % 3 = 2 and 5 / 3 % 3 = 1.
Bytes ListingSeed(uint8_t base, uint32_t length, uint8_t pick,
                  const std::vector<std::pair<uint32_t, Bytes>>& patches = {}) {
    Bytes seed{base};
    Le(seed, length, 4);
    seed.push_back(pick);
    for (const auto& [offset, bytes] : patches) {
        Le(seed, offset, 3);
        // The count is one byte, so a patch can hold at most 255 bytes. One of 300 would be
        // announced as 44, and the fuzzer would take the rest of it for further patches.
        seed.push_back(static_cast<uint8_t>(bytes.size()));
        seed.insert(seed.end(), bytes.begin(), bytes.end());
    }
    return seed;
}

// The pointer table listing's script of a generated image, as exported.
qm::Script ExportedScript(const fs::path& scratch) {
    std::string error;
    const std::string path = (scratch / "seed-image.smc").string();
    // An empty script stands for every failure here; ScriptSeeds turns it into false, and so into
    // the program's exit status.
    if (!qm::build::WriteImage(path, qm::build::ImageOptions{}, &error)) return {};
    qm::Session session(qm::RomImage::Open(path, qm::RomImage::Access::ReadOnly).value);
    qm::Script script;
    if (session.image) {
        qm::LabelList labels;
        // The listing has to be filled first, because BuildScript is handed the session's entry
        // table.
        qm::FillListing(session, qm::ListingMode::PointerTable, labels);
        script =
            qm::BuildScript(session, qm::ListingMode::PointerTable, session.EntryTable.entries);
    }
    // Lets go of the image before its file is removed, as some platforms refuse to delete a file
    // that is still open.
    session.image.reset();
    fs::remove(path);
    return script;
}

// Script files of a few entries each (the fuzzers take 32 KiB at most):
// untranslated, translated, fuzzy and with the bytes files make hard.
bool ScriptSeeds(const fs::path& root, const qm::Script& whole) {
    // With an empty script the result is false from the start, though the loops still run and
    // write files with no entries.
    bool ok = !whole.empty();
    // The first entries, two places further in, and the last twelve. The min calls below clamp
    // each slice: a script of 105 entries would give five from 100 and none from 700.
    const size_t starts[] = {0, 100, 700, whole.size() > 12 ? whole.size() - 12 : 0};
    int n = 0;
    for (size_t first : starts) {
        // Each slice is written three times: variant 0 as exported, 1 with a translation for each
        // entry, 2 with the hard bytes added and even rows marked fuzzy. Four slices make twelve
        // files in each of the two folders.
        for (int variant = 0; variant < 3; ++variant) {
            qm::Script part(whole.begin() + static_cast<long>(std::min(first, whole.size())),
                            whole.begin() + static_cast<long>(std::min(first + 12, whole.size())));
            for (qm::ScriptEntry& e : part) {
                if (variant >= 1) e.translation = "T " + e.original;
                if (variant == 2) {
                    e.fuzzy = e.row % 2 == 0;
                    // Quotes, a backslash, a tab and a line break need escaping or quoting in PO
                    // and CSV. The byte E9 followed by 04 is not valid UTF-8.
                    e.translation += "\"quoted\", a\\b\ttab\r\n\xE9\x04[00 03]";
                }
            }
            const std::string name = std::to_string(n++);
            const qm::Valued<std::string> po =
                qm::FormatPo(part, {"seed.smc pointer table listing", "", "2024-01-01 00:00+0000"});
            // A script that cannot be formatted is not saved, but it does make the result false.
            ok &= po.ok && Save(root / "po", "export-" + name, po.value);
            ok &= Save(root / "csv", "export-" + name, qm::FormatCsv(part));
        }
    }
    return ok;
}

// A source and a target as the patch fuzzers take them: the source's length
// in two bytes, the source, then the patch.
Bytes PatchSeed(const Bytes& source, const Bytes& patch) {
    Bytes seed;
    // The same two little-endian bytes IpsFuzzer reads back: a source of 0x1000 bytes is written
    // as 00 10. A source over 65535 bytes would not fit.
    Le(seed, static_cast<uint32_t>(source.size()), 2);
    seed.insert(seed.end(), source.begin(), source.end());
    seed.insert(seed.end(), patch.begin(), patch.end());
    return seed;
}

// Makes a patch in both formats for each of four slices and three kinds of change. IpsFuzzer uses
// the patch part twice, once as a patch and once as a target to make a patch of.
bool PatchSeeds(const fs::path& root) {
    qm::build::ImageOptions options;
    const Bytes image = qm::build::BuildImage(options);
    bool ok = true;
    // Slices of the image, changed the ways a hack changes one.
    const size_t slices[] = {0x200, 0x51D12, 0x8BE3E, 0xF8B92};
    int n = 0;
    for (size_t at : slices) {
        const Bytes source(image.begin() + static_cast<long>(at),
                           image.begin() + static_cast<long>(at + 0x1000));
        for (int change = 0; change < 3; ++change) {
            Bytes target = source;
            // Fourteen single bytes far apart, at 17, 318, 619 and so on. XOR with a nonzero value
            // guarantees that each of them really differs from the source.
            if (change == 0)
                for (size_t i = 17; i < target.size(); i += 301) target[i] ^= 0x5A;
            // A run of 2048 equal bytes, the case for which IPS has run-length records.
            if (change == 1) std::fill(target.begin() + 0x100, target.begin() + 0x900, 0x02);
            // A target of 3072 bytes from a source of 4096, so the patch has to express a shorter
            // file and not only changed bytes.
            if (change == 2) target.resize(0xC00);
            const std::string name = std::to_string(n++);
            ok &= Save(root / "bps", "slice-" + name,
                       PatchSeed(source, qm::CreateBps(qm::ViewOf(source), qm::ViewOf(target))));
            const qm::Valued<Bytes> ips = qm::CreateIps(qm::ViewOf(source), qm::ViewOf(target));
            ok &= ips.ok && Save(root / "ips", "slice-" + name, PatchSeed(source, ips.value));
        }
    }
    // With both sides empty, the seed is two zero length bytes and then the patch from nothing to
    // nothing.
    ok &= Save(root / "bps", "empty", PatchSeed({}, qm::CreateBps({}, {})));
    return ok;
}

// Dictionary words and texts made of them, with codes between.
bool CompressSeeds(const fs::path& root) {
    // Only the word list in the facts is wanted; the image itself is thrown away.
    qm::build::ImageFacts facts;
    (void)qm::build::BuildImage(qm::build::ImageOptions{}, &facts);
    bool ok = true;
    for (size_t count : {size_t{0}, size_t{8}, size_t{60}, size_t{200}}) {
        // The word count is a single byte, so no count in the list above may exceed 255.
        Bytes seed{static_cast<uint8_t>(count)};
        std::string text;
        for (size_t i = 0; i < count && i < facts.words.size(); ++i) {
            seed.insert(seed.end(), facts.words[i].begin(), facts.words[i].end());
            seed.push_back('\n');
            // Every third word also goes into the text, followed by a code or a space in turn:
            // words 0 and 6 get [03], word 3 a space. The remaining words are in the dictionary
            // but not used here.
            if (i % 3 == 0) text += facts.words[i] + (i % 2 ? " " : "[03]");
        }
        text += "Hi there, the[1C 02 05]then[02]";
        seed.insert(seed.end(), text.begin(), text.end());
        ok &= Save(root / "compress", "words-" + std::to_string(count), seed);
    }
    int n = 0;
    // Empty, blank and unpaired brackets, two of them directly against the one word in the
    // dictionary.
    for (const char* text : {"[]", "[ ]", "the[", "]the"}) {
        Bytes seed{1, 't', 'h', 'e', '\n'};
        seed.insert(seed.end(), text, text + std::strlen(text));
        ok &= Save(root / "compress", "rule-" + std::to_string(n++), seed);
    }
    return ok;
}

// Rows of the expanded image and texts of a few sizes; one with the free
// area patched where the first texts would go.
bool RelocateSeeds(const fs::path& root) {
    bool ok = true;
    int n = 0;
    // RelocateFuzzer reads flag 1 as compressed and flag 2 as an address made from the row bytes
    // instead of a listed string. Row 300 with flag 2 becomes 0xC00000 | 300 << 6, which is
    // 0xC04B00.
    for (uint8_t flags : {0, 1, 2})
        for (uint16_t row : {0, 5, 300, 1000})
            for (size_t length : {1, 40, 700}) {
                // The row goes in low byte first. The zero after it is the number of patches, so
                // the text starts at the fifth byte.
                Bytes seed{flags, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), 0};
                const std::string text = std::string(length, 'a') + "the[02]";
                seed.insert(seed.end(), text.begin(), text.end());
                ok &= Save(root / "relocate", "row-" + std::to_string(n++), seed);
            }
    // The last byte announces two patches and must match the number appended below; with a higher
    // one the fuzzer would read the start of the text as another patch.
    Bytes patched{0, 7, 0, 2};
    Le(patched, 0x300200, 3);
    patched.push_back(200);
    patched.insert(patched.end(), 200, 0x41);
    // The second patch puts a single zero byte at 0x3003FF, beyond the 200 bytes the first one
    // fills from 0x300200.
    Le(patched, 0x300300 + 255, 3);
    patched.push_back(1);
    patched.push_back(0x00);
    const std::string text = std::string(300, 'b') + "[02]";
    patched.insert(patched.end(), text.begin(), text.end());
    ok &= Save(root / "relocate", "patched-free-area", patched);
    return ok;
}

// Font sheets as the program exports them (one with a grey pixel in a
// cell), and the built image's font and window tables with a few strings.
bool FontSeeds(const fs::path& root) {
    bool ok = true;
    // Goes one past the built fonts: the extra last pass is font 0 again in its wide form.
    for (int f = 0; f < qm::build::kBuiltFonts + 1; ++f) {
        const bool wide = f == qm::build::kBuiltFonts;
        const int index = wide ? 0 : f;
        const qm::Font font = qm::build::MakeCoreFont(index, wide);
        qm::Picture sheet = qm::DrawFontSheet(font);
        // Both passes share one sheet, so the unchanged one has to be encoded before the grey
        // pixel is set.
        for (int grey = 0; grey < 2; ++grey) {
            if (grey) sheet.Set(1, 1, qm::Rgb{0x80, 0x80, 0x80});
            const qm::Valued<Bytes> png = qm::EncodePng(sheet);
            // Unlike a failed save, this returns at once and leaves the remaining font seeds
            // unwritten.
            if (!png.ok) return false;
            // The wide flag is bit 3 of the index byte, so font indexes must stay below 8. The
            // first byte is 0 for a sheet and odd for the tables further down, which keeps the two
            // kinds of seed apart.
            Bytes seed{0, static_cast<uint8_t>(index | (wide ? 8 : 0))};
            // The picture's length has two bytes, so the PNG must be under 65536 bytes. The widths
            // text after it has no length and runs to the end.
            Le(seed, static_cast<uint32_t>(png.value.size()), 2);
            seed.insert(seed.end(), png.value.begin(), png.value.end());
            const std::string widths = qm::FontWidthsText(font);
            seed.insert(seed.end(), widths.begin(), widths.end());
            ok &= Save(root / "font", "sheet-" + std::to_string(f) + (grey ? "-grey" : ""), seed);
        }
    }
    qm::build::ImageOptions options;
    options.fonts = true;
    const Bytes image = qm::build::BuildImage(options);
    const Bytes strings[] = {{0x71, 0x50, 0x72, 0x03, 0x00, 0x1C, 0x02, 0x01, 0x02},
                             {0x18, 0x01, 0x0E, 0x1F, 0x31, 0x71, 0xB0, 0x12, 0x18, 0x06, 0x01},
                             Bytes(300, 0x71)};
    int n = 0;
    // Image lengths to go with the tables. The last one, 0x3F260, lies only 12 bytes past 0x3F254,
    // where the first table copied below begins, and so falls inside its 60 bytes.
    for (uint32_t length : {0x300200u, 0x212000u, 0x3F260u}) {
        for (const Bytes& text : strings) {
            // There are three strings per length, so n % 3 is the string's index: the strings
            // always get 1, 3 and 5, whatever the length.
            Bytes seed{static_cast<uint8_t>(1 + 2 * (n % 3))};
            Le(seed, length, 3);
            // Both tables have a fixed size, 60 and 424 bytes, so the string starts at byte 1 + 3
            // + 60 + 424 = 488 of the seed.
            seed.insert(seed.end(), image.begin() + 0x3F254, image.begin() + 0x3F254 + 60);
            seed.insert(seed.end(), image.begin() + 0x3E450, image.begin() + 0x3E450 + 424);
            seed.insert(seed.end(), text.begin(), text.end());
            ok &= Save(root / "font", "tables-" + std::to_string(n++), seed);
        }
    }
    return ok;
}

}  // namespace

// Creates the folders, then writes each corpus in turn. Results are gathered with &=, which does
// not short-circuit, so one failed save does not keep the later ones from being tried. Exit status
// is 2 for wrong usage, 1 for a failure and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // Folders that exist are kept along with their contents: seeds of the same name are
    // overwritten, others stay. The folders must also be there before ExportedScript, which writes
    // its temporary image into the root.
    for (const char* sub : {"decode", "listing", "encode", "tpt", "cli", "po", "csv", "bps", "ips",
                            "compress", "relocate", "font"})
        fs::create_directories(root / sub);
    bool ok = true;
    ok &= ScriptSeeds(root, ExportedScript(root));
    ok &= PatchSeeds(root);
    ok &= CompressSeeds(root);
    ok &= RelocateSeeds(root);
    ok &= FontSeeds(root);

    // Decoding: real strings of three images, with and without the dictionary,
    // every flag combination, and the string against the end of the file.
    for (uint32_t s = 1; s <= 3; ++s) {
        qm::build::ImageOptions options;
        options.seed = s;
        options.expanded = s == 3;
        qm::build::ImageFacts facts;
        const Bytes image = qm::build::BuildImage(options, &facts);
        const Bytes dict = DictionaryBytes(image);
        for (size_t i = 0; i < facts.listedPointers.size(); i += 97) {
            const int32_t at = qm::SnesToFileOffset(facts.listedPointers[i]);
            // A pointer that maps to no place in this image gives no seed, so the numbers in the
            // file names can have gaps.
            if (at < 0 || static_cast<size_t>(at) >= image.size()) continue;
            const size_t n = std::min<size_t>(700, image.size() - static_cast<size_t>(at));
            const Bytes str(image.begin() + at, image.begin() + at + static_cast<long>(n));
            // i / 97 counts the pointers visited, so the flags run through all eight values of
            // three bits in turn.
            const uint8_t flags = static_cast<uint8_t>((i / 97) % 8);  // codes, log, placement
            // Every third string gets only the first 64 bytes of the dictionary, which may cut a
            // word in two. Pointer 291 is step 3, with flags 3 and the short dictionary; 388 is
            // step 4, with flags 4 and the whole one.
            ok &= Save(
                root / "decode", "s" + std::to_string(s) + "-" + std::to_string(i),
                DecodeSeed(flags,
                           (i / 97) % 3 ? dict
                                        : Bytes(dict.begin(),
                                                dict.begin() + std::min<size_t>(dict.size(), 64)),
                           8, static_cast<uint16_t>(i), str));
        }
        // No string follows, so the seed ends with the dictionary's last byte.
        ok &= Save(root / "decode", "s" + std::to_string(s) + "-dictionary-to-end",
                   DecodeSeed(4, dict, 0, 40, {}));
    }
    // Neither part holds a zero byte, so no dictionary word is ever terminated.
    ok &= Save(root / "decode", "no-end-of-string",
               DecodeSeed(4, Bytes(300, 0x51), 0, 1999, Bytes(5000, 0x78)));
    // Sixteen below 2^31: adding only a little more to this offset overflows a signed 32-bit
    // integer.
    ok &=
        Save(root / "decode", "far-offset", DecodeSeed(8, {}, 0x7FFFFFF0u, 5, {0x78, 0x99, 0x02}));
    // As a signed 32-bit integer this offset is -2.
    ok &= Save(root / "decode", "negative-offset",
               DecodeSeed(9, {}, 0xFFFFFFFEu, 5, {0x78, 0x99, 0x02}));

    // Listings: generated images cut at the places that matter, and patched.
    const uint32_t cuts[] = {0,
                             1,
                             0x200,
                             0x101C5,
                             0x101CF,
                             0x51D14,
                             0x8BE3E + 40,
                             0xA0000,
                             0xF8B92 + 17 * 3 + 9,
                             0xFE8EF,
                             0x2F6000,
                             0x300200,
                             0x300300,
                             0x3FFFFF,
                             0xFFFFFFFFu};
    // The last cut means the full length and is replaced by it, because the fuzzer takes the
    // length modulo full length + 1 and would wrap the raw value. The cut's low byte serves as the
    // pick: 0xC5 gives display mode 1 and row pick 98.
    for (uint8_t base = 0; base < 3; ++base)
        for (uint8_t mode = 0; mode < 3; ++mode)
            for (uint32_t cut : cuts)
                ok &= Save(root / "listing",
                           "b" + std::to_string(base) + "-m" + std::to_string(mode) + "-cut-" +
                               std::to_string(cut),
                           ListingSeed(static_cast<uint8_t>(base + 3 * mode),
                                       cut == 0xFFFFFFFFu ? (base == 1 ? 0x300200 : 0x400200) : cut,
                                       static_cast<uint8_t>(cut)));
    // A zero image with one record pointing at a string that never ends.
    ok &= Save(root / "listing", "one-record",
               ListingSeed(0, 0x400200, 3,
                           {{0xF8B92 + 13, {0x12, 0x1B, 0xC5, 0x00}},
                            {0x51D12, Bytes(200, 0x70)},
                            {0x101C0, Bytes{'E', 'A', 'R', 'T', 'H', ' ', 'B', 'O', 'U', 'N', 'D',
                                            ' ', '(', 'J', ')'}}}));
    // The three patches are 17 bytes apart, so they hit the same field of three records in a row.
    ok &= Save(root / "listing", "edge-pointers",
               ListingSeed(1, 0x300200, 9,
                           {{0xF8B92 + 13, {0x11, 0x1B, 0xC5, 0x00}},
                            {0xF8B92 + 30, {0xFF, 0xFF, 0xFF, 0x00}},
                            {0xF8B92 + 47, {0x00, 0x00, 0x00, 0x01}}}));

    // Edit texts: the rules' own examples and the extremes.
    const char* texts[] = {
        "Hi[02]", "[1C 02 05]H[02]", "hi",      "Hi[02", "]",    "[0a 1B]", "[12345]",
        "[G]",    "[ 7   8 ]",       "[]",      "[ ]",   "Hi[]", "[[01]]",  "\r\n",
        "][",     "[][][",           "]]]][[[["};
    int n = 0;
    for (const char* t : texts)
        ok &= Save(root / "encode", "rule-" + std::to_string(n++), std::string(t));
    // A single bracket pair around 3000 tokens, 6002 characters in all.
    std::string tokens = "[";
    for (int i = 0; i < 3000; ++i) tokens += "1 ";
    ok &= Save(root / "encode", "thousands-of-tokens", tokens + "]");
    // As long as an edit text can be: RelocateFuzzer, too, cuts its text at 3999 bytes.
    ok &= Save(root / "encode", "long-text", std::string(3999, 'x'));
    Bytes all;
    // Zero is left out, since it would end the text before the other values.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    ok &= Save(root / "encode", "every-byte", all);
    {
        qm::build::ImageOptions options;
        options.seed = 5;
        qm::build::ImageFacts facts;
        const Bytes image = qm::build::BuildImage(options, &facts);
        // Takes the stored bytes of some strings, up to 300 each, as if they had been typed as
        // edit text.
        for (size_t i = 0; i < facts.listedPointers.size(); i += 211) {
            const int32_t at = qm::SnesToFileOffset(facts.listedPointers[i]);
            const size_t len = std::min<size_t>(300, image.size() - static_cast<size_t>(at));
            ok &= Save(root / "encode", "string-" + std::to_string(i),
                       Bytes(image.begin() + at, image.begin() + at + static_cast<long>(len)));
        }
    }

    // Entry editor fields and command-line numbers.
    const char* fields[] = {"C6A2F3\n300\n7",  "c6a2f3\n463\n255", "\n\n",
                            "12G4\n464\n0",    "1234567\n1\n1",    " -0x1\n-1\n+5",
                            "0x12\n 12 \n256", "FFFFFF\n0\nabc"};
    // Numbering starts again for each folder. The fields sit on either side of limits, such as 255
    // and 256 or 463 and 464, or carry signs, blanks and non-hex letters.
    n = 0;
    for (const char* f : fields)
        ok &= Save(root / "tpt", "fields-" + std::to_string(n++), std::string(f));
    // The lengths are given because a string made from a bare literal would stop at its first zero
    // byte. The leading byte is a literal of its own, as "\0" joined to a digit would be read as a
    // longer octal escape. The first length is 1 + 8 = 9.
    const std::string numbers[] = {std::string("\0"
                                               "0x4001FF",
                                               9),
                                   std::string("\0"
                                               "2147483647",
                                               11),
                                   std::string("\1"
                                               "2147483648",
                                               11),
                                   std::string("\2"
                                               "12",
                                               3),
                                   std::string("\0"
                                               "0x",
                                               3),
                                   std::string("\1"
                                               "-1",
                                               3),
                                   std::string("\3"
                                               "decode\0x.smc\0"
                                               "0x10\0--log",
                                               24)};
    n = 0;
    for (const std::string& s : numbers) ok &= Save(root / "cli", "args-" + std::to_string(n++), s);

    // Reports any failure gathered above, so that a build step running this can tell from the exit
    // status that the corpora are incomplete.
    if (!ok) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", root.c_str());
        return 1;
    }
    return 0;
}
