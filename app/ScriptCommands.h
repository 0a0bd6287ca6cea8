#pragma once
// The translator's file, in the window: File > Export Script... and File >
// Import Script..., on the core's script actions. An import is planned and
// previewed without writing a byte; only the user's Import writes.

#include <functional>
#include <string>

class EditorHost;

class ScriptCommands {
public:
    explicit ScriptCommands(EditorHost& host) : Host(host) {}
    ScriptCommands(const ScriptCommands&) = delete;
    ScriptCommands& operator=(const ScriptCommands&) = delete;

    // The current listing as a PO or CSV file, as the Save dialog's file
    // type (or the extension typed) says.
    void ExportScript();
    // A translated file: read, planned, previewed, then written as one step.
    void ImportScript();

private:
    EditorHost& Host;
};
