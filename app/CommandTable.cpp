/*
 * Builds the window's menus from one static table and keeps their items in step with the open
 * image. Each row gives an item's place, its state after start-up, how opening and closing an
 * image affect it, and the handler to run. BuildMenu turns the rows into actions and routes every
 * trigger through one lambda, which may reload the image before the handler runs.
 * SetEnabledWithImage later walks the same rows to enable or gray the items by image size, so it
 * relies on the actions BuildMenu stored. BindNotifications connects the edit box, the Apply
 * button and the list, which need no row.
 */
#include "app/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/DetailsCommands.h"
#include "app/EntryCommands.h"
#include "app/FitCommands.h"
#include "app/GoToCommands.h"
#include "app/HelpCommands.h"
#include "app/ImageCommands.h"
#include "app/PreviewCommands.h"
#include "app/ScriptCommands.h"
#include "app/SearchCommands.h"
#include "app/SharingCommands.h"
#include "app/TableCommands.h"

namespace {

// The commands that neither read nor write the open image.
bool ReadsImage(int id) {
    // False lets a command run without the check for a changed file that BuildMenu's trigger makes
    // first. The cases listed here are the exceptions.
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
        // An id that is not listed gets the check, so a newly added command is covered unless it
        // is named above.
        default:
            return true;
    }
}

// A feature's command: command, on the owner the window holds in owner,
// found when the item is chosen; the row names the owner's handler itself.
template <typename Owner>
CommandHandler Owned(std::unique_ptr<Owner> CEditorDlg::*owner, void (Owner::*command)()) {
    // The lambda captures two member pointers and no object, so the static table can be built
    // before any owner exists and is not tied to one window. The unique_ptr is dereferenced
    // without a test, so the window must hold the owner by the time the item is chosen.
    return [owner, command](CEditorDlg& window) { ((*(window.*owner)).*command)(); };
}

CommandBinding Separator(const char* menu) {
    // Id 0 makes BuildMenu add a separator and move on before it reads the null text or handler.
    // Kept makes SetEnabledWithImage pass the row over, so no action is looked up under id 0.
    return {0, menu, nullptr, ItemKind::GrayedCommand, WithImage::Kept, nullptr};
}

}  // namespace

