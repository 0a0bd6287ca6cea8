// Patches are made and applied on whole files in memory and written as new
// files only, neither image opened for writing; checksum --fix and --backup
// work on the image the command opens.

#include "cli/Sharing.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/history/Backup.h"
#include "actions/edit/Checksum.h"
#include "actions/patch/FileBytes.h"
#include "actions/history/Journal.h"
#include "actions/patch/Patch.h"
#include "cli/Output.h"
#include "rom/FileReader.h"
#include "rom/OutputFile.h"
#include "rom/RomImage.h"
#include "text/Hex.h"

namespace qm::cli {

namespace {

// OUT must be a new file, and never one of the files the command reads;
// WriteNewFile checks again as it puts the file there.
Result CheckNewOutput(const std::string& out, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (IsSameFile(out, input))
            return Result::Failed("--output " + out + " is " + input +
                                  ", which this command reads. Nothing was written.");
    struct stat st;
    if (lstat(out.c_str(), &st) == 0)
        return Result::Failed("--output " + out +
                              " already exists; it is not overwritten. "
                              "Nothing was written.");
    return Result::Done();
}

Result ReadPatchFile(const std::string& path, std::vector<uint8_t>* bytes) {
    Valued<std::vector<uint8_t>> read = ReadFileBytes(path, kPatchFileLimit);
    if (!read.ok) return Result::Failed(read.message + ".");
    *bytes = std::move(read.value);
    return Result::Done();
}

Result WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const Result written = WriteNewFile(path, bytes);
    if (!written.ok) return Result::Failed(written.message + ". Nothing was written.");
    return Result::Done();
}

CopierHeader HeaderOf(const Invocation& inv) {
    return inv.keepHeader ? CopierHeader::With : CopierHeader::Without;
}

int Patch(const Invocation& inv, bool* wrote) {
    if (const Result out = CheckNewOutput(inv.output, {inv.image, inv.secondFile}); !out.ok)
        return Report(out);
    const PatchImage original = ReadPatchImage(inv.image, HeaderOf(inv));
    if (!original.ok) return Report(original);
    const PatchImage modified = ReadPatchImage(inv.secondFile, HeaderOf(inv));
    if (!modified.ok) return Report(modified);
    const PatchResult patch =
        CreatePatch(original.value, modified.value, inv.patchFormat, HeaderOf(inv));
    if (!patch.ok) return Report(patch);
    if (const Result written = WriteWhole(inv.output, patch.bytes); !written.ok)
        return Report(written);
    *wrote = true;
    OutLine(patch.message);
    return kExitDone;
}

int ApplyPatchFile(const Invocation& inv, bool* wrote) {
    if (const Result out = CheckNewOutput(inv.output, {inv.image, inv.secondFile}); !out.ok)
        return Report(out);
    const PatchImage image = ReadPatchImage(inv.image, HeaderOf(inv));
    if (!image.ok) return Report(image);
    std::vector<uint8_t> patch;
    if (const Result read = ReadPatchFile(inv.secondFile, &patch); !read.ok) return Report(read);
    PatchResult patched = ApplyPatch(image.value, patch, HeaderOf(inv));
    if (!patched.ok) return Report(Result::Failed(patched.message + " Nothing was written."));
    // An image without a header gives one without, as it came, and the
    // message says the size of what is written.
    if (image.padded) {
        patched.bytes.erase(patched.bytes.begin(), patched.bytes.begin() + kHeaderSize);
        patched.message =
            "The patched image is " + std::to_string(patched.bytes.size()) + " bytes.";
    }
    if (const Result written = WriteWhole(inv.output, patched.bytes); !written.ok)
        return Report(written);
    *wrote = true;
    OutLine(patched.message);
    return kExitDone;
}

// One line per field: its name, the value stored, the value it should be.
void PrintFields(const ChecksumResult& check) {
    OutLine("rom-size\t" + HexNumber(check.stored.romSize, 2) + "\t" +
            HexNumber(check.expected.romSize, 2));
    OutLine("checksum\t" + HexNumber(check.stored.checksum, 4) + "\t" +
            HexNumber(check.expected.checksum, 4));
    OutLine("complement\t" + HexNumber(check.stored.complement, 4) + "\t" +
            HexNumber(check.expected.complement, 4));
}

int Checksum(const Invocation& inv, bool* wrote) {
    OpenRomResult open = OpenCommandImage(inv.image, inv.fix);
    if (!open.ok) return Report(open);
    RomImage& image = *open.image;
    if (inv.fix) {
        if (const Result free = CheckNoJournal(image); !free.ok) return Report(free);
    }
    const ChecksumResult check = CheckChecksum(image);
    if (!check.ok) return Report(check);
    PrintFields(check);
    if (check.matches) {
        OutLine("match\tyes");
        return kExitDone;
    }
    if (!inv.fix) {
        OutLine("match\tno");
        return Fail(
            "The ROM size byte, checksum and complement do not match the image; "
            "--fix writes them.");
    }
    if (inv.backup) {
        if (const Result backup = BackUpBeforeWriting(inv); !backup.ok) return Report(backup);
    }
    const ChecksumFixResult fixed = FixChecksum(image);
    if (!fixed.ok) return Report(fixed);
    *wrote = fixed.written;
    OutLine("match\tfixed");
    return kExitDone;
}

}  // namespace

bool IsSharingCommand(Command command) {
    return command == Command::Patch || command == Command::ApplyPatch ||
           command == Command::Checksum;
}

int RunSharingCommand(const Invocation& inv, bool* wrote) {
    *wrote = false;
    switch (inv.command) {
        case Command::Patch:
            return Patch(inv, wrote);
        case Command::ApplyPatch:
            return ApplyPatchFile(inv, wrote);
        case Command::Checksum:
            return Checksum(inv, wrote);
        default:
            break;
    }
    return kExitFailed;
}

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

}  // namespace qm::cli
