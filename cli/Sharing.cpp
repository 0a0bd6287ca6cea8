// patch, apply-patch and checksum. Patches are made and applied on whole
// files in memory and written as new files only, so neither image is ever
// opened; checksum --fix writes into IMAGE, opened for writing as its row says.

#include "cli/Sharing.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/edit/Checksum.h"
#include "actions/patch/FileBytes.h"
#include "actions/patch/Patch.h"
#include "cli/Command.h"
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
    // The inputs come first so that the message names the clash; an input that exists would
    // otherwise be refused below as a file that already exists.
    for (const std::string& input : inputs)
        if (IsSameFile(out, input))
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, leaving the loop
            return Result::Failed("--output " + out + " is " + input +
                                  ", which this command reads. Nothing was written.");
    struct stat st;
    // lstat looks at a link itself, so even a link that points nowhere counts as existing and is
    // refused. Any lstat error lets the path pass, and a missing directory, for example, is left
    // for the write to report.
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

// Both images and the patch go through this one choice, so that the offsets in a patch are counted
// from the same starting point in each.
CopierHeader HeaderOf(const Invocation& inv) {
    return inv.keepHeader ? CopierHeader::With : CopierHeader::Without;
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

}  // namespace

Outcome RunPatch(Session&, const Invocation& inv) {
    if (const Result out = CheckNewOutput(inv.output, {inv.image, inv.modified}); !out.ok)
        return Status(Report(out));
    const PatchImage original = ReadPatchImage(inv.image, HeaderOf(inv));
    if (!original.ok) return Status(Report(original));
    const PatchImage modified = ReadPatchImage(inv.modified, HeaderOf(inv));
    if (!modified.ok) return Status(Report(modified));
    const PatchResult patch =
        CreatePatch(original.value, modified.value, inv.patchFormat, HeaderOf(inv));
    if (!patch.ok) return Status(Report(patch));
    if (const Result written = WriteWhole(inv.output, patch.bytes); !written.ok)
        return Status(Report(written));
    OutLine(patch.message);
    return Outcome{kExitDone, true};
}

Outcome RunApplyPatch(Session&, const Invocation& inv) {
    if (const Result out = CheckNewOutput(inv.output, {inv.image, inv.patchFile}); !out.ok)
        return Status(Report(out));
    const PatchImage image = ReadPatchImage(inv.image, HeaderOf(inv));
    if (!image.ok) return Status(Report(image));
    std::vector<uint8_t> patch;
    if (const Result read = ReadPatchFile(inv.patchFile, &patch); !read.ok)
        return Status(Report(read));
    PatchResult patched = ApplyPatch(image.value, patch, HeaderOf(inv));
    if (!patched.ok)
        return Status(Report(Result::Failed(patched.message + " Nothing was written.")));
    // An image without a header gives one without, as it came, and the
    // message says the size of what is written.
    if (image.padded) {
        patched.bytes.erase(patched.bytes.begin(), patched.bytes.begin() + kHeaderSize);
        patched.message =
            "The patched image is " + std::to_string(patched.bytes.size()) + " bytes.";
    }
    if (const Result written = WriteWhole(inv.output, patched.bytes); !written.ok)
        return Status(Report(written));
    OutLine(patched.message);
    return Outcome{kExitDone, true};
}

// IMAGE comes opened for writing, its journal checked, only with --fix.
Outcome RunChecksum(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    const ChecksumResult check = CheckChecksum(image);
    if (!check.ok) return Status(Report(check));
    PrintFields(check);
    if (check.matches) {
        OutLine("match\tyes");
        return Status(kExitDone);
    }
    if (!inv.fix) {
        OutLine("match\tno");
        return Status(
            Fail("The ROM size byte, checksum and complement do not match the image; "
                 "--fix writes them."));
    }
    if (inv.backup) {
        if (const Result backup = BackUpBeforeWriting(inv); !backup.ok)
            return Status(Report(backup));
    }
    const ChecksumFixResult fixed = FixChecksum(image);
    if (!fixed.ok) return Status(Report(fixed));
    OutLine("match\tfixed");
    return Outcome{kExitDone, fixed.written};
}

}  // namespace qm::cli
