// The font files read back and the tables the preview follows: any PNG and
// widths text either give a font that is written out again the same, or are
// refused with a message; any font and window table either read whole from
// inside the file or are refused, and the layout over them keeps its pen in
// order and reports only lines past their window.
//
// Input: a first byte; even: a font sheet, the font (byte 1 % 5, byte 1 &
// 8 for 128 glyphs), a 2-byte length, that many bytes of PNG, then the
// widths' text. Odd: the image's length (3 bytes), the font table's 60
// bytes, the window table's 424, then a string laid out over them.

#include <cstdint>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "actions/preview/FontFiles.h"
#include "rom/GameData.h"
#include "text/TextLayout.h"
#include "tools/FontBuilder.h"

namespace {

void Sheet(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const qm::Font font = qm::build::MakeCoreFont(data[1] % 5, (data[1] & 8) != 0);
    const size_t length = std::min<size_t>(size - 4, data[2] | data[3] << 8);
    const std::vector<uint8_t> png(data + 4, data + 4 + length);
    const std::string widths(reinterpret_cast<const char*>(data + 4 + length), size - 4 - length);
    const qm::Valued<qm::Picture> picture = qm::DecodePng(png);
    if (!picture.ok) {
        FUZZ_CHECK(!picture.message.empty());
        return;
    }
    const qm::Valued<qm::Font> read = qm::ReadFontSheet(font, picture.value, widths);
    if (!read.ok) {
        FUZZ_CHECK(!read.message.empty());
        return;
    }
    FUZZ_CHECK(read.value.glyphs.size() == font.glyphs.size());
    FUZZ_CHECK(read.value.widths.size() == font.widths.size());
    // What the program writes of the font, it reads back as it was.
    const qm::Valued<qm::Font> again =
        qm::ReadFontSheet(font, qm::DrawFontSheet(read.value), qm::FontWidthsText(read.value));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.value.glyphs == read.value.glyphs);
    FUZZ_CHECK(again.value.widths == read.value.widths);
}

void Tables(const uint8_t* data, size_t size) {
    constexpr size_t kFontTable = 60, kWindowTable = 424;
    if (size < 4) return;
    const int64_t length = std::min<int64_t>(data[1] | data[2] << 8 | data[3] << 16, 0x400200);
    static qm::fuzz::ScratchImage scratch;
    scratch.Reset(length);
    size_t at = 4;
    const size_t fonts = std::min(kFontTable, size - at);
    scratch.Put(0x03F054 + 0x200, data + at, fonts);
    at += fonts;
    const size_t windows = std::min(kWindowTable, size - at);
    scratch.Put(0x03E250 + 0x200, data + at, windows);
    at += windows;
    auto image = scratch.Open(qm::RomImage::Access::ReadOnly);
    if (!image) return;
    const qm::Valued<qm::Fonts> read = qm::ReadFonts(*image);
    const qm::Valued<std::vector<qm::Window>> table = qm::ReadWindows(*image);
    FUZZ_CHECK(read.ok || !read.message.empty());
    FUZZ_CHECK(table.ok || !table.message.empty());
    if (!read.ok || !table.ok) return;
    for (const qm::Font& font : read.value.fonts) {
        FUZZ_CHECK(font.widthsOffset + static_cast<int64_t>(font.widths.size()) <= length);
        FUZZ_CHECK(font.glyphsOffset + static_cast<int64_t>(font.glyphs.size()) <= length);
    }
    static const qm::Dictionary dictionary;
    const qm::LayoutSource source{read.value, table.value, dictionary};
    qm::LayoutOptions options;
    options.window = data[0] >> 1;
    const qm::TextLayout layout = qm::LayOutBytes(source, data + at, size - at, options);
    for (const qm::LayoutLine& line : layout.lines)
        for (size_t g = 1; g < line.glyphs.size(); ++g)
            FUZZ_CHECK(line.glyphs[g].x >= line.glyphs[g - 1].x);
    for (const qm::LayoutProblem& p : layout.problems) FUZZ_CHECK(p.pixels > p.limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        Sheet(data, size);
    else
        Tables(data, size);
    return 0;
}
