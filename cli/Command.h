#pragma once
// A command of quillmark-cli as one row: its name and line of help, its
// arguments and options with how each is read into the invocation, what it
// does with IMAGE, and its runner. A new command is one row in
// cli/CommandTable.cpp and its runner; RunCommand does what the rows share.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <string>
#include <vector>

#include "actions/Session.h"
#include "cli/Invocation.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm::cli {

// What a runner did: its exit status, and whether a write landed (in the
// image or a file it made), so that a later failure on standard output does
// not report it as nothing done.
struct Outcome {
    int status = kExitFailed;
    bool wrote = false;
};

// An exit status alone: nothing was written.
inline Outcome Status(int status) { return Outcome{status, false}; }

// An argument on the usage line. A failed read is a usage error.
struct Positional {
    const char* name;         // as the usage line shows it
    const char* description;  // for --help
    Result (*read)(const Positional& self, const std::string& value, Invocation& inv);
    const char* standIn = nullptr;  // an option that can be given in its place
};

// One option, or a few read together, and how the invocation takes them.
struct OptionGroup {
    QList<QCommandLineOption> options;
    Result (*read)(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv);
};

// What a command does with IMAGE, which decides how RunCommand opens it.
enum class ImageUse {
    None,   // not opened: the runner reads and writes whole files itself
    Reads,  // opened read-only
    // Opened for writing, with its write lock, unless --dry-run; an
    // interrupted write's journal refuses it, and --backup is made first.
    Writes,
    // checksum: as Writes only with --fix; the runner makes --backup once it
    // knows there is something to fix.
    Fixes,
    // recover: opened for writing, with its lock; the journal is what it settles.
    Settles,
    // font: as Writes with --import; --export only reads it.
    Imports,
};

struct CommandRow {
    const char* name;
    const char* summary;  // its line in the command list, and the start of its --help
    std::vector<Positional> positionals;
    const char* required;  // the options it cannot run without, as the usage line shows them
    std::vector<OptionGroup> options;  // in the order --help lists them and they are read
    ImageUse image;
    // The session holds IMAGE, opened as the row says (none for ImageUse::None).
    Outcome (*run)(Session& session, const Invocation& inv);
    const char* moreHelp = "";  // for --help, after the summary
};

// Every command, in the order the program's --help lists them.
const std::vector<CommandRow>& Commands();

// IMAGE as a command opens it. One that writes opens it for update and
// holds its write lock until the image closes: from before the first read
// of what it will write (and before the backup) to after its last write.
// Another program's lock refuses the command before it writes anything.
OpenRomResult OpenCommandImage(const std::string& path, bool writes);

// --backup: IMAGE copied to IMAGE.bak before a command writes into it.
Result BackUpBeforeWriting(const Invocation& invocation);

}  // namespace qm::cli
