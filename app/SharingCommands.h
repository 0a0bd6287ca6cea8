#pragma once
// The safety net and the release path, in the window: the write history
// (Undo Write, Redo Write), Back Up Before Writing, Create Patch... and Fix
// Checksum, on the core's actions.

#include <functional>
#include <string>

#include "actions/history/WriteHistory.h"
#include "rom/Result.h"

class EditorHost;

class SharingCommands {
public:
    explicit SharingCommands(EditorHost& host);
    SharingCommands(const SharingCommands&) = delete;
    SharingCommands& operator=(const SharingCommands&) = delete;

    // Runs one command's writes as one step of the history, after the backup
    // the first write after open needs, holding the image's write lock.
    // False (reported) when another program holds it: writes did not run.
    [[nodiscard]] bool RunWrite(const std::string& label, const std::function<void()>& writes);
    void ImageOpened();  // a new image: a new history, a new backup
    void ImageClosed();
    // The window read its image's file again, changed by another program;
    // replaced: another file now stands at its path.
    void ImageReloaded(bool replaced);
    // Expand ROM is no step of the history, but it is a write: the backup
    // comes first. False (reported) when it cannot be made.
    [[nodiscard]] bool BeforeExpand();
    void AfterExpand();  // offers to fix the size byte and checksum

    void UndoWrite();
    void RedoWrite();
    void ToggleBackup();
    void CreatePatch();
    void FixChecksum();

    // The backup, when this open still needs one and the option is on; the
    // failure says why it cannot be made and that nothing was written.
    qm::Result BackUpIfDue();
    // A write reached the image: a backup made after it would hold the
    // write, and replace the older copy that does not.
    void WriteLanded() { BackedUp = true; }

private:
    [[nodiscard]] bool BackUpFirst();  // BackUpIfDue, reporting a failure
    void Turn(bool undo);
    void ShowHistoryState();

    EditorHost& Host;
    qm::WriteHistory History;  // the open image's writes
    bool BackupOn = true;
    bool BackedUp = false;              // this open's backup is made, or is too late
    qm::RomImage* Capturing = nullptr;  // the image a RunWrite watches
};
