// export and import: the translator's loop from a shell, on the same plan
// the window's preview uses, so both report the same entries alike.

#include "cli/ScriptCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ImportApply.h"
#include "actions/ImportPlan.h"
#include "actions/Listing.h"
#include "actions/Relocate.h"
#include "actions/Script.h"
#include "actions/ScriptFile.h"
#include "actions/WriteHistory.h"
#include "actions/WriteTransaction.h"
#include "cli/Output.h"
#include "rom/OutputFile.h"
#include "text/Compressor.h"
#include "text/Showable.h"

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

// The first character the game cannot show, as Apply Changes finds it, as
// an index into the text. A prefix holds such a character exactly when it
// reaches that one, so a bisection finds where it starts.
int FirstUnshown(std::string_view text) {
    if (!FindUnshowableChar(text).found) return -1;
    size_t low = 1, high = text.size();  // the shortest prefix that holds it is in [low, high]
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (FindUnshowableChar(text.substr(0, middle)).found)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<int>(low - 1);
}

// A file the tool writes beside the image: never the image itself, and the
// whole text or nothing.
bool SaveBeside(const RomImage& image, const std::string& path, const std::string& text,
                std::string* error) {
    if (const SameFileResult same = IsTheOpenImage(image, path); same.same) {
        *error = same.message;
        return false;
    }
    return SaveScriptFile(path, text, error);
}

std::string WithoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

void RefuseRelocation(PlannedEntry& planned, const std::string& why) {
    const int64_t over = static_cast<int64_t>(planned.bytes.size()) - planned.oldSize;
    planned.outcome = ImportOutcome::Refused;
    planned.reason = "refused: too large by " + std::to_string(over) + " bytes; " +
                     WithoutFinalStop(why.substr(0, why.find('\n')));
}

// Writes the plan into target: the in-place entries in one transaction,
// then each relocation in turn, so each finds the free space the ones
// before it left. One capture watches every write the import makes; when a
// write fails, it puts back every byte changed.
struct Written {
    bool rolledBack = false;
    bool wrote = false;  // bytes of target stayed changed
    std::string failure;
};

Written WritePlan(RomImage& image, const Script& file, const Script& now, ImportPlan& plan,
                  const CompressionDictionary* compression) {
    Written outcome;
    WriteCapture changed(image);
    ScopedWriteObserver watch(image, &changed);
    WriteTransaction transaction(image);
    bool relocated = false;
    bool failed = !WriteInPlaceEntries(transaction, file, plan, &outcome.failure);
    for (size_t i = 0; !failed && i < plan.entries.size(); ++i) {
        PlannedEntry& planned = plan.entries[i];
        if (planned.outcome != ImportOutcome::NeedsRelocation) continue;
        const RelocationPlan move =
            PlanRelocation(image, now[static_cast<size_t>(planned.row)].pointer,
                           file[i].translation.c_str(), compression);
        if (!move.ok) {
            RefuseRelocation(planned, move.message);
            continue;
        }
        const RelocationResult moved = Relocate(image, move);
        if (!moved.ok) {
            failed = true;
            outcome.failure = file[i].id + ": " + moved.message;
            break;
        }
        relocated = true;
        planned.outcome = ImportOutcome::Relocated;
        planned.relocatedTo = move.destination;
    }
    if (failed) {
        outcome.rolledBack = true;
        std::string undoError;
        const bool restored = changed.RollBack(&undoError);
        outcome.failure += restored ? "\nEvery byte was put back. Nothing was imported."
                                    : "\nNot every byte could be put back: " + undoError +
                                          "\nNothing was imported; the image may be damaged.";
        outcome.wrote = !restored;
    } else {
        outcome.wrote = transaction.writes() > 0 || relocated;
    }
    RefuseOversized(plan);
    return outcome;
}

// A dry run goes through the same writes on a copy of the image, so that
// relocations one after another show where each would land.
bool DryRun(const RomImage& image, const Script& file, const Script& now, ImportPlan& plan,
            const CompressionDictionary* compression, Written* outcome, std::string* error) {
    namespace fs = std::filesystem;
    std::string copy = (fs::temp_directory_path() / "quillmark-dry-run-XXXXXX").string();
    const int fd = mkstemp(copy.data());
    if (fd < 0) {
        *error =
            "Cannot make a copy to preview the import on: " + std::string(std::strerror(errno));
        return false;
    }
    close(fd);
    std::error_code ec;
    fs::copy_file(image.Path(), copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(copy, ec);
        *error = "Cannot make a copy to preview the import on: " + ec.message();
        return false;
    }
    OpenRomResult opened = OpenRom(copy, RomImage::Access::ReadWrite);
    if (!opened.ok) {
        fs::remove(copy, ec);
        *error = "Cannot open the copy to preview the import on: " + opened.message;
        return false;
    }
    *outcome = WritePlan(*opened.image, file, now, plan, compression);
    opened.image.reset();
    fs::remove(copy, ec);
    return true;
}

}  // namespace

