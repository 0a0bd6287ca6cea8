#pragma once
// The whole image, in the window: Expand ROM and Dump to text file.

class EditorHost;

class ImageCommands {
public:
    explicit ImageCommands(EditorHost& host) : Host(host) {}
    ImageCommands(const ImageCommands&) = delete;
    ImageCommands& operator=(const ImageCommands&) = delete;

    void ExpandRom();       // Tools > Expand ROM
    void DumpToTextFile();  // Tools > Dump to text file

private:
    EditorHost& Host;
};