const std::vector<CommandBinding>& CEditorDlg::CommandTable() {
    using D = CEditorDlg;
    // The kind sets only the state after start-up; the image column decides what changes later.
    // Use Compression, for example, is Off and L: it starts unchecked and grayed, and opening an
    // image enables it without touching its mark.
    constexpr ItemKind Cmd = ItemKind::Command, Gray = ItemKind::GrayedCommand,
                       Off = ItemKind::OptionOff, On = ItemKind::OptionOn;
    constexpr WithImage K = WithImage::Kept, L = WithImage::Loaded, S = WithImage::Short,
                        X = WithImage::Expanded, G = WithImage::Grayed;
    // id, menu, text, kind (and state after start-up), with an image, handler, shortcut
    static const std::vector<CommandBinding> table = {
        {ID_FILE_OPEN, "&File", "&Open", Cmd, K, &D::OnFileOpen, "Ctrl+O"},
        {ID_FILE_CLOSE, "&File", "&Close", Gray, L, &D::OnFileCloseCommand, "Ctrl+W"},
        Separator("&File"),
        {ID_EXPORT_SCRIPT, "&File", "&Export Script...", Gray, L,
         Owned(&D::Scripts, &ScriptCommands::ExportScript)},
        {ID_IMPORT_SCRIPT, "&File", "&Import Script...", Gray, L,
         Owned(&D::Scripts, &ScriptCommands::ImportScript)},
        {ID_CREATE_PATCH, "&File", "Create &Patch...", Gray, L,
         Owned(&D::Sharing, &SharingCommands::CreatePatch)},
        Separator("&File"),
        {ID_FILE_EXIT, "&File", "E&xit", Cmd, K, &D::OnFileExit},

        {ID_EDIT_UNDO, "&Edit", "&Undo", Gray, K, &D::OnEditUndo},
        Separator("&Edit"),
        {ID_UNDO_WRITE, "&Edit", "Undo &Write", Gray, G,
         Owned(&D::Sharing, &SharingCommands::UndoWrite), "Ctrl+Alt+Z"},
        {ID_REDO_WRITE, "&Edit", "Re&do Write", Gray, G,
         Owned(&D::Sharing, &SharingCommands::RedoWrite), "Ctrl+Alt+Y"},
        Separator("&Edit"),
        {ID_EDIT_CUT, "&Edit", "Cu&t", Gray, K, &D::OnEditCut},
        {ID_EDIT_COPY, "&Edit", "&Copy", Gray, K, &D::OnEditCopy},
        {ID_EDIT_PASTE, "&Edit", "&Paste", Gray, K, &D::OnEditPaste},
        Separator("&Edit"),
        {ID_SEARCH, "&Edit", "&Search", Gray, L, Owned(&D::Finder, &SearchCommands::Search),
         "Ctrl+F"},
        {ID_FIND_NEXT, "&Edit", "Find &Next", Gray, K, Owned(&D::Finder, &SearchCommands::FindNext),
         "F3"},
        {ID_GO_TO, "&Edit", "&Go To...", Gray, L, Owned(&D::Jumps, &GoToCommands::GoTo), "Ctrl+G"},
        Separator("&Edit"),
        {ID_APPLY_CHANGES, "&Edit", "&Apply Changes", Gray, K, &D::OnApplyChanges, "Ctrl+Return"},
        {ID_RELOCATE, "&Edit", "&Relocate to Free Space", Gray, G,
         Owned(&D::Fit, &FitCommands::Relocate)},

        {ID_EXPAND_ROM, "&Tools", "&Expand ROM", Gray, S,
         Owned(&D::Images, &ImageCommands::ExpandRom)},
        {ID_EDIT_TPT_ENTRY, "&Tools", "Edit &TPT entry", Gray, G,
         Owned(&D::Entries, &EntryCommands::EditTptEntry)},
        {ID_VIEW_DETAILS, "&Tools", "&View current details", Gray, L,
         Owned(&D::Details, &DetailsCommands::ViewDetails)},
        Separator("&Tools"),
        {ID_DUMP_TO_TEXT_FILE, "&Tools", "&Dump to text file", Gray, L,
         Owned(&D::Images, &ImageCommands::DumpToTextFile)},
        Separator("&Tools"),
        {ID_FIND_REFERENCES, "&Tools", "Find &References", Gray, L,
         Owned(&D::Fit, &FitCommands::FindReferences)},
        {ID_FIX_CHECKSUM, "&Tools", "Fix &Checksum", Gray, L,
         Owned(&D::Sharing, &SharingCommands::FixChecksum)},
        Separator("&Tools"),
        {ID_IN_GAME_PREVIEW, "&Tools", "In-Game &Preview", Gray, L,
         Owned(&D::Preview, &PreviewCommands::ShowPreview)},
        {ID_EXPORT_FONT, "&Tools", "Export &Font...", Gray, L,
         Owned(&D::Preview, &PreviewCommands::ExportFont)},
        {ID_IMPORT_FONT, "&Tools", "&Import Font...", Gray, L,
         Owned(&D::Preview, &PreviewCommands::ImportFont)},

        {ID_POINTER_TABLE_LISTING, "&Options", "&Pointer table listing", On, L,
         &D::OnPointerTableListing},
        {ID_RAW_TEXT_LISTING, "&Options", "&Raw text listing", Off, L, &D::OnRawTextListing},
        {ID_EXPANDED_ROM_LISTING, "&Options", "&Expanded ROM listing", Off, X,
         &D::OnExpandedRomListing},
        Separator("&Options"),
        {ID_DISPLAY_TEXT_AND_CODES, "&Options", "Display &text and codes", On, L,
         &D::OnDisplayTextAndCodes},
        {ID_DISPLAY_CODES_ONLY, "&Options", "Display &codes only", Off, L, &D::OnDisplayCodesOnly},
        Separator("&Options"),
        {ID_USE_COMPRESSION, "&Options", "Use Co&mpression", Off, L,
         Owned(&D::Help, &HelpCommands::UseCompression)},
        {ID_PREVENT_OVERWRITES, "&Options", "Prevent &Overwrites", On, L, &D::OnPreventOverwrites},
        {ID_COMPRESS_WITH_DICTIONARY, "&Options", "Compress with &Dictionary", Off, L,
         Owned(&D::Fit, &FitCommands::ToggleCompression)},
        Separator("&Options"),
        {ID_BACK_UP_BEFORE_WRITING, "&Options", "&Back Up Before Writing", On, L,
         Owned(&D::Sharing, &SharingCommands::ToggleBackup)},
        Separator("&Options"),
        {ID_CHARACTER_TABLE, "&Options", "C&haracter Table...", Gray, L,
         Owned(&D::Tables, &TableCommands::ChooseTable)},
        {ID_NO_CHARACTER_TABLE, "&Options", "&No Character Table", On, L,
         Owned(&D::Tables, &TableCommands::NoTable)},

        {ID_SHOW_HELP, "&Help", "&Help", Cmd, K, Owned(&D::Help, &HelpCommands::ShowHelp)},
        {ID_HELP_ABOUT, "&Help", "&About", Cmd, K, Owned(&D::Help, &HelpCommands::About)},
    };
    // The table is built on the first call and lives until the program ends, so callers may keep
    // references to its rows.
    return table;
}

