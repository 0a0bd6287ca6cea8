#pragma once
// Dump to text file: every string of the listing as EditText, one per line.

#include <cstdio>
#include <string>

#include "actions/Session.h"
#include "rom/Result.h"

namespace qm {

const char* DumpFileName(ListingMode mode);  // "ptrlist.txt", "rawlist.txt", "explist.txt"

// Writes the dump of the session's EntryTable to an open stream; the
// message of a failure is the system's reason.
Result WriteDump(Session& session, std::FILE* out);

struct [[nodiscard]] DumpResult : Result {
    // message: "Text has been dumped to %s!\nHave a nice day!", or the failure;
    // caption: "Text dumped" on success
    std::string fileName;  // bare name
};

// Writes the listing's dump file in folder through FileWriter, replacing
// any file or link of that name. Nothing is written when the file cannot be
// made or is the open image.
DumpResult DumpToTextFile(Session& session, ListingMode mode, const std::string& folder);

}  // namespace qm
