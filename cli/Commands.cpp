// quillmark-cli's commands: each does what the editor does for the same
// action, through the same action functions, in the same order of decodes.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "actions/AddHeader.h"
#include "actions/Apply.h"
#include "actions/Details.h"
#include "actions/Dump.h"
#include "actions/Expand.h"
#include "actions/Listing.h"
#include "actions/Search.h"
#include "actions/TptEdit.h"
#include "cli/Invocation.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "index/EntryTable.h"
#include "rom/OutputFile.h"
#include "rom/RomImage.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace qm::cli {

namespace {

// The edit box holds at most 4000 characters.
constexpr size_t kEditBoxMax = 4000;
// 3 MB of game data behind the header: the game's own size.
constexpr long kUsualImageSize = 0x300200;

// What a command did, beyond its exit status.
struct Run {
    int status = kExitFailed;
    bool wrote = false;  // a write into the image landed
};

Run Status(int status) { return Run{status, false}; }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

const char* ListingName(int mode) {
    switch (mode) {
    case RawTextListing: return "raw";
    case ExpandedRomListing: return "expanded";
    default: return "pointer";
    }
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

int Info(RomImage& image, const Invocation& inv) {
    DetailsInput in;
    in.image = &image;
    in.fileName = image.FileName();
    const long size = RomFileSize(image);
    if (size < kUsualImageSize)
        Message("warning: the image is " + std::to_string(size) +
                " bytes, shorter than the usual 0x300200; strings past its end read as FF bytes.");
    const std::string page = RomInfoPage(in);
    if (!inv.json) {
        OutLine(page);
        return kExitDone;
    }
    JsonObject doc;
    doc.Text("fileName", in.fileName)
        .Text("romType", RomTypeName(IdentifyRom(image)))
        .Number("size", size)
        .Text("text", page);
    Out(doc.Document());
    return kExitDone;
}

// Hand-made formatting into one buffer: a million rows through snprintf or
// string appends cost more than the decodes that made them.
char* PutDecimal(char* out, int64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = value < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--p = '-';
    const size_t n = static_cast<size_t>(end - p);
    std::memcpy(out, p, n);
    return out + n;
}

char* PutHex(char* out, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) *out++ = kDigits[(value >> shift) & 15];
    return out;
}

// One line per row and seven fields, whatever bytes a label holds.
char* PutLabel(char* out, std::string_view label) {
    for (const char c : label) *out++ = (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

int ListPlain(const LabelList& labels, const std::vector<int32_t>& sizes) {
    // Room for the longest row: six numbers, the tabs, a label and its line end.
    constexpr size_t kRowMax = 6 * 24 + 8 + kLabelLength;
    constexpr size_t kChunk = 64 * 1024;
    std::vector<char> buffer(kChunk + kRowMax);
    char* const begin = buffer.data();
    char* p = begin;
    for (size_t i = 0; i < labels.size(); ++i) {
        const TextEntry& e = EntryTable.entries[i];
        const std::string_view label = labels.at(i).substr(0, kLabelLength);
        p = PutDecimal(p, static_cast<int64_t>(i));
        *p++ = '\t';
        p = PutHex(p, static_cast<uint32_t>(e.location));
        *p++ = '\t';
        p = PutHex(p, static_cast<uint32_t>(e.pointer));
        *p++ = '\t';
        p = PutDecimal(p, e.sprite);
        *p++ = '\t';
        p = PutDecimal(p, e.movement);
        *p++ = '\t';
        p = PutDecimal(p, sizes[i]);
        *p++ = '\t';
        p = PutLabel(p, label);
        *p++ = '\n';
        if (static_cast<size_t>(p - begin) >= kChunk) {
            Out(std::string_view(begin, static_cast<size_t>(p - begin)));
            p = begin;
        }
    }
    Out(std::string_view(begin, static_cast<size_t>(p - begin)));
    return kExitDone;
}

int List(RomImage& image, const Invocation& inv) {
    LabelList labels;
    std::vector<int32_t> sizes;
    Fill(image, inv.listingMode, labels, &sizes);
    if (!inv.json) return ListPlain(labels, sizes);
    JsonObject doc;
    doc.Text("listing", ListingName(inv.listingMode))
        .Number("count", static_cast<int64_t>(labels.size()));
    const auto row = [&](size_t i) {
        const TextEntry& e = EntryTable.entries[i];
        const int index = static_cast<int>(i);
        JsonObject entry;
        entry.Number("index", index)
            .Text("location", Hex(static_cast<uint32_t>(e.location)))
            .Text("pointer", Hex(static_cast<uint32_t>(e.pointer)))
            .Number("sprite", e.sprite)
            .Number("movement", e.movement)
            .Number("size", sizes[i])
            .Text("label", labels.at(i))
            .Text("text", ShowEntryText(image, index, TextAndCodesDisplay, inv.listingMode).editText);
        return entry;
    };
    doc.WriteWithRows("entries", labels.size(), row, [](std::string_view bytes) { Out(bytes); });
    return kExitDone;
}

int Show(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::string error;
    if (!CheckIndex(inv.index, &error)) return Fail(error);
    const int display = inv.codesOnly ? CodesOnlyDisplay : TextAndCodesDisplay;
    const ShownEntry shown = ShowEntryText(image, inv.index, display, inv.listingMode);
    if (!inv.json) {
        OutLine(shown.editText);
        return kExitDone;
    }
    JsonObject doc;
    doc.Number("index", inv.index)
        .Text("listing", ListingName(inv.listingMode))
        .Text("display", inv.codesOnly ? "codes only" : "text and codes")
        .Number("size", shown.size)
        .Text("text", shown.editText);
    Out(doc.Document());
    return kExitDone;
}

int Decode(RomImage& image, const Invocation& inv) {
    const long fileSize = RomFileSize(image);
    if (inv.offset >= fileSize)
        return Fail("OFFSET 0x" + Hex(static_cast<uint32_t>(inv.offset)) +
                    " is at or past the end of the image, which is " + std::to_string(fileSize) +
                    " bytes long.");
    LoadDictionary(image);
    char text[kEditTextSize];
    int32_t size = 0;
    DecodeString(image, inv.offset, text, !inv.noCodes, inv.log, size);
    OutLine("size=" + std::to_string(size));
    OutLine(text);
    if (inv.log) OutLine(WithLineFeeds(InterpreterLog));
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
    std::string page;
    if (inv.page == "misc") {
        page = MiscTextAttributesPage(in) + "\n" + MiscPointerTablePage(in);
    } else if (inv.page == "interpreter") {
        page = InterpreterPage();
    } else if (inv.page == "raw") {
        page = RawDataPage(in);
    } else {
        page = RomInfoPage(in);
    }
    page = WithLineFeeds(page);
    if (!inv.json) {
        OutLine(page);
        return kExitDone;
    }
    JsonObject doc;
    doc.Number("index", inv.index)
        .Text("listing", ListingName(inv.listingMode))
        .Text("page", inv.page)
        .Text("text", page);
    Out(doc.Document());
    return kExitDone;
}

int Search(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    std::string error;
    if (inv.hasAfter && !CheckIndex(inv.after, &error)) return Fail(error);
    // One match is the next after the row, as Find does; every match starts
    // at row 0 itself.
    int mark = inv.hasAfter ? inv.after : inv.all ? -1 : 0;
    std::vector<int32_t> matches;
    bool found = false;
    for (;;) {
        const int match = FindNext(image, mark, inv.text);
        if (match < 0) break;
        // A match is selected and shown, as the window does.
        ShowEntryText(image, match, TextAndCodesDisplay, inv.listingMode);
        found = true;
        if (inv.json) matches.push_back(match);
        else OutLine(std::to_string(match));
        if (!inv.all) break;
        mark = match;
    }
    if (inv.json) {
        JsonObject doc;
        doc.Text("text", inv.text).Text("listing", ListingName(inv.listingMode));
        if (inv.hasAfter) doc.Number("after", inv.after);
        else doc.Null("after");
        doc.Numbers("matches", matches);
        Out(doc.Document());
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

// The message box's text, then what a shell user needs to decide.
std::string GuardRefusal(const ApplyResult& result) {
    return result.message + "\n(the text needs " + std::to_string(result.newSize) +
           " bytes, the string holds " + std::to_string(result.oldSize) +
           "; --no-guard writes it anyway)";
}

Run Apply(RomImage& image, const Invocation& inv) {
    std::string text = inv.text;
    std::string error;
    if (inv.hasTextFile && !ReadTextFile(inv.textFile, &text, &error)) return Status(Fail(error));
    if (text.find('\0') != std::string::npos)
        return Status(Fail("The text holds a zero byte, which the edit box cannot hold."));
    if (text.size() > kEditBoxMax)
        return Status(Fail("The text is " + std::to_string(text.size()) +
                           " characters long; the edit box holds at most 4000."));

    LabelList labels;
    Fill(image, inv.listingMode, labels);
    if (!CheckIndex(inv.index, &error)) return Status(Fail(error));
    // The row is shown before it is edited.
    ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode);
    const ApplyResult result = ApplyChanges(&image, inv.index, text.c_str(), !inv.noGuard);
    if (result.outcome == ApplyResult::Outcome::TooLarge)
        return Status(Fail(GuardRefusal(result)));
    if (result.outcome != ApplyResult::Outcome::Written) return Status(Fail(result.message));
    labels.Replace(static_cast<size_t>(inv.index), EntryLabel(image, inv.index, true));
    OutLine(ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode).editText);
    return Run{kExitDone, true};
}

Run EditTpt(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    if (inv.listingMode != PointerTableListing)
        return Status(
            Fail("The Text Pointer Table entry editor works only in the pointer table listing."));
    std::string error;
    if (!CheckIndex(inv.index, &error)) return Status(Fail(error));
    ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode);

    const TptValidation check = ValidateTptFields(inv.pointer, inv.sprite, inv.movement);
    if (check.failed != TptNoField)
        return Status(Fail(std::string("--") + TptFieldName(check.failed) + ": " + check.message));
    const TptEditResult edit =
        ApplyTptEdit(image, inv.index, check.pointer, check.sprite, check.movement);
    if (!edit.written) return Status(Fail(edit.error));
    if (edit.pointerChanged)
        labels.Replace(static_cast<size_t>(inv.index), EntryLabel(image, inv.index, false));
    OutLine(ShowEntryText(image, inv.index, TextAndCodesDisplay, inv.listingMode).editText);
    return Run{kExitDone, true};
}

Run Expand(RomImage& image, const Invocation& inv) {
    LabelList labels;
    Fill(image, inv.listingMode, labels);
    const ExpandResult result = ExpandImage(image);
    if (result.result < 0) return Status(Fail(result.message));
    OutLine(result.result == 1 ? kExpandedLine : kAlreadyExpandedLine);
    return Run{kExitDone, result.result == 1};
}

int AddHeader(const Invocation& inv) {
    AddHeaderRequest request;
    request.in = inv.image;
    request.out = inv.output;
    const AddHeaderResult result = AddCopierHeader(request);
    return result.ok ? kExitDone : Fail(result.message);
}

// The window grays the expanded ROM listing on a shorter image.
bool CheckListing(RomImage& image, const Invocation& inv, std::string* error) {
    if (inv.listingMode != ExpandedRomListing) return true;
    const long size = RomFileSize(image);
    if (size >= static_cast<long>(kExpandedImageLimit)) return true;
    *error = "The expanded ROM listing needs an image of at least 0x4001FF bytes; this one is " +
             std::to_string(size) + " bytes. Expand it first (quillmark-cli expand IMAGE).";
    return false;
}

Run Dispatch(RomImage& image, const Invocation& inv) {
    switch (inv.command) {
    case Command::Info: return Status(Info(image, inv));
    case Command::List: return Status(List(image, inv));
    case Command::Show: return Status(Show(image, inv));
    case Command::Decode: return Status(Decode(image, inv));
    case Command::Details: return Status(Details(image, inv));
    case Command::Search: return Status(Search(image, inv));
    case Command::Dump: return Status(Dump(image, inv));
    case Command::Apply: return Apply(image, inv);
    case Command::EditTpt: return EditTpt(image, inv);
    case Command::Expand: return Expand(image, inv);
    case Command::AddHeader: break;
    }
    return Status(kExitFailed);
}

bool Writes(Command command) {
    return command == Command::Apply || command == Command::EditTpt || command == Command::Expand;
}

}  // namespace

int RunCommand(const Invocation& inv) {
    Run run;
    if (inv.command == Command::AddHeader) {
        run.status = AddHeader(inv);
    } else {
        OpenRomResult open =
            OpenRom(inv.image, Writes(inv.command) ? RomImage::Access::ReadWrite
                                                   : RomImage::Access::ReadOnly);
        if (open.outcome != OpenRomResult::Outcome::Accepted) return Fail(open.message);
        std::string error;
        if (!CheckListing(*open.image, inv, &error)) return Fail(error);
        run = Dispatch(*open.image, inv);
    }
    std::string reason;
    if (FinishOutput(&reason) || run.status != kExitDone) return run.status;
    // Exit 1 says nothing was written; an image that was is never reported so.
    if (run.wrote) {
        Message("Cannot write to standard output: " + reason + "\nThe image was written.");
        return kExitDone;
    }
    return Fail("Cannot write to standard output: " + reason);
}

}  // namespace qm::cli
