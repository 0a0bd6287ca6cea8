#pragma once
// Menu 129 and the binding of every command to its handler, in menu order.

#include <vector>

class CEditorDlg;

struct CommandBinding {
    int id;            // command id, also the action's object name; 0 for a separator
    const char* menu;  // the menu the item is in
    const char* text;  // item text with its & mnemonic
    bool enabled;      // after start-up
    bool checkable;
    bool checked;      // after start-up
    void (CEditorDlg::*handler)();
    const char* shortcut = nullptr;  // shown in the menu beside the text
};

const std::vector<CommandBinding>& CommandTable();
