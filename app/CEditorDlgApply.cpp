// Apply Changes: the one way an edited string reaches the image.

#include <QTableView>

#include "actions/Apply.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"

void CEditorDlg::OnApplyChanges() { ApplyEdit(); }

bool CEditorDlg::ApplyEdit() {
    const int cur = GetCurrentEntry();
    if (!Document.image) return false;
    const std::string text = Edit->EditText();
    // The 8-bit text has no form for a character past U+00FF; the check of
    // the characters reads the text as shown, and names them as typed.
    const std::string shown = Edit->ShownTextUtf8();
    qm::ApplyOptions options;
    options.preventOverwrites = PreventOverwrites;
    options.compression = Compression();  // null unless Compress with Dictionary is on
    qm::ApplyResult result;
    RunWrite("Apply Changes", [&] {
        result = qm::ApplyChanges(Document, cur, text.c_str(), options, shown.c_str());
    });
    if (!result.ok) {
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