int ExportCommand(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    const ScriptFormat format = FormatOf(inv.format, inv.hasOutput ? inv.output : "");
    Fill(session, inv.listingMode);
    PoHeader header;
    header.project = image.FileName() + " (" + ListingName(inv.listingMode) + " listing)";
    if (inv.hasOutput) {
        // Refused before the work, so a mistyped path costs nothing.
        if (const SameFileResult same = IsTheOpenImage(image, inv.output); same.same)
            return Fail(same.message);
    } else if (const SameFileResult same = IsTheOpenImage(image, fileno(stdout), "Standard output");
               same.same) {
        return Fail(same.message);
    }
    const ScriptTextResult made =
        ExportScript(session, inv.listingMode, session.EntryTable.entries, format, header);
    if (!made.ok) return Fail("Cannot export the script: " + made.message);
    if (!inv.hasOutput) {
        Out(made.text);
        return kExitDone;
    }
    std::string error;
    if (!SaveBeside(image, inv.output, made.text, &error))
        return Fail("Cannot write " + inv.output + ": " + error);
    return kExitDone;
}

int ImportCommand(Session& session, const Invocation& inv, bool* wrote) {
    *wrote = false;
    RomImage& image = *session.image;
    if (inv.hasReport) {
        if (const SameFileResult same = IsTheOpenImage(image, inv.report); same.same)
            return Fail(same.message);
    }
    Script file;
    std::string error;
    if (!ReadScriptFile(inv.scriptFile, FormatOf(inv.format, inv.scriptFile), &file, &error))
        return Fail(error);
    if (const std::string repeated = FindRepeatedId(file); !repeated.empty())
        return Fail(inv.scriptFile + ": " + repeated);
    const ListingModeResult listing = ListingModeOfScript(file);
    if (!listing.ok) return Fail(inv.scriptFile + ": " + listing.message);
    const bool expanded = image.Size() >= static_cast<long>(kExpandedImageLimit);
    if (listing.mode == ListingMode::ExpandedRom && !expanded)
        return Fail(
            "The file's entries come from the expanded ROM listing, and this image is "
            "not expanded. Nothing was imported.");

    Fill(session, listing.mode);
    const Script now = BuildScript(session, listing.mode, session.EntryTable.entries);

    std::unique_ptr<CompressionDictionary> compression;
    if (inv.compress)
        compression = std::make_unique<CompressionDictionary>(session.TextDictionary.words);
    ImportOptions options;
    options.force = inv.force;
    options.findUnshown = FirstUnshown;
    if (compression) {
        options.encode = [&compression](const std::string& text, std::vector<uint8_t>& bytes) {
            int32_t count = 0;
            bytes.clear();
            EncodeCompressedText(*compression, text.c_str(), bytes, count);
        };
    }
    ImportPlan plan = PlanImport(file, now, image.Size(), options);
    if (!inv.relocate || !expanded) RefuseOversized(plan);

    Written outcome;
    if (!inv.dryRun) {
        outcome = WritePlan(image, file, now, plan, compression.get());
        *wrote = outcome.wrote;
    } else if (!DryRun(image, file, now, plan, compression.get(), &outcome, &error)) {
        return Fail(error + "\nNothing was written.");
    }
    RefuseOversized(plan);
    const bool rolledBack = outcome.rolledBack;
    const std::string& failure = outcome.failure;
    const std::string report = FormatImportReport(file, plan, rolledBack);
    const ImportTotals totals = CountImport(plan, rolledBack);
    if (inv.hasReport) {
        // An import that landed stays reported as such, as a write's output does.
        if (!SaveBeside(image, inv.report, report, &error)) {
            Message("Cannot write " + inv.report + ": " + error +
                    (*wrote && !rolledBack ? "\nThe image was written." : ""));
            if (!*wrote && !rolledBack) return kExitFailed;
        }
    } else {
        Out(report);
    }
    if (rolledBack) return Fail(failure);
    return totals.refused == 0 ? kExitDone : kExitFailed;
}

}  // namespace qm::cli
