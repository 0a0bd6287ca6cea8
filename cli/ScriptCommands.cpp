// export and import: the translator's loop from a shell, on the same plan
// the window's preview uses, so both report the same entries alike.

#include "cli/ScriptCommands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "cli/Output.h"
#include "rom/OutputFile.h"
#include "text/Compressor.h"

namespace qm::cli {

namespace {

// The fill the window makes before it shows anything, so decodes follow it.
void Fill(Session& session, ListingMode mode) {
    LabelList labels;
    FillListing(session, mode, labels);
    ReplayShownDecodes(session, 0);
}

ScriptFormat FormatOf(const std::string& chosen, const std::string& path) {
    ScriptFormat format = ScriptFormatForPath(path);
    if (!chosen.empty() && !ParseScriptFormat(chosen, &format)) format = ScriptFormat::Po;
    return format;
}

}  // namespace

Outcome RunExport(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    const ScriptFormat format = FormatOf(inv.format, inv.hasOutput ? inv.output : "");
    Fill(session, inv.listingMode);
    PoHeader header;
    header.project = image.FileName() + " (" + ListingName(inv.listingMode) + " listing)";
    if (inv.hasOutput) {
        // Refused before the work, so a mistyped path costs nothing.
        if (const SameFileResult same = IsTheOpenImage(image, inv.output); same.same)
            return Status(Fail(same.message));
    } else if (const SameFileResult same = IsTheOpenImage(image, fileno(stdout), "Standard output");
               same.same) {
        return Status(Fail(same.message));
    }
    const ScriptTextResult made =
        ExportScript(session, inv.listingMode, session.EntryTable.entries, format, header);
    if (!made.ok) return Status(Fail("Cannot export the script: " + made.message));
    if (!inv.hasOutput) {
        Out(made.text);
        return Status(kExitDone);
    }
    if (const Result saved = SaveScriptFile(inv.output, made.text, image); !saved.ok)
        return Status(Fail(saved.message));
    return Status(kExitDone);
}

namespace {

// Plans, checks and writes a translated script, then prints the report.
// *wrote says whether any byte of the image stayed changed.
int ImportCommand(Session& session, const Invocation& inv, bool* wrote) {
    *wrote = false;
    RomImage& image = *session.image;
    if (inv.hasReport) {
        if (const SameFileResult same = IsTheOpenImage(image, inv.report); same.same)
            return Fail(same.message);
    }
    Script file;
    std::string error, exportedTable;
    const ScriptFormat format = FormatOf(inv.format, inv.scriptFile);
    if (!ReadScriptFile(inv.scriptFile, format, &file, &error, session.Table != nullptr,
                        &exportedTable))
        return Fail(error);
    if (const std::string warning =
            CharacterTableWarning(format, exportedTable, session.Table.get());
        !warning.empty())
        Message("Warning: " + warning);
    const ListingModeResult listing = ListingModeOfScript(file);
    if (!listing.ok) return Fail(inv.scriptFile + ": " + listing.message);
    const bool expanded = IsExpanded(image.Size());
    if (listing.mode == ListingMode::ExpandedRom && !expanded)
        return Fail(
            "The file's entries come from the expanded ROM listing, and this image is "
            "not expanded. Nothing was imported.");

    Fill(session, listing.mode);
    const Script now = BuildScript(session, listing.mode, session.EntryTable.entries);

    std::unique_ptr<CompressionDictionary> compression;
    if (inv.compress)
        compression =
            std::make_unique<CompressionDictionary>(session.TextDictionary.words, session.Table);
    ImportOptions options;
    options.force = inv.force;
    options.checks = !inv.noChecks;
    SetImportEncoding(options, session.Table.get(), compression.get());
    ImportPlan plan = PlanImport(file, now, image.Size(), options);
    if (!inv.relocate || !expanded) RefuseOversized(plan);

    ImportWriteOutcome outcome;
    if (!inv.dryRun) {
        outcome =
            WriteImportPlan(image, file, now, plan, compression.get(), {}, session.Table.get());
        *wrote = outcome.wrote;
    } else {
        const ImportPreviewResult preview =
            PreviewImportPlan(image, file, now, plan, compression.get(), {}, session.Table.get());
        if (!preview.ok) return Fail(preview.message + "\nNothing was written.");
        outcome = preview.outcome;
    }
    const bool rolledBack = outcome.rolledBack;
    const std::string report = FormatImportReport(file, plan, rolledBack);
    const ImportTotals totals = CountImport(plan, rolledBack);
    if (inv.hasReport) {
        // An import that landed stays reported as such, as a write's output does.
        if (const Result saved = SaveScriptFile(inv.report, report, image); !saved.ok) {
            Message(saved.message + (*wrote && !rolledBack ? "\nThe image was written." : ""));
            if (!*wrote && !rolledBack) return kExitFailed;
        }
    } else {
        Out(report);
    }
    if (rolledBack) return Fail(outcome.failure);
    return totals.refused == 0 ? kExitDone : kExitFailed;
}

}  // namespace

Outcome RunImport(Session& session, const Invocation& inv) {
    Outcome outcome;
    outcome.status = ImportCommand(session, inv, &outcome.wrote);
    return outcome;
}

}  // namespace qm::cli
