#include "app/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/DetailsCommands.h"
#include "app/EntryCommands.h"
#include "app/FitCommands.h"
#include "app/GoToCommands.h"
#include "app/HelpCommands.h"
#include "app/ImageCommands.h"
#include "app/ScriptCommands.h"
#include "app/SearchCommands.h"
#include "app/SharingCommands.h"
#include "app/TableCommands.h"

namespace {

// The commands that neither read nor write the open image.
bool ReadsImage(int id) {
    switch (id) {
        case ID_FILE_OPEN:
        case ID_FILE_CLOSE:
        case ID_FILE_EXIT:
        case ID_EDIT_UNDO:
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_PASTE:
        case ID_BACK_UP_BEFORE_WRITING:
        case ID_PREVENT_OVERWRITES:
        case ID_USE_COMPRESSION:
        case ID_COMPRESS_WITH_DICTIONARY:
        case ID_SHOW_HELP:
        case ID_HELP_ABOUT:
            return false;
        default:
            return true;
    }
}

}  // namespace

const std::vector<CommandBinding>& CEditorDlg::CommandTable() {
    using D = CEditorDlg;
    constexpr bool on = true, off = false;
    constexpr WithImage K = WithImage::Kept, L = WithImage::Loaded, S = WithImage::Short,
                        X = WithImage::Expanded, G = WithImage::Grayed;
    // id, menu, text, enabled, checkable, checked (after start-up), with an image,
    // handler, shortcut
    static const std::vector<CommandBinding> table = {
        {ID_FILE_OPEN, "&File", "&Open", on, off, off, K, &D::OnFileOpen, "Ctrl+O"},
        {ID_FILE_CLOSE, "&File", "&Close", off, off, off, L, &D::OnFileCloseCommand, "Ctrl+W"},
        {0, "&File", nullptr, off, off, off, K, nullptr},
        {ID_EXPORT_SCRIPT, "&File", "&Export Script...", off, off, off, L, &D::OnExportScript},
        {ID_IMPORT_SCRIPT, "&File", "&Import Script...", off, off, off, L, &D::OnImportScript},
        {ID_CREATE_PATCH, "&File", "Create &Patch...", off, off, off, L, &D::OnCreatePatch},
        {0, "&File", nullptr, off, off, off, K, nullptr},
        {ID_FILE_EXIT, "&File", "E&xit", on, off, off, K, &D::OnFileExit},

        {ID_EDIT_UNDO, "&Edit", "&Undo", off, off, off, K, &D::OnEditUndo},
        {0, "&Edit", nullptr, off, off, off, K, nullptr},
        {ID_UNDO_WRITE, "&Edit", "Undo &Write", off, off, off, G, &D::OnUndoWrite, "Ctrl+Alt+Z"},
        {ID_REDO_WRITE, "&Edit", "Re&do Write", off, off, off, G, &D::OnRedoWrite, "Ctrl+Alt+Y"},
        {0, "&Edit", nullptr, off, off, off, K, nullptr},
        {ID_EDIT_CUT, "&Edit", "Cu&t", off, off, off, K, &D::OnEditCut},
        {ID_EDIT_COPY, "&Edit", "&Copy", off, off, off, K, &D::OnEditCopy},
        {ID_EDIT_PASTE, "&Edit", "&Paste", off, off, off, K, &D::OnEditPaste},
        {0, "&Edit", nullptr, off, off, off, K, nullptr},
        {ID_SEARCH, "&Edit", "&Search", off, off, off, L, &D::OnSearch, "Ctrl+F"},
        {ID_FIND_NEXT, "&Edit", "Find &Next", off, off, off, K, &D::OnFindNext, "F3"},
        {ID_GO_TO, "&Edit", "&Go To...", off, off, off, L, &D::OnGoTo, "Ctrl+G"},
        {0, "&Edit", nullptr, off, off, off, K, nullptr},
        {ID_APPLY_CHANGES, "&Edit", "&Apply Changes", off, off, off, K, &D::OnApplyChanges,
         "Ctrl+Return"},
        {ID_RELOCATE, "&Edit", "&Relocate to Free Space", off, off, off, G, &D::OnRelocate},

        {ID_EXPAND_ROM, "&Tools", "&Expand ROM", off, off, off, S, &D::OnExpandRom},
        {ID_EDIT_TPT_ENTRY, "&Tools", "Edit &TPT entry", off, off, off, G, &D::OnEditTptEntry},
        {ID_VIEW_DETAILS, "&Tools", "&View current details", off, off, off, L, &D::OnViewDetails},
        {0, "&Tools", nullptr, off, off, off, K, nullptr},
        {ID_DUMP_TO_TEXT_FILE, "&Tools", "&Dump to text file", off, off, off, L,
         &D::OnDumpToTextFile},
        {0, "&Tools", nullptr, off, off, off, K, nullptr},
        {ID_FIND_REFERENCES, "&Tools", "Find &References", off, off, off, L, &D::OnFindReferences},
        {ID_FIX_CHECKSUM, "&Tools", "Fix &Checksum", off, off, off, L, &D::OnFixChecksum},

        {ID_POINTER_TABLE_LISTING, "&Options", "&Pointer table listing", off, on, on, L,
         &D::OnPointerTableListing},
        {ID_RAW_TEXT_LISTING, "&Options", "&Raw text listing", off, on, off, L,
         &D::OnRawTextListing},
        {ID_EXPANDED_ROM_LISTING, "&Options", "&Expanded ROM listing", off, on, off, X,
         &D::OnExpandedRomListing},
        {0, "&Options", nullptr, off, off, off, K, nullptr},
        {ID_DISPLAY_TEXT_AND_CODES, "&Options", "Display &text and codes", off, on, on, L,
         &D::OnDisplayTextAndCodes},
        {ID_DISPLAY_CODES_ONLY, "&Options", "Display &codes only", off, on, off, L,
         &D::OnDisplayCodesOnly},
        {0, "&Options", nullptr, off, off, off, K, nullptr},
        {ID_USE_COMPRESSION, "&Options", "Use Co&mpression", off, on, off, L, &D::OnUseCompression},
        {ID_PREVENT_OVERWRITES, "&Options", "Prevent &Overwrites", off, on, on, L,
         &D::OnPreventOverwrites},
        {ID_COMPRESS_WITH_DICTIONARY, "&Options", "Compress with &Dictionary", off, on, off, L,
         &D::OnCompressWithDictionary},
        {0, "&Options", nullptr, off, off, off, K, nullptr},
        {ID_BACK_UP_BEFORE_WRITING, "&Options", "&Back Up Before Writing", off, on, on, L,
         &D::OnBackUpBeforeWriting},
        {0, "&Options", nullptr, off, off, off, K, nullptr},
        {ID_CHARACTER_TABLE, "&Options", "C&haracter Table...", off, off, off, L,
         &D::OnCharacterTable},
        {ID_NO_CHARACTER_TABLE, "&Options", "&No Character Table", off, on, on, L,
         &D::OnNoCharacterTable},

        {ID_SHOW_HELP, "&Help", "&Help", on, off, off, K, &D::OnShowHelp},
        {ID_HELP_ABOUT, "&Help", "&About", on, off, off, K, &D::OnHelpAbout},
    };
    return table;
}

