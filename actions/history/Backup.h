#pragma once
// Back Up Before Writing: a copy of the image as IMAGE.bak beside it, made
// before the first write after the image is opened.

#include <string>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

extern const char* const kBackupErrorCaption;  // "Backup Error"

std::string BackupPath(const std::string& imagePath);  // imagePath + ".bak"

struct [[nodiscard]] BackupResult : Result {
    // message: the refusal with its reason
    std::string path;  // the backup's path
};

// Copies the image to its backup path through FileWriter, replacing an
// older backup (or a link there) whole, so a copy that fails leaves the
// older backup as it was. Refuses a backup path that is the image itself.
BackupResult BackUpImage(const std::string& imagePath);

// The same for an image open in the editor, copied from the open file: the
// bytes its next write changes, even when its path now names another file
// or none (the backup still goes beside that path).
BackupResult BackUpImage(RomImage& image);

}  // namespace qm
