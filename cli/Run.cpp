// What every command's run shares: standard output checked, IMAGE opened as
// its row says, the runner, and the exit status after standard output.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "actions/Session.h"
#include "actions/history/Backup.h"
#include "actions/history/Journal.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "cli/TableCommands.h"
#include "index/EntryTable.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm::cli {

namespace {

// After SIGINT or SIGTERM put a write's bytes back (or could not): the
// message, on standard error as every failure's.
void SayInterrupted(const Result& what) { (void)Report(what); }

// Standard output appended to the image ("list IMAGE >> IMAGE") would grow
// it by what the command prints, and after a write would damage it: every
// command refuses that before it reads or writes anything.
Result CheckStandardOutput(const Invocation& inv) {
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return Result::Done();
    for (const std::string& path : {inv.image, inv.modified}) {
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0) continue;
        if (st.st_dev != out.st_dev || st.st_ino != out.st_ino) continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        return Result::Failed("Standard output is the open image " +
                              (ec ? path : absolute.lexically_normal().string()) +
                              "; writing to it would change the image.\nNothing was written.");
    }
    return Result::Done();
}

// The window grays the expanded ROM listing on a shorter image.
Result CheckListing(const RomImage& image, const Invocation& inv) {
    if (inv.listingMode != ListingMode::ExpandedRom) return Result::Done();
    const long size = RomFileSize(image);
    if (IsExpanded(size)) return Result::Done();
    return Result::Failed(
        "The expanded ROM listing needs an image of at least 0x4001FF bytes; this one is " +
        std::to_string(size) + " bytes. Expand it first (quillmark-cli expand IMAGE).");
}

bool WritesImage(ImageUse use, const Invocation& inv) {
    switch (use) {
        case ImageUse::Writes:
            return !inv.dryRun;
        case ImageUse::Fixes:
            return inv.fix;
        case ImageUse::Imports:
            return inv.importFont;
        case ImageUse::Settles:
            return true;
        case ImageUse::None:
        case ImageUse::Reads:
            break;
    }
    return false;
}

// IMAGE into the session, with what comes before a write: an interrupted
// write is settled (recover) before anything else is written, and --backup
// copies the image first.
Result OpenImage(ImageUse use, const Invocation& inv, Session& session) {
    const bool writes = WritesImage(use, inv);
    OpenRomResult open = OpenCommandImage(inv.image, writes);
    if (!open.ok) return open;
    if (Result listing = CheckListing(*open.image, inv); !listing.ok) return listing;
    if (writes && use != ImageUse::Settles) {
        if (Result free = CheckNoJournal(*open.image); !free.ok) return free;
    }
    const bool backsUp = use == ImageUse::Writes || use == ImageUse::Imports;
    if (writes && backsUp && inv.backup) {
        if (Result backup = BackUpBeforeWriting(inv); !backup.ok) return backup;
    }
    session.image = std::move(open.image);
    return Result::Done();
}

// The runner's status, unless standard output failed after it.
int AfterOutput(const Outcome& run) {
    const Result flushed = FinishOutput();
    if (flushed.ok || run.status != kExitDone) return run.status;
    const std::string failed = "Cannot write to standard output: " + flushed.message;
    // Exit 1 says nothing was written; an image that was is never reported so.
    if (run.wrote) {
        Message(failed + "\nThe image was written.");
        return kExitDone;
    }
    return Report(Result::Failed(failed));
}

}  // namespace

OpenRomResult OpenCommandImage(const std::string& path, bool writes) {
    OpenRomResult open =
        OpenRom(path, writes ? RomImage::Access::ReadWrite : RomImage::Access::ReadOnly);
    if (!open.ok || !writes) return open;
    const Result locked = open.image->LockForWriting();
    if (!locked.ok) {
        open.ok = false;
        open.outcome = OpenRomResult::Outcome::CannotOpen;
        open.message = locked.message;
        open.caption = locked.caption;
        open.image.reset();
    }
    return open;
}

Result BackUpBeforeWriting(const Invocation& inv) {
    const BackupResult backup = BackUpImage(inv.image);
    if (!backup.ok) return Result::Failed(backup.message + " Nothing was written.");
    return Result::Done();
}

int RunCommand(const Invocation& inv) {
    // The core puts the bytes back, this says so, and the tool exits 1.
    SetInterruptedWriteAction(SayInterrupted);
    if (const Result out = CheckStandardOutput(inv); !out.ok) return Report(out);
    const CommandRow& command = *inv.command;
    // The tool's one session: the image, its dictionary, listing, log and
    // table. A table that does not load stops the command before the image opens.
    Session session;
    if (const Result table = LoadTable(inv, session); !table.ok) return Report(table);
    if (command.image != ImageUse::None) {
        if (const Result open = OpenImage(command.image, inv, session); !open.ok)
            return Report(open);
    }
    return AfterOutput(command.run(session, inv));
}

}  // namespace qm::cli
