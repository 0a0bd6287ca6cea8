#pragma once
// The editor's one top-level window: the entry list, the edit box, the labels
// and the menu through which every command is reached.
//
// The window itself is CEditorDlg.cpp (the controls and what EditorHost
// asks of it), CEditorDlgFile.cpp (File and Edit), CEditorDlgList.cpp (the
// list, the edit box and the options), CEditorDlgApply.cpp (Apply Changes)
// and CommandTable.cpp (the menu, whose rows name the window's own handlers
// or a feature's owner's). Each feature has an owner of its own in app/
// (SearchCommands, DetailsCommands, EntryCommands, ImageCommands,
// HelpCommands, FitCommands, ScriptCommands, SharingCommands, TableCommands,
// GoToCommands, PreviewCommands) that reaches the window only as its
// EditorHost; the dialogs, in dialogs/, know nothing of the window.

#include <QMainWindow>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "app/CommandIds.h"
#include "app/CommandTable.h"
#include "app/EditorHost.h"
#include "dialogs/Prompt.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

class QAction;
class QCloseEvent;
class QLabel;
class QSettings;
class QTableView;
class QPushButton;
class CEditBox;
class CEntryListModel;
class DetailsCommands;
class EntryCommands;
class FitCommands;
class GoToCommands;
class HelpCommands;
class ImageCommands;
class PreviewCommands;
class ScriptCommands;
class SearchCommands;
class SharingCommands;
class TableCommands;

class CEditorDlg : public QMainWindow, public EditorHost {
    Q_OBJECT

public:
    explicit CEditorDlg(QWidget* parent = nullptr);
    ~CEditorDlg() override;

    // What the commands of dialogs/ read. The session, and its image, are
    // owned here; borrowers never close the image. Null while none is loaded.
    qm::RomImage* GetRomImage() const { return Document.image.get(); }
    bool GetPreventOverwrites() const { return PreventOverwrites; }

    // EditorHost: what the features' owners ask of the window.
    QWidget* HostWidget() override { return this; }
    qm::Session& GetSession() override { return Document; }
    const std::string& GetRomFileName() const override { return RomFileName; }
    qm::ListingMode GetListingMode() const override { return Listing; }
    qm::DisplayMode GetDisplayMode() const override { return Display; }
    int GetCurrentEntry() const override;
    std::string GetEditText() const override;
    std::string GetShownText() const override;
    bool MayDiscardEdit() override;
    void SelectEntry(int index) override;
    void SetListingMode(qm::ListingMode mode) override;
    void RefreshListing() override;
    void Report(const qm::Result& result, QWidget* owner = nullptr,
                qm::gui::PromptIcon failureIcon = qm::gui::PromptIcon::Warning) override;
    [[nodiscard]] bool RunWrite(const std::string& label,
                                const std::function<void()>& writes) override;
    const qm::CompressionDictionary* Compression() override;
    void SetCommandEnabled(int id, bool enabled) override { SetEnabled(id, enabled); }
    void SetCommandChecked(int id, bool checked) override { SetChecked(id, checked); }
    int GetShownEntry() const override { return ShownRow; }
    void RedisplayEntry(int row) override;
    void SelectEditText(size_t begin, size_t end) override;
    void ImageExpanded() override;
    bool BeforeExpand() override;
    void CloseImage() override { OnFileClose(); }
    void SetCommandText(int id, const std::string& text) override;
    void CharacterTableChanged() override;

    // The menu action of a command id, or null.
    QAction* Action(int id) const;
    // Menu 129, in menu order: every command and its handler, on the window
    // or on a feature's owner.
    static const std::vector<CommandBinding>& CommandTable();
    // The list's rows; ReplaceRowLabel relabels one row (Apply Changes, the
    // pointer-table editor) without rebuilding the listing.
    CEntryListModel* ListModel() const { return Model; }
    void ReplaceRowLabel(int row, std::string label) override;
    QTableView* List() const { return ListView; }
    CEditBox* EditBox() const { return Edit; }

    // Opens an image as File/Open does once a file is chosen: refusals and
    // failures get their message box and change nothing.
    void OpenImageFile(const QString& path);

    // Before a command: when another program changed the image's file since
    // the window read it (or put another file at its path), says so, reads
    // the file at the path again and refills the list, keeping unapplied
    // edits in the edit box. False when no image is loaded after that.
    bool ReloadIfChanged(const std::string& note = std::string()) override;

