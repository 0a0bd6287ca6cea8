// Commands of the main window that open the secondary dialogs and run the
// tools. Each dialog is a local object of its handler: it collects input or
// shows results; the changes to the image and the window are made here.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextCursor>
#include <algorithm>

#include "actions/Details.h"
#include "actions/Dump.h"
#include "actions/Expand.h"
#include "actions/Listing.h"
#include "actions/Search.h"
#include "actions/TptEdit.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/Places.h"
#include "app/SharingCommands.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CCompressionDlg.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CSearchDlg.h"
#include "dialogs/CTptEntryDlg.h"
#include "dialogs/EightBit.h"
#include "dialogs/HelpLauncher.h"
#include "dialogs/Prompt.h"
#include "index/EntryTable.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

void CEditorDlg::OnViewDetails() {
    CDetailsDlg dialog;
    const int index = GetCurrentEntry();
    if (!Document.image || !qm::EntryAt(Document, index)) return;
    // Leaves this string's description in the InterpreterLog for the window.
    const int size = qm::DetailsDecode(Document, index);
    qm::DetailsInput input;
    input.session = &Document;
    input.fileName = RomFileName;
    input.entryIndex = index;
    input.size = size;
    dialog.SetDetails(input);
    QSettings* places = qm::gui::PlaceSettings();
    if (places) dialog.RestorePlace(*places);
    Prompt::Exec(dialog);
    if (places) dialog.SavePlace(*places);
}

void CEditorDlg::OnRClickList() {
    // The row being edited keeps its edits; the details are the image's.
    if (!HasUnappliedEdit()) {
        ShowEntry(GetCurrentEntry());
        UpdateSizeLabel();
    }
    OnViewDetails();
}

void CEditorDlg::OnDblClickList() {
    if (Listing == qm::ListingMode::PointerTable)
        OnEditTptEntry();
    else
        OnViewDetails();
}

void CEditorDlg::OnSearch() {
    // An empty listing gets the dialog too: Find then finds nothing.
    if (!GetRomImage()) return;
    CSearchDlg dialog;
    dialog.SetOwner(this);
    Prompt::Exec(dialog);
}

void CEditorDlg::OnFindNext() {
    if (!GetRomImage()) return;
    if (!HasSearched) {
        OnSearch();
        return;
    }
    FindAndShow(LastSearchText, this);
}

void CEditorDlg::FindAndShow(const std::string& text, QWidget* messageOwner) {
    qm::RomImage* image = GetRomImage();
    if (!image) return;
    LastSearchText = text;
    HasSearched = true;
    const qm::FindResult result = qm::FindNext(Document, GetCurrentEntry(), text);
    if (!result.ok) {
        // Not finding is an answer, not a fault: no warning sign.
        Report(result, messageOwner, PromptIcon::None);
        return;
    }
    const int found = result.row;
    SelectEntry(found);
    if (GetCurrentEntry() != found || ShownRow != found)
        return;  // the user stayed with unapplied edits
    // The match itself, selected in the edit box: the first place the text
    // holds it, compared as the search compares (a to z in either case).
    const std::string shown = Edit->EditText();
    const auto upper = [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    };
    std::string hay(shown.size(), '\0'), needle(text.size(), '\0');
    std::transform(shown.begin(), shown.end(), hay.begin(), upper);
    std::transform(text.begin(), text.end(), needle.begin(), upper);
    const size_t at = hay.find(needle);
    if (at == std::string::npos)
        return;  // codes only: the box shows bytes, not the text searched for
    const QString boxText = Edit->document()->toRawText();
    QTextCursor cursor = Edit->textCursor();
    cursor.setPosition(qm::gui::EightBitToQStringIndex(boxText, at));
    cursor.setPosition(qm::gui::EightBitToQStringIndex(boxText, at + needle.size()),
                       QTextCursor::KeepAnchor);
    Edit->setTextCursor(cursor);
}

void CEditorDlg::OnEditTptEntry() {
    CTptEntryDlg dialog;
    const int index = GetCurrentEntry();
    const qm::TextEntry* entry = qm::EntryAt(Document, index);
    // Only a record of the pointer table has a place to write the fields to.
    if (!Document.image || !entry || entry->location == 0) return;
    dialog.SetEntry(entry->pointer, entry->sprite, entry->movement);
    Prompt::Exec(dialog);
    if (!dialog.WasAccepted()) return;
    // A new pointer shows its string in the edit box; edits to the old one
    // are applied first or dropped, as the user says.
    if (dialog.GetPointer() != static_cast<uint32_t>(entry->pointer) && !MayDiscardEdit()) return;

    qm::TptEditResult result;
    RunWrite("Edit TPT entry", [&] {
        result = qm::ApplyTptEdit(Document, index,
                                  qm::TptFields{static_cast<int32_t>(dialog.GetPointer()),
                                                dialog.GetSprite(), dialog.GetMovement()});
    });
    if (!result.ok) {
        Report(result);
        return;
    }
    if (!result.pointerChanged) return;
    // The row now names the string at the new pointer; it stays where it is.
    ReplaceRowLabel(index, qm::EntryLabel(Document, index, false));
    ShowEntry(index);
    UpdateSizeLabel();
}

void CEditorDlg::OnExpandRom() {
    qm::RomImage* image = GetRomImage();
    if (!image || !Sharing->BeforeExpand()) return;
    const qm::ExpandResult result = qm::ExpandImage(*image);
    if (!result.ok) {
        Report(result);
        // A stream that could not be reopened is dead: back to no file.
        if (result.imageLost || !image->IsOpen()) OnFileClose();
        return;
    }
    if (QAction* expand = Action(ID_EXPAND_ROM)) expand->setEnabled(false);
    if (QAction* listing = Action(ID_EXPANDED_ROM_LISTING)) listing->setEnabled(true);
    Report(result);
    Sharing->AfterExpand();
}

void CEditorDlg::OnDumpToTextFile() {
    // The dump lands in the current folder, which Open made the image's.
    Report(qm::DumpToTextFile(Document, Listing,
                              QFile::encodeName(QDir::currentPath()).toStdString()));
}

void CEditorDlg::OnHelpAbout() {
    CAboutDlg dialog;
    Prompt::Exec(dialog);
}

void CEditorDlg::OnUseCompression() {
    CCompressionDlg dialog;
    Prompt::Exec(dialog);
}

void CEditorDlg::OnShowHelp() { qm::dlg::ShowHelp(this); }

// The framework's help key: F1 anywhere in the window opens the same guide.
void CEditorDlg::BindHelpKey() { qm::dlg::BindHelpKey(this); }
