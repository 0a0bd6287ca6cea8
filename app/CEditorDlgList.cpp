// The entry list, the display of the current entry, and the options that
// change what is listed and how it is shown.

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>

#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/CEntryListModel.h"
#include "app/FitCommands.h"
#include "dialogs/EightBit.h"
#include "dialogs/Prompt.h"
#include "dialogs/WaitCursor.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;
using qm::gui::WaitCursor;

namespace {

// The template's widths were drawn for a narrow font; a label grows to its
// text rather than cut it.
void SetLabel(QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
}

}  // namespace

void CEditorDlg::FillEntryList() {
    if (!Document.image) return;
    WaitCursor wait;  // a fill decodes every listed string
    ShownRow = -1;
    Fit->ForgetReferences();  // another image, or one changed
    MovingMark = true;
    Model->Rebuild([this](qm::LabelList& labels) { qm::FillListing(Document, Listing, labels); });
    MovingMark = false;
    if (Document.EntryTable.count() == 0) {
        // Nothing listed: an empty edit box, "Line: 0/0", nothing to edit.
        Present(qm::ShowEntryText(Document, -1, Display, Listing));
        ShowEntry(-1);
    } else {
        SetCurrentRow(0, false);
        ShowEntry(0);
    }
    UpdateSizeLabel();
}

void CEditorDlg::RefreshListing() {
    if (!Document.image) return;
    const int row = GetCurrentEntry();
    FillEntryList();
    const int count = static_cast<int>(Document.EntryTable.count());
    if (row > 0 && count > 0) MoveToRow(row < count ? row : count - 1);
}

std::string CEditorDlg::GetEditText() const { return Edit->EditText(); }
std::string CEditorDlg::GetShownText() const { return Edit->ShownTextUtf8(); }

void CEditorDlg::ShowEntry(int index) {
    if (index != -1 && Document.image && qm::EntryAt(Document, index)) {
        Present(qm::ShowEntryText(Document, index, Display, Listing));
        ShownRow = index;
    }
    SetChecked(ID_PREVENT_OVERWRITES, PreventOverwrites);
    Fit->UpdateCommands();  // Relocate follows the row and the listing
}

void CEditorDlg::Present(const qm::ShownEntry& shown) {
    Edit->SetEditText(shown.editText);
    SetLabel(LineLabel, shown.lineLabel);
    SetLabel(SizeLabel, shown.sizeLabel);
    SetEnabled(ID_EDIT_TPT_ENTRY, shown.tptEditable);
}

void CEditorDlg::UpdateSizeLabel() {
    const std::string text = Edit->EditText();
    // Bold while the edit box holds changes that were not applied.
    QFont font = CurrentSizeLabel->font();
    font.setBold(HasUnappliedEdit());
    CurrentSizeLabel->setFont(font);
    SetLabel(CurrentSizeLabel, Fit->CurrentSizeLabel(text));  // compressed while that is on
}

void CEditorDlg::SetCurrentRow(int row, bool select) {
    MovingMark = true;
    const QModelIndex index = Model->index(row, 0);
    ListView->selectionModel()->setCurrentIndex(
        index, select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    MovingMark = false;
}

int CEditorDlg::GetCurrentEntry() const {
    const QModelIndex current = ListView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CEditorDlg::SelectEntry(int index) {
    if (index < 0 || index >= Model->rowCount()) return;
    // Showing a row, even the same one, replaces the edit box's text.
    if (!MayDiscardEdit()) return;
    MoveToRow(index);
}

void CEditorDlg::MoveToRow(int index) {
    if (index < 0 || index >= Model->rowCount()) return;
    SetCurrentRow(index, true);
    ListView->scrollTo(Model->index(index, 0), QAbstractItemView::EnsureVisible);
    ShowEntry(index);
    UpdateSizeLabel();
}

void CEditorDlg::OnClickList() {
    // A click on the row being edited keeps the edits; a move to another
    // row was asked about before it was made.
    const int row = GetCurrentEntry();
    if (row == ShownRow && HasUnappliedEdit()) return;
    ShowEntry(row);
    UpdateSizeLabel();
}

bool CEditorDlg::HasUnappliedEdit() const {
    return Document.image && ShownRow >= 0 && Edit->IsChanged();
}

bool CEditorDlg::MayDiscardEdit() {
    if (!HasUnappliedEdit()) return true;
    const QMessageBox::StandardButton answer =
        Prompt::Message(this, tr("Apply the changes to line %1?").arg(ShownRow + 1),
                        QStringLiteral("Unapplied Changes"), PromptIcon::Question,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    switch (answer) {
        case QMessageBox::Yes:
            return ApplyEdit();
        case QMessageBox::No:
            return true;
        default:
            return false;  // Cancel, Escape or the close box: stay with the text
    }
}

void CEditorDlg::OnPreventOverwrites() {
    PreventOverwrites = !PreventOverwrites;
    ShowEntry(-1);
}

void CEditorDlg::SetListingMode(qm::ListingMode mode) {
    // A new listing shows another string in the edit box.
    if (mode != Listing && !MayDiscardEdit()) return;
    const qm::ListingMode old = Listing;
    Listing = mode;
    SetChecked(ID_POINTER_TABLE_LISTING, mode == qm::ListingMode::PointerTable);
    SetChecked(ID_EXPANDED_ROM_LISTING, mode == qm::ListingMode::ExpandedRom);
    SetChecked(ID_RAW_TEXT_LISTING, mode == qm::ListingMode::RawText);
    if (mode == old) return;
    ListingRows[old] = GetCurrentEntry();
    FillEntryList();
    // Back to a listing: its row as the user left it.
    const auto kept = ListingRows.find(mode);
    const int count = static_cast<int>(Document.EntryTable.count());
    if (kept != ListingRows.end() && kept->second > 0 && count > 0)
        MoveToRow(kept->second < count ? kept->second : count - 1);
}

void CEditorDlg::OnPointerTableListing() { SetListingMode(qm::ListingMode::PointerTable); }
void CEditorDlg::OnRawTextListing() { SetListingMode(qm::ListingMode::RawText); }
void CEditorDlg::OnExpandedRomListing() { SetListingMode(qm::ListingMode::ExpandedRom); }

void CEditorDlg::SetDisplayMode(qm::DisplayMode mode) {
    const int cur = GetCurrentEntry();
    if (Display == mode || !MayDiscardEdit()) return;
    SetChecked(ID_DISPLAY_TEXT_AND_CODES, mode == qm::DisplayMode::TextAndCodes);
    SetChecked(ID_DISPLAY_CODES_ONLY, mode == qm::DisplayMode::CodesOnly);
    Display = mode;
    if (Document.image) {
        ShowEntry(cur);
        UpdateSizeLabel();
    }
}

void CEditorDlg::OnDisplayTextAndCodes() { SetDisplayMode(qm::DisplayMode::TextAndCodes); }
void CEditorDlg::OnDisplayCodesOnly() { SetDisplayMode(qm::DisplayMode::CodesOnly); }
