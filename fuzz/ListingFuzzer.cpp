// The three listings, their labels and what showing a row does, on images cut
// to any length and patched anywhere.
//
// Input: base and listing (1 byte: base % 3 picks zeros, a generated image or
// a generated expanded image; base / 3 % 3 the listing mode), length (4), display mode and row pick
// (1), then patches of [offset (3)][count (1)][count bytes].

#include <cstdint>
#include <cstring>
#include <vector>

#include "ScratchImage.h"
#include "actions/listing/Details.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

namespace {

uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

const std::vector<uint8_t>& Base(int which) {
    static const std::vector<uint8_t> images[2] = {
        qm::build::BuildImage([] {
            qm::build::ImageOptions o;
            o.seed = 7;
            return o;
        }()),
        qm::build::BuildImage([] {
            qm::build::ImageOptions o;
            o.seed = 8;
            o.expanded = true;
            return o;
        }()),
    };
    return images[which];
}

void CheckListing(const qm::Session& session, qm::ListingMode mode, int64_t length,
                  const qm::LabelList& labels) {
    using namespace qm;
    const std::vector<TextEntry>& entries = session.EntryTable.entries;
    FUZZ_CHECK(labels.size() == entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TextEntry& e = entries[i];
        FUZZ_CHECK(labels.at(i).size() <= static_cast<size_t>(kLabelLength));
        if (mode == ListingMode::PointerTable) {
            // Only records the file holds whole, with a pointer in the text range.
            FUZZ_CHECK(e.location.value() >= TptRecord::kFirst &&
                       e.location.value() < TptRecord::kEnd);
            FUZZ_CHECK((e.location.value() - TptRecord::kFirst) % TptRecord::kSize == 0);
            FUZZ_CHECK(e.location.value() + TptRecord::kSize <= length);
            FUZZ_CHECK(InValidTextRange(SnesToFileOffset(e.pointer)));
            FUZZ_CHECK(e.sprite >= 0 && e.sprite <= 0xFFFF && e.movement >= 0 &&
                       e.movement <= 0xFF);
            if (i > 0) FUZZ_CHECK(e.location.value() > entries[i - 1].location.value());
        } else {
            FUZZ_CHECK(e.location.value() == 0 && e.sprite == 0 && e.movement == 0);
            if (i > 0) FUZZ_CHECK(e.pointer.value() > entries[i - 1].pointer.value());
        }
    }
    if (mode == ListingMode::RawText) {
        // The first string of every range is always listed.
        size_t at = 0;
        for (const TextRange& range : RawTextRanges) {
            while (at < entries.size() &&
                   entries[at].pointer.value() != FileOffsetToSnes(range.first))
                ++at;
            FUZZ_CHECK(at < entries.size());
        }
    }
    if (mode == ListingMode::ExpandedRom) {
        FUZZ_CHECK(!entries.empty() &&
                   entries[0].pointer.value() == FileOffsetToSnes(kExpandedRange.first));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    static fuzz::ScratchImage scratch;
    constexpr size_t kPrologue = 6;
    if (size < kPrologue) return 0;
    const int base = data[0] % 3;
    const ListingMode mode = static_cast<ListingMode>(data[0] / 3 % 3);
    const int64_t fullLength = base == 0 ? 0x400200 : static_cast<int64_t>(Base(base - 1).size());
    const int64_t length = Le(data + 1, 4) % (fullLength + 1);
    const DisplayMode displayMode = static_cast<DisplayMode>(data[5] & 1);
    const uint32_t rowPick = data[5] >> 1;

    scratch.Reset(length);
    if (base != 0) scratch.Put(0, Base(base - 1).data(), static_cast<size_t>(length));
    for (size_t at = kPrologue; at + 4 <= size;) {
        const int64_t offset = Le(data + at, 3);
        const size_t count = std::min<size_t>(data[at + 3], size - at - 4);
        scratch.Put(offset, data + at + 4, count);
        at += 4 + count;
    }

    // A session of its own for each input, as a fresh start of the editor.
    Session session(scratch.Open());
    RomImage* image = session.image.get();
    static LabelList labels;
    {
        FillListing(session, mode, labels);
        CheckListing(session, mode, length, labels);
        const int count = session.EntryTable.count();
        // Showing rows, the first, the last and one picked by the input, and
        // one outside the table, which must show nothing.
        for (int row : {0, count - 1, count ? static_cast<int>(rowPick % count) : 0, count}) {
            const ShownEntry shown = ShowEntryText(session, row, displayMode, mode);
            FUZZ_CHECK(shown.editText.size() < static_cast<size_t>(kEditTextSize));
            const std::string whole = EntryLabel(session, row, true);
            const std::string cut = EntryLabel(session, row, false);
            FUZZ_CHECK(whole.compare(0, cut.size(), cut) == 0 &&
                       cut.size() <= static_cast<size_t>(kLabelLength));
            if (row >= 0 && row < count) {
                FUZZ_CHECK(cut == labels.at(static_cast<size_t>(row)));
                DetailsInput in{&session, image->FileName(), row, DetailsDecode(session, row)};
                FUZZ_CHECK(in.size >= 1);
                (void)MiscTextAttributesPage(in);
                (void)MiscPointerTablePage(in);
                (void)InterpreterPage(session);
                (void)RawDataPage(in);
                (void)RomInfoPage(in);
            } else {
                FUZZ_CHECK(shown.editText.empty() && whole.empty());
            }
        }
    }
    return 0;
}
