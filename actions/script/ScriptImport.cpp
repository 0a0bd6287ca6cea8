#include "actions/script/ScriptImport.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "actions/script/ScriptFile.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"

namespace qm {

std::unique_ptr<ImportProgress> ImportHost::Begin(ImportStage, size_t) { return nullptr; }

ImportChoice ImportHost::Choose(const ImportChoiceInput&) { return ImportChoice::AsPlanned; }

bool ImportHost::RunWrite(const std::function<void()>& write) {
    write();
    return true;
}

namespace {

constexpr const char* kNotExpandedMessage =
    "The file's entries come from the expanded ROM listing, and this image is not expanded.";

// A stage's progress as a KeepGoing; none when the stage shows nothing.
KeepGoing StepsOf(const std::unique_ptr<ImportProgress>& progress) {
    if (!progress) return {};
    return [p = progress.get()](size_t done) { return p->Step(done); };
}

bool Cancelled(const std::unique_ptr<ImportProgress>& progress) {
    return progress && progress->Cancelled();
}

size_t CountOutcome(const ImportPlan& plan, ImportOutcome outcome) {
    return static_cast<size_t>(
        std::count_if(plan.entries.begin(), plan.entries.end(),
                      [outcome](const PlannedEntry& p) { return p.outcome == outcome; }));
}

// BuildScript of the listing, a block of rows at a time so that the user
// can stop it. False when they did.
bool ReadImageScript(Session& session, ListingMode mode, ImportHost& host, Script* script) {
    const std::vector<TextEntry>& entries = session.EntryTable.entries;
    const std::unique_ptr<ImportProgress> progress =
        host.Begin(ImportStage::ReadingImage, entries.size());
    constexpr size_t kBlock = 1024;
    std::vector<TextEntry> block;
    script->reserve(entries.size());
    for (size_t start = 0; start < entries.size(); start += kBlock) {
        if (progress && !progress->Step(start)) return false;
        const size_t end = std::min(entries.size(), start + kBlock);
        block.assign(entries.begin() + static_cast<std::ptrdiff_t>(start),
                     entries.begin() + static_cast<std::ptrdiff_t>(end));
        ForEachScriptEntry(session, mode, block, [&](const ScriptEntry& entry) {
            script->push_back(entry);
            script->back().row = static_cast<int32_t>(start) + entry.row;
        });
    }
    return !Cancelled(progress);
}

// Ends the result before the write, as end says, with message.
void Refuse(ScriptImportResult& result, ImportEnd end, std::string message) {
    result.ok = false;
    result.end = end;
    result.message = std::move(message);
}

// The plan's writes, the result's outcome; Done unless they did not run.
void Settle(ScriptImportResult& result) {
    result.end = ImportEnd::Done;
    result.ok = !result.outcome.rolledBack;
    if (!result.ok) result.message = result.outcome.failure;
}

// Reads the file an entry at a time. Each goes to take (first: the first
// of them) while the ids so far name one listing that the image can show,
// then to keep, which may take its texts. The checks end the result as
// ReadScriptFile's and ListingModeOfScript's would, in their order, then
// an expanded listing on an image that is not: true when the file passed.
bool ReadImportFile(Session& session, const ScriptImportRequest& request, ImportHost& host,
                    ScriptImportResult& result,
                    const std::function<void(ScriptEntry&, bool first)>& take,
                    const ScriptVisit& keep, const RepeatCheck& repeats) {
    const CharTable* const table = session.Table.get();
    const bool expanded = session.image && IsExpanded(session.image->Size());
    ListingModeCheck listing;
    Result misfit = Result::Done();
    bool notExpanded = false;
    ScriptVisitResult read;
    {
        const std::unique_ptr<ImportProgress> reading = host.Begin(ImportStage::ReadingFile, 0);
        const auto visit = [&](ScriptEntry& entry) {
            if (misfit.ok) {
                const bool first = !listing.Mode();
                misfit = listing.Next(entry.id);
                if (misfit.ok && first)
                    notExpanded = *listing.Mode() == ListingMode::ExpandedRom && !expanded;
                if (misfit.ok && !notExpanded && take) take(entry, first);
            }
            keep(entry);
        };
        read =
            ForEachScriptFileEntry(request.path, request.format, table != nullptr, visit, repeats);
    }
    if (!read.ok) {
        Refuse(result, ImportEnd::Unreadable, std::move(read.message));
        return false;
    }
    result.warning = CharacterTableWarning(request.format, read.characterTable, table);
    if (misfit.ok) static_cast<Result&>(misfit) = listing.Finish();
    if (!misfit.ok) {
        Refuse(result, ImportEnd::NoListing, request.path + ": " + misfit.message);
        return false;
    }
    result.mode = *listing.Mode();
    if (notExpanded) {
        Refuse(result, ImportEnd::NotExpanded, kNotExpandedMessage);
        return false;
    }
    return true;
}

// A write or a dry run: each entry planned as it is read, against the
// listing of the first, which is shown then.
ScriptImportResult PlanAsRead(Session& session, const ScriptImportRequest& request,
                              ImportHost& host) {
    ScriptImportResult result;
    bool stopped = false;
    const CompressionDictionary* compression = nullptr;
    std::optional<ListingPlanner> planner;
    ScriptTexts& texts = result.texts;
    const auto take = [&](ScriptEntry& entry, bool first) {
        if (stopped) return;
        if (first) {
            const ListingMode mode = *ListingModeOfId(entry.id);
            if (!host.ShowListing(mode) || !session.image) {
                stopped = true;
                return;
            }
            compression = host.Compression();
            ImportOptions options;
            options.checks = request.checks;
            options.force = request.force;
            SetImportEncoding(options, session.Table.get(), compression);
            planner.emplace(session, mode, session.image->Size(), options);
        }
        if (!planner->Add(entry)) stopped = true;
    };
    const auto keep = [&texts](ScriptEntry& entry) { texts.Add(entry.id, entry.translation); };
    if (!ReadImportFile(session, request, host, result, take, keep,
                        [&texts] { return FindRepeatedId(texts); }))
        return result;
    if (stopped || !planner || !session.image) return result;  // Stopped
    const bool expanded = IsExpanded(session.image->Size());

    RomImage& image = *session.image;
    result.plan = planner->Finish(texts);
    planner.reset();
    if (result.plan.stopped) return result;
    // Relocation needs the expanded area's free space.
    if (!request.relocate || !expanded) RefuseOversized(result.plan);
    const std::vector<TextEntry>& entries = session.EntryTable.entries;
    const CharTable* const written = session.Table.get();
    if (request.run == ImportRun::DryRun) {
        ImportPreviewResult tried =
            PreviewImportPlan(image, texts, entries, result.plan, compression, {}, written);
        if (!tried.ok) {
            Refuse(result, ImportEnd::NoPreview, tried.message);
            return result;
        }
        result.outcome = std::move(tried.outcome);
    } else if (!host.RunWrite([&] {
                   result.outcome = WriteImportPlan(image, texts, entries, result.plan, compression,
                                                    {}, written);
               })) {
        return result;
    }
    Settle(result);
    return result;
}

}  // namespace

ScriptImportResult RunImport(Session& session, const ScriptImportRequest& request,
                             ImportHost& host) {
    if (request.run != ImportRun::AskFirst) return PlanAsRead(session, request, host);
    ScriptImportResult result;
    Script& file = result.file;
    // The whole file is kept: it is planned twice and previewed.
    if (!ReadImportFile(
            session, request, host, result, {},
            [&file](ScriptEntry& entry) { file.push_back(std::move(entry)); },
            [&file] { return FindRepeatedId(file); })) {
        if (result.end == ImportEnd::Unreadable) Script().swap(file);  // no entries of a bad file
        return result;
    }
    const ListingMode mode = result.mode;
    const bool expanded = IsExpanded(session.image->Size());
    if (!host.ShowListing(mode) || !session.image) return result;  // Stopped
    RomImage& image = *session.image;
    // Reading, planning and the preview write nothing, so they may stop at
    // any point. The image's script is kept to plan twice and preview both.
    Script now;
    if (!ReadImageScript(session, mode, host, &now)) return result;

    const CompressionDictionary* compression = host.Compression();
    const CharTable* const table = session.Table.get();
    ImportOptions options;
    options.checks = request.checks;
    SetImportEncoding(options, table, compression);
    const auto plan = [&](bool force, ImportPlan* planned) {
        const std::unique_ptr<ImportProgress> checking =
            host.Begin(ImportStage::Checking, file.size());
        options.force = force;
        options.keepGoing = StepsOf(checking);
        *planned = PlanImport(file, now, image.Size(), options);
        if (planned->stopped || Cancelled(checking)) return false;
        // Relocation needs the expanded area's free space.
        if (!request.relocate || !expanded) RefuseOversized(*planned);
        return true;
    };

    // Planned as is, and writing the entries changed since the export too
    // (a second import of the same file), for the user to choose between.
    // The relocations are tried on a copy, to show where each would land;
    // the write then makes those the preview found.
    ImportPlan previews[2];
    std::vector<ImportRelocation> relocations[2];
    size_t changed = 0;
    for (int forced = 0; forced < 2; ++forced) {
        ImportPlan& preview = previews[forced];
        if (!plan(forced == 1, &preview)) return result;
        if (forced == 0) changed = CountOutcome(preview, ImportOutcome::ChangedSinceExport);
        if (const size_t moves = CountOutcome(preview, ImportOutcome::NeedsRelocation); moves > 0) {
            const std::unique_ptr<ImportProgress> finding =
                host.Begin(ImportStage::FindingSpace, moves);
            ImportPreviewResult tried =
                PreviewImportPlan(image, file, now, preview, compression, StepsOf(finding), table);
            if (!tried.ok) {
                Refuse(result, ImportEnd::NoPreview, tried.message);
                return result;
            }
            if (tried.outcome.stopped || Cancelled(finding)) return result;
            if (tried.outcome.rolledBack) {
                Refuse(result, ImportEnd::NoPreview,
                       "Cannot preview the import: " +
                           tried.outcome.failure.substr(0, tried.outcome.failure.find('\n')));
                return result;
            }
            relocations[forced] = std::move(tried.outcome.relocations);
        }
        if (changed == 0) break;
    }
    const ImportChoice choice = host.Choose(
        {mode, file, previews[0], changed > 0 ? &previews[1] : nullptr, changed, result.warning});
    if (choice == ImportChoice::Cancel) return result;
    const int chosen = choice == ImportChoice::Forced && changed > 0 ? 1 : 0;
    // The image's script has done its part.
    Script().swap(now);
    result.plan = std::move(previews[chosen]);
    const std::unique_ptr<ImportProgress> writing =
        host.Begin(ImportStage::Writing, relocations[chosen].size());
    if (!host.RunWrite([&] {
            result.outcome = WritePreviewedImport(image, file, result.plan, relocations[chosen],
                                                  StepsOf(writing));
        }))
        return result;
    Settle(result);
    return result;
}

}  // namespace qm
