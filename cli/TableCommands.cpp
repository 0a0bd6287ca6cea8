/*
 * Moves character tables between files and the tool: a table read in replaces the session's, and
 * the built-in alphabet goes out to a file that may not replace another.
 */
#include "cli/TableCommands.h"

#include "cli/Output.h"
#include "rom/FileWriter.h"
#include "text/CharTable.h"

namespace qm::cli {

Result LoadTable(const Invocation& inv, Session& session) {
    if (!inv.hasTable) return Result::Done();
    CharTableResult read = LoadCharTable(inv.table);
    if (!read.ok) return Result::Failed(read.message);
    // Reached only after a successful load, so a failed one leaves the session's table alone.
    session.Table = std::move(read.table);
    return Result::Done();
}

Outcome RunTable(Session&, const Invocation& inv) {
    FileWriterOptions options;
    options.mayReplace = false;  // a table being written is never lost to a typo
    const FileWriteResult written = WriteWholeFile(inv.output, BuiltInTableText(), options);
    if (!written.ok) return Status(Fail(written.message));
    return Status(kExitDone);
}

}  // namespace qm::cli
