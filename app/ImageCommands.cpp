#include "app/ImageCommands.h"

#include <QDir>

#include "actions/edit/Expand.h"
#include "actions/listing/Dump.h"
#include "app/EditorHost.h"
#include "dialogs/NativePath.h"

void ImageCommands::ExpandRom() {
    qm::RomImage* image = Host.GetSession().image.get();
    if (!image) return;
    // Locked from the backup to the last byte of filler.
    if (const qm::Result locked = image->LockForWriting(); !locked.ok) {
        Host.Report(qm::Result::Failed(locked.message + "\nNothing was written.", locked.caption));
        return;
    }
    const bool backedUp = Host.BeforeExpand();
    const qm::ExpandResult result = backedUp ? qm::ExpandImage(*image) : qm::ExpandResult{};
    image->UnlockForWriting();
    if (!backedUp) return;
    if (!result.ok) {
        Host.Report(result);
        // A stream that could not be reopened is dead: back to no file.
        if (result.imageLost || !image->IsOpen()) Host.CloseImage();
        return;
    }
    Host.Report(result);
    Host.ImageExpanded();
}

void ImageCommands::DumpToTextFile() {
    // The dump lands in the current folder, which Open made the image's.
    Host.Report(qm::DumpToTextFile(Host.GetSession(), Host.GetListingMode(),
                                   qm::gui::NativePath(QDir::currentPath())));
}