    // The window's size and place between runs; the program restores them
    // at start-up and saves them when the window closes.
    void RestorePlace(QSettings& settings);
    void SavePlace(QSettings& settings) const;

    // Unapplied edits. True when the edit box's text differs from the string
    // it was given. MayDiscardEdit asks "Apply the changes to line N?" when
    // it does: Yes applies them, No drops them; false means stay (Cancel, or
    // Yes and the text was refused).
    bool HasUnappliedEdit() const override;

    // The list and the display of the current entry; for tests and the
    // commands that move the mark or change how the text is measured.
    void UpdateSizeLabel() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's own handlers: reached through the menu's actions (by
    // object name in the tests), the list's and the edit box's signals. The
    // features' commands are their owners' methods, named by the menu's rows.
    void FillEntryList();
    void ShowEntry(int index);
    // ReloadIfChanged's reload; the row whose unapplied edits could not be
    // kept, or -1. *failed says why the file could not be opened again.
    int ReloadImage(bool replaced, qm::OpenRomResult* failed);

    // File and Edit commands.
    void OnFileOpen();
    void OnFileClose();         // also the way back to the no-file state
    void OnFileCloseCommand();  // File/Close: asks about unapplied edits first
    void OnFileExit();
    void OnEditUndo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnSetFocusEdit();
    void OnKillFocusEdit();

    // List events and options.
    void OnClickList();
    void OnApplyChanges();
    bool ApplyEdit();  // Apply Changes; true when the text was written
    void OnPreventOverwrites();
    void OnPointerTableListing();
    void OnRawTextListing();
    void OnExpandedRomListing();
    void OnDisplayTextAndCodes();
    void OnDisplayCodesOnly();

    void BuildControls();
    void BuildMenu();          // CommandTable.cpp
    void BindNotifications();  // CommandTable.cpp
    void SetDisplayMode(qm::DisplayMode mode);
    void Present(const qm::ShownEntry& shown);
    void MoveToRow(int index);  // SelectEntry without the question
    // Moves the mark; select also moves the highlight to the row.
    void SetCurrentRow(int row, bool select);
    void SetEnabled(int id, bool enabled);
    // The items the table's WithImage column names, for an image of that
    // size; -1 for none loaded.
    void SetEnabledWithImage(long imageSize);
    void SetChecked(int id, bool checked);

    bool PreventOverwrites = false;
    qm::DisplayMode Display = qm::DisplayMode::TextAndCodes;
    std::string RomFileName;
    qm::ListingMode Listing = qm::ListingMode::PointerTable;
    qm::Session Document;  // the open image, its dictionary, listing and log

    CEntryListModel* Model = nullptr;  // child of the window, holds the labels
    QTableView* ListView = nullptr;
    CEditBox* Edit = nullptr;
    QPushButton* ApplyButton = nullptr;
    QLabel* LineLabel = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* CurrentSizeLabel = nullptr;
    std::unordered_map<int, QAction*> Actions;
    bool MovingMark = false;  // the program, not the user, moves the mark
    int ShownRow = -1;        // the row whose string the edit box was given
    // The row each listing showed when the user left it, while the image is open.
    std::map<qm::ListingMode, int> ListingRows;

    // The features' owners; each reaches the window only as its EditorHost,
    // and the menu's rows name their methods through these members.
    std::unique_ptr<SearchCommands> Finder;    // Search, Find Next
    std::unique_ptr<EntryCommands> Entries;    // the entry editor
    std::unique_ptr<DetailsCommands> Details;  // the details, the list's clicks
    std::unique_ptr<ImageCommands> Images;     // Expand ROM, Dump to text file
    std::unique_ptr<HelpCommands> Help;        // Help, About, the compression notice
    std::unique_ptr<FitCommands> Fit;          // compression, relocation, references
    std::unique_ptr<ScriptCommands> Scripts;   // export and import of the script
    std::unique_ptr<SharingCommands> Sharing;  // write history, backup, patch, checksum
    std::unique_ptr<TableCommands> Tables;     // the character table
    std::unique_ptr<GoToCommands> Jumps;       // Go To
    std::unique_ptr<PreviewCommands> Preview;  // the in-game preview, the fonts out and back
};
