// Apply Changes: the one way an edited string reaches the image.

#include <QTableView>

#include "actions/Apply.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/Prompt.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

void CEditorDlg::OnApplyChanges()
{
    const int cur = GetCurrentEntry();
    if (!RomImage)
        return;
    const std::string text = Edit->EditText();
    const qm::ApplyResult result =
        qm::ApplyChanges(RomImage.get(), cur, text.c_str(), PreventOverwrites != 0);
    switch (result.outcome) {
    case qm::ApplyResult::Outcome::NoImage:
    case qm::ApplyResult::Outcome::NoEntry:
        return;
    case qm::ApplyResult::Outcome::TextCut:
    case qm::ApplyResult::Outcome::BracketError:
    case qm::ApplyResult::Outcome::TooLarge:
    case qm::ApplyResult::Outcome::WriteFailed:
        // Nothing was written; the edit box keeps the user's text.
        Prompt::Message(this, QString::fromStdString(result.message),
                        QString::fromStdString(result.caption), PromptIcon::Warning);
        return;
    case qm::ApplyResult::Outcome::Written:
        break;
    }
    // The refreshed row gets the whole text, not the listing's first 149 characters.
    ReplaceRowLabel(cur, qm::EntryLabel(*RomImage, cur, true));
    if (GetCurrentEntry() != cur)
        SetCurrentRow(cur, false);
    ShowEntry(cur);
    UpdateSizeLabel();
}
