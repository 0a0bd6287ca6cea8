#pragma once
// Dump to text file: every string of the listing as EditText, one per line.

#include <cstdio>
#include <string>

#include "rom/RomImage.h"

namespace qm {

const char* DumpFileName(int listingMode);  // "ptrlist.txt", "rawlist.txt", "explist.txt"

// Writes the dump of the current EntryTable to an open stream. False with
// *error set when writing failed.
bool WriteDump(RomImage* image, std::FILE* out, std::string* error);

struct DumpResult {
    bool ok = false;
    std::string fileName;  // bare name
    std::string message;   // "Text has been dumped to %s!\nHave a nice day!", or the failure
    std::string caption;   // "Text dumped" on success
};

// Creates (or overwrites) the listing's dump file in folder and writes it.
// Nothing is written when the file cannot be created or is the open image.
DumpResult DumpToTextFile(RomImage* image, int listingMode, const std::string& folder);

}  // namespace qm
