#pragma once
// Making translations fit, in the window: Compress with Dictionary, Relocate to
// Free Space and Find References, on the core's actions.

#include <functional>
#include <string>

class EditorHost;

class FitCommands {
public:
    explicit FitCommands(EditorHost& host) : Host(host) {}
    FitCommands(const FitCommands&) = delete;
    FitCommands& operator=(const FitCommands&) = delete;

    void Relocate();           // Edit > Relocate to Free Space
    void FindReferences();     // Tools > Find References
    void ToggleCompression();  // Options > Compress with Dictionary
    bool Compressing() const { return CompressOn; }

private:
    EditorHost& Host;
    bool CompressOn = false;
};
