// Apply Changes: the one way an edited string reaches the image.

#include <QTableView>

#include "actions/Apply.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/Prompt.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

void CEditorDlg::OnApplyChanges() { ApplyEdit(); }

bool CEditorDlg::ApplyEdit()
{
    const int cur = GetCurrentEntry();
    if (!RomImage)
        return false;
    const std::string text = Edit->EditText();
    // The 8-bit text has no form for a character past U+00FF; the check of
    // the characters reads the text as shown, and names them as typed.
    const std::string shown = Edit->ShownTextUtf8();
    const qm::ApplyResult result =
        qm::ApplyChanges(RomImage.get(), cur, text.c_str(), PreventOverwrites != 0, shown.c_str());
    switch (result.outcome) {
    case qm::ApplyResult::Outcome::NoImage:
    case qm::ApplyResult::Outcome::NoEntry:
        return false;
    case qm::ApplyResult::Outcome::TextCut:
    case qm::ApplyResult::Outcome::BracketError:
    case qm::ApplyResult::Outcome::Unshowable:
    case qm::ApplyResult::Outcome::TooLarge:
    case qm::ApplyResult::Outcome::WriteFailed:
        // Nothing was written; the edit box keeps the user's text.
        Prompt::Message(this, QString::fromStdString(result.message),
                        QString::fromStdString(result.caption), PromptIcon::Warning);
        return false;
    case qm::ApplyResult::Outcome::Written:
        break;
    }
    // The refreshed row gets the whole text, not the listing's first 149 characters.
    ReplaceRowLabel(cur, qm::EntryLabel(*RomImage, cur, true));
    if (GetCurrentEntry() != cur)
        SetCurrentRow(cur, false);
    ShowEntry(cur);
    UpdateSizeLabel();
    return true;
}
