// quillmark-cli against the core: every command on generated images, each
// case's output and resulting image bytes compared with the same action done
// here through the core and action functions.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "CliRunner.h"
#include "Version.h"
#include "actions/edit/Apply.h"
#include "actions/edit/Expand.h"
#include "actions/edit/TptEdit.h"
#include "actions/listing/Details.h"
#include "actions/listing/Dump.h"
#include "actions/listing/Listing.h"
#include "actions/listing/Search.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Every value but Missing has an image built in the Images constructor. Missing only names a path
// where no file exists, so the test skips copying and byte comparison for it. A new value needs a
// case in Name and an entry in the constructor's list.
enum class Img { Base, Expanded, Stress, Truncated, Mother2, UnknownTitle, NoHeader, Missing };

// The generated images, built once for the whole run.
class Images {
public:
    // The images are built on the first call and live until the process exits, when the destructor
    // deletes the folder. A test that never calls this pays nothing for them.
    static Images& Get() {
        static Images images;
        return images;
    }
    // Has no trailing slash, so callers add one before their own subfolder or file name.
    const std::string& Folder() const { return folder_; }
    std::string Path(Img img) const { return folder_ + "/" + Name(img); }

private:
    // Problems are reported with ADD_FAILURE, because the fatal ASSERT macros return from the
    // function and cannot be used in a constructor. The failure lands on whichever test calls Get
    // first.
    Images() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. The unique name keeps runs in parallel processes apart.
        std::string pattern = (fs::temp_directory_path() / "qmcli-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        folder_ = pattern;
        build::ImageOptions expanded;
        expanded.expanded = true;
        build::ImageOptions stress;
        stress.stressStrings = 1000000;
        build::ImageOptions truncated;
        // 0xFA000 is 1,024,000 bytes, below the 0x300200 (3,146,240) that InfoOf tests for, so
        // info on this image expects the warning. DecodePastTheEnd relies on it too: its offset
        // 0x2F5020 lies beyond this end.
        truncated.truncateTo = 0xFA000;  // ends inside the Text Pointer Table
        build::ImageOptions mother2;
        mother2.title = "MOTHER-2       ";
        build::ImageOptions unknown;
        unknown.title = "EARTH BOUND (j)";
        build::ImageOptions noHeader;
        noHeader.withHeader = false;
        // Missing is left out on purpose: its file must not exist.
        const std::pair<Img, build::ImageOptions> all[] = {
            {Img::Base, {}},           {Img::Expanded, expanded},
            {Img::Stress, stress},     {Img::Truncated, truncated},
            {Img::Mother2, mother2},   {Img::UnknownTitle, unknown},
            {Img::NoHeader, noHeader},
        };
        // A failed image does not stop the loop, so cases on the other images still run. A case
        // whose image is absent ends at the exists check in the test body.
        for (const auto& [img, options] : all) {
            std::string error;
            if (!build::WriteImage(Path(img), options, &error)) ADD_FAILURE() << error;
        }
    }
    ~Images() {
        // The overload with an error code is used so that a failed delete cannot throw out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    static std::string Name(Img img) {
        // There is no default label, so a compiler can warn when a new Img value has no file name
        // here.
        switch (img) {
            case Img::Base:
                return "base.smc";
            case Img::Expanded:
                return "expanded.smc";
            case Img::Stress:
                return "stress.smc";
            case Img::Truncated:
                return "truncated.smc";
            case Img::Mother2:
                return "mother2.smc";
            case Img::UnknownTitle:
                return "unknown.smc";
            case Img::NoHeader:
                return "noheader.smc";
            case Img::Missing:
                return "missing.smc";
        }
        // Reached only for a value outside the enumerators listed above.
        return "";
    }
    // Set once in the constructor. Everything below it is deleted at exit, so nothing that must
    // outlive the run belongs there.
    std::string folder_;
};

// The defaults describe a success that prints nothing. Many oracles fill this by position, as in
// Expected{1, "", text, true}, so the order of the fields must not change.
struct Expected {
    int exitCode = 0;
    std::string out;
    std::string err;
    bool errContains = false;  // err only has to occur in what the tool printed
};

// The same action done here, on a copy of the image at path.
using Oracle = std::function<Expected(const std::string& path)>;

// The name serves both as the GoogleTest name and as the case's folder name, so it must be unique
// and hold only letters, digits and underscores. The arguments and the oracle describe the same
// action twice and have to be changed together.
struct CliCase {
    std::string name;
    Img img;
    std::vector<std::string> args;  // "@" stands for the image's path
    Oracle oracle;
};

// --- what the tool should give, through the core and action functions ---

