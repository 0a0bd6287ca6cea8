#include "app/SharingCommands.h"

#include "app/EditorHost.h"

void SharingCommands::RunWrite(const std::string&, const std::function<void()>& writes) { writes(); }
void SharingCommands::ImageOpened() {}
void SharingCommands::ImageClosed() {}
void SharingCommands::AfterExpand() {}
void SharingCommands::UndoWrite() {}
void SharingCommands::RedoWrite() {}
void SharingCommands::ToggleBackup() {}
void SharingCommands::CreatePatch() {}
void SharingCommands::FixChecksum() {}
