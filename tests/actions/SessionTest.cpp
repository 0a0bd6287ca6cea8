// Two images open at once, each in a session of its own: nothing one
// session loads, lists or decodes reaches the other.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/Session.h"
#include "actions/listing/Details.h"
#include "actions/listing/Listing.h"
#include "actions/listing/Search.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

struct Opened {
    std::unique_ptr<Session> session;
    build::ImageFacts facts;
};

Opened OpenGenerated(const TempDir& dir, const std::string& name, uint32_t seed) {
    build::ImageOptions options;
    options.seed = seed;
    Opened opened;
    std::string error;
    EXPECT_TRUE(build::WriteImage(dir.File(name), options, &error, &opened.facts)) << error;
    opened.session = std::make_unique<Session>(
        test::OpenImage(dir.File(name), RomImage::Access::ReadOnly, &error));
    EXPECT_TRUE(opened.session->image) << error;
    return opened;
}

// What one session shows of its image, taken alone in a fresh session.
struct Seen {
    size_t rows = 0;
    std::vector<std::string> labels;
    std::string shown;    // row 1, text and codes
    std::string details;  // the interpreter page of row 2
};

Seen Look(Session& session, ListingMode mode) {
    Seen seen;
    LabelList labels;
    FillListing(session, mode, labels);
    seen.rows = labels.size();
    for (size_t i = 0; i < labels.size(); i += 97) seen.labels.emplace_back(labels.at(i));
    seen.shown = ShowEntryText(session, 1, DisplayMode::TextAndCodes, mode).editText;
    DetailsDecode(session, 2);
    seen.details = InterpreterPage(session);
    return seen;
}

TEST(Session, TwoImagesOpenAtOnceKeepToThemselves) {
    TempDir dir;
    Opened a = OpenGenerated(dir, "a.smc", 3);
    Opened b = OpenGenerated(dir, "b.smc", 11);
    ASSERT_TRUE(a.session->image && b.session->image);
    ASSERT_NE(a.facts.words, b.facts.words) << "the two images need different dictionaries";

    // Each image alone, each in a session of its own, as the baseline.
    Seen aAlone, bAlone;
    {
        Opened again = OpenGenerated(dir, "a2.smc", 3);
        aAlone = Look(*again.session, ListingMode::RawText);
    }
    {
        Opened again = OpenGenerated(dir, "b2.smc", 11);
        bAlone = Look(*again.session, ListingMode::PointerTable);
    }

    // Interleaved: fill a, fill b, then show, search and decode in turns.
    Session& sa = *a.session;
    Session& sb = *b.session;
    LabelList labelsA, labelsB;
    FillListing(sa, ListingMode::RawText, labelsA);
    FillListing(sb, ListingMode::PointerTable, labelsB);
    EXPECT_EQ(labelsA.size(), aAlone.rows);
    EXPECT_EQ(labelsB.size(), bAlone.rows);
    EXPECT_EQ(sa.EntryTable.count(), static_cast<int32_t>(aAlone.rows));
    EXPECT_EQ(sb.EntryTable.count(), static_cast<int32_t>(bAlone.rows));
    for (int k = 1; k < kDictionaryEntries; ++k) {
        ASSERT_EQ(std::string(sa.TextDictionary[static_cast<size_t>(k)]), a.facts.words[k - 1]);
        ASSERT_EQ(std::string(sb.TextDictionary[static_cast<size_t>(k)]), b.facts.words[k - 1]);
    }

    EXPECT_EQ(ShowEntryText(sa, 1, DisplayMode::TextAndCodes, ListingMode::RawText).editText,
              aAlone.shown);
    EXPECT_EQ(ShowEntryText(sb, 1, DisplayMode::TextAndCodes, ListingMode::PointerTable).editText,
              bAlone.shown);
    // A search in b between a's decodes finds in b's listing.
    const std::string needle =
        ShowEntryText(sb, 5, DisplayMode::TextAndCodes, ListingMode::PointerTable)
            .editText.substr(0, 6);
    const FindResult inB = FindNext(sb, -1, needle);
    EXPECT_TRUE(inB.ok) << needle;
    EXPECT_LE(inB.row, 5);

    // The Details decode leaves its log in its own session only.
    DetailsDecode(sa, 2);
    const std::string logA = InterpreterPage(sa);
    DetailsDecode(sb, 2);
    EXPECT_EQ(InterpreterPage(sa), logA);
    EXPECT_EQ(logA, aAlone.details);
    EXPECT_EQ(InterpreterPage(sb), bAlone.details);
    EXPECT_NE(InterpreterPage(sa), InterpreterPage(sb));

    // Labels, row by row, as each image alone gives them.
    for (size_t i = 0, n = 0; i < labelsA.size(); i += 97, ++n)
        ASSERT_EQ(std::string(labelsA.at(i)), aAlone.labels[n]) << "row " << i;
    for (size_t i = 0, n = 0; i < labelsB.size(); i += 97, ++n)
        ASSERT_EQ(std::string(labelsB.at(i)), bAlone.labels[n]) << "row " << i;

    // The log's flag carries from decode to decode within a session only.
    sa.Log.PrevCodeKnown = true;
    sb.Log.PrevCodeKnown = false;
    ReplayShownDecodes(sb, 0);
    EXPECT_TRUE(sa.Log.PrevCodeKnown);
    sa.Log.PrevCodeKnown = false;
    ReplayShownDecodes(sb, 1);
    EXPECT_FALSE(sa.Log.PrevCodeKnown);
}

}  // namespace
}  // namespace qm::test
