#pragma once
// Menu 129 and the binding of every command to its handler, in menu order.

#include <vector>

class CEditorDlg;

// What opening and closing an image do to an item. Close grays every item
// that is not Kept; Open then enables Loaded ones, Expand ROM on an image
// shorter than the expanded layout, and the expanded listing on one as long.
enum class WithImage {
    Kept,      // Open and Close leave it: always there, or the edit box's focus decides
    Loaded,    // there while an image is loaded
    Short,     // there while the image is shorter than the expanded layout
    Expanded,  // there while the image has the expanded layout
    Grayed,    // grayed by Close; what is shown decides the rest
};

struct CommandBinding {
    int id;            // command id, also the action's object name; 0 for a separator
    const char* menu;  // the menu the item is in
    const char* text;  // item text with its & mnemonic
    bool enabled;      // after start-up
    bool checkable;
    bool checked;     // after start-up
    WithImage image;  // what Open and Close do to it
    void (CEditorDlg::*handler)();
    const char* shortcut = nullptr;  // shown in the menu beside the text
};

// The table itself is CEditorDlg::CommandTable(), built inside the class so
// that its rows may name the window's private handlers.
