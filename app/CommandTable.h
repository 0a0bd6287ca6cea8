#pragma once
// Menu 129 and the binding of every command to its handler, in menu order.

#include <functional>
#include <vector>

class CEditorDlg;

// What kind of item a row is, and its state after start-up.
enum class ItemKind {
    Command,        // a plain item, enabled from the start
    GrayedCommand,  // a plain item, grayed until an image, the edit box or Search enables it
    OptionOff,      // a check-mark item, grayed until an image is loaded, unchecked
    OptionOn,       // a check-mark item, grayed until an image is loaded, checked
};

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

// A command run on the window that chose it: one of the window's own
// handlers, or a feature's owner's method reached through the window's
// member that holds it.
using CommandHandler = std::function<void(CEditorDlg&)>;

struct CommandBinding {
    int id;            // command id, also the action's object name; 0 for a separator
    const char* menu;  // the menu the item is in
    const char* text;  // item text with its & mnemonic
    ItemKind kind;
    WithImage image;  // what Open and Close do to it
    CommandHandler handler;
    const char* shortcut = nullptr;  // shown in the menu beside the text

    bool Enabled() const { return kind == ItemKind::Command; }
    bool Checkable() const { return kind == ItemKind::OptionOff || kind == ItemKind::OptionOn; }
    bool Checked() const { return kind == ItemKind::OptionOn; }
};

// The table itself is CEditorDlg::CommandTable(), built inside the class so
// that its rows may name the window's private handlers and owners.