void CEditorDlg::SetEnabledWithImage(long imageSize) {
    // A negative size stands for no image; a size of 0 still counts as loaded.
    const bool loaded = imageSize >= 0;
    const bool expanded = qm::IsExpanded(imageSize);
    for (const CommandBinding& row : CommandTable()) {
        switch (row.image) {
            case WithImage::Kept:
                break;
            case WithImage::Loaded:
                // When this changes the state of Search, Find Next and Apply Changes follow
                // through the enabledChanged connections made in BuildMenu, although their own
                // rows are Kept.
                SetEnabled(row.id, loaded);
                break;
            case WithImage::Short:
                // Both tests are needed: "not expanded" alone could also hold with no image. With
                // a size of -1, loaded is false and the item is grayed whatever IsExpanded
                // answers.
                SetEnabled(row.id, loaded && !expanded);
                break;
            case WithImage::Expanded:
                SetEnabled(row.id, loaded && expanded);
                break;
            case WithImage::Grayed:
                // Loading an image leaves these items as they are, because an image alone does not
                // make them usable; other code enables them.
                if (!loaded) SetEnabled(row.id, false);
                break;
        }
    }
}

void CEditorDlg::BuildMenu() {
    QMenu* menu = nullptr;
    for (const CommandBinding& row : CommandTable()) {
        const QString title = QString::fromLatin1(row.menu);
        // Only the previous row's menu is compared, so the rows of one menu must stand together in
        // the table. A "&File" row placed after the "&Edit" rows would open a second File menu.
        if (!menu || menu->title() != title) menu = menuBar()->addMenu(title);
        if (row.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(row.text));
        // The action can be found by its id as text, "32771" for Open.
        action->setObjectName(QString::number(row.id));
        if (row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setCheckable(row.Checkable());
        // An OptionOn row is checked but not enabled, so Prevent Overwrites starts out ticked and
        // grayed.
        action->setChecked(row.Checked());
        action->setEnabled(row.Enabled());
        Actions[row.id] = action;
        // Check marks belong to the handlers, as with a plain menu: undo the
        // toggle Qt makes before it reports the trigger.
        const CommandHandler& handler = row.handler;
        // Worked out once here and captured by value, as is the handler, so the lambda does not
        // depend on this loop's variables.
        const bool readsImage = ReadsImage(row.id);
        connect(action, &QAction::triggered, this,
                [this, action, handler, readsImage](bool checked) {
                    // Prevent Overwrites starts checked: a click makes Qt clear the mark and pass
                    // false, and this sets it to true again. The handler therefore finds the state
                    // from before the click. Restoring comes before the reload, so a command given
                    // up there leaves its mark unchanged. setChecked does not emit triggered, so
                    // the lambda is not entered again.
                    if (action->isCheckable()) action->setChecked(!checked);
                    // What the command reads of the image is the file as it is now.
                    if (readsImage && Document.image && !ReloadIfChanged()) return;
                    // Reached when the command needs no check, when no image is open, or when an
                    // image is still loaded after the check.
                    handler(*this);
                });
    }
    // Find Next and the Apply Changes command are there whenever Search is:
    // while an image is loaded.
    for (int id : {ID_FIND_NEXT, ID_APPLY_CHANGES})
        connect(Action(ID_SEARCH), &QAction::enabledChanged, Action(id), &QAction::setEnabled);
    // The keypad's Enter applies too.
    QAction* apply = Action(ID_APPLY_CHANGES);
    // setShortcuts replaces the whole list, so the table's Ctrl+Return is passed in again, and
    // first, as the primary shortcut.
    apply->setShortcuts({apply->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

// The notifications of the controls, beside the commands above.
void CEditorDlg::BindNotifications() {
    // EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS of edit box 1001
    connect(Edit, &CEditBox::userChanged, this, &CEditorDlg::UpdateSizeLabel);
    // Every change of the text, typed or a row shown, reaches the preview.
    connect(Edit, &QPlainTextEdit::textChanged, this, [this] { Preview->Follow(); });
    connect(Edit, &CEditBox::focusEntered, this, &CEditorDlg::OnSetFocusEdit);
    connect(Edit, &CEditBox::focusLeft, this, &CEditorDlg::OnKillFocusEdit);
    // BN_CLICKED of button 1002
    connect(ApplyButton, &QPushButton::clicked, this, &CEditorDlg::OnApplyChanges);
    // List 32774: a click, a keyboard move (after the move, so the entry moved
    // to is shown), a double click and a right click.
    connect(ListView, &QTableView::pressed, this, &CEditorDlg::OnClickList);
    // The selection model belongs to the model set on the view, so that model must be set before
    // this runs; setting another later would leave this connection on the old selection model.
    // While MovingMark is set, a change of the current row does not count as the user's move and
    // shows nothing.
    connect(ListView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!MovingMark) OnClickList();
    });
    // Details is looked up when the signal arrives, not when it is connected, so it must be held
    // by the first double click or right click.
    connect(ListView, &QTableView::doubleClicked, this, [this] { Details->DoubleClick(); });
    connect(ListView, &QTableView::customContextMenuRequested, this,
            [this] { Details->RightClick(); });
}