// The window's CR LF line ends, as the tool prints them.
std::string WithLineFeeds(std::string text) {
    // Each search starts again from the beginning, so a run such as CR CR LF shrinks to a single
    // LF: erasing one CR leaves another CR LF pair to find. A CR with no LF behind it stays.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Returns null on refusal and then fills *refusal with exit code 1 and the core's message in the
// tool's format. When the image is accepted, *refusal is left as it was, so callers can return the
// same Expected for both paths. Oracles that write must ask for ReadWrite, since the default is
// read-only.
std::unique_ptr<RomImage> OpenOrFail(const std::string& path, Expected* refusal,
                                     RomImage::Access access = RomImage::Access::ReadOnly) {
    OpenRomResult open = OpenRom(path, access);
    // The move is needed because image is a member of a local object, which a return statement
    // does not move by itself, and a unique_ptr cannot be copied.
    if (open.outcome == OpenRomResult::Outcome::Accepted) return std::move(open.image);
    *refusal = Expected{1, "", Err(open.message)};
    return nullptr;
}

// Puts the session in the state the other oracles start from: the listing filled for the mode,
// then row 0 shown. It has to run before anything reads session.EntryTable. Pass sizes only when
// the byte size of each row is wanted, as ListOf does.
LabelList Fill(Session& session, ListingMode mode, std::vector<int32_t>* sizes = nullptr) {
    LabelList labels;
    FillListing(session, mode, labels, sizes);
    // The returned text is dropped; the call is here for what it does to the session.
    ShowEntryText(session, 0, DisplayMode::TextAndCodes, mode);
    return labels;
}

std::string Hex(uint32_t v) {
    // Eight hex digits and the terminator are the most a 32-bit value needs, so 16 bytes are
    // enough. The result is upper case with no prefix or padding: 335122 gives 51D12.
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// For images the core itself turns down. The message comes from OpenRom, so the tool has to pass
// it on word for word. If the core accepted the image, the result would stay at exit code 0 with
// empty output and the case would no longer describe a refusal.
Oracle Refused() {
    return [](const std::string& path) {
        Expected e;
        OpenOrFail(path, &e);
        return e;
    };
}

// Builds one tab-separated line per row: index, location, pointer, sprite, movement, size, label.
// Location and pointer are in hex, the other numbers in decimal. The mode is captured by value
// because the oracle runs long after this function has returned.
Oracle ListOf(ListingMode mode) {
    return [mode](const std::string& path) {
        Expected e;
        // The session takes ownership of the image, so the raw pointer taken from it is valid only
        // while the session lives. On refusal that pointer is null and e already holds the
        // expected error. The other oracles open their image in the same way.
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        std::vector<int32_t> sizes;
        const LabelList labels = Fill(session, mode, &sizes);
        // One index is used for the labels, the session's entries and the sizes, so the three must
        // stay in step, row for row.
        for (size_t i = 0; i < labels.size(); ++i) {
            const TextEntry& t = session.EntryTable.entries[i];
            e.out += std::to_string(i) + "\t" + Hex(t.location.value()) + "\t" +
                     Hex(t.pointer.value()) + "\t" + std::to_string(t.sprite) + "\t" +
                     std::to_string(t.movement) + "\t" + std::to_string(sizes[i]) + "\t" +
                     std::string(labels.at(i)) + "\n";
        }
        return e;
    };
}

// index < 0 counts from the end of the listing.
int Row(const Session& session, int index) {
    // With 10 rows, -1 gives 9 and -10 gives 0. There is no range check, and the count comes from
    // the session's table, so Fill must have run first.
    return index < 0 ? session.EntryTable.count() + index : index;
}

// Shows the row through the same call a listing uses. The added line feed is the one the tool puts
// after the text.
Oracle ShowOf(ListingMode mode, int index, DisplayMode display) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, mode);
        e.out = ShowEntryText(session, Row(session, index), display, mode).editText + "\n";
        return e;
    };
}

// Needs no Fill, as the page is given only the session and the file name. The two copies of an
// image have the same file name, so the page reads the same for both.
Oracle InfoOf() {
    return [](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        DetailsInput in;
        in.session = &session;
        in.fileName = image->FileName();
        e.out = RomInfoPage(in) + "\n";
        const long size = RomFileSize(*image);
        // A short image still succeeds: the page goes to standard output, the warning to standard
        // error, and the exit code stays 0. At exactly 0x300200 bytes there is no warning.
        if (size < 0x300200)
            e.err = Err("warning: the image is " + std::to_string(size) +
                        " bytes, shorter than the usual 0x300200; strings past its end read as "
                        "FF bytes.");
        return e;
    };
}

