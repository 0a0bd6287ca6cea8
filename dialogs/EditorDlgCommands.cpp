// Commands of the main window that open the secondary dialogs and run the
// tools. Each dialog is a local object of its handler: it collects input or
// shows results; the changes to the image and the window are made here.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QShortcut>

#include "actions/Details.h"
#include "actions/Dump.h"
#include "actions/Expand.h"
#include "actions/Listing.h"
#include "actions/TptEdit.h"
#include "app/CEditorDlg.h"
#include "app/Prompt.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CCompressionDlg.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CSearchDlg.h"
#include "dialogs/CTptEntryDlg.h"
#include "dialogs/HelpLauncher.h"
#include "index/EntryTable.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

namespace {

QString Local(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void CEditorDlg::OnViewDetails()
{
    CDetailsDlg dialog;
    const int index = GetCurrentEntry();
    qm::RomImage* image = GetRomImage();
    if (!image || !qm::EntryAt(index))
        return;
    // Leaves this string's description in the InterpreterLog for the window.
    const int size = qm::DetailsDecode(*image, index);
    dialog.SetDetails(image, RomFileName, index, size);
    Prompt::Exec(dialog);
}

void CEditorDlg::OnRClickList()
{
    ShowEntry(GetCurrentEntry());
    UpdateSizeLabel();
    OnViewDetails();
}

void CEditorDlg::OnDblClickList()
{
    if (ListingMode == qm::PointerTableListing)
        OnEditTptEntry();
    else
        OnViewDetails();
}

void CEditorDlg::OnSearch()
{
    if (!GetRomImage() || qm::EntryTable.count() == 0)
        return;
    CSearchDlg dialog;
    dialog.SetOwner(GetRomImage(), this);
    Prompt::Exec(dialog);
}

void CEditorDlg::OnEditTptEntry()
{
    CTptEntryDlg dialog;
    const int index = GetCurrentEntry();
    qm::RomImage* image = GetRomImage();
    const qm::TextEntry* entry = qm::EntryAt(index);
    // Only a record of the pointer table has a place to write the fields to.
    if (!image || !entry || entry->location == 0)
        return;
    dialog.SetEntry(entry->pointer, entry->sprite, entry->movement);
    Prompt::Exec(dialog);
    if (!dialog.WasAccepted())
        return;

    const qm::TptEditResult result = qm::ApplyTptEdit(
        *image, index, dialog.GetPointer(), dialog.GetSprite(), dialog.GetMovement());
    if (!result.written) {
        Prompt::Message(this, Local(result.error), QStringLiteral("Write Error"),
                        PromptIcon::Warning);
        return;
    }
    if (!result.pointerChanged)
        return;
    // The row now names the string at the new pointer; it stays where it is.
    ReplaceRowLabel(index, qm::EntryLabel(*image, index, false));
    ShowEntry(index);
    UpdateSizeLabel();
}

void CEditorDlg::OnExpandRom()
{
    qm::RomImage* image = GetRomImage();
    if (!image)
        return;
    const qm::ExpandResult result = qm::ExpandImage(*image);
    if (result.result < 0) {
        Prompt::Message(this, Local(result.message), Local(result.caption), PromptIcon::Warning);
        // A stream that could not be reopened is dead: back to no file.
        if (result.imageLost || !image->IsOpen())
            OnFileClose();
        return;
    }
    if (QAction* expand = Action(ID_EXPAND_ROM))
        expand->setEnabled(false);
    if (QAction* listing = Action(ID_EXPANDED_ROM_LISTING))
        listing->setEnabled(true);
    Prompt::Message(this, Local(result.message), Local(result.caption));
}

void CEditorDlg::OnDumpToTextFile()
{
    // The dump lands in the current folder, which Open made the image's.
    const qm::DumpResult result = qm::DumpToTextFile(
        GetRomImage(), ListingMode, QFile::encodeName(QDir::currentPath()).toStdString());
    Prompt::Message(this, Local(result.message), Local(result.caption),
                    result.ok ? PromptIcon::None : PromptIcon::Warning);
}

void CEditorDlg::OnHelpAbout()
{
    CAboutDlg dialog;
    Prompt::Exec(dialog);
}

void CEditorDlg::OnUseCompression()
{
    CCompressionDlg dialog;
    Prompt::Exec(dialog);
}

void CEditorDlg::OnShowHelp()
{
    qm::dlg::ShowHelp(this);
}

// The framework's help key: F1 anywhere in the window opens the same guide.
void CEditorDlg::BindHelpKey()
{
    auto* key = new QShortcut(QKeySequence::HelpContents, this);
    key->setObjectName(QStringLiteral("helpKey"));
    connect(key, &QShortcut::activated, this, &CEditorDlg::OnShowHelp);
}
