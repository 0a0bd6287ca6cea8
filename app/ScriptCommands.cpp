#include "app/ScriptCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>
#include <vector>

#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "app/EditorHost.h"
#include "dialogs/CImportPreviewDlg.h"
#include "dialogs/NativePath.h"
#include "dialogs/Prompt.h"
#include "dialogs/SaveTyped.h"
#include "dialogs/WaitCursor.h"
#include "rom/OutputFile.h"
#include "text/Compressor.h"

using qm::gui::NativePath;
using qm::gui::Prompt;
using qm::gui::QtPath;
using qm::gui::WaitCursor;

namespace {

const char* const kExportCaption = "Export Script";
const char* const kImportCaption = "Import Script";
const char* const kExportFailed = "Export Script Failed";
const char* const kImportFailed = "Import Script Failed";

const QString kPoType = QStringLiteral("Gettext PO (*.po)");
const QString kCsvType = QStringLiteral("CSV (*.csv)");

const char* ListingWords(qm::ListingMode mode) {
    switch (mode) {
        case qm::ListingMode::RawText:
            return "raw text";
        case qm::ListingMode::ExpandedRom:
            return "expanded ROM";
        case qm::ListingMode::PointerTable:
            break;
    }
    return "pointer table";
}

// The progress of one stage of an import's long work. Moving it lets the
// window answer, and so the user's Cancel, which only the work before the
// first write offers. Scripted, it shows at once, so a test can cancel it.
class Progress {
public:
    Progress(QWidget* owner, const QString& label, size_t steps, bool cancellable)
        : cancellable_(cancellable),
          dialog_(label, cancellable ? QStringLiteral("Cancel") : QString(), 0,
                  static_cast<int>(std::min<size_t>(steps + 1, INT32_MAX)), owner) {
        dialog_.setObjectName(QStringLiteral("importProgress"));
        dialog_.setWindowTitle(QLatin1String(kImportCaption));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        dialog_.setMinimumDuration(Prompt::IsScripted() ? 0 : 400);
        if (!cancellable) dialog_.setCancelButton(nullptr);
        dialog_.setValue(0);
    }
    // False once the user cancelled. The window answers every so many
    // steps, which costs little beside a decode.
    bool Step(size_t done) {
        if (done % 64 == 0)
            dialog_.setValue(static_cast<int>(std::min<size_t>(done + 1, dialog_.maximum())));
        return !Cancelled();
    }
    // Closing the window of a stage that writes stops nothing.
    bool Cancelled() const { return cancellable_ && dialog_.wasCanceled(); }

private:
    bool cancellable_;
    QProgressDialog dialog_;
};

// BuildScript of the listing, a block of rows at a time so the user can
// stop it. False when they did.
bool ReadImageScript(qm::Session& session, qm::ListingMode mode, Progress& progress,
                     qm::Script* script) {
    const std::vector<qm::TextEntry>& entries = session.EntryTable.entries;
    constexpr size_t kBlock = 1024;
    std::vector<qm::TextEntry> block;
    script->reserve(entries.size());
    for (size_t start = 0; start < entries.size(); start += kBlock) {
        if (!progress.Step(start)) return false;
        const size_t end = std::min(entries.size(), start + kBlock);
        block.assign(entries.begin() + static_cast<std::ptrdiff_t>(start),
                     entries.begin() + static_cast<std::ptrdiff_t>(end));
        qm::ForEachScriptEntry(session, mode, block, [&](const qm::ScriptEntry& entry) {
            script->push_back(entry);
            script->back().row = static_cast<int32_t>(start) + entry.row;
        });
    }
    return !progress.Cancelled();
}

size_t ChangedSinceExport(const qm::ImportPlan& plan) {
    return static_cast<size_t>(
        std::count_if(plan.entries.begin(), plan.entries.end(), [](const qm::PlannedEntry& p) {
            return p.outcome == qm::ImportOutcome::ChangedSinceExport;
        }));
}

size_t WaitingForRelocation(const qm::ImportPlan& plan) {
    return static_cast<size_t>(std::count_if(
        plan.entries.begin(), plan.entries.end(),
        [](const qm::PlannedEntry& p) { return p.outcome == qm::ImportOutcome::NeedsRelocation; }));
}

// A written entry's warning from the checks before writing ("warning: codes
// differ ..."); empty for most.
const std::string& WrittenWarning(const qm::PlannedEntry& planned) { return planned.warning; }

// The start of an entry's text for the preview's list, on one line.
QString TextStart(const qm::ScriptEntry& entry) {
    constexpr qsizetype kShown = 40;
    const std::string& text = entry.translation.empty() ? entry.original : entry.translation;
    const std::string start = text.substr(0, kShown * 4);  // a UTF-8 character takes up to 4
    QString shown = entry.utf8 ? QString::fromUtf8(start) : QString::fromLatin1(start);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    if (shown.size() > kShown || start.size() < text.size())
        shown = shown.left(kShown) + QChar(0x2026);
    return shown;
}

ImportPreview MakePreview(const QString& path, qm::ListingMode mode, const qm::Script& file,
                          const qm::ImportPlan& plan) {
    ImportPreview preview;
    preview.summary = QStringLiteral("%1: %2 entries of the %3 listing.")
                          .arg(QFileInfo(path).fileName())
                          .arg(file.size())
                          .arg(QLatin1String(ListingWords(mode)));
    const qm::ImportTotals totals = qm::CountImport(plan);
    preview.inPlace = totals.imported - totals.relocated;
    preview.relocated = totals.relocated;
    preview.refused = totals.refused;
    preview.unchanged = totals.unchanged;
    preview.fuzzy = totals.fuzzy;
    const QString inPlace = QStringLiteral("written in place");
    const QString fuzzy = QStringLiteral("fuzzy, not imported");
    for (size_t i = 0; i < plan.entries.size() && i < file.size(); ++i) {
        const qm::PlannedEntry& planned = plan.entries[i];
        PreviewRow row;
        const std::string reason = qm::ImportReason(planned);
        const std::string& warning = WrittenWarning(planned);
        switch (planned.outcome) {
            case qm::ImportOutcome::Unchanged:
                continue;
            case qm::ImportOutcome::InPlace:
            case qm::ImportOutcome::Relocated:
                if (!warning.empty()) {
                    row.kind = PreviewKind::Warned;
                    row.reason =
                        QString::fromStdString(reason.empty() ? warning : warning + "; " + reason);
                } else if (planned.outcome == qm::ImportOutcome::Relocated) {
                    row.kind = PreviewKind::Relocated;
                    row.reason = QString::fromStdString(reason);
                } else {
                    row.kind = PreviewKind::InPlace;
                    row.reason = inPlace;
                }
                break;
            case qm::ImportOutcome::Fuzzy:
                row.kind = PreviewKind::Fuzzy;
                row.reason = fuzzy;
                break;
            default:
                row.kind = PreviewKind::Refused;
                row.reason = QString::fromStdString(reason);
        }
        row.row = planned.row;
        row.id = QString::fromStdString(file[i].id);
        row.text = TextStart(file[i]);
        preview.rows.append(std::move(row));
    }
    return preview;
}

// The report's last line: "imported N, relocated R, refused F, unchanged U".
std::string TotalsLine(const qm::Script& file, const qm::ImportPlan& plan) {
    std::string report = qm::FormatImportReport(file, plan);
    report.pop_back();
    return report.substr(report.rfind('\n') + 1);
}

}  // namespace

