// A preview's line found again: its box in the picture, and the words of
// the edit box's text that were laid out on it.

#include <gtest/gtest.h>

#include "../common/TempFiles.h"
#include "actions/listing/Listing.h"
#include "actions/preview/PreviewLines.h"
#include "rom/FileWriter.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

// The built main font: a, e, m, q, u and y are 5 pixels, i 1 and a blank
// 3, each and its 1-pixel spacing; the dialogue window holds 136 pixels, 3 lines.
struct PreviewSession {
    test::TempDir dir;
    Session session;
    PreviewData data;
    PreviewSession() {
        build::ImageOptions options;
        options.fonts = true;
        const std::string path = dir.File("image.smc");
        EXPECT_TRUE(WriteWholeFile(path, build::BuildImage(options)).ok);
        std::string error;
        session.image = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
        EXPECT_TRUE(session.image) << error;
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        Valued<PreviewData> loaded = LoadPreviewData(*session.image);
        EXPECT_TRUE(loaded.ok) << loaded.message;
        data = std::move(loaded.value);
    }
};

struct SpanCase {
    const char* name;
    const char* text;
    int line;
    const char* words;  // the span's text
};

void PrintTo(const SpanCase& c, std::ostream* out) { *out << c.name; }

const SpanCase kSpans[] = {
    {"FirstOfTwo", "Hi[00]There", 1, "Hi"},
    {"AfterANewLine", "Hi[00]There", 2, "There"},
    {"PastTheEnd", "Hi[00]There", 3, ""},
    {"CodesBeforeTheFirstWord", "[1F 30]Hi[00]Yo", 1, "[1F 30]Hi"},
    {"TwoWordsThatFit", "aaaaaaaaaa eeeeeeeeee iiiiiiiiii", 1, "aaaaaaaaaa eeeeeeeeee"},
    {"TheWordThatWrapped", "aaaaaaaaaa eeeeeeeeee iiiiiiiiii", 2, "iiiiiiiiii"},
    {"WrappedThenBroken", "aaaaaaaaaa eeeeeeeeee iiiiiiiiii mm[00]qq", 2, "iiiiiiiiii mm"},
    {"AfterTheBreak", "aaaaaaaaaa eeeeeeeeee iiiiiiiiii mm[00]qq[02]", 3, "qq[02]"},
    {"AWordTooWide", "Hi[00]aaaaaaaaaaaaaaaaaaaaaaaaa", 2, "aaaaaaaaaaaaaaaaaaaaaaaaa"},
    // 1C 0E takes no argument: the group's 01 breaks the line, and no span
    // ends inside the group.
    {"AGroupIsNeverCut", "aaaaaaaaaa eeeeeeeeee iiiiiiiiii [1C 0E 01]qq", 2, "iiiiiiiiii"},
};

class EditTextOfLineCase : public testing::TestWithParam<SpanCase> {};

TEST_P(EditTextOfLineCase, SpansTheLinesWords) {
    static PreviewSession s;
    const SpanCase& c = GetParam();
    const std::string text = c.text;
    const TextSpan span = EditTextOfLine(s.session, s.data, text, {}, c.line);
    ASSERT_LE(span.begin, span.end);
    ASSERT_LE(span.end, text.size());
    EXPECT_EQ(text.substr(span.begin, span.end - span.begin), c.words);
}

INSTANTIATE_TEST_SUITE_P(PreviewLines, EditTextOfLineCase, testing::ValuesIn(kSpans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewLines, EachLinesBoxHoldsItsGlyphs) {
    PreviewSession s;
    // Five lines over two frames of the three-line dialogue window, and a wait.
    const std::string text = "Aa[00]Ee[00]Ii[03]Mm[00]Qq[00]Uu[02]";
    const TextLayout layout = LayOutEditBox(s.session, s.data, text, {});
    ASSERT_GE(layout.frames.size(), 2u);
    const Valued<Picture> picture = DrawPreview(layout, s.data, game::kDialogueWindow);
    ASSERT_TRUE(picture.ok) << picture.message;
    const PreviewColours colours;
    int lastFrame = 0;
    for (int line = 1; line <= 5; ++line) {
        const LineBox box = FindLineBox(layout, s.data, line);
        ASSERT_TRUE(box.Found()) << "line " << line;
        EXPECT_EQ(box.x, 16);
        EXPECT_EQ(box.width, 136 * 2);
        EXPECT_EQ(box.height, 32);
        ASSERT_LE(box.y + box.height, picture.value.height);
        EXPECT_LE(box.frameTop + 16, box.y);
        EXPECT_LE(box.y + box.height, box.frameTop + box.frameHeight - 16);
        EXPECT_GE(box.frame, lastFrame);
        lastFrame = box.frame;
        // Its two glyphs, and nothing of the lines above or below.
        int inked = 0;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                inked += picture.value.At(x, y) == colours.text;
        EXPECT_GT(inked, 0) << "line " << line;
    }
    EXPECT_GT(lastFrame, 0);
    EXPECT_FALSE(FindLineBox(layout, s.data, 6).Found());
    EXPECT_FALSE(FindLineBox(layout, s.data, 0).Found());
}

TEST(PreviewLines, ALinePastTheWindowGetsItsWholeWidth) {
    PreviewSession s;
    // A name inserted at 120 pixels runs the line past the window.
    LayoutOptions options;
    options.placeholderWidth = 120;
    const TextLayout layout = LayOutEditBox(s.session, s.data, "aaaa [1C 02 01]", options);
    ASSERT_EQ(layout.problems.size(), 1u);
    const LineBox box = FindLineBox(layout, s.data, layout.problems[0].line);
    ASSERT_TRUE(box.Found());
    EXPECT_EQ(box.width, std::min(layout.problems[0].pixels, 19 * 8 - 1 - 8) * 2);
}

}  // namespace
}  // namespace qm