// Works from a raw offset instead of a row, so it never fills a listing and has to load the
// dictionary itself before decoding.
Oracle DecodeOf(int32_t offset, bool codes, bool log) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        session.Log.PrevCodeKnown = false;  // as in a fresh process
        session.TextDictionary = LoadDictionary(*image);
        char text[kEditTextSize];
        // Read only after DecodeString has run; it becomes the size= line that comes before the
        // text.
        int32_t size = 0;
        DecodeString(*image, session.TextDictionary, session.Log, offset, text, codes, log, size);
        e.out = "size=" + std::to_string(size) + "\n" + text + "\n";
        // The log follows the text, and only when it was asked for. Its CR LF line ends are
        // reduced first, because the tool prints plain line feeds.
        if (log) e.out += WithLineFeeds(session.Log.InterpreterLog) + "\n";
        return e;
    };
}

// Page takes the same words as the --page option. Each word is tested separately and an unknown
// one leaves the output empty, so a new page needs its own line here.
Oracle DetailsOf(ListingMode mode, int index, const std::string& page) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, mode);
        const int row = Row(session, index);
        // Fill left row 0 as the last row shown, so the wanted row is shown before its details are
        // taken.
        ShowEntryText(session, row, DisplayMode::TextAndCodes, mode);
        DetailsInput in;
        in.session = &session;
        in.fileName = image->FileName();
        in.entryIndex = row;
        // Must come before the pages are built: the size goes into the input, and InterpreterPage
        // gets nothing but the session, so it can only report what earlier calls left there.
        in.size = DetailsDecode(session, row);
        if (page == "misc")
            e.out = MiscTextAttributesPage(in) + "\n" + MiscPointerTablePage(in) + "\n";
        if (page == "interpreter") e.out = WithLineFeeds(InterpreterPage(session)) + "\n";
        if (page == "raw") e.out = RawDataPage(in) + "\n";
        if (page == "rom") e.out = RomInfoPage(in) + "\n";
        return e;
    };
}

// Feeds each hit back in as the next starting point until FindNext gives a negative row. The cases
// pass 0 when the tool gets neither --after nor --all, and -1 with --all, so these numbers also
// pin down the tool's defaults.
Oracle SearchOf(ListingMode mode, int after, const std::string& text, bool all) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, mode);
        for (int mark = after;;) {
            mark = FindNext(session, mark, text).row;
            if (mark < 0) break;
            e.out += std::to_string(mark) + "\n";
            // Without --all only the first hit is printed.
            if (!all) break;
        }
        // No hit at all is a failure with exit code 1. With --all, running out of hits after at
        // least one is the normal end and stays a success.
        if (e.out.empty()) e = Expected{1, "", Err("String not found.")};
        return e;
    };
}

// Dump to text file's own bytes, written beside a copy of the image.
Oracle DumpOf(ListingMode mode) {
    // The tool prints the dump when it has no --output, so the file the core writes is read back
    // and compared with standard output.
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, mode);
        // This is the case's core folder, so the dump file cannot touch the tool's copy of the
        // image.
        const std::string folder = fs::path(path).parent_path().string();
        const DumpResult dump = DumpToTextFile(session, mode, folder);
        if (!dump.ok) ADD_FAILURE() << dump.message;
        // Slurp reads in binary mode, so line ends are compared byte for byte.
        e.out = Slurp(folder + "/" + dump.fileName);
        return e;
    };
}

// The defaults match the tool with no flags. Cases fill it by position: {false} is --no-guard,
// {true, false} is --no-checks, and {false, true, true} is --no-guard with --dry-run. Reordering
// the fields would silently change what those cases test.
struct ApplyFlags {
    bool guard = true;
    bool checks = true;
    bool dryRun = false;
};

// Applies the text through the core and turns each outcome into the exit code and messages the
// tool should give. The image at path is changed when the outcome is Written, and the test body
// then compares its bytes with the tool's copy.
Oracle ApplyOf(ListingMode mode, int index, const std::string& text, ApplyFlags flags) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e, RomImage::Access::ReadWrite));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, mode);
        ApplyOptions options;
        options.preventOverwrites = flags.guard;
        options.checks = flags.checks;
        options.dryRun = flags.dryRun;
        const ApplyResult r = ApplyChanges(session, Row(session, index), text.c_str(), options);
        // A dry run prints this line on standard output even when the text is then refused, so it
        // goes into both refusals below as well as into WouldWrite. Without --dry-run it is empty.
        const std::string sizes = flags.dryRun
                                      ? std::to_string(r.newSize) + " bytes; the string holds " +
                                            std::to_string(r.oldSize) + "\n"
                                      : "";
        // Err puts the program's name before each line, so the line feeds inside this message
        // decide how many prefixed lines are expected. The relocate hint appears only when the
        // core says the string can be moved.
        if (r.outcome == ApplyResult::Outcome::TooLarge)
            return Expected{1, sizes,
                            Err(std::string(kTooLargeMessage) + "\n(the text needs " +
                                std::to_string(r.newSize) + " bytes, the string holds " +
                                std::to_string(r.oldSize) + "; --no-guard writes it anyway)" +
                                (r.canRelocate ? "\nrelocate moves it to the expanded area" : ""))};
        if (r.outcome == ApplyResult::Outcome::PreWriteCheck)
            return Expected{1, sizes, Err(r.message + "\n(--no-checks writes it anyway)")};
        // Only the sizes are expected here; the row's text is printed after a real write.
        if (r.outcome == ApplyResult::Outcome::WouldWrite) return Expected{0, sizes, ""};
        // Catches every remaining refusal, so it must stay below the outcomes that have their own
        // output.
        if (r.outcome != ApplyResult::Outcome::Written) return Expected{1, "", Err(r.message)};
        // The row is shown again after the write, so the expected text comes from the session as
        // it now stands and not from the argument.
        e.out =
            ShowEntryText(session, Row(session, index), DisplayMode::TextAndCodes, mode).editText +
            "\n";
        return e;
    };
}

