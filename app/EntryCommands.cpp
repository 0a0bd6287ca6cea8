#include "app/EntryCommands.h"

#include "actions/edit/TptEdit.h"
#include "actions/listing/Listing.h"
#include "app/EditorHost.h"
#include "dialogs/CTptEntryDlg.h"
#include "dialogs/Prompt.h"
#include "index/EntryTable.h"

void EntryCommands::EditTptEntry() {
    CTptEntryDlg dialog;
    qm::Session& session = Host.GetSession();
    const int index = Host.GetCurrentEntry();
    const qm::TextEntry* entry = qm::EntryAt(session, index);
    // Only a record of the pointer table has a place to write the fields to.
    if (!session.image || !entry || entry->location == qm::FileOffset(0)) return;
    dialog.SetEntry({entry->pointer, entry->sprite, entry->movement});
    qm::gui::Prompt::Exec(dialog);
    if (!dialog.WasAccepted()) return;
    // A new pointer shows its string in the edit box; edits to the old one
    // are applied first or dropped, as the user says.
    if (dialog.GetPointer() != entry->pointer && !Host.MayDiscardEdit()) return;

    qm::TptEditResult result;
    if (!Host.RunWrite("Edit TPT entry", [&] {
            result = qm::ApplyTptEdit(
                session, index,
                qm::TptFields{dialog.GetPointer(), dialog.GetSprite(), dialog.GetMovement()});
        }))
        return;
    if (!result.ok) {
        Host.Report(result);
        return;
    }
    if (!result.pointerChanged) return;
    // The row now names the string at the new pointer; it stays where it is.
    Host.ReplaceRowLabel(index, qm::EntryLabel(session, index, false));
    Host.RedisplayEntry(index);
}
