// File commands, the Edit commands on the edit box, and opening an image.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>

#include "Version.h"
#include "actions/edit/AddHeader.h"
#include "actions/history/Journal.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/CEntryListModel.h"
#include "app/SharingCommands.h"
#include "app/TableCommands.h"
#include "dialogs/NativePath.h"
#include "dialogs/Prompt.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

namespace {

// Both markers are filled by a single call to arg, so a percent sign inside the version text could
// not be taken for the second marker.
QString Caption(const char* state) {
    return QStringLiteral("Quillmark %1 - %2")
        .arg(QLatin1String(qm::kVersion), QLatin1String(state));
}
const char* const kOpenFailedCaption = "Cannot Open ROM";
const char* const kChangedCaption = "Image Changed";
const char* const kImageFilter = "SNES ROM (*.smc *.sfc *.fig);;All Files (*)";

// After the refusal of an image that looks like EarthBound without its
// copier header: offers a copy with the header, never over that image or the
// one loaded. Returns the copy's path, or empty when none was made.
QString SaveCopyWithHeader(CEditorDlg* owner, const QString& path, const qm::RomImage* loaded) {
    const std::string in = qm::gui::NativePath(path);
    // The question is put only when the file passes the header test; anything but Yes ends here
    // with an empty path, which the caller takes as no copy.
    if (!qm::LooksLikeHeaderlessEarthBound(in) ||
        Prompt::Message(owner, QString::fromLatin1(qm::kHeaderlessQuestion),
                        QStringLiteral("No Copier Header"), PromptIcon::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return {};
    const QFileInfo info(path);
    // The name proposed lies in the refused image's own folder. Only the last suffix is dropped,
    // so "game.v1.sfc" gives "game.v1 (header).smc".
    QString out = Prompt::SaveFileName(
        owner, QStringLiteral("Save With Header"), QString::fromLatin1(kImageFilter),
        info.dir().filePath(info.completeBaseName() + QStringLiteral(" (header).smc")));
    if (out.isEmpty()) return {};
    qm::AddHeaderRequest request;
    request.in = in;
    request.out = qm::gui::NativePath(out);
    request.replaceExisting = true;  // the Save dialog asked
    if (loaded) request.keep.push_back(loaded->Path());
    qm::AddHeaderResult copied = qm::AddCopierHeader(request);
    if (!copied.ok) {
        copied.caption = "Copy Not Saved";
        owner->Report(copied);
        return {};
    }
    return out;
}

// A journal beside the image: an earlier write to it was cut short. Asked
// before anything is read from it, so the listing shows the bytes settled.
void SettleInterruptedWrite(CEditorDlg* owner, qm::RomImage& image) {
    const qm::JournalReadResult journal = qm::ReadJournal(image.Path(), image.SizeNow().value);
    if (journal.state == qm::JournalReadResult::State::None) return;
    if (!journal.ok) {
        // Damaged, or another file's: left alone, and writes stay refused.
        owner->Report(journal);
        return;
    }
    // Any answer but Yes gives false, and the journal is still settled below, just without putting
    // the bytes back.
    const bool putBack =
        Prompt::Message(owner, QString::fromStdString(qm::InterruptedWriteQuestion(image.Path())),
                        QString::fromLatin1(qm::kJournalCaption), PromptIcon::Question,
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    const qm::SettleResult settled = qm::SettleJournal(image, putBack);
    if (!settled.ok) owner->Report(settled);
}

}  // namespace

void CEditorDlg::OnFileOpen() {
    // Asked before the file dialog appears. If the user answers No and then cancels the dialog,
    // nothing has been touched and the edit box still holds the text.
    if (!MayDiscardEdit()) return;
    const QString path = Prompt::OpenFileName(this, tr("Open"), QString::fromLatin1(kImageFilter));
    if (path.isEmpty()) return;  // Cancel
    OpenImageFile(path);
}

void CEditorDlg::OpenImageFile(const QString& path) {
    qm::OpenRomResult opened = qm::OpenRom(qm::gui::NativePath(path));
    switch (opened.outcome) {
        case qm::OpenRomResult::Outcome::CannotOpen:
            opened.caption = kOpenFailedCaption;
            Report(opened);
            return;
        case qm::OpenRomResult::Outcome::RefusedMother2:
        case qm::OpenRomResult::Outcome::RefusedUnknown: {
            // A refusal is no fault: its box has no warning sign.
            Report(opened, this, PromptIcon::None);
            if (opened.outcome != qm::OpenRomResult::Outcome::RefusedUnknown) return;
            const QString copy = SaveCopyWithHeader(this, path, Document.image.get());
            // The copy goes through the whole of opening again, checks included, as if the user
            // had chosen it.
            if (!copy.isEmpty()) OpenImageFile(copy);
            return;
        }
        case qm::OpenRomResult::Outcome::Accepted:
            break;
    }

    SettleInterruptedWrite(this, *opened.image);
    // Only an accepted image moves the current directory, so dumps land beside it.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    // Set ahead of OnFileClose, which leaves this name alone.
    RomFileName = opened.image->FileName();
    // Puts the window back to the pointer table listing with no remembered rows. It has to run
    // before the new image is moved into Document, because it resets Document.image and would
    // destroy it.
    OnFileClose();
    Document.image = std::move(opened.image);
    Sharing->ImageOpened();
    Tables->ImageOpened();
    Edit->SetTextKind(Document.Table != nullptr, Document.Table && Document.Table->LineBreaks());
    Model->SetUtf8(Document.Table != nullptr);

    setWindowTitle(Caption("File Loaded"));
    MovingMark = true;
    Model->Clear();
    MovingMark = false;
    ListView->setEnabled(true);
    Edit->setEnabled(true);
    SetEnabledWithImage(qm::RomFileSize(*Document.image));

    FillEntryList();
}

bool CEditorDlg::ReloadIfChanged(const std::string& note) {
    if (!Document.image) return false;
    const qm::FileChange change = Document.image->ChangeSinceLoaded();
    if (change == qm::FileChange::None) return true;
    std::string message =
        Document.image->Path() + " was changed by another program since it was read.";
    if (!note.empty()) message += "\n" + note;
    const bool replaced = change == qm::FileChange::Replaced;
    // Looked up before ReloadImage, which tells Sharing about the replaced file; the message
    // depends on what could be undone until now.
    if (replaced && (Action(ID_UNDO_WRITE)->isEnabled() || Action(ID_REDO_WRITE)->isEnabled()))
        message +=
            "\nUndo Write and Redo Write are gone: their writes went to the file that "
            "was replaced.";
    qm::OpenRomResult failed;
    const int dropped = ReloadImage(replaced, &failed);
    if (dropped >= 0)
        message += "\nThe changes to line " + std::to_string(dropped + 1) +
                   " were not kept: the line no longer lists the string they were made to.";
    Report(qm::Result::Failed(message, kChangedCaption), nullptr, PromptIcon::Information);
    // Reopening failed and the window is back in its no-file state; this second box gives the
    // reason.
    if (!Document.image) Report(failed);
    return Document.image != nullptr;
}

// Notes the row, the edited string's pointer and the typed text, swaps the image, refills the
// list, then puts back what still fits. The notes must come first, because FillEntryList resets
// ShownRow and overwrites the edit box.
int CEditorDlg::ReloadImage(bool replaced, qm::OpenRomResult* failed) {
    // A copy, since the image holding the path is replaced or closed below.
    const std::string path = Document.image->Path();
    const int row = GetCurrentEntry();
    const int editedRow = HasUnappliedEdit() ? ShownRow : -1;
    const qm::TextEntry* edited = qm::EntryAt(Document, editedRow);
    const qm::SnesAddress editedPointer = edited ? edited->pointer : qm::SnesAddress(-1);
    QString typed = Edit->document()->toRawText();
    // Qt's raw text separates paragraphs with U+2029; they become newlines so that setPlainText
    // can restore the same lines.
    typed.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    // The file at the path now: one renamed over the image is the image.
    qm::OpenRomResult opened = qm::OpenRom(path);
    if (!opened.ok) {
        if (opened.caption.empty()) opened.caption = kOpenFailedCaption;
        *failed = std::move(opened);
        // The old image is not kept as a fallback: the window closes it, and the caller recognises
        // the failure by the null Document.image.
        OnFileClose();
        return -1;
    }
    Document.image = std::move(opened.image);
    RomFileName = Document.image->FileName();
    // Another file has none of the history's writes, nor its backup.
    Sharing->ImageReloaded(replaced);
    const long size = qm::RomFileSize(*Document.image);
    SetEnabledWithImage(size);
    // The file may have shrunk below the expanded size. The mode is set directly because
    // SetListingMode would ask about the unapplied edits and fill the list itself.
    if (Listing == qm::ListingMode::ExpandedRom && !qm::IsExpanded(size)) {
        Listing = qm::ListingMode::PointerTable;
        SetChecked(ID_POINTER_TABLE_LISTING, true);
        SetChecked(ID_EXPANDED_ROM_LISTING, false);
    }
    FillEntryList();
    const int count = static_cast<int>(Document.EntryTable.count());
    // FillEntryList already ends on row 0, so only a later row needs a move. With 30 entries left,
    // row 40 becomes row 29. MoveToRow is used because SelectEntry could ask about edits.
    if (row > 0 && count > 0) MoveToRow(row < count ? row : count - 1);
    if (editedRow < 0) return -1;
    // Kept only over the string they were made to.
    const qm::TextEntry* now = qm::EntryAt(Document, editedRow);
    // Edits made to row 12 are dropped if only 10 entries remain: the move above ended on row 9,
    // so 12 is returned. The same row with another pointer is dropped too.
    if (editedRow != ShownRow || !now || now->pointer != editedPointer) return editedRow;
    Edit->setPlainText(typed);  // as typed: still unapplied
    // The label was last measured on the freshly read string; this measures the typed text and
    // restores the bold.
    UpdateSizeLabel();
    return -1;
}

// Asks nothing, so a caller that must protect unapplied edits calls MayDiscardEdit first. It also
// runs with no image loaded, as when the first file is opened.
void CEditorDlg::OnFileClose() {
    // With the image gone HasUnappliedEdit is false, so clearing the controls below cannot count
    // as an edit.
    Document.image.reset();
    Sharing->ImageClosed();
    Tables->ImageClosed();
    Edit->SetTextKind(false, false);
    Model->SetUtf8(false);
    setWindowTitle(Caption("No File Loaded"));

    MovingMark = true;
    Model->Clear();
    MovingMark = false;
    ListView->setEnabled(false);
    Edit->setEnabled(false);

    Edit->SetEditText(std::string());
    SizeLabel->clear();
    CurrentSizeLabel->clear();
    LineLabel->clear();

    SetEnabledWithImage(-1);
    SetChecked(ID_POINTER_TABLE_LISTING, true);
    SetChecked(ID_RAW_TEXT_LISTING, false);
    SetChecked(ID_EXPANDED_ROM_LISTING, false);
    // Assigned directly, since SetListingMode would record a row for the listing being left.
    Listing = qm::ListingMode::PointerTable;
    ListingRows.clear();

    OnKillFocusEdit();
}

void CEditorDlg::OnFileCloseCommand() {
    if (MayDiscardEdit()) OnFileClose();
}

void CEditorDlg::OnFileExit() {
    if (!MayDiscardEdit()) return;
    // Closing the image first means that nothing run by close() can find an unapplied edit and ask
    // a second time.
    OnFileClose();
    close();
}

void CEditorDlg::OnSetFocusEdit() {
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) SetEnabled(id, true);
}

// Also called by OnFileClose, so the four items are disabled there without waiting for the edit
// box to lose focus.
void CEditorDlg::OnKillFocusEdit() {
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) SetEnabled(id, false);
}

void CEditorDlg::OnEditUndo() { Edit->undo(); }
void CEditorDlg::OnEditCut() { Edit->cut(); }
void CEditorDlg::OnEditCopy() { Edit->copy(); }
void CEditorDlg::OnEditPaste() { Edit->paste(); }
