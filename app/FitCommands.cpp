#include "app/FitCommands.h"

#include "app/EditorHost.h"

void FitCommands::Relocate() {}
void FitCommands::FindReferences() {}
void FitCommands::ToggleCompression() {}
