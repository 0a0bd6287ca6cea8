// quillmark-cli's commands: each does what the editor does for the same
// action, through the same action functions, in the same order of decodes.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "actions/Apply.h"
#include "actions/Details.h"
#include "actions/Dump.h"
#include "actions/Expand.h"
#include "actions/Listing.h"
#include "actions/Search.h"
#include "actions/TptEdit.h"
#include "cli/Invocation.h"
#include "index/EntryTable.h"
#include "rom/OutputFile.h"
#include "rom/RomImage.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace qm::cli {

namespace {

// The edit box holds at most 4000 characters.
constexpr size_t kEditBoxMax = 4000;

void Out(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
void OutLine(std::string_view bytes) {
    Out(bytes);
    std::fputc('\n', stdout);
}
int Fail(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    return kExitFailed;
}

bool Writes(Command command) {
    return command == Command::Apply || command == Command::EditTpt || command == Command::Expand;
}

// What filling the list does: dictionary, table, every label, then row 0
// shown, so later decodes follow the same ones the window made.
void Fill(RomImage& image, int mode, LabelList& labels, std::vector<int32_t>* sizes = nullptr) {
    FillListing(image, mode, labels, sizes);
    ShowEntryText(image, 0, TextAndCodesDisplay, mode);
}

bool CheckIndex(int32_t index, std::string* error) {
    if (EntryAt(index)) return true;
    const int count = EntryTable.count();
    *error = count == 0 ? "The listing has no entries."
                        : "INDEX " + std::to_string(index) + " is outside the listing (0 to " +
                              std::to_string(count - 1) + ").";
    return false;
}

int Info(RomImage& image) {
    DetailsInput in;
    in.image = &image;
    in.fileName = image.FileName();
    OutLine(RomInfoPage(in));
    return kExitDone;
}

int List(RomImage& image, const Invocation& inv) {
    LabelList labels;
    std::vector<int32_t> sizes;
    Fill(image, inv.listingMode, labels, &sizes);
    char head[96];
    for (size_t i = 0; i < labels.size(); ++i) {
        const TextEntry& e = EntryTable.entries[i];
        std::snprintf(head, sizeof head, "%zu\t%X\t%X\t%d\t%d\t%d\t", i,
                      static_cast<unsigned>(e.location), static_cast<unsigned>(e.pointer),
                      e.sprite, e.movement, sizes[i]);
        Out(head);
        OutLine(labels.at(i));
    }
    return kExitDone;
}

int Show(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::string error;
    if (!CheckIndex(inv.index, &error)) return Fail(error);
    const int display = inv.codesOnly ? CodesOnlyDisplay : TextAndCodesDisplay;
    OutLine(ShowEntryText(image, inv.index, display, inv.listingMode).editText);
    return kExitDone;
}

int Decode(RomImage& image, const Invocation& inv) {
    LoadDictionary(image);
    char text[kEditTextSize];
    int32_t size = 0;
    DecodeString(image, inv.offset, text, !inv.noCodes, inv.log, size);
    OutLine("size=" + std::to_string(size));
    OutLine(text);
    if (inv.log) OutLine(InterpreterLog);
    return kExitDone;
}

int Details(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::string error;
    if (!CheckIndex(inv.index, &error)) return Fail(error);
    // A right click shows the row, then the Details command decodes it.
    ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode);
    DetailsInput in;
    in.image = &image;
    in.fileName = image.FileName();
    in.entryIndex = inv.index;
    in.size = DetailsDecode(image, inv.index);
    if (inv.page == "misc") {
        OutLine(MiscTextAttributesPage(in));
        OutLine(MiscPointerTablePage(in));
    } else if (inv.page == "interpreter") {
        OutLine(InterpreterPage());
    } else if (inv.page == "raw") {
        OutLine(RawDataPage(in));
    } else {
        OutLine(RomInfoPage(in));
    }
    return kExitDone;
}

int Search(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::string error;
    if (inv.hasAfter && !CheckIndex(inv.after, &error)) return Fail(error);
    int mark = inv.after;
    bool found = false;
    for (;;) {
        const int match = FindNext(image, mark, inv.text);
        if (match < 0) break;
        // A match is selected and shown, as the window does.
        ShowEntryText(image, match, TextAndCodesDisplay, inv.listingMode);
        OutLine(std::to_string(match));
        found = true;
        if (!inv.all) break;
        mark = match;
    }
    return found ? kExitDone : Fail(kStringNotFoundMessage);
}

int Dump(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::FILE* out = stdout;
    if (inv.hasOutput) {
        const OutputFile opened = OpenOutputFile(&image, inv.output);
        if (!opened.file)
            return Fail(opened.isImage ? opened.message
                                       : "Cannot create " + inv.output + ": " + opened.message);
        out = opened.file;
    } else if (const SameFileResult same = IsTheOpenImage(image, fileno(stdout), "Standard output");
               same.same) {
        return Fail(same.message);  // "dump IMAGE >> IMAGE"
    }
    std::string error;
    bool ok = WriteDump(&image, out, &error);
    if (out != stdout) {
        errno = 0;
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            error = std::strerror(errno);
        }
    }
    if (!ok) return Fail("Cannot write " + (inv.hasOutput ? inv.output : "the dump") + ": " + error);
    return kExitDone;
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    text->clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    const bool failed = std::ferror(file);
    const int err = errno;
    std::fclose(file);
    if (failed) {
        *error = "Cannot read " + path + ": " + std::strerror(err);
        return false;
    }
    // One final line end is the file's, not the text's.
    if (!text->empty() && text->back() == '\n') {
        text->pop_back();
        if (!text->empty() && text->back() == '\r') text->pop_back();
    }
    return true;
}

