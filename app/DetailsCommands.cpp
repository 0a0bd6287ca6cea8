#include "app/DetailsCommands.h"

#include "actions/listing/Details.h"
#include "app/EditorHost.h"
#include "app/EntryCommands.h"
#include "app/Places.h"
#include "dialogs/CDetailsDlg.h"
#include "index/EntryTable.h"

void DetailsCommands::ViewDetails() {
    CDetailsDlg dialog;
    qm::Session& session = Host.GetSession();
    const int index = Host.GetCurrentEntry();
    if (!session.image || !qm::EntryAt(session, index)) return;
    // Leaves this string's description in the InterpreterLog for the window.
    const int size = qm::DetailsDecode(session, index);
    qm::DetailsInput input;
    input.session = &session;
    input.fileName = Host.GetRomFileName();
    input.entryIndex = index;
    input.size = size;
    dialog.SetDetails(input);
    qm::gui::ExecInPlace(dialog);
}

void DetailsCommands::RightClick() {
    // The row being edited keeps its edits; the details are the image's.
    if (!Host.HasUnappliedEdit()) Host.RedisplayEntry(Host.GetCurrentEntry());
    ViewDetails();
}

void DetailsCommands::DoubleClick() {
    if (Host.GetListingMode() == qm::ListingMode::PointerTable)
        Entries.EditTptEntry();
    else
        ViewDetails();
}
