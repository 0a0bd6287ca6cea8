#pragma once
// The character table in the window: Options > Character Table... and No
// Character Table, and the table each image had, loaded again when it is
// opened. The session holds the table; the listing, the edit box and every
// write go through it.

#include <string>

class EditorHost;

class TableCommands {
public:
    explicit TableCommands(EditorHost& host) : Host(host) {}
    TableCommands(const TableCommands&) = delete;
    TableCommands& operator=(const TableCommands&) = delete;

    void ChooseTable();  // a .tbl file for the open image
    void NoTable();      // back to the built-in alphabet
    // A new image: the table remembered for it, if it still loads; one that
    // does not is reported and forgotten for this open. Before the fill.
    void ImageOpened();
    void ImageClosed();

private:
    // Uses the table at path (empty: none) and remembers it for the image.
    void Use(const std::string& path, bool remember);
    void ShowTableState();

    EditorHost& Host;
};