void CEditorDlg::OnSearch() { Finder->Search(); }
void CEditorDlg::OnFindNext() { Finder->FindNext(); }
void CEditorDlg::OnViewDetails() { Details->ViewDetails(); }
void CEditorDlg::OnRClickList() { Details->RightClick(); }
void CEditorDlg::OnDblClickList() { Details->DoubleClick(); }
void CEditorDlg::OnEditTptEntry() { Entries->EditTptEntry(); }
void CEditorDlg::OnExpandRom() { Images->ExpandRom(); }
void CEditorDlg::OnDumpToTextFile() { Images->DumpToTextFile(); }
void CEditorDlg::OnHelpAbout() { Help->About(); }
void CEditorDlg::OnUseCompression() { Help->UseCompression(); }
void CEditorDlg::OnShowHelp() { Help->ShowHelp(); }
void CEditorDlg::BindHelpKey() { Help->BindHelpKey(); }
void CEditorDlg::OnUndoWrite() { Sharing->UndoWrite(); }
void CEditorDlg::OnRedoWrite() { Sharing->RedoWrite(); }
void CEditorDlg::OnRelocate() { Fit->Relocate(); }
void CEditorDlg::OnFindReferences() { Fit->FindReferences(); }
void CEditorDlg::OnCompressWithDictionary() {
    Fit->ToggleCompression();
    UpdateSizeLabel();
}
void CEditorDlg::OnBackUpBeforeWriting() { Sharing->ToggleBackup(); }
void CEditorDlg::OnExportScript() { Scripts->ExportScript(); }
void CEditorDlg::OnImportScript() { Scripts->ImportScript(); }
void CEditorDlg::OnCreatePatch() { Sharing->CreatePatch(); }
void CEditorDlg::OnFixChecksum() { Sharing->FixChecksum(); }
void CEditorDlg::OnCharacterTable() { Tables->ChooseTable(); }
void CEditorDlg::OnNoCharacterTable() { Tables->NoTable(); }
void CEditorDlg::OnGoTo() { Jumps->GoTo(); }

