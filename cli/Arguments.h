#pragma once
// What the rows of cli/CommandTable.cpp are made of: the arguments and
// options the commands share, each with how it is read into the invocation.

#include <QString>
#include <string>

#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Latin1.h"
#include "rom/Result.h"

namespace qm::cli {

// Arguments travel as Latin-1, so every byte the shell passed survives.
std::string ToBytes(const QString& text);

// "-5" where a row goes: the parser took it for an option.
bool IsNegativeNumber(const QString& text);
std::string NegativeRowMessage(const std::string& what, const std::string& value);

// A path argument, into the invocation's field; an empty one is refused.
template <std::string Invocation::*field>
Result ReadPath(const Positional& self, const std::string& value, Invocation& inv) {
    inv.*field = value;
    if (value.empty()) return Result::Failed(std::string("The ") + self.name + " path is empty.");
    return Result::Done();
}

Result ReadIndex(const Positional& self, const std::string& value, Invocation& inv);
Result ReadOffset(const Positional& self, const std::string& value, Invocation& inv);
Result ReadSearchText(const Positional& self, const std::string& value, Invocation& inv);
Result ReadFont(const Positional& self, const std::string& value, Invocation& inv);

// The options, each reading what it sets; named as the rows list them
// (opt::Mode()), apart from the core's functions of the same names.
namespace opt {

OptionGroup Mode();          // --mode
OptionGroup CodesOnly();     // --codes-only
OptionGroup NoCodes();       // --no-codes
OptionGroup Log();           // --log
OptionGroup Json();          // --json
OptionGroup Page();          // --page, required
OptionGroup After();         // --after
OptionGroup All();           // --all
OptionGroup Output();        // --output, in place of standard output
OptionGroup NewText();       // --text or --text-file, one of them
OptionGroup NoGuard();       // --no-guard
OptionGroup NoChecks();      // --no-checks
OptionGroup TptRecord();     // --pointer, --sprite and --movement, all required
OptionGroup NewOutput();     // --output, required and new
OptionGroup PatchFormat();   // --format bps or ips
OptionGroup KeepHeader();    // --keep-header
OptionGroup Fix();           // --fix
OptionGroup Backup();        // --backup
OptionGroup Compress();      // --compress
OptionGroup DryRun();        // --dry-run
OptionGroup Address();       // --address, in place of INDEX
OptionGroup ScriptFormat();  // --format po or csv
OptionGroup Relocate();      // --relocate
OptionGroup Force();         // --force
OptionGroup Report();        // --report
OptionGroup Keep();          // --keep
OptionGroup Table();         // --table
OptionGroup Window();        // --window
OptionGroup Placeholder();   // --placeholder
OptionGroup PngOutput();     // --output, required: the preview's picture
OptionGroup FontFolder();    // --export or --import, one of them

}  // namespace opt

}  // namespace qm::cli
