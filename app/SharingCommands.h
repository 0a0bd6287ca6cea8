#pragma once
// The safety net and the release path, in the window: the write history
// (Undo Write, Redo Write), Back Up Before Writing, Create Patch... and Fix
// Checksum, on the core's actions.

#include <functional>
#include <string>

class EditorHost;

class SharingCommands {
public:
    explicit SharingCommands(EditorHost& host) : Host(host) {}
    SharingCommands(const SharingCommands&) = delete;
    SharingCommands& operator=(const SharingCommands&) = delete;

    // Runs one command's writes as one step of the history, after the backup
    // the first write after open needs.
    void RunWrite(const std::string& label, const std::function<void()>& writes);
    void ImageOpened();  // a new image: a new history, a new backup
    void ImageClosed();
    void AfterExpand();  // offers to fix the size byte and checksum

    void UndoWrite();
    void RedoWrite();
    void ToggleBackup();
    void CreatePatch();
    void FixChecksum();

private:
    EditorHost& Host;
};
