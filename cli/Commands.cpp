// quillmark-cli's commands on the listing and its entries, the runners of
// their rows in cli/CommandTable.cpp.

#include "cli/Commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/Session.h"
#include "actions/edit/AddHeader.h"
#include "actions/edit/Apply.h"
#include "actions/edit/Expand.h"
#include "actions/edit/TptEdit.h"
#include "actions/history/Journal.h"
#include "actions/listing/Details.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "actions/listing/Search.h"
#include "cli/FitCommands.h"
#include "cli/Invocation.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "index/EntryTable.h"
#include "rom/FileReader.h"
#include "rom/FileWriter.h"
#include "rom/OutputFile.h"
#include "rom/Result.h"
#include "rom/RomImage.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/Hex.h"

namespace qm::cli {

namespace {

// 3 MB of game data behind the header: the game's own size.
constexpr long kUsualImageSize = 0x300200;

// Hand-made formatting into one buffer: a million rows through snprintf or
// string appends cost more than the decodes that made them.
char* PutDecimal(char* out, int64_t value) {
    // The longest int64_t is 19 digits and a sign, 20 characters, so 24 leave room. The digits are
    // made from the last to the first, which is why p starts at the end and walks back.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest int64_t in range; negating it as a signed number
    // would overflow.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The test comes after the digit, so that 0 still writes one "0" instead of an empty field.
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--p = '-';
    const size_t n = static_cast<size_t>(end - p);
    std::memcpy(out, p, n);
    return out + n;
}

// Writes without leading zeros and without a terminator, and returns the place after the last
// digit. For 0x8000 the shift falls from 28 to 12, which leaves four digits; for 0 it stops at 0
// and one "0" is written. A value takes at most eight characters, the size of the arrays RunList
// passes.
char* PutHex(char* out, uint32_t value) {
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) *out++ = HexDigit(value >> shift);
    return out;
}

// One line per row and seven fields, whatever bytes a label holds.
char* PutLabel(char* out, std::string_view label) {
    // Each byte becomes exactly one byte, so the label never outgrows the room ListPlain keeps for
    // it. A tab or line end left in would split the row for whoever reads it by fields.
    for (const char c : label) *out++ = (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// Row i is put together from labels, the session's entries and sizes at the same index, so all
// three must come from one filling of the listing.
int ListPlain(const Session& session, const LabelList& labels, const std::vector<int32_t>& sizes) {
    // Room for the longest row: six numbers, the tabs, a label and its line end.
    constexpr size_t kRowMax = 6 * 24 + 8 + kLabelLength;
    constexpr size_t kChunk = size_t{64} * 1024;
    // The buffer is flushed only after a whole row, so a row can start just short of kChunk. The
    // extra kRowMax holds that last row; a new column must be counted in kRowMax too.
    std::vector<char> buffer(kChunk + kRowMax);
    char* const begin = buffer.data();
    char* p = begin;
    for (size_t i = 0; i < labels.size(); ++i) {
        const TextEntry& e = session.EntryTable.entries[i];
        // The cut keeps the label within the kLabelLength that kRowMax counts on, whatever length
        // the list holds.
        const std::string_view label = labels.at(i).substr(0, kLabelLength);
        p = PutDecimal(p, static_cast<int64_t>(i));
        *p++ = '\t';
        p = PutHex(p, static_cast<uint32_t>(e.location.value()));
        *p++ = '\t';
        p = PutHex(p, static_cast<uint32_t>(e.pointer.value()));
        *p++ = '\t';
        p = PutDecimal(p, e.sprite);
        *p++ = '\t';
        p = PutDecimal(p, e.movement);
        *p++ = '\t';
        p = PutDecimal(p, sizes[i]);
        *p++ = '\t';
        p = PutLabel(p, label);
        *p++ = '\n';
        // Checked between rows, never inside one: p is below kChunk when a row starts, and that is
        // what makes the unchecked writes above fit.
        if (static_cast<size_t>(p - begin) >= kChunk) {
            Out(std::string_view(begin, static_cast<size_t>(p - begin)));
            p = begin;
        }
    }
    // What is left since the last full chunk goes out here; a short listing is written by this
    // call alone.
    Out(std::string_view(begin, static_cast<size_t>(p - begin)));
    return kExitDone;
}

// Returns false with *error set when the file cannot be read or passes ReadWholeFile's limit;
// *error is left alone on success.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
    if (const Result read = ReadWholeFile(path, kTextFileLimit, text); !read.ok) {
        *error = read.message;
        return false;
    }
    // One final line end is the file's, not the text's.
    if (!text->empty() && text->back() == '\n') {
        text->pop_back();
        // A carriage return goes only together with the line feed just removed. "A\r\n\r\n"
        // becomes "A\r\n", and a lone "\r" at the end stays part of the text.
        if (!text->empty() && text->back() == '\r') text->pop_back();
    }
    return true;
}

// The message box's text, then what a shell user needs to decide.
std::string GuardRefusal(const ApplyResult& result) {
    // Replaces the message of a TooLarge result. With a new size of 40 and an old size of 32 it
    // says that the text needs 40 bytes and the string holds 32; the hint at relocate is added
    // only when the result says that a move is possible.
    return std::string(kTooLargeMessage) + "\n(the text needs " + std::to_string(result.newSize) +
           " bytes, the string holds " + std::to_string(result.oldSize) +
           "; --no-guard writes it anyway)" +
           (result.canRelocate ? "\nrelocate moves it to the expanded area" : "");
}

}  // namespace

// What filling the list does: dictionary, table, every label, then row 0
// shown, so later decodes follow the same ones the window made.
void FillAndShow(Session& session, ListingMode mode, LabelList& labels,
                 std::vector<int32_t>* sizes) {
    // Must run before CheckRow and the row decodes, which work on the entries of the listing
    // filled here. A null sizes is passed on when the caller has no use for them.
    FillListing(session, mode, labels, sizes);
    ReplayShownDecodes(session, 0);
}

Result CheckRow(const Session& session, int32_t index) {
    // Negative and too large indexes both end here, since EntryAt finds no entry for them.
    if (EntryAt(session, index)) return Result::Done();
    const int count = session.EntryTable.count();
    // An empty listing gets its own message, because the range would read "0 to -1". With 96
    // entries the range is 0 to 95.
    return Result::Failed(count == 0 ? "The listing has no entries."
                                     : "INDEX " + std::to_string(index) +
                                           " is outside the listing (0 to " +
                                           std::to_string(count - 1) + ").");
}

// --text or --text-file, as the edit box would hold it.
Result ReadNewText(const Invocation& inv, std::string* text) {
    *text = inv.text;
    std::string error;
    // The file is read only when --text-file was given; otherwise the text from --text stands as
    // it came, with a final line end kept.
    if (inv.hasTextFile && !ReadTextFile(inv.textFile, text, &error)) return Result::Failed(error);
    // The callers hand the text on through c_str(), so a zero byte would silently end it there and
    // the rest would be lost.
    if (text->find('\0') != std::string::npos)
        return Result::Failed("The text holds a zero byte, which the edit box cannot hold.");
    // The size is counted in bytes, and for a file after its final line end was dropped.
    if (text->size() > kEditBoxMaxChars)
        return Result::Failed("The text is " + std::to_string(text->size()) +
                              " characters long; the edit box holds at most 4000.");
    return Result::Done();
}

// Works from the image alone: the listing is not filled, and the page's input keeps its default
// entry index and size.
Outcome RunInfo(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    DetailsInput in;
    in.session = &session;
    in.fileName = image.FileName();
    const long size = RomFileSize(image);
    // A short image is only warned about; the page is still printed and the exit status stays
    // kExitDone.
    if (size < kUsualImageSize)
        Message("warning: the image is " + std::to_string(size) +
                " bytes, shorter than the usual 0x300200; strings past its end read as FF bytes.");
    const std::string page = RomInfoPage(in);
    if (!inv.json) {
        OutLine(page);
        return Status(kExitDone);
    }
    JsonObject doc;
    doc.Text("fileName", in.fileName)
        .Text("romType", RomTypeName(IdentifyRom(image)))
        .Number("size", size)
        .Text("text", page);
    Out(doc.Document());
    return Status(kExitDone);
}

Outcome RunList(Session& session, const Invocation& inv) {
    LabelList labels;
    std::vector<int32_t> sizes;
    // The sizes come from the filling itself, so both the plain rows and the JSON rows take them
    // without decoding again.
    FillAndShow(session, inv.listingMode, labels, &sizes);
    if (!inv.json) return Status(ListPlain(session, labels, sizes));
    JsonObject doc;
    doc.Text("listing", ListingName(inv.listingMode))
        .Number("count", static_cast<int64_t>(labels.size()));
    // One buffer serves all rows: each decode overwrites the last, so a row's text must be handed
    // to the entry before the next row is made.
    std::vector<char> text(kEditTextSize);
    // Tells the JSON writer how to take label and text bytes: as UTF-8 only when a character table
    // is loaded.
    const bool utf8 = session.Table != nullptr;
    const auto row = [&](size_t i, JsonRow& entry) {
        const TextEntry& e = session.EntryTable.entries[i];
        const int index = static_cast<int>(i);
        // Eight characters hold any 32-bit value in hex. PutHex writes no terminator, so the views
        // below take their length from the pointer it returns.
        char location[8], pointer[8];
        const std::string_view locationHex(
            location, static_cast<size_t>(
                          PutHex(location, static_cast<uint32_t>(e.location.value())) - location));
        const std::string_view pointerHex(
            pointer, static_cast<size_t>(PutHex(pointer, static_cast<uint32_t>(e.pointer.value())) -
                                         pointer));
        entry.Number("index", index)
            .Text("location", locationHex)
            .Text("pointer", pointerHex)
            .Number("sprite", e.sprite)
            .Number("movement", e.movement)
            .Number("size", sizes[i])
            .Text("label", labels.at(i), utf8);
        // ShowEntryText's decode in text-and-codes display, without its labels.
        int32_t size = 0;
        // Decode receives the address of cut, but nothing here reads it, nor size: the row's
        // "size" is the one found while filling the list.
        bool cut = false;
        // The edit text ends at its terminator.
        (void)session.Decode(SnesToFileOffset(e.pointer), text.data(), true, false, size, &cut);
        entry.Text("text", std::string_view(text.data()), utf8);
    };
    // The rows are made one by one through the callback and the bytes go straight to Out, so this
    // function never gathers the whole listing's text in a string of its own.
    doc.WriteWithRows("entries", labels.size(), row, [](std::string_view bytes) { Out(bytes); });
    return Status(kExitDone);
}

Outcome RunShow(Session& session, const Invocation& inv) {
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    // The check comes after the filling, since the number of rows is not known before it, and
    // before ShowEntryText, which needs a real row.
    if (const Result index = CheckRow(session, inv.index); !index.ok) return Status(Report(index));
    const ShownEntry shown = ShowEntryText(session, inv.index, inv.display, inv.listingMode);
    if (!inv.json) {
        OutLine(shown.editText);
        return Status(kExitDone);
    }
    JsonObject doc;
    doc.Number("index", inv.index)
        .Text("listing", ListingName(inv.listingMode))
        .Text("display", inv.display == DisplayMode::CodesOnly ? "codes only" : "text and codes")
        .Number("size", shown.size)
        .Text("text", shown.editText, session.Table != nullptr);
    Out(doc.Document());
    return Status(kExitDone);
}

Outcome RunDecode(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    const long fileSize = RomFileSize(image);
    // The last offset accepted is the size less one: for an image of 0x300200 bytes, 0x3001FF.
    if (inv.offset >= fileSize)
        return Status(Report(Result::Failed("OFFSET 0x" + Hex(static_cast<uint32_t>(inv.offset)) +
                                            " is at or past the end of the image, which is " +
                                            std::to_string(fileSize) + " bytes long.")));
    // The other row commands get the dictionary by filling the listing. This one skips the
    // listing, so it must load the dictionary itself before it decodes.
    session.TextDictionary = LoadDictionary(image);
    char text[kEditTextSize];
    int32_t size = 0;
    // The offset is already a file offset and goes in unconverted, unlike the entry pointers in
    // RunList. The interpreter log is asked for only with --log, and is read from the session
    // after this call.
    session.Decode(inv.offset, text, !inv.noCodes, inv.log, size);
    OutLine("size=" + std::to_string(size));
    OutLine(text);
    if (inv.log) OutLine(WithLineFeeds(session.Log.InterpreterLog));
    return Status(kExitDone);
}

Outcome RunDetails(Session& session, const Invocation& inv) {
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    if (const Result index = CheckRow(session, inv.index); !index.ok) return Status(Report(index));
    // A right click shows the row, then the Details command decodes it.
    ReplayShownDecodes(session, inv.index);
    DetailsInput in;
    in.session = &session;
    in.fileName = session.image->FileName();
    in.entryIndex = inv.index;
    // This decode must come before the pages are made: InterpreterPage receives only the session,
    // so it can show nothing but what the last decode left there.
    in.size = DetailsDecode(session, inv.index);
    std::string page;
    if (inv.page == "misc") {
        page = MiscTextAttributesPage(in) + "\n" + MiscPointerTablePage(in);
    } else if (inv.page == "interpreter") {
        page = InterpreterPage(session);
    } else if (inv.page == "raw") {
        page = RawDataPage(in);
    } else {
        // Any page name other than the three above ends up here, "rom" among them.
        page = RomInfoPage(in);
    }
    page = WithLineFeeds(page);
    if (!inv.json) {
        OutLine(page);
        return Status(kExitDone);
    }
    JsonObject doc;
    doc.Number("index", inv.index)
        .Text("listing", ListingName(inv.listingMode))
        .Text("page", inv.page)
        .Text("text", page);
    Out(doc.Document());
    return Status(kExitDone);
}

Outcome RunSearch(Session& session, const Invocation& inv) {
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    if (inv.hasAfter) {
        // Only a row given with --after is checked; the -1 that --all starts from is no row and
        // must not pass through CheckRow.
        if (const Result after = CheckRow(session, inv.after); !after.ok)
            return Status(Report(after));
    }
    // One match is the next after the row, as Find does; every match starts
    // at row 0 itself.
    int mark = inv.hasAfter ? inv.after : inv.all ? -1 : 0;
    std::vector<int32_t> matches;
    FindResult found;
    // If rows 0, 5 and 9 match, a plain search prints 5, --all prints 0, 5 and 9, and --after 5
    // --all prints 9.
    for (;;) {
        const FindResult next = FindNext(session, mark, inv.text);
        // found takes the failure only when no match came before it, so --all succeeds after one
        // match or more and fails with FindNext's message after none.
        if (!next.ok) {
            // Every match after the first was found already: the search is done.
            if (!found.ok) found = next;
            break;
        }
        const int match = next.row;
        // A match is selected and shown, as the window does.
        ReplayShownDecodes(session, match);
        found = next;
        // Plain output prints each match as it is found; JSON has to wait, since all matches go
        // into one array.
        if (inv.json)
            matches.push_back(match);
        else
            OutLine(std::to_string(match));
        if (!inv.all) break;
        mark = match;
    }
    // The document is written even when nothing matched, with an empty "matches" array; the exit
    // status then still tells of the failure.
    if (inv.json) {
        JsonObject doc;
        doc.Text("text", inv.text, session.Table != nullptr)
            .Text("listing", ListingName(inv.listingMode));
        if (inv.hasAfter)
            doc.Number("after", inv.after);
        else
            doc.Null("after");
        doc.Numbers("matches", matches);
        Out(doc.Document());
    }
    return Status(Report(found));
}

Outcome RunDump(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    if (!inv.hasOutput) {
        // The shell may have redirected standard output to the open image, so this is tested
        // before the first byte is written; later would be too late.
        if (const SameFileResult same = IsTheOpenImage(image, fileno(stdout), "Standard output");
            same.same)
            return Status(Report(Result::Failed(same.message)));  // "dump IMAGE >> IMAGE"
        Result written = WriteDump(session, stdout);
        if (!written.ok) written.message = "Cannot write the dump: " + written.message;
        return Status(Report(written));
    }
    FileWriterOptions options;
    options.image = &image;
    FileWriter writer;
    if (const FileWriteResult opened = writer.Open(inv.output, options); !opened.ok) {
        // A failure to create the file is reworded to name the path and the reason; other failures
        // carry their own message and are reported as they are.
        if (opened.failure == FileWriteFailure::Create)
            return Status(
                Report(Result::Failed("Cannot create " + inv.output + ": " + opened.reason)));
        return Status(Report(opened));
    }
    if (const Result written = WriteDump(session, writer.Stream()); !written.ok)
        return Status(
            Report(Result::Failed("Cannot write " + inv.output + ": " + written.message)));
    // Reached only once the whole dump was written: a failed write returns above without
    // committing.
    return Status(Report(writer.Commit()));
}

Outcome RunApply(Session& session, const Invocation& inv) {
    std::string text;
    // The text is read first, so an unreadable or too long one is refused before the listing is
    // decoded.
    if (const Result read = ReadNewText(inv, &text); !read.ok) return Status(Report(read));

    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    if (const Result index = CheckRow(session, inv.index); !index.ok) return Status(Report(index));
    // The row is shown before it is edited.
    ReplayShownDecodes(session, inv.index);
    ApplyOptions options;
    options.preventOverwrites = !inv.noGuard;
    options.dryRun = inv.dryRun;
    options.checks = !inv.noChecks;
    // Declared outside the if because options keeps only a raw pointer to it; it has to live until
    // ApplyChanges returns.
    std::unique_ptr<CompressionDictionary> compression;
    if (inv.compress) {
        // Built after FillAndShow, which loads the words it is made from.
        compression =
            std::make_unique<CompressionDictionary>(session.TextDictionary.words, session.Table);
        options.compression = compression.get();
    }
    ApplyResult result = ApplyChanges(session, inv.index, text.c_str(), options);
    // The line is printed even when the guard or a check then refuses the text, so a dry run shows
    // the size needed. A negative newSize means there is no size to show.
    if (inv.dryRun && result.newSize >= 0 && result.outcome != ApplyResult::Outcome::NoEntry)
        OutLine(DryRunLine(result));
    if (result.outcome == ApplyResult::Outcome::TooLarge) result.message = GuardRefusal(result);
    if (result.outcome == ApplyResult::Outcome::PreWriteCheck)
        result.message += "\n(--no-checks writes it anyway)";
    // Refusals and dry runs both leave here, before the label is renewed, and without the true
    // that marks a write.
    if (!result.ok || inv.dryRun) return Status(Report(result));
    labels.Replace(static_cast<size_t>(inv.index), EntryLabel(session, inv.index, true));
    OutLine(ShowEntryText(session, inv.index, DisplayMode::TextAndCodes, inv.listingMode).editText);
    return Outcome{kExitDone, true};
}

Outcome RunEditTpt(Session& session, const Invocation& inv) {
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    // The editor changes pointer table records, so rows of the other listings are refused whatever
    // their index.
    if (inv.listingMode != ListingMode::PointerTable)
        return Status(Report(Result::Failed(
            "The Text Pointer Table entry editor works only in the pointer table listing.")));
    if (const Result index = CheckRow(session, inv.index); !index.ok) return Status(Report(index));
    ReplayShownDecodes(session, inv.index);

    // The fields arrive as typed and are checked together before anything is written. The message
    // is prefixed with the option that failed, as in "--sprite: ...".
    TptValidation check = ValidateTptFields(inv.pointer, inv.sprite, inv.movement);
    if (!check.ok) {
        check.message = std::string("--") + TptFieldName(check.failed) + ": " + check.message;
        return Status(Report(check));
    }
    const TptEditResult edit = ApplyTptEdit(
        session, inv.index,
        TptFields{SnesAddress(static_cast<int32_t>(check.pointer)), check.sprite, check.movement});
    if (!edit.ok) return Status(Report(edit));
    // The label is the text the pointer leads to, so a change of sprite or movement alone leaves
    // it valid.
    if (edit.pointerChanged)
        labels.Replace(static_cast<size_t>(inv.index), EntryLabel(session, inv.index, false));
    OutLine(ShowEntryText(session, inv.index, DisplayMode::TextAndCodes, inv.listingMode).editText);
    return Outcome{kExitDone, true};
}

Outcome RunExpand(Session& session, const Invocation& inv) {
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels);
    const ExpandResult result = ExpandImage(*session.image);
    if (!result.ok) return Status(Report(result));
    // An image that was expanded before is a success too, with its own line, but it is not marked
    // as written.
    const bool grew = result.kind == ExpandResult::Kind::Expanded;
    OutLine(grew ? kExpandedLine : kAlreadyExpandedLine);
    return Outcome{kExitDone, grew};
}

// Works on the two paths alone and leaves the session unused; the parameter is there so that it
// has the form of the other runners.
Outcome RunAddHeader(Session&, const Invocation& inv) {
    AddHeaderRequest request;
    request.in = inv.image;
    request.out = inv.output;
    return Status(Report(AddCopierHeader(request)));
}

// What was left of an interrupted write: its bytes put back, or the file
// kept as it is; the journal goes either way.
Outcome RunRecover(Session& session, const Invocation& inv) {
    // The second argument asks for the old bytes to be put back, so --keep turns it off.
    const SettleResult settled = SettleJournal(*session.image, !inv.keep);
    if (!settled.ok) return Status(Report(settled));
    OutLine(settled.message);
    // A journal without records still ends in success, but does not count as a change.
    return Outcome{kExitDone, settled.records > 0};
}

}  // namespace qm::cli