// Takes the three fields as the strings typed on the command line, so their parsing is tested too.
// The index is used as given; unlike ShowOf, a negative one is not counted from the end.
Oracle EditTptOf(int index, const std::string& p, const std::string& s, const std::string& m) {
    return [=](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e, RomImage::Access::ReadWrite));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, ListingMode::PointerTable);
        // Validation comes before the edit, so a bad field leaves the image untouched. The message
        // starts with the option's name, built from the field that failed.
        const TptValidation v = ValidateTptFields(p, s, m);
        if (!v.ok)
            return Expected{1, "",
                            Err(std::string("--") + TptFieldName(v.failed) + ": " + v.message)};
        const TptEditResult r = ApplyTptEdit(
            session, index,
            TptFields{SnesAddress(static_cast<int32_t>(v.pointer)), v.sprite, v.movement});
        if (!r.ok) return Expected{1, "", Err(r.message)};
        // Prints the text the row leads to after the edit.
        e.out = ShowEntryText(session, index, DisplayMode::TextAndCodes, ListingMode::PointerTable)
                    .editText +
                "\n";
        return e;
    };
}

// Expanding an image that is already expanded is also a success with exit code 0; only the printed
// line differs. The byte comparison in the test body shows whether both copies ended up the same.
Oracle ExpandOf() {
    return [](const std::string& path) {
        Expected e;
        Session session(OpenOrFail(path, &e, RomImage::Access::ReadWrite));
        RomImage* image = session.image.get();
        if (!image) return e;
        Fill(session, ListingMode::PointerTable);
        const ExpandResult r = ExpandImage(*image);
        e.out = std::string(r.kind == ExpandResult::Kind::Expanded ? kExpandedLine
                                                                   : kAlreadyExpandedLine) +
                "\n";
        return e;
    };
}

// Looks for part of the error only, with exit code 1 and nothing on standard output. It leaves the
// core's copy alone, so the byte comparison in the test body also proves that the failing tool did
// not change its own copy.
Oracle Fails(const std::string& errPart) {
    return [=](const std::string&) { return Expected{1, "", errPart, true}; };
}
// Like Fails, but for a malformed command line. Exit code 2 also makes the test body require the
// word Usage: on standard error.
Oracle Usage(const std::string& errPart) {
    return [=](const std::string&) { return Expected{2, "", errPart, true}; };
}
// The output must match exactly and standard error must be empty.
Oracle Prints(const std::string& out) {
    return [=](const std::string&) { return Expected{0, out, ""}; };
}

const ListingMode P = ListingMode::PointerTable, R = ListingMode::RawText,
                  X = ListingMode::ExpandedRom;
const DisplayMode Text = DisplayMode::TextAndCodes, Codes = DisplayMode::CodesOnly;

