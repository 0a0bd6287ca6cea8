#include "app/ScriptCommands.h"

#include "app/EditorHost.h"

void ScriptCommands::ExportScript() {}
void ScriptCommands::ImportScript() {}
