#pragma once
// Search and Find Next, in the window: the Search dialog, and the text F3
// looks for again.

#include <string>

#include "dialogs/CSearchDlg.h"

class EditorHost;
class QWidget;

class SearchCommands final : public SearchTarget {
public:
    explicit SearchCommands(EditorHost& host) : Host(host) {}
    SearchCommands(const SearchCommands&) = delete;
    SearchCommands& operator=(const SearchCommands&) = delete;

    void Search();    // Edit > Search: the dialog, open until closed
    void FindNext();  // F3: the last search text after the current row; Search before any

    // SearchTarget: Find and F3 find from the current row; the match's row
    // becomes current with the match selected in the edit box, or "String
    // not found." is shown over messageOwner. The text is kept for F3.
    bool CanSearch() const override;
    void FindAndShow(const std::string& text, QWidget* messageOwner) override;
    bool TextIsUtf8() const override;

private:
    EditorHost& Host;
    std::string LastSearchText;
    bool HasSearched = false;
};
