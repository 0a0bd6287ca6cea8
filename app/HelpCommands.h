#pragma once
// The Help menu and the compression notice, in the window: Help (and F1),
// About and Use Compression, each a dialog that writes nothing.

class EditorHost;

class HelpCommands {
public:
    explicit HelpCommands(EditorHost& host) : Host(host) {}
    HelpCommands(const HelpCommands&) = delete;
    HelpCommands& operator=(const HelpCommands&) = delete;

    void ShowHelp();        // Help > Help
    void BindHelpKey();     // F1 anywhere in the window opens the same guide
    void About();           // Help > About
    void UseCompression();  // Options > Use Compression: the notice

private:
    EditorHost& Host;
};
