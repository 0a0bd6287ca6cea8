// A relocation whose writes fail partway: the first, the text itself, or the
// last one, cut by a file size limit. The failure is reported, every byte
// already changed is put back, and the image is as it was.

#include <gtest/gtest.h>

#include "FaultSupport.h"
#include "actions/fit/Relocate.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"

namespace qm::faults {
namespace {

// Relocates a string while a file size limit or read-only access makes writing fail, and checks
// that the image ends up byte for byte as before. Prepare builds the image and returns the
// string's pointer, a first session plans the move to learn where the writes fall, and a second
// one performs it under a limit derived from that plan. The sessions open the same unchanged file,
// so the planned offsets also hold for the real run.
constexpr int kRow = 5;
constexpr int32_t kLateBlock = 0x300200 + 4000 * 256;  // holds a jump to the string moved
const char* const kText = "A line that was moved to free space[02]";

enum class Where { FirstWrite, Text, LastWrite };

struct RelocateFaultCase {
    const char* name;
    Where where;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const RelocateFaultCase& c, std::ostream* os) { *os << c.name; }

// The generated expanded image with a jump to row kRow's string high in the
// expanded area, so that one write comes after the text.
int32_t Prepare(const std::string& path) {
    WriteGenerated(path, true);
    Session session(OpenForUpdate(path));
    RomImage* image = session.image.get();
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const int32_t pointer = session.EntryTable.entries.at(kRow).pointer.value();
    const uint32_t p = static_cast<uint32_t>(pointer);
    // The pointer is stored low byte first between the code 0A and the end code 02: a pointer of
    // 0xC6A2F3 gives 0A F3 A2 C6 00 02.
    const uint8_t jump[] = {0x0A,
                            static_cast<uint8_t>(p),
                            static_cast<uint8_t>(p >> 8),
                            static_cast<uint8_t>(p >> 16),
                            static_cast<uint8_t>(p >> 24),
                            0x02};
    std::string error;
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(test::Wrote(image->Write(kLateBlock, jump, sizeof jump), &error)) << error;
    return pointer;
}

class RelocateFault : public ::testing::TestWithParam<RelocateFaultCase> {};

TEST_P(RelocateFault, PutsBackEveryByte) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const int32_t pointer = Prepare(path);
    const Bytes original = ReadFile(path);

    int64_t limit = 0;
    {
        Session session(OpenForUpdate(path));
        RomImage* image = session.image.get();
        const RelocationPlan plan = PlanRelocation(*image, SnesAddress(pointer), kText, nullptr);
        ASSERT_TRUE(plan.ok) << plan.message;
        ASSERT_FALSE(plan.records.empty());
        ASSERT_FALSE(plan.codes.empty());
        // Together with the next check this fixes the order of the offsets: pointer record, text,
        // late jump. Without it a limit meant for a later write could already stop an earlier one.
        ASSERT_EQ(plan.codes.back().offset.value(), kLateBlock);
        ASSERT_LT(plan.records.front().addressOffset, plan.fileOffset);
        switch (GetParam().where) {
            case Where::FirstWrite:
                // Bytes below the limit can be written and those from it on cannot, so two bytes
                // of the first address get through. The cases below let through five bytes of the
                // text and one byte of the last address.
                limit = plan.records.front().addressOffset.value() + 2;
                break;
            case Where::Text:
                limit = plan.fileOffset.value() + 5;
                break;
            case Where::LastWrite:
                limit = plan.codes.back().addressOffset.value() + 1;
                break;
        }
    }
    // The result is returned as one string, so the assertions run after the limited section has
    // ended.
    const std::string report = WithFileSizeLimit(limit, [&] {
        Session session(OpenForUpdate(path));
        RomImage* image = session.image.get();
        const RelocationResult r = RelocateString(*image, SnesAddress(pointer), kText, nullptr);
        if (r.ok) return std::string("relocated");
        return std::string(r.restored ? "restored\n" : "not restored\n") + r.caption + "\n" +
               r.message;
    });
    // rfind from position 0 can match only at the start, so this tests a prefix: the restored
    // flag, the caption and the first message line together.
    ASSERT_EQ(report.rfind("restored\nWrite Error\nThe text could not be relocated.\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("Every byte already changed was put back"), std::string::npos) << report;
    EXPECT_TRUE(ReadFile(path) == original) << "the image changed although the relocation failed";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RelocateFault,
    ::testing::Values(RelocateFaultCase{"FirstWriteCutPartway", Where::FirstWrite},
                      RelocateFaultCase{"TextCutPartway", Where::Text},
                      RelocateFaultCase{"LastWriteCutPartway", Where::LastWrite}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelocateFault, ReadOnlyImageIsReportedAndUnchanged) {
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    const int32_t pointer = Prepare(path);
    const Bytes original = ReadFile(path);
    std::string error;
    Session session(test::OpenImage(path, RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;
    const RelocationResult r = RelocateString(*image, SnesAddress(pointer), kText, nullptr);
    EXPECT_FALSE(r.ok);
    // restored is expected to be true here too: on a read-only image it stands for an image left
    // as it was.
    EXPECT_TRUE(r.restored);
    EXPECT_NE(r.message.find("read-only"), std::string::npos) << r.message;
    EXPECT_TRUE(ReadFile(path) == original);
}

}  // namespace
}  // namespace qm::faults
