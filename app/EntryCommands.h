#pragma once
// The pointer table's record of the current entry, in the window: Edit TPT
// entry.

class EditorHost;

class EntryCommands {
public:
    explicit EntryCommands(EditorHost& host) : Host(host) {}
    EntryCommands(const EntryCommands&) = delete;
    EntryCommands& operator=(const EntryCommands&) = delete;

    void EditTptEntry();  // Tools > Edit TPT entry

private:
    EditorHost& Host;
};