int Apply(RomImage& image, const Invocation& inv) {
    std::string text = inv.text;
    std::string error;
    if (inv.hasTextFile && !ReadTextFile(inv.textFile, &text, &error)) return Fail(error);
    if (text.find('\0') != std::string::npos)
        return Fail("The text holds a zero byte, which the edit box cannot hold.");
    if (text.size() > kEditBoxMax)
        return Fail("The text is " + std::to_string(text.size()) +
                    " characters long; the edit box holds at most 4000.");

    LabelList labels;
    Fill(image, inv.listingMode, labels);
    if (!CheckIndex(inv.index, &error)) return Fail(error);
    // The row is shown before it is edited.
    ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode);
    const ApplyResult result = ApplyChanges(&image, inv.index, text.c_str(), !inv.noGuard);
    if (result.outcome != ApplyResult::Outcome::Written) return Fail(result.message);
    labels.Replace(static_cast<size_t>(inv.index), EntryLabel(image, inv.index, true));
    OutLine(ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode).editText);
    return kExitDone;
}

int EditTpt(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    if (inv.listingMode != PointerTableListing)
        return Fail("The Text Pointer Table entry editor works only in the pointer table listing.");
    std::string error;
    if (!CheckIndex(inv.index, &error)) return Fail(error);
    ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode);

    const TptValidation check = ValidateTptFields(inv.pointer, inv.sprite, inv.movement);
    if (check.failed != TptNoField)
        return Fail(std::string("--") + TptFieldName(check.failed) + ": " + check.message);
    const TptEditResult edit =
        ApplyTptEdit(image, inv.index, check.pointer, check.sprite, check.movement);
    if (!edit.written) return Fail(edit.error);
    if (edit.pointerChanged)
        labels.Replace(static_cast<size_t>(inv.index), EntryLabel(image, inv.index, false));
    OutLine(ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode).editText);
    return kExitDone;
}

int Expand(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    const ExpandResult result = ExpandImage(image);
    if (result.result < 0) return Fail(result.message);
    OutLine(result.result == 1 ? kExpandedLine : kAlreadyExpandedLine);
    return kExitDone;
}

}  // namespace

int RunCommand(const Invocation& inv) {
    OpenRomResult open = OpenRom(
        inv.image, Writes(inv.command) ? RomImage::Access::ReadWrite : RomImage::Access::ReadOnly);
    if (open.outcome != OpenRomResult::Outcome::Accepted) return Fail(open.message);
    RomImage& image = *open.image;

    int status = kExitFailed;
    switch (inv.command) {
    case Command::Info: status = Info(image); break;
    case Command::List: status = List(image, inv); break;
    case Command::Show: status = Show(image, inv); break;
    case Command::Decode: status = Decode(image, inv); break;
    case Command::Details: status = Details(image, inv); break;
    case Command::Search: status = Search(image, inv); break;
    case Command::Dump: status = Dump(image, inv); break;
    case Command::Apply: status = Apply(image, inv); break;
    case Command::EditTpt: status = EditTpt(image, inv); break;
    case Command::Expand: status = Expand(image, inv); break;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Fail(std::string("Cannot write to standard output: ") + std::strerror(errno));
        return kExitFailed;
    }
    return status;
}

}  // namespace qm::cli
