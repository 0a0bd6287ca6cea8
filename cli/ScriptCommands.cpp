// export and import: the translator's loop from a shell, on the same plan
// the window's preview uses, so both report the same entries alike.

#include "cli/ScriptCommands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "actions/script/ScriptImport.h"
#include "cli/Output.h"
#include "rom/FileWriter.h"
#include "rom/OutputFile.h"
#include "text/Compressor.h"

namespace qm::cli {

namespace {

// The fill the window makes before it shows anything, so decodes follow it.
void Fill(Session& session, ListingMode mode) {
    // The labels are thrown away. The call is made for what it leaves in the session, so it has to
    // come before the commands read session.EntryTable.entries.
    LabelList labels;
    FillListing(session, mode, labels);
    ReplayShownDecodes(session, 0);
}

// The path decides the format unless one was chosen by name. A chosen name that does not parse
// gives PO, whatever the path suggested.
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
    // The tool asks nobody: it fills the listing the window would show, and
    // compresses with the dictionary that fill loads.
    class Host : public ImportHost {
    public:
        Host(Session& session, bool compress) : session_(session), compress_(compress) {}
        bool ShowListing(ListingMode mode) override {
            Fill(session_, mode);
            return true;
        }
        const CompressionDictionary* Compression() override {
            if (compress_ && !compression_)
                compression_ = std::make_unique<CompressionDictionary>(
                    session_.TextDictionary.words, session_.Table);
            return compression_.get();
        }

    private:
        Session& session_;
        bool compress_;
        std::unique_ptr<CompressionDictionary> compression_;
    } host(session, inv.compress);
    ScriptImportRequest request;
    request.path = inv.scriptFile;
    request.format = FormatOf(inv.format, inv.scriptFile);
    request.run = inv.dryRun ? ImportRun::DryRun : ImportRun::Write;
    request.force = inv.force;
    request.checks = !inv.noChecks;
    request.relocate = inv.relocate;
    const ScriptImportResult imported = RunImport(session, request, host);
    if (!imported.warning.empty()) Message("Warning: " + imported.warning);
    switch (imported.end) {
        case ImportEnd::Done:
            break;
        case ImportEnd::Stopped:  // nobody here stops it
            return kExitFailed;
        case ImportEnd::NotExpanded:
            return Fail(imported.message + " Nothing was imported.");
        case ImportEnd::NoPreview:
            return Fail(imported.message + "\nNothing was written.");
        case ImportEnd::Unreadable:
        case ImportEnd::NoListing:
            return Fail(imported.message);
    }
    if (!inv.dryRun) *wrote = imported.outcome.wrote;
    const bool rolledBack = imported.outcome.rolledBack;
    const ScriptTexts& texts = imported.texts;  // a write or a dry run keeps no more
    const ImportTotals totals = CountImport(imported.plan, rolledBack);
    if (inv.hasReport) {
        // A report file is written as it is made: a million lines need not be held.
        FileWriterOptions options;
        options.image = &image;
        FileWriter writer;
        Result saved = writer.Open(inv.report, options);
        if (saved.ok) {
            WriteImportReport(texts, imported.plan, rolledBack, [&writer](std::string_view piece) {
                (void)writer.Write(piece.data(), piece.size());  // a failure is Commit's
            });
            saved = writer.Commit();
        }
        // An import that landed stays reported as such, as a write's output does.
        if (!saved.ok) {
            Message(saved.message + (*wrote && !rolledBack ? "\nThe image was written." : ""));
            if (!*wrote && !rolledBack) return kExitFailed;
        }
    } else {
        Out(FormatImportReport(texts, imported.plan, rolledBack));
    }
    if (rolledBack) return Fail(imported.outcome.failure);
    return totals.refused == 0 ? kExitDone : kExitFailed;
}

}  // namespace

Outcome RunImport(Session& session, const Invocation& inv) {
    Outcome outcome;
    outcome.status = ImportCommand(session, inv, &outcome.wrote);
    return outcome;
}

}  // namespace qm::cli
