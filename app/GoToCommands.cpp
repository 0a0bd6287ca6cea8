#include "app/GoToCommands.h"

#include "actions/listing/GoTo.h"
#include "app/EditorHost.h"
#include "dialogs/CGoToDlg.h"

void GoToCommands::GoTo() {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    CGoToDlg dialog(Host.HostWidget());
    dialog.SetLineCount(session.EntryTable.count());
    if (qm::gui::Prompt::Exec(dialog) != QDialog::Accepted) return;

    // UTF-8, as the message that echoes a refused text is shown.
    const qm::GoToParse parsed = qm::ParseGoTo(dialog.Typed().toStdString());
    if (!parsed.ok) {
        Host.Report(parsed);
        return;
    }
    const qm::GoToRow found = qm::FindGoToRow(session, Host.GetListingMode(), parsed.target);
    if (!found.ok) {
        // Not finding is an answer, not a fault: no warning sign.
        Host.Report(found, nullptr, qm::gui::PromptIcon::None);
        return;
    }
    Host.SelectEntry(found.row);  // asks about unapplied edits first
}
