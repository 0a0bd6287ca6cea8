#pragma once
// The translator's file, in the window: File > Export Script... and File >
// Import Script..., on the core's script actions.

#include <functional>
#include <string>

class EditorHost;

class ScriptCommands {
public:
    explicit ScriptCommands(EditorHost& host) : Host(host) {}
    ScriptCommands(const ScriptCommands&) = delete;
    ScriptCommands& operator=(const ScriptCommands&) = delete;

    void ExportScript();
    void ImportScript();

private:
    EditorHost& Host;
};
