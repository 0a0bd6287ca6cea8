#pragma once
// The current entry's details, in the window: View current details and what
// the list's right click and double click open.

class EditorHost;
class EntryCommands;

class DetailsCommands {
public:
    // entries: the entry editor, which a double click on the pointer table opens.
    DetailsCommands(EditorHost& host, EntryCommands& entries) : Host(host), Entries(entries) {}
    DetailsCommands(const DetailsCommands&) = delete;
    DetailsCommands& operator=(const DetailsCommands&) = delete;

    void ViewDetails();  // Tools > View current details
    void RightClick();   // the list's right click: the details of the row
    void DoubleClick();  // the entry editor on the pointer table, else the details

private:
    EditorHost& Host;
    EntryCommands& Entries;
};
