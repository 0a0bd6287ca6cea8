#include "app/SearchCommands.h"

#include <algorithm>

#include "actions/listing/Search.h"
#include "app/EditorHost.h"
#include "dialogs/Prompt.h"

bool SearchCommands::CanSearch() const { return Host.GetSession().image != nullptr; }

void SearchCommands::Search() {
    // An empty listing gets the dialog too: Find then finds nothing.
    if (!CanSearch()) return;
    CSearchDlg dialog;
    dialog.SetOwner(this);
    qm::gui::Prompt::Exec(dialog);
}

void SearchCommands::FindNext() {
    if (!CanSearch()) return;
    if (!HasSearched) {
        Search();
        return;
    }
    FindAndShow(LastSearchText, Host.HostWidget());
}

void SearchCommands::FindAndShow(const std::string& text, QWidget* messageOwner) {
    if (!CanSearch()) return;
    LastSearchText = text;
    HasSearched = true;
    const qm::FindResult result = qm::FindNext(Host.GetSession(), Host.GetCurrentEntry(), text);
    if (!result.ok) {
        // Not finding is an answer, not a fault: no warning sign.
        Host.Report(result, messageOwner, qm::gui::PromptIcon::None);
        return;
    }
    const int found = result.row;
    Host.SelectEntry(found);
    if (Host.GetCurrentEntry() != found || Host.GetShownEntry() != found)
        return;  // the user stayed with unapplied edits
    // The match itself, selected in the edit box: the first place the text
    // holds it, compared as the search compares (a to z in either case).
    const std::string shown = Host.GetEditText();
    const auto upper = [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    };
    std::string hay(shown.size(), '\0'), needle(text.size(), '\0');
    std::transform(shown.begin(), shown.end(), hay.begin(), upper);
    std::transform(text.begin(), text.end(), needle.begin(), upper);
    const size_t at = hay.find(needle);
    if (at == std::string::npos)
        return;  // codes only: the box shows bytes, not the text searched for
    Host.SelectEditText(at, at + needle.size());
}

bool SearchCommands::TextIsUtf8() const { return Host.GetSession().Table != nullptr; }