void ScriptCommands::ExportScript() {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    qm::RomImage& image = *session.image;
    const QFileInfo imageFile(QtPath(image.Path()));
    const qm::gui::TypedSavePath chosen = qm::gui::SaveTypedFileName(
        Host.HostWidget(), QLatin1String(kExportCaption), {kPoType, kCsvType},
        imageFile.dir().filePath(imageFile.completeBaseName() + QStringLiteral(".po")));
    if (chosen.path.isEmpty()) return;  // Cancel
    const QString path = chosen.path;
    const qm::ScriptFormat format = chosen.type == 1 ? qm::ScriptFormat::Csv : qm::ScriptFormat::Po;
    if (const qm::SameFileResult same = qm::IsTheOpenImage(image, NativePath(path)); same.same) {
        Host.Report(qm::Result::Failed(same.message, kExportFailed));
        return;
    }
    const qm::ListingMode mode = Host.GetListingMode();
    qm::PoHeader header;
    header.project = image.FileName() + " (" + ListingWords(mode) + " listing)";
    qm::ScriptTextResult made;
    qm::Result saved;
    {
        WaitCursor wait;
        made = qm::ExportScript(session, mode, session.EntryTable.entries, format, header);
        if (made.ok) saved = qm::SaveScriptFile(NativePath(path), made.text, image);
    }
    if (!made.ok) {
        Host.Report(qm::Result::Failed("Cannot export the script: " + made.message, kExportFailed));
        return;
    }
    if (!saved.ok) {
        Host.Report(qm::Result::Failed(saved.message, kExportFailed));
        return;
    }
    Host.Report(qm::Result::Done("Exported " + std::to_string(session.EntryTable.count()) +
                                     " strings of the " + ListingWords(mode) + " listing to " +
                                     NativePath(QFileInfo(path).fileName()) + ".",
                                 kExportCaption));
}

