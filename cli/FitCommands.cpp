/*
 * Moves a string to a new place in the image with its references repointed, lists the references
 * to a string, and words the size line of a dry run. Both commands work from a string's SNES
 * pointer, which RowPointer takes from a listing row; refs can be given an address instead.
 * Relocation runs in a fixed order of plan, check, write and print, so a refusal leaves before
 * Relocate is called. The printed lines come from the plan, not from a new search.
 */
#include "cli/FitCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "actions/edit/PreWriteCheck.h"
#include "actions/fit/References.h"
#include "actions/fit/Relocate.h"
#include "actions/listing/Listing.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "text/Compressor.h"

namespace qm::cli {

namespace {

// The string a command names: the row's pointer in its listing.
Result RowPointer(Session& session, const Invocation& inv, int32_t* pointer) {
    // The labels are not used here; filling them also fills the entries and the dictionary that
    // the row lookup and the compression need.
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    // Must stay ahead of the pointer's read below, which dereferences EntryAt's result without a
    // test.
    if (Result row = CheckRow(session, inv.index); !row.ok) return row;
    ReplayShownDecodes(session, inv.index);
    *pointer = EntryAt(session, inv.index)->pointer.value();
    return Result::Done();
}

// A reference repointed (a record or a code) or left as it is.
std::string RelocationLine(const Reference& ref, bool left) {
    // Fields are split by tabs: "record" with an offset, "code" with an offset and its group,
    // "left" with an offset and the target it still points to.
    const uint32_t offset = static_cast<uint32_t>(ref.offset.value());
    if (left) return "left\t" + Hex(offset) + "\t" + Hex(static_cast<uint32_t>(ref.target.value()));
    if (ref.kind == Reference::Kind::Record) return "record\t" + Hex(offset);
    return "code\t" + Hex(offset) + "\t" + ref.group;
}

}  // namespace

std::string DryRunLine(const ApplyResult& result) {
    return std::to_string(result.newSize) + " bytes; the string holds " +
           std::to_string(result.oldSize);
}

Outcome RunRelocate(Session& session, const Invocation& inv) {
    // The expanded listing's strings are the free space's own blocks.
    if (inv.listingMode == ListingMode::ExpandedRom)
        return Status(Fail("Only strings of the pointer table and raw listings can be relocated."));
    std::string text;
    if (const Result read = ReadNewText(inv, &text); !read.ok) return Status(Report(read));
    int32_t pointer = 0;
    if (const Result row = RowPointer(session, inv, &pointer); !row.ok) return Status(Report(row));

    // Stays null without --compress, and PlanRelocation then receives a null dictionary.
    std::unique_ptr<CompressionDictionary> compression;
    if (inv.compress)
        compression =
            std::make_unique<CompressionDictionary>(session.TextDictionary.words, session.Table);
    RelocationPlan plan = PlanRelocation(*session.image, SnesAddress(pointer), text.c_str(),
                                         compression.get(), session.Table.get());
    if (!plan.ok) return Status(Report(plan));
    if (!inv.noChecks) {
        const std::string original =
            ShowEntryText(session, inv.index, DisplayMode::TextAndCodes, inv.listingMode).editText;
        // Compares the text the row shows now with the new one, so it has to run before Relocate
        // changes the image. The message counts rows from 1: index 4 is named as 5.
        const PreWriteCheck check = CheckBeforeWriting(original, text, session.Table.get());
        if (!check.Passed())
            return Status(Fail(PreWriteMessage(check.finding, inv.index + 1) +
                               "\n(--no-checks writes it anyway)"));
    }
    // A dry run skips only this step, so its lines below are those of a real run.
    if (!inv.dryRun) {
        const RelocationResult done = Relocate(*session.image, plan);
        if (!done.ok) return Status(Report(done));
    }

    OutLine("moved to $" + Hex(static_cast<uint32_t>(plan.destination.value())) +
            " (file offset 0x" + Hex(static_cast<uint32_t>(plan.fileOffset.value())) + "), " +
            std::to_string(plan.byteCount) + " bytes");
    // In file order, as refs lists them.
    std::vector<std::pair<const Reference*, bool>> lines;
    // The list holds pointers into the plan's own vectors, so the plan must not be changed until
    // the lines are printed.
    for (const Reference& ref : plan.records) lines.push_back({&ref, false});
    for (const Reference& ref : plan.codes) lines.push_back({&ref, false});
    for (const Reference& ref : plan.left) lines.push_back({&ref, true});
    // Stable, so references at the same offset keep the order records, codes, left.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a.first->offset < b.first->offset;
    });
    for (const auto& [ref, left] : lines) OutLine(RelocationLine(*ref, left));
    return Outcome{kExitDone, !inv.dryRun};
}

Outcome RunRefs(Session& session, const Invocation& inv) {
    int32_t pointer = inv.address;
    // With --address the listing is never filled and no row is checked.
    if (!inv.hasAddress) {
        if (const Result row = RowPointer(session, inv, &pointer); !row.ok)
            return Status(Report(row));
    }
    const ReferencesResult found = FindReferences(*session.image, SnesAddress(pointer));
    if (!found.ok) return Status(Report(found));
    // Unlike relocate's lines, both kinds end with their target. A string without references
    // prints nothing and still exits with kExitDone.
    for (const Reference& ref : found.references) {
        if (ref.kind == Reference::Kind::Record)
            OutLine("record\t" + Hex(static_cast<uint32_t>(ref.offset.value())) + "\t" +
                    Hex(static_cast<uint32_t>(ref.target.value())));
        else
            OutLine("code\t" + Hex(static_cast<uint32_t>(ref.offset.value())) + "\t" + ref.group +
                    "\t" + Hex(static_cast<uint32_t>(ref.target.value())));
    }
    return Status(kExitDone);
}

}  // namespace qm::cli
