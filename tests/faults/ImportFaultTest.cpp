// An import whose writes fail: every byte it changed is put back, it says
// that nothing was imported, and the image keeps every byte it had.

#include <gtest/gtest.h>

#include <algorithm>

#include "FaultSupport.h"
#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "index/EntryTable.h"

namespace qm::faults {
namespace {

// The three ways differ in when the failure comes: with the first two no write can succeed, with
// the last some succeed before one is cut.
enum class Fault { ReadOnlyStream, Immutable, SizeLimitPartway };

struct ImportFaultCase {
    const char* name;
    Fault fault;
};

// The script and its plan travel together because ApplyImport and FormatImportReport each need
// both.
struct Import {
    Script file;
    ImportPlan plan;
};

// Every string of the pointer table listing that lies in the image, translated.
Import PlanAll(Session& session) {
    RomImage& image = *session.image;
    LabelList labels;
    // Has to come before BuildScript, which is handed the entries this call puts into the session.
    FillListing(session, ListingMode::PointerTable, labels);
    Import import;
    const Script now = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    import.file = now;
    // "X[02]" takes two bytes, the letter and the end byte, so strings of at least two bytes can
    // take it in place. Pointers past the end of the image are left without a translation.
    for (ScriptEntry& e : import.file)
        if (e.size >= 2 && SnesToFileOffset(e.pointer) < image.Size()) e.translation = "X[02]";
    import.plan = PlanImport(import.file, now, image.Size(), ImportOptions{});
    return import;
}

// "written", or "failed" / "failed, not restored", the message and the report.
std::string RunImport(const std::string& path, RomImage::Access access,
                      const std::function<void()>& beforeWrite) {
    // Opens, plans, then lets beforeWrite set up the fault, then writes. An attribute set before
    // the open would make the open fail instead of the import.
    std::string error;
    Session session(test::OpenImage(path, access, &error));
    RomImage* image = session.image.get();
    if (!image) return "cannot open: " + error;
    const Import import = PlanAll(session);
    beforeWrite();
    const ImportApplyResult r = ApplyImport(*image, import.file, import.plan);
    if (r.ok) return "written";
    // The newline right after "failed" matters: the test looks for "failed\n" at the start, which
    // "failed, not restored\n" does not match.
    return std::string(r.restored ? "failed\n" : "failed, not restored\n") + r.message + "\n" +
           FormatImportReport(import.file, import.plan, true);
}

void PrintTo(const ImportFaultCase& c, std::ostream* os) { *os << c.name; }

class ImportFault : public ::testing::TestWithParam<ImportFaultCase> {};

TEST_P(ImportFault, PutsBackEveryByte) {
    const ImportFaultCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("image.smc");
    WriteGenerated(path);
    const Bytes original = ReadFile(path);

    std::string report;
    switch (c.fault) {
        case Fault::ReadOnlyStream:
            report = RunImport(path, RomImage::Access::ReadOnly, [] {});
            break;
        case Fault::Immutable: {
            // Declared outside the lambda so that it can be questioned after the import. It stays
            // null if RunImport returned before calling the lambda.
            std::unique_ptr<FileAttribute> attribute;
            report = RunImport(path, RomImage::Access::ReadWrite, [&] {
                attribute = std::make_unique<FileAttribute>(path, FileAttribute::Immutable);
            });
            if (!attribute || !attribute->Available())
                GTEST_SKIP() << "no immutable attribute here: "
                             << (attribute ? attribute->Why() : "");
            break;
        }
        case Fault::SizeLimitPartway: {
            // Cut the middle write of the import short: the writes before it
            // went through and must be taken back.
            Session session(OpenForUpdate(path));
            // A first plan, made without writing, tells where the import will write, so that the
            // limit can be placed among those offsets.
            const Import import = PlanAll(session);
            std::vector<int32_t> offsets;
            for (const PlannedEntry& p : import.plan.entries)
                if (p.outcome == ImportOutcome::InPlace) offsets.push_back(p.offset);
            // Makes the middle index valid and leaves many strings on either side of the cut.
            ASSERT_GT(offsets.size(), 100u);
            std::sort(offsets.begin(), offsets.end());
            // One byte past the start of the middle string: at offset 0x60000 the limit would be
            // 0x60001, so the first of its two bytes fits and the second does not.
            const int64_t limit = offsets[offsets.size() / 2] + 1;
            // Gives up this opening of the file; RunImport makes its own under the limit.
            session.image.reset();
            report = WithFileSizeLimit(
                limit, [&] { return RunImport(path, RomImage::Access::ReadWrite, [] {}); });
            break;
        }
    }
    ASSERT_EQ(report.rfind("failed\n", 0), 0u) << report;
    EXPECT_NE(report.find("Nothing was imported"), std::string::npos) << report;
    // The newline in front ties the text to the start of a line. The number refused is left open
    // because it depends on the image.
    EXPECT_NE(report.find("\nimported 0, relocated 0, warned 0, refused "), std::string::npos)
        << report;
    // The message alone does not prove the rollback, so the file itself is compared with its bytes
    // from before.
    EXPECT_TRUE(ReadFile(path) == original) << "the image changed:\n" << report;
}

const ImportFaultCase kCases[] = {
    {"ReadOnlyImage", Fault::ReadOnlyStream},
    {"ImmutableFile", Fault::Immutable},
    {"WriteCutPartway", Fault::SizeLimitPartway},
};
INSTANTIATE_TEST_SUITE_P(Faults, ImportFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::faults
