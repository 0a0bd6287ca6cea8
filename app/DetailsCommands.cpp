#include "app/DetailsCommands.h"

#include <QSettings>

#include "actions/Details.h"
#include "app/EditorHost.h"
#include "app/EntryCommands.h"
#include "app/Places.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/Prompt.h"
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
    QSettings* places = qm::gui::PlaceSettings();
    if (places) dialog.RestorePlace(*places);
    qm::gui::Prompt::Exec(dialog);
    if (places) dialog.SavePlace(*places);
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
