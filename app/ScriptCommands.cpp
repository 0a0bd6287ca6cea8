/*
 * Exports the current listing as a PO or CSV script and imports a translated one. The export asks
 * for a path, builds the text and saves it, and reports only after the wait cursor is gone. The
 * import hands control to qm::RunImport, which calls back into WindowImport to switch the listing,
 * show progress, ask the user to choose and run the write. MakePreview turns the core's plan into
 * the rows and totals of the dialog where that choice is made. Once RunImport returns,
 * ImportScript refreshes the listing where needed and reports how it ended.
 */
#include "app/ScriptCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "actions/script/ScriptImport.h"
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
        // Leaves the switch so that the final return serves this case, and the function yields a
        // string on every path.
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
    // The range ends at steps + 1 and Step shows done + 1. With 200 steps the maximum is 201, and
    // the updates at 0, 64, 128 and 192 show 1, 65, 129 and 193. The cap keeps a huge count within
    // the int that Qt takes.
    Progress(QWidget* owner, const QString& label, size_t steps, bool cancellable)
        : cancellable_(cancellable),
          dialog_(label, cancellable ? QStringLiteral("Cancel") : QString(), 0,
                  static_cast<int>(std::min<size_t>(steps + 1, INT32_MAX)), owner) {
        dialog_.setObjectName(QStringLiteral("importProgress"));
        dialog_.setWindowTitle(QLatin1String(kImportCaption));
        // For a modal dialog setValue also processes pending events. Without that the Cancel
        // button would not respond while the work holds the main thread.
        dialog_.setWindowModality(Qt::WindowModal);
        // By default the dialog resets and hides itself when the value reaches the maximum, which
        // could happen while the stage is still running.
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        dialog_.setMinimumDuration(Prompt::IsScripted() ? 0 : 400);
        if (!cancellable) dialog_.setCancelButton(nullptr);
        dialog_.setValue(0);
    }
    // False once the user cancelled. The window answers every so many
    // steps, which costs little beside a decode.
    bool Step(size_t done) {
        // Events are let through only here, so a click on Cancel may take up to 64 more steps to
        // be noticed, although the flag is tested at each step.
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

// The start of an entry's text for the preview's list, on one line.
QString TextStart(const qm::ScriptEntry& entry) {
    constexpr qsizetype kShown = 40;
    const std::string& text = entry.translation.empty() ? entry.original : entry.translation;
    // The cut may split a UTF-8 character at the end. That does no harm to the result: 160 bytes
    // decode to well over 40 QChars, so the damaged tail is dropped below.
    const std::string start = text.substr(0, kShown * 4);  // a UTF-8 character takes up to 4
    QString shown = entry.utf8 ? QString::fromUtf8(start) : QString::fromLatin1(start);
    // Line breaks go first, as a pair; the loop below would otherwise turn each one into two
    // spaces.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    // The ellipsis appears if either cut removed something; a text of 30 plain letters is returned
    // whole.
    if (shown.size() > kShown || start.size() < text.size())
        shown = shown.left(kShown) + QChar(0x2026);
    return shown;
}

// Entry i of the plan is paired with entry i of the file, so both must list the same entries in
// the same order.
ImportPreview MakePreview(const QString& path, qm::ListingMode mode, const qm::Script& file,
                          const qm::ImportPlan& plan) {
    ImportPreview preview;
    preview.summary = QStringLiteral("%1: %2 entries of the %3 listing.")
                          .arg(QFileInfo(path).fileName())
                          .arg(file.size())
                          .arg(QLatin1String(ListingWords(mode)));
    const qm::ImportTotals totals = qm::CountImport(plan);
    // The imported total includes the relocated entries: 10 imported with 3 relocated leaves 7
    // written in place.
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
        const std::string reason = qm::ImportReason(plan, planned);
        // From the checks before writing ("warning: codes differ ..."); empty for most.
        const std::string& warning = plan.Warning(planned);
        switch (planned.outcome) {
            // The continue goes on with the loop, not the switch: an unchanged entry is in the
            // totals but gets no row.
            case qm::ImportOutcome::Unchanged:
                continue;
            case qm::ImportOutcome::InPlace:
            case qm::ImportOutcome::Relocated:
                // A warning takes precedence over the way the entry is written, so a relocated
                // entry with a warning is shown as Warned. Its reason for moving is then kept
                // after the warning, as "warning; reason".
                if (!warning.empty()) {
                    row.kind = PreviewKind::Warned;
                    std::string both = warning;
                    if (!reason.empty()) both.append("; ").append(reason);
                    row.reason = QString::fromStdString(both);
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
            // Any outcome not named above is shown as refused, so a new kind of successful outcome
            // needs a case of its own here.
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
    // The report ends in a line break, which must go first, or rfind would find that one and
    // return an empty line. From "a\nb\n" this leaves "a\nb" and returns "b". The report must not
    // be empty, as pop_back needs a character.
    report.pop_back();
    return report.substr(report.rfind('\n') + 1);
}

}  // namespace

void ScriptCommands::ExportScript() {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    qm::RomImage& image = *session.image;
    const QFileInfo imageFile(QtPath(image.Path()));
    // Offers the image's folder and its name up to the last dot, so "game.v2.bin" suggests
    // "game.v2.po".
    const qm::gui::TypedSavePath chosen = qm::gui::SaveTypedFileName(
        Host.HostWidget(), QLatin1String(kExportCaption), {kPoType, kCsvType},
        imageFile.dir().filePath(imageFile.completeBaseName() + QStringLiteral(".po")));
    if (chosen.path.isEmpty()) return;  // Cancel
    const QString path = chosen.path;
    // The type is an index into the list passed above, where PO is 0 and CSV is 1. Reordering that
    // list would swap the formats.
    const qm::ScriptFormat format = chosen.type == 1 ? qm::ScriptFormat::Csv : qm::ScriptFormat::Po;
    // Tested before the script is built, because saving to this path would write over the image
    // that is open.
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
        // The block ends the wait cursor before any message is shown. The file is saved only if
        // the text was made, so made has to be tested before saved below.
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

namespace {

// The window's side of an import: its listing, its progress, its preview
// and its write step.
class WindowImport : public qm::ImportHost {
public:
    WindowImport(EditorHost& host, const QString& path) : host_(host), path_(path) {}

    bool ShowListing(qm::ListingMode mode) override {
        // Unapplied edits are asked about first; a file of another listing
        // brings the window to that listing, which asks too.
        if (mode != host_.GetListingMode()) {
            host_.SetListingMode(mode);
            // The host may keep the old listing if the user holds on to an unapplied edit, so the
            // mode is read back rather than assumed.
            return host_.GetListingMode() == mode;
        }
        return host_.MayDiscardEdit();
    }
    const qm::CompressionDictionary* Compression() override { return host_.Compression(); }

    std::unique_ptr<qm::ImportProgress> Begin(qm::ImportStage stage, size_t steps) override {
        using qm::ImportStage;
        // Reading the file and writing show the wait cursor; all but
        // reading the file show their progress, which the user may cancel
        // until the write.
        auto shown = std::make_unique<Stage>(stage == ImportStage::ReadingFile ||
                                             stage == ImportStage::Writing);
        if (stage != ImportStage::ReadingFile)
            shown->Show(host_.HostWidget(), StageLabel(stage), steps,
                        stage != ImportStage::Writing);
        // The caller owns the stage; destroying it ends the progress window and the wait cursor
        // together.
        return shown;
    }

    qm::ImportChoice Choose(const qm::ImportChoiceInput& input) override {
        CImportPreviewDlg dialog(host_.HostWidget());
        ImportPreview plain = MakePreview(path_, input.mode, input.file, input.plain);
        plain.changedSinceExport = static_cast<qint64>(input.changedSinceExport);
        plain.warning = QString::fromUtf8(input.warning.c_str());
        // When the input has no forced plan, the second preview is a copy of the first, so the
        // dialog is given two complete previews either way.
        ImportPreview forced =
            input.forced ? MakePreview(path_, input.mode, input.file, *input.forced) : plain;
        forced.warning = plain.warning;
        dialog.SetPreviews(plain, forced);
        // A row of the preview shows its string in the list behind it; the
        // preview stays open, and Import or Cancel still decides.
        QObject::connect(&dialog, &CImportPreviewDlg::EntryActivated, host_.HostWidget(),
                         [this](int row) { host_.SelectEntry(row); });
        // Closing or rejecting the dialog in any way counts as Cancel; Force is read only after it
        // was accepted.
        if (Prompt::Exec(dialog) != QDialog::Accepted) return qm::ImportChoice::Cancel;
        return dialog.Force() ? qm::ImportChoice::Forced : qm::ImportChoice::AsPlanned;
    }

    bool RunWrite(const std::function<void()>& write) override {
        return host_.RunWrite(kImportCaption, write);
    }

private:
    static QString StageLabel(qm::ImportStage stage) {
        switch (stage) {
            case qm::ImportStage::ReadingImage:
                return QStringLiteral("Reading the image's strings...");
            case qm::ImportStage::Checking:
                return QStringLiteral("Checking the entries...");
            case qm::ImportStage::FindingSpace:
                return QStringLiteral("Finding free space...");
            // Begin opens no progress window for this stage, so the label it shares with Writing
            // is not shown for it.
            case qm::ImportStage::ReadingFile:
            case qm::ImportStage::Writing:
                break;
        }
        return QStringLiteral("Writing the entries...");
    }

    class Stage : public qm::ImportProgress {
    public:
        explicit Stage(bool waitCursor) {
            if (waitCursor) wait_.emplace();
        }
        void Show(QWidget* owner, const QString& label, size_t steps, bool cancellable) {
            progress_.emplace(owner, label, steps, cancellable);
        }
        // Before Show there is no progress window, and so nothing to cancel: the stage then
        // reports that work may go on.
        bool Step(size_t done) override { return !progress_ || progress_->Step(done); }
        bool Cancelled() const override { return progress_ && progress_->Cancelled(); }

    private:
        std::optional<WaitCursor> wait_;
        std::optional<Progress> progress_;  // after the cursor: closed before it goes
    };

    EditorHost& host_;
    QString path_;
};

}  // namespace

void ScriptCommands::ImportScript() {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    const QString path = Prompt::OpenFileName(Host.HostWidget(), QLatin1String(kImportCaption),
                                              QStringLiteral("Translated scripts (*.po *.csv);;") +
                                                  kPoType + QStringLiteral(";;") + kCsvType +
                                                  QStringLiteral(";;All Files (*)"));
    if (path.isEmpty()) return;  // Cancel
    qm::ScriptImportRequest request;
    // The core gets the path in its native form, while WindowImport keeps Qt's form, from which
    // the preview takes the file name.
    request.path = NativePath(path);
    request.format = qm::ScriptFormatForPath(request.path);
    request.run = qm::ImportRun::AskFirst;
    WindowImport window(Host, path);
    // Does not return until the import is over. The preview dialog and the write step both happen
    // inside this call, through window.
    const qm::ScriptImportResult imported = qm::RunImport(session, request, window);
    switch (imported.end) {
        // Ends without a message and without refilling the listing.
        case qm::ImportEnd::Stopped:
            return;
        case qm::ImportEnd::Done:
            break;
        default:
            Host.Report(
                qm::Result::Failed(imported.message + "\nNothing was imported.", kImportFailed));
            return;
    }
    // An import that was kept refills the listing; one rolled back does so only if wrote is set.
    // The refill comes before the report, so the message appears over the current rows.
    const qm::ImportWriteOutcome& outcome = imported.outcome;
    // Rolling back that could not put every byte back leaves changes to show.
    if (!outcome.rolledBack || outcome.wrote) Host.RefreshListing();
    if (outcome.rolledBack) {
        Host.Report(qm::Result::Failed(outcome.failure, kImportFailed));
        return;
    }
    Host.Report(qm::Result::Done(TotalsLine(imported.file, imported.plan), kImportCaption));
}