// Each entry gives a name, an image, the tool's arguments and the oracle for the same action.
// Building the list only creates the oracles; none runs and no image is opened until its test
// does. Several cases sit right on a limit: sprite 463 is used for the accepted edit and 464 for
// the refused one, and 4001 characters is one more than the edit box holds.
std::vector<CliCase> Cases() {
    // Numbers may be spelled differently on the two sides: 0x51D12 and 335122 are the same offset,
    // so the two decode cases cover hex and decimal input.
    return {
        // Reading commands on accepted images.
        {"InfoBase", Img::Base, {"info", "@"}, InfoOf()},
        {"InfoExpanded", Img::Expanded, {"info", "@"}, InfoOf()},
        {"InfoTruncated", Img::Truncated, {"info", "@"}, InfoOf()},
        {"ListPointer", Img::Base, {"list", "@"}, ListOf(P)},
        {"ListRaw", Img::Base, {"list", "@", "--mode", "raw"}, ListOf(R)},
        {"ListExpanded", Img::Expanded, {"list", "@", "--mode=expanded"}, ListOf(X)},
        {"ListStress", Img::Stress, {"list", "@", "--mode", "expanded"}, ListOf(X)},
        {"ListTruncatedPointer", Img::Truncated, {"list", "@"}, ListOf(P)},
        {"ListTruncatedRaw", Img::Truncated, {"list", "@", "--mode", "raw"}, ListOf(R)},
        {"ShowFirst", Img::Base, {"show", "@", "0"}, ShowOf(P, 0, Text)},
        {"ShowCodesOnly", Img::Base, {"show", "@", "7", "--codes-only"}, ShowOf(P, 7, Codes)},
        {"ShowRawRow", Img::Base, {"show", "@", "100", "--mode", "raw"}, ShowOf(R, 100, Text)},
        {"ShowStressRow",
         Img::Stress,
         {"show", "@", "999999", "--mode", "expanded"},
         ShowOf(X, 999999, Text)},
        {"DecodeWithCodes", Img::Base, {"decode", "@", "0x51D12"}, DecodeOf(0x51D12, true, false)},
        {"DecodeNoCodesWithLog",
         Img::Base,
         {"decode", "@", "335122", "--no-codes", "--log"},
         DecodeOf(335122, false, true)},
        {"DecodePastTheEnd",
         Img::Truncated,
         {"decode", "@", "0x2F5020", "--log"},
         Fails("quillmark-cli: OFFSET 0x2F5020 is at or past the end of the image")},
        {"DetailsMisc",
         Img::Base,
         {"details", "@", "3", "--page", "misc"},
         DetailsOf(P, 3, "misc")},
        {"DetailsMiscRaw",
         Img::Base,
         {"details", "@", "3", "--mode", "raw", "--page", "misc"},
         DetailsOf(R, 3, "misc")},
        {"DetailsInterpreter",
         Img::Base,
         {"details", "@", "5", "--page", "interpreter"},
         DetailsOf(P, 5, "interpreter")},
        {"DetailsInterpreterExpanded",
         Img::Expanded,
         {"details", "@", "4094", "--mode", "expanded", "--page", "interpreter"},
         DetailsOf(X, 4094, "interpreter")},
        {"DetailsRaw", Img::Base, {"details", "@", "9", "--page", "raw"}, DetailsOf(P, 9, "raw")},
        {"DetailsRom",
         Img::Expanded,
         {"details", "@", "0", "--page", "rom"},
         DetailsOf(P, 0, "rom")},
        {"SearchEmptyText", Img::Base, {"search", "@", ""}, SearchOf(P, 0, "", false)},
        {"SearchLetters",
         Img::Base,
         {"search", "@", "ee", "--after", "10"},
         SearchOf(P, 10, "ee", false)},
        {"SearchAllCodes",
         Img::Base,
         {"search", "@", "[1c", "--all"},
         SearchOf(P, -1, "[1c", true)},
        {"SearchAllRaw",
         Img::Base,
         {"search", "@", "OO", "--all", "--mode", "raw"},
         SearchOf(R, -1, "OO", true)},
        {"SearchNotFound",
         Img::Base,
         {"search", "@", "no such text anywhere"},
         SearchOf(P, 0, "no such text anywhere", false)},
        {"SearchStressNotFound",
         Img::Stress,
         {"search", "@", "x", "--mode", "expanded"},
         SearchOf(X, 0, "x", false)},
        {"DumpPointer", Img::Base, {"dump", "@"}, DumpOf(P)},
        {"DumpRaw", Img::Base, {"dump", "@", "--mode", "raw"}, DumpOf(R)},
        {"DumpStress", Img::Stress, {"dump", "@", "--mode", "expanded"}, DumpOf(X)},
        // Writing commands: the image bytes must match too.
        {"ApplyEqualSize",
         Img::Base,
         {"apply", "@", "0", "--text", "[02]"},
         ApplyOf(P, 0, "[02]", {})},
        {"ApplyTooLarge",
         Img::Base,
         {"apply", "@", "0", "--text", std::string(300, 'a')},
         ApplyOf(P, 0, std::string(300, 'a'), {})},
        {"ApplyTooLargeExpanded",
         Img::Expanded,
         {"apply", "@", "0", "--text", std::string(300, 'a') + "[02]"},
         ApplyOf(P, 0, std::string(300, 'a') + "[02]", {})},
        {"ApplyNoGuard",
         Img::Base,
         {"apply", "@", "1", "--no-guard", "--text", std::string(300, 'a') + "[02]"},
         ApplyOf(P, 1, std::string(300, 'a') + "[02]", {false})},
        {"ApplyBracketError",
         Img::Base,
         {"apply", "@", "0", "--no-guard", "--text", "Hi[02"},
         ApplyOf(P, 0, "Hi[02", {false})},
        // The checks before writing: refused, written with --no-checks, reported by --dry-run.
        {"ApplyNoEndCodeRefused",
         Img::Base,
         {"apply", "@", "0", "--text", "[01]"},
         ApplyOf(P, 0, "[01]", {})},
        {"ApplyNoEndCodeNoChecks",
         Img::Base,
         {"apply", "@", "0", "--no-checks", "--text", "[01]"},
         ApplyOf(P, 0, "[01]", {true, false})},
        {"ApplyIncompleteCodeRefused",
         Img::Base,
         {"apply", "@", "2", "--no-guard", "--text", "Appuie sur [A] ou [B][02]"},
         ApplyOf(P, 2, "Appuie sur [A] ou [B][02]", {false})},
        {"ApplyIncompleteCodeDryRun",
         Img::Base,
         {"apply", "@", "2", "--no-guard", "--dry-run", "--text", "Appuie sur [A] ou [B][02]"},
         ApplyOf(P, 2, "Appuie sur [A] ou [B][02]", {false, true, true})},
        {"ApplyIncompleteCodeNoChecks",
         Img::Base,
         {"apply", "@", "2", "--no-guard", "--no-checks", "--text", "Appuie sur [A] ou [B][02]"},
         ApplyOf(P, 2, "Appuie sur [A] ou [B][02]", {false, false})},
        {"ApplyTextAfterEndRefused",
         Img::Base,
         {"apply", "@", "2", "--text", "Hi[02]there"},
         ApplyOf(P, 2, "Hi[02]there", {})},
        {"ApplyEightBitBytesRefused",
         Img::Base,
         {"apply", "@", "2", "--text", "\xE9t\xE9\xFF[02]"},
         ApplyOf(P, 2, "\xE9t\xE9\xFF[02]", {})},
        {"ApplyLineBreakRefused",
         Img::Base,
         {"apply", "@", "2", "--text", "Hi\nthere[02]"},
         Fails("The game cannot show a line break at line 1, column 3.\nquillmark-cli: Raw bytes "
               "are written as a bracketed group such as [19].\n")},
        {"ApplyUtf8Refused",
         Img::Base,
         {"apply", "@", "2", "--no-guard", "--text", "Caf\xC3\xA9[02]"},
         Fails("The game cannot show '\xC3\xA9' (U+00E9) at line 1, column 4.")},
        {"ApplyLongerThanTheEditBox",
         Img::Base,
         {"apply", "@", "2", "--no-guard", "--text", std::string(4001, 'a')},
         Fails("The text is 4001 characters long; the edit box holds at most 4000.")},
        {"ApplyRawBytesInAGroup",
         Img::Base,
         {"apply", "@", "2", "--text", "Caf[19][02]"},
         ApplyOf(P, 2, "Caf[19][02]", {})},
        {"ApplyExpandedRow",
         Img::Expanded,
         {"apply", "@", "4000", "--mode", "expanded", "--text", "Hi[02]"},
         ApplyOf(X, 4000, "Hi[02]", {})},
        {"EditTpt",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "c6a2f3", "--sprite", "463", "--movement", "255"},
         EditTptOf(4, "c6a2f3", "463", "255")},
        {"EditTptSpriteOutOfRange",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "C6A2F3", "--sprite", "464", "--movement", "1"},
         EditTptOf(4, "C6A2F3", "464", "1")},
        {"EditTptPointerTooLong",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "1234567", "--sprite", "1", "--movement", "1"},
         EditTptOf(4, "1234567", "1", "1")},
        {"EditTptEmptyPointer",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "", "--sprite", "1", "--movement", "1"},
         Fails("--pointer: Please enter a hexadecimal number.\n")},
        {"EditTptLetterInPointer",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "12G4", "--sprite", "1", "--movement", "1"},
         EditTptOf(4, "12G4", "1", "1")},
        {"EditTptPointerNotListed",
         Img::Base,
         {"edit-tpt", "@", "4", "--pointer", "51D12", "--sprite", "1", "--movement", "1"},
         Fails("--pointer: Please enter a hexadecimal number between C51B12 and FFFFFF.\n")},
        {"EditTptRawListing",
         Img::Base,
         {"edit-tpt", "@", "4", "--mode", "raw", "--pointer", "1", "--sprite", "1", "--movement",
          "1"},
         Fails("only in the pointer table listing")},
        {"ExpandBase", Img::Base, {"expand", "@"}, ExpandOf()},
        {"ExpandExpanded", Img::Expanded, {"expand", "@"}, ExpandOf()},
        // Refused and missing images, out-of-range rows.
        {"Mother2", Img::Mother2, {"list", "@"}, Refused()},
        {"Mother2Apply", Img::Mother2, {"apply", "@", "0", "--text", "x"}, Refused()},
        {"UnknownTitle", Img::UnknownTitle, {"info", "@"}, Refused()},
        {"NoCopierHeader", Img::NoHeader, {"show", "@", "0"}, Refused()},
        {"MissingFile", Img::Missing, {"info", "@"}, Refused()},
        {"IndexOutsideListing", Img::Base, {"show", "@", "999999"}, Fails("outside the listing")},
        {"AfterOutsideListing",
         Img::Base,
         {"search", "@", "a", "--after", "5000"},
         Fails("outside the listing")},
        {"DumpUncreatable",
         Img::Base,
         {"dump", "@", "--output", "/no/such/folder/ptrlist.txt"},
         Fails("Cannot create /no/such/folder/ptrlist.txt: No such file or directory\n")},
        {"DumpFullDisk",
         Img::Base,
         {"dump", "@", "--output", "/dev/full"},
         Fails("No space left on device")},
        // An output that is the image: refused, and the image keeps its bytes.
        {"DumpOntoTheImage",
         Img::Base,
         {"dump", "@", "--output", "@"},
         Fails(" is the open image; writing to it would change the image.\nquillmark-cli: Nothing "
               "was written.\n")},
        // Usage errors.
        {"NoCommand", Img::Base, {}, Usage("Usage:")},
        {"UnknownCommand", Img::Base, {"frobnicate", "@"}, Usage("Unknown command 'frobnicate'")},
        {"UnknownOption", Img::Base, {"list", "@", "--bogus"}, Usage("Unknown option 'bogus'")},
        {"OptionOfAnotherCommand", Img::Base, {"info", "@", "--mode", "raw"}, Usage("Usage:")},
        {"MissingIndex", Img::Base, {"show", "@"}, Usage("Missing INDEX")},
        {"MalformedIndex", Img::Base, {"show", "@", "1x"}, Usage("INDEX must be a whole number")},
        {"NegativeIndex", Img::Base, {"show", "@", "-1"}, Usage("Rows count from 0")},
        {"MalformedOffset", Img::Base, {"decode", "@", "0xZZ"}, Usage("OFFSET must be")},
        {"BadMode",
         Img::Base,
         {"list", "@", "--mode", "sideways"},
         Usage("Unknown listing mode 'sideways'")},
        {"MissingPage", Img::Base, {"details", "@", "0"}, Usage("Missing --page")},
        {"BadPage",
         Img::Base,
         {"details", "@", "0", "--page", "front"},
         Usage("Unknown page 'front'")},
        {"TextAndTextFile",
         Img::Base,
         {"apply", "@", "0", "--text", "a", "--text-file", "f"},
         Usage("exactly one of --text and --text-file")},
        {"MissingSprite",
         Img::Base,
         {"edit-tpt", "@", "0", "--pointer", "1", "--movement", "1"},
         Usage("Missing --sprite")},
        {"ExtraArgument", Img::Base, {"info", "@", "more"}, Usage("Unexpected argument 'more'")},
        {"Version", Img::Base, {"--version"}, Prints(std::string("Quillmark ") + kVersion + "\n")},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase.
