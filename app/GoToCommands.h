#pragma once
// Edit > Go To, in the window: the dialog collects what the user typed, the
// core finds the row it names, the list selects it.

class EditorHost;

class GoToCommands {
public:
    explicit GoToCommands(EditorHost& host) : Host(host) {}
    GoToCommands(const GoToCommands&) = delete;
    GoToCommands& operator=(const GoToCommands&) = delete;

    void GoTo();

private:
    EditorHost& Host;
};