void ScriptCommands::ImportScript() {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    const QString path = Prompt::OpenFileName(Host.HostWidget(), QLatin1String(kImportCaption),
                                              QStringLiteral("Translated scripts (*.po *.csv);;") +
                                                  kPoType + QStringLiteral(";;") + kCsvType +
                                                  QStringLiteral(";;All Files (*)"));
    if (path.isEmpty()) return;  // Cancel
    const auto refuse = [this](const std::string& why) {
        Host.Report(qm::Result::Failed(why + "\nNothing was imported.", kImportFailed));
    };

    qm::Script file;
    std::string error, exportedTable;
    const qm::ScriptFormat format = qm::ScriptFormatForPath(NativePath(path));
    {
        WaitCursor wait;
        if (!qm::ReadScriptFile(NativePath(path), format, &file, &error, session.Table != nullptr,
                                &exportedTable))
            return refuse(error);
    }
    const std::string warning =
        qm::CharacterTableWarning(format, exportedTable, session.Table.get());
    if (const std::string repeated = qm::FindRepeatedId(file); !repeated.empty())
        return refuse(NativePath(path) + ": " + repeated);
    const qm::ListingModeResult listing = qm::ListingModeOfScript(file);
    if (!listing.ok) return refuse(NativePath(path) + ": " + listing.message);
    const bool expanded = session.image->Size() >= static_cast<long>(qm::kExpandedImageLimit);
    if (listing.mode == qm::ListingMode::ExpandedRom && !expanded)
        return refuse(
            "The file's entries come from the expanded ROM listing, and this image is not "
            "expanded.");

    // Unapplied edits are asked about first; a file of another listing
    // brings the window to that listing, which asks too.
    if (listing.mode != Host.GetListingMode()) {
        Host.SetListingMode(listing.mode);
        if (Host.GetListingMode() != listing.mode) return;
    } else if (!Host.MayDiscardEdit()) {
        return;
    }
    if (!session.image) return;
    qm::RomImage& image = *session.image;

    // Reading, planning and the preview write nothing, so Cancel may come at any point.
    qm::Script now;
    {
        Progress reading(Host.HostWidget(), QStringLiteral("Reading the image's strings..."),
                         session.EntryTable.entries.size(), true);
        if (!ReadImageScript(session, listing.mode, reading, &now)) return;
    }

    const qm::CompressionDictionary* compression = Host.Compression();
    const qm::CharTable* table = session.Table.get();
    qm::ImportOptions options;
    qm::SetImportEncoding(options, table, compression);
    // Planned as is, and writing the entries changed since the export too
    // (a second import of the same file), for the preview's check box.
    qm::ImportPlan plans[2], previews[2];
    std::vector<qm::ImportRelocation> relocations[2];
    for (int forced = 0; forced < 2; ++forced) {
        qm::ImportPlan& plan = plans[forced];
        {
            Progress checking(Host.HostWidget(), QStringLiteral("Checking the entries..."),
                              file.size(), true);
            options.force = forced == 1;
            options.keepGoing = [&checking](size_t done) { return checking.Step(done); };
            plan = qm::PlanImport(file, now, image.Size(), options);
            if (plan.stopped || checking.Cancelled()) return;
        }
        // Relocation needs the expanded area's free space.
        if (!expanded) qm::RefuseOversized(plan);

        // The preview tries the relocations on a copy, to show where each
        // would land; Import then writes what the preview found.
        previews[forced] = plan;
        if (const size_t moves = WaitingForRelocation(plan); moves > 0) {
            Progress finding(Host.HostWidget(), QStringLiteral("Finding free space..."), moves,
                             true);
            const qm::ImportPreviewResult tried = qm::PreviewImportPlan(
                image, file, now, previews[forced], compression,
                [&finding](size_t done) { return finding.Step(done); }, table);
            if (!tried.ok) return refuse(tried.message);
            if (tried.outcome.stopped || finding.Cancelled()) return;
            if (tried.outcome.rolledBack)
                return refuse("Cannot preview the import: " +
                              tried.outcome.failure.substr(0, tried.outcome.failure.find('\n')));
            relocations[forced] = tried.outcome.relocations;
        }
        if (ChangedSinceExport(plans[0]) == 0) break;
    }

    CImportPreviewDlg dialog(Host.HostWidget());
    ImportPreview plain = MakePreview(path, listing.mode, file, previews[0]);
    plain.changedSinceExport = static_cast<qint64>(ChangedSinceExport(plans[0]));
    plain.warning = QString::fromUtf8(warning.c_str());
    ImportPreview forced =
        plain.changedSinceExport > 0 ? MakePreview(path, listing.mode, file, previews[1]) : plain;
    forced.warning = plain.warning;
    dialog.SetPreviews(plain, forced);
    // A row of the preview shows its string in the list behind it; the
    // preview stays open, and Import or Cancel still decides.
    QObject::connect(&dialog, &CImportPreviewDlg::EntryActivated, Host.HostWidget(),
                     [this](int row) { Host.SelectEntry(row); });
    if (Prompt::Exec(dialog) != QDialog::Accepted) return;
    const int chosen = dialog.Force() ? 1 : 0;
    qm::ImportPlan& preview = previews[chosen];

    qm::ImportWriteOutcome outcome;
    {
        WaitCursor wait;
        Progress writing(Host.HostWidget(), QStringLiteral("Writing the entries..."),
                         relocations[chosen].size(), false);
        if (!Host.RunWrite(kImportCaption, [&] {
                outcome = qm::WritePreviewedImport(
                    image, file, preview, relocations[chosen],
                    [&writing](size_t done) { return writing.Step(done); });
            }))
            return;
    }
    // Rolling back that could not put every byte back leaves changes to show.
    if (!outcome.rolledBack || outcome.wrote) Host.RefreshListing();
    if (outcome.rolledBack) {
        Host.Report(qm::Result::Failed(outcome.failure, kImportFailed));
        return;
    }
    Host.Report(qm::Result::Done(TotalsLine(file, preview), kImportCaption));
}