// Without it, a failure would print the raw bytes of the parameter.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliCases : public ::testing::TestWithParam<CliCase> {};

// Runs the tool and the oracle on separate copies of one image, then compares exit code, both
// output streams and the final image bytes. The checks are non-fatal, so one run shows every
// difference.
TEST_P(CliCases, AgreesWithTheCore) {
    const CliCase& c = GetParam();
    Images& images = Images::Get();
    const std::string source = images.Path(c.img);
    // Two private copies: one for the tool, one for the same action done here.
    const std::string folder = images.Folder() + "/" + c.name;
    // The tool's captured output goes into the case folder itself, beside these two, so it cannot
    // collide with an image or with the core's dump file.
    fs::create_directories(folder + "/tool");
    fs::create_directories(folder + "/core");
    const std::string name = fs::path(source).filename().string();
    const std::string toolImage = folder + "/tool/" + name;
    const std::string coreImage = folder + "/core/" + name;
    if (c.img != Img::Missing) {
        // Stops the case before copying if the image was never built. The case folder then stays
        // until Images is destroyed.
        ASSERT_TRUE(fs::exists(source)) << "missing fixture " << source;
        // By default copy_file throws when the target exists, so two cases with the same name
        // could not share a folder.
        fs::copy_file(source, toolImage);
        fs::copy_file(source, coreImage);
    }

    std::vector<std::string> args = c.args;
    // Only an argument that is exactly "@" is replaced, so the sign may appear inside longer text.
    // DumpOntoTheImage uses it twice to name the image as input and as output.
    for (std::string& a : args)
        if (a == "@") a = toolImage;
    // The tool has exited before this returns, so its image is complete when it is read below.
    const CliRun run = RunCli(args, folder);
    // Not const, because the paths in it are rewritten next.
    Expected expected = c.oracle(coreImage);
    // Messages name the image; the two copies differ only in their folder.
    for (std::string* text : {&expected.out, &expected.err}) {
        // Searching from the start each time still ends, because the replacement path contains
        // /tool/ where the searched one has /core/ and so never matches again.
        for (size_t at; (at = text->find(coreImage)) != std::string::npos;)
            text->replace(at, coreImage.size(), toolImage);
    }

    EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
    // The strings are compared inside EXPECT_TRUE so that a failure prints the sizes and the first
    // 400 bytes. EXPECT_EQ would print both in full, which is huge for the stress image.
    EXPECT_TRUE(run.out == expected.out) << "stdout differs: " << run.out.size()
                                         << " bytes, expected " << expected.out.size() << "\n"
                                         << run.out.substr(0, 400) << "\nexpected\n"
                                         << expected.out.substr(0, 400);
    if (expected.errContains) {
        EXPECT_NE(run.err.find(expected.err), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, expected.err);
    }
    if (c.img != Img::Missing) {
        // Checked for reading and failing commands as well: there the core's copy keeps its
        // original bytes, so any write by the tool shows up.
        EXPECT_TRUE(Slurp(toolImage) == Slurp(coreImage)) << "the image bytes differ";
    }
    if (expected.exitCode == 2) {
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
    }
    // Removing the copies after each case keeps the large stress images from piling up on disk. An
    // error here is ignored and does not fail the case.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The case name becomes the last part of the test name, so one command can be picked with a filter
// such as *ListRaw*.
INSTANTIATE_TEST_SUITE_P(Commands, CliCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Help on the tool and on every command.
class CliHelp : public ::testing::TestWithParam<std::string> {};

// An empty parameter means the tool's own help, run as --help with no command before it.
TEST_P(CliHelp, PrintsUsageAndSucceeds) {
    std::vector<std::string> args;
    if (!GetParam().empty()) args.push_back(GetParam());
    args.push_back("--help");
    // The folder is used only to hold the captured output. The two files are overwritten by every
    // run, and RunCli has read them before it returns.
    const CliRun run = RunCli(args, Images::Get().Folder());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Searching backwards from position 0 can match only at position 0, so this checks that the
    // output starts with Usage: and does not merely contain it.
    EXPECT_EQ(run.out.rfind("Usage:", 0), 0u) << run.out;
    // Help for a command must name that command. The tool's own help has no name to look for, so
    // edit-tpt stands in as a sign that the commands are listed.
    EXPECT_NE(run.out.find(GetParam().empty() ? "edit-tpt" : GetParam()), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// The list is written out by hand, so a new command has to be added here to have its help tested.
INSTANTIATE_TEST_SUITE_P(Commands, CliHelp,
                         ::testing::Values("", "info", "list", "show", "decode", "details",
                                           "search", "dump", "apply", "edit-tpt", "expand"),
                         [](const auto& info) {
                             // GoogleTest accepts only non-empty names of letters, digits and
                             // underscores, so "" becomes tool and edit-tpt becomes edit_tpt.
                             std::string name = info.param.empty() ? "tool" : info.param;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// A text file loses one final line end, and nothing else.
TEST(CliApply, TextFileDropsOneLineEnd) {
    Images& images = Images::Get();
    const std::string folder = images.Folder() + "/textfile";
    // Not removed at the end of the test; it goes when Images is destroyed.
    fs::create_directories(folder);
    const std::string tool = folder + "/tool.smc", core = folder + "/core.smc";
    fs::copy_file(images.Path(Img::Base), tool);
    fs::copy_file(images.Path(Img::Base), core);
    const std::string textFile = folder + "/text.txt";
    {
        // Binary mode keeps CR and LF exactly as written below.
        std::FILE* f = std::fopen(textFile.c_str(), "wb");
        ASSERT_TRUE(f);
        // The file has one line end in the middle and one at the end, so the test can tell
        // dropping the last from dropping them all.
        std::fputs("a\r\nb[02]\r\n", f);
        std::fclose(f);
    }
    const CliRun run = RunCli({"apply", tool, "3", "--text-file", textFile}, folder);
    // ApplyOf only builds the oracle; the second pair of parentheses runs it on the core's copy.
    // The inner CR LF stays in the expected text and only the final one is gone.
    const Expected expected = ApplyOf(P, 3, "a\r\nb[02]", {})(core);
    EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
    EXPECT_EQ(run.out, expected.out);
    EXPECT_TRUE(Slurp(tool) == Slurp(core)) << "the image bytes differ";
    const CliRun missing =
        RunCli({"apply", tool, "3", "--text-file", folder + "/none.txt"}, folder);
    // An unreadable text file is a failure of the action, not of the command line, hence exit code
    // 1 and not 2. The message has to name the file.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qm::test
