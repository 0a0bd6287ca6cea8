#include "app/HelpCommands.h"

#include "app/EditorHost.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CCompressionDlg.h"
#include "dialogs/HelpLauncher.h"
#include "dialogs/Prompt.h"

void HelpCommands::ShowHelp() {
    // A guide that could not be shown has had its message box.
    (void)qm::dlg::ShowHelp(Host.HostWidget());
}

void HelpCommands::BindHelpKey() { qm::dlg::BindHelpKey(Host.HostWidget()); }

void HelpCommands::About() {
    CAboutDlg dialog;
    qm::gui::Prompt::Exec(dialog);
}

void HelpCommands::UseCompression() {
    CCompressionDlg dialog;
    qm::gui::Prompt::Exec(dialog);
}
