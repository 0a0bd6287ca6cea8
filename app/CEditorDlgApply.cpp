// Apply Changes: the one way an edited string reaches the image.

#include <QTableView>

#include "actions/edit/Apply.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/PreWriteQuestion.h"

void CEditorDlg::OnApplyChanges() { ApplyEdit(); }

bool CEditorDlg::ApplyEdit() {
    // Every way to apply comes here (the button, the menu, the question
    // about unapplied edits): the text goes into the file as it is now.
    if (!ReloadIfChanged()) return false;
    const int cur = GetCurrentEntry();
    const std::string text = Edit->EditText();
    // The 8-bit text has no form for a character past U+00FF; the check of
    // the characters reads the text as shown, and names them as typed.
    const std::string shown = Edit->ShownTextUtf8();
    qm::ApplyOptions options;
    options.preventOverwrites = PreventOverwrites;
    options.compression = Compression();  // null unless Compress with Dictionary is on
    qm::ApplyResult result;
    const auto apply = [&] {
        return RunWrite("Apply Changes", [&] {
            result = qm::ApplyChanges(Document, cur, text.c_str(), options, shown.c_str());
        });
    };
    if (!apply()) return false;
    // A slip that would write broken game code: written only when the user says so.
    if (result.outcome == qm::ApplyResult::Outcome::PreWriteCheck) {
        if (!WriteAnyway(this, result.message)) return false;
        options.checks = false;
        if (!apply()) return false;
    }
    if (!result.ok) {
        // Part of the text stayed in the file; the step that holds it is
        // the way back.
        if (result.damaged && Action(ID_UNDO_WRITE)->isEnabled())
            result.message +=
                "\nUndo Write puts back the bytes the string held, once the file "
                "can be written again.";
        // Nothing was written; the edit box keeps the user's text. No image
        // or no entry has no message: nothing to apply to.
        Report(result);
        return false;
    }
    // The refreshed row gets the whole text, not the listing's first 149 characters.
    ReplaceRowLabel(cur, qm::EntryLabel(Document, cur, true));
    if (GetCurrentEntry() != cur) SetCurrentRow(cur, false);
    ShowEntry(cur);
    UpdateSizeLabel();
    return true;
}