void CEditorDlg::SetEnabledWithImage(long imageSize) {
    const bool loaded = imageSize >= 0;
    const bool expanded = qm::IsExpanded(imageSize);
    for (const CommandBinding& row : CommandTable()) {
        switch (row.image) {
            case WithImage::Kept:
                break;
            case WithImage::Loaded:
                SetEnabled(row.id, loaded);
                break;
            case WithImage::Short:
                SetEnabled(row.id, loaded && !expanded);
                break;
            case WithImage::Expanded:
                SetEnabled(row.id, loaded && expanded);
                break;
            case WithImage::Grayed:
                if (!loaded) SetEnabled(row.id, false);
                break;
        }
    }
}

void CEditorDlg::BuildMenu() {
    QMenu* menu = nullptr;
    for (const CommandBinding& row : CommandTable()) {
        const QString title = QString::fromLatin1(row.menu);
        if (!menu || menu->title() != title) menu = menuBar()->addMenu(title);
        if (row.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(row.text));
        action->setObjectName(QString::number(row.id));
        if (row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setCheckable(row.checkable);
        action->setChecked(row.checked);
        action->setEnabled(row.enabled);
        Actions[row.id] = action;
        // Check marks belong to the handlers, as with a plain menu: undo the
        // toggle Qt makes before it reports the trigger.
        const auto handler = row.handler;
        const bool readsImage = ReadsImage(row.id);
        connect(action, &QAction::triggered, this,
                [this, action, handler, readsImage](bool checked) {
                    if (action->isCheckable()) action->setChecked(!checked);
                    // What the command reads of the image is the file as it is now.
                    if (readsImage && Document.image && !ReloadIfChanged()) return;
                    (this->*handler)();
                });
    }
    // Find Next and the Apply Changes command are there whenever Search is:
    // while an image is loaded.
    for (int id : {ID_FIND_NEXT, ID_APPLY_CHANGES})
        connect(Action(ID_SEARCH), &QAction::enabledChanged, Action(id), &QAction::setEnabled);
    // The keypad's Enter applies too.
    QAction* apply = Action(ID_APPLY_CHANGES);
    apply->setShortcuts({apply->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

// The notifications of the controls, beside the commands above.
void CEditorDlg::BindNotifications() {
    // EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS of edit box 1001
    connect(Edit, &CEditBox::userChanged, this, &CEditorDlg::UpdateSizeLabel);
    connect(Edit, &CEditBox::focusEntered, this, &CEditorDlg::OnSetFocusEdit);
    connect(Edit, &CEditBox::focusLeft, this, &CEditorDlg::OnKillFocusEdit);
    // BN_CLICKED of button 1002
    connect(ApplyButton, &QPushButton::clicked, this, &CEditorDlg::OnApplyChanges);
    // List 32774: a click, a keyboard move (after the move, so the entry moved
    // to is shown), a double click and a right click.
    connect(ListView, &QTableView::pressed, this, &CEditorDlg::OnClickList);
    connect(ListView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!MovingMark) OnClickList();
    });
    connect(ListView, &QTableView::doubleClicked, this, &CEditorDlg::OnDblClickList);
    connect(ListView, &QTableView::customContextMenuRequested, this, &CEditorDlg::OnRClickList);
}
