#pragma once
// Opening the user guide: where it is looked for, and the one call that hands
// it to the desktop's browser, which tests can replace to watch it.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace qm::dlg {

// Folders that may hold the guide's index.html, in the order they are tried:
// beside the build output of the program, then the installed documentation.
QStringList HelpFolders();
// The guide's table of contents, or empty when no folder holds it.
QString FindHelpIndex();

// Opens the guide at its contents; a missing guide or a browser that cannot
// be started gets a message box. True when the guide was handed over.
bool ShowHelp(QWidget* owner);

// F1 in window opens the guide, as the Help command does.
void BindHelpKey(QWidget* window);

// --- For tests ---
using UrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpenerForTesting(UrlOpener opener);              // null: the desktop's browser
void SetHelpFoldersForTesting(const QStringList& folders);  // empty: the usual folders

}  // namespace qm::dlg
