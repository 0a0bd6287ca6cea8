// quillmark-cli's commands, one row each: name, summary, arguments, the
// options the usage line requires, options, what it does with IMAGE, runner.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/FitCommands.h"
#include "cli/PreviewCommands.h"
#include "cli/ScriptCommands.h"
#include "cli/Sharing.h"
#include "cli/TableCommands.h"

namespace qm::cli {

namespace {

// Defines every command as a row of data, which the command-line parser turns into help, usage
// lines and a filled Invocation. Arguments and help texts used by the rows come first, then the
// table, then the one function that gives it out. Each argument and option group carries the
// function that reads it, so a row decides which values reach its runner and the parser needs no
// code for a particular command. ReadPath takes the field it fills as a template argument, which
// lets one function serve all the paths here.
const Positional kImage{"IMAGE", "The ROM image file.", ReadPath<&Invocation::image>};
// Shared by the rows that must have an INDEX. refs spells out its own instead, since there
// --address can stand in for it; adding a standIn here would make INDEX optional for show, apply
// and the others too, and the parser would look up an option their rows do not list.
const Positional kIndex{"INDEX", "A row of the listing, counted from 0.", ReadIndex};

// checksum's output, for its --help.
const char* const kChecksumOutput =
    "Prints one line per field, its name, the value stored and the value it\n"
    "should be for the image, separated by tabs, then whether they match:\n"
    "  rom-size<TAB>0x0B<TAB>0x0C\n"
    "  checksum<TAB>0x1234<TAB>0xA0B1\n"
    "  complement<TAB>0xEDCB<TAB>0x5F4E\n"
    "  match<TAB>no\n"
    "The last line is 'match yes', 'match no' or, after --fix wrote them, 'match fixed'.\n"
    "The values shown are those before any fix. Exit status 0 when they match or\n"
    "were fixed, 1 when they do not match.";

// preview's and fit-check's output, for their --help.
const char* const kPreviewOutput =
    "Prints one line per line of text that runs past the window, as fit-check does.\n"
    "The layout is a model of the game's text engine.";
// With a window 200 pixels wide, a second line of row 17 that measures 212 would print as 17, 2,
// 212 and 200, separated by tabs. preview's help refers to this format instead of repeating it, so
// a change to the columns concerns both commands.
const char* const kFitCheckOutput =
    "Prints one line per line of text that runs past its window:\n"
    "  ROW<TAB>LINE<TAB>PIXELS<TAB>LIMIT\n"
    "(LINE counts from 1; LIMIT is the window's text width in pixels). Exit status 1\n"
    "when there is any. The layout is a model of the game's text engine.";
// At 16 glyphs a row, a font of 40 would fill two rows of the picture and 8 cells of a third. The
// grey lines lie between the cells and are not part of a glyph, so they are the one place where a
// pixel may be neither black nor white.
const char* const kFontFiles =
    "DIR/FONT.png holds the glyphs, 16 a row, each cell the glyph's full size, set\n"
    "bits black on white, a 1-pixel grey line between cells; DIR/FONT-widths.tsv\n"
    "holds 'byte<TAB>width' a line. --import checks both whole (the picture's size,\n"
    "black or white pixels only, no width over its cell) and writes the glyphs and\n"
    "widths that changed; a refusal names the glyph and writes nothing.";

using namespace opt;

// Values are matched to CommandRow's fields by position; only moreHelp may be left off. The
// "required" text is just shown: details gets "Usage: quillmark-cli details IMAGE INDEX --page
// PAGE [options]", while the refusal is up to Page()'s reader, so text and options must be kept in
// step. Options are listed in help and read in the order given. ImageUse has to fit what the
// runner does, because it decides how IMAGE is opened. Names must be unique, as the lookup stops
// at the first match. add-header and patch put their first path in the image field although they
// open no IMAGE.
const std::vector<CommandRow> kCommands = {
    {"info",
     "Print the Details window's ROM Info page.",
     {kImage},
     "",
     {Json()},
     ImageUse::Reads,
     RunInfo},
    {"list",
     "One line per entry: index, location, pointer, sprite, movement, size, label.",
     {kImage},
     "",
     {Mode(), Json(), Table()},
     ImageUse::Reads,
     RunList},
    {"show",
     "Print an entry as the edit box shows it.",
     {kImage, kIndex},
     "",
     {Mode(), CodesOnly(), Json(), Table()},
     ImageUse::Reads,
     RunShow},
    {"decode",
     "Decode the string at a file offset.",
     {kImage, {"OFFSET", "File offset: decimal, or hexadecimal after 0x or $.", ReadOffset}},
     "",
     {NoCodes(), Log(), Table()},
     ImageUse::Reads,
     RunDecode},
    {"details",
     "Print one page of the Details window for an entry.",
     {kImage, kIndex},
     "--page PAGE",
     {Mode(), Json(), Page()},
     ImageUse::Reads,
     RunDetails},
    {"search",
     "Find the next entry after a row whose text holds TEXT.",
     {kImage, {"TEXT", "The text to find, in any letter case.", ReadSearchText}},
     "",
     {Mode(), Json(), After(), All(), Table()},
     ImageUse::Reads,
     RunSearch},
    {"dump",
     "Write every string of the listing, one a line.",
     {kImage},
     "",
     {Mode(), Output(), Table()},
     ImageUse::Reads,
     RunDump},
    {"apply",
     "Write a text over an entry's string, as Apply Changes does.",
     {kImage, kIndex},
     "(--text TEXT | --text-file FILE)",
     {Mode(), NewText(), NoGuard(), NoChecks(), Backup(), Compress(), DryRun(), Table()},
     ImageUse::Writes,
     RunApply},
    {"edit-tpt",
     "Change an entry's Text Pointer Table record.",
     {kImage, kIndex},
     "--pointer HEX --sprite N --movement N",
     {Mode(), TptRecord(), Backup()},
     ImageUse::Writes,
     RunEditTpt},
    {"expand",
     "Expand the image to 0x4001FF bytes.",
     {kImage},
     "",
     {Mode(), Backup()},
     ImageUse::Writes,
     RunExpand},
    {"add-header",
     "Write a copy of an image with the 512-byte copier header added in front.",
     {{"IN", "The image without its copier header.", ReadPath<&Invocation::image>},
      {"OUT", "The new image; a file that exists is refused.", ReadPath<&Invocation::output>}},
     "",
     {},
     ImageUse::None,
     RunAddHeader},
    {"patch",
     "Write a BPS or IPS patch that makes MODIFIED of ORIGINAL.",
     {{"ORIGINAL", "The clean image.", ReadPath<&Invocation::image>},
      {"MODIFIED", "The edited image.", ReadPath<&Invocation::modified>}},
     "--output FILE",
     {NewOutput(), PatchFormat(), KeepHeader()},
     ImageUse::None,
     RunPatch},
    {"apply-patch",
     "Write a copy of an image with a BPS or IPS patch applied; IMAGE is not changed.",
     {kImage,
      {"PATCH", "The patch, BPS or IPS (found from its first bytes).",
       ReadPath<&Invocation::patchFile>}},
     "--output OUT",
     {NewOutput(), KeepHeader()},
     ImageUse::None,
     RunApplyPatch},
    {"checksum",
     "Check the internal header's ROM size byte, checksum and complement.",
     {kImage},
     "",
     {Fix(), Backup()},
     ImageUse::Fixes,
     RunChecksum,
     kChecksumOutput},
    {"relocate",
     "Write a text into the expanded area's free space and repoint what reaches the string.",
     {kImage, kIndex},
     "(--text TEXT | --text-file FILE)",
     {Mode(), NewText(), NoChecks(), Backup(), Compress(), DryRun(), Table()},
     ImageUse::Writes,
     RunRelocate},
    {"refs",
     "List the records and codes that point into an entry's string (or an address's).",
     {kImage,
      {"INDEX", "A row of the listing, counted from 0; or give --address instead.", ReadIndex,
       "address"}},
     "",
     {Mode(), Address()},
     ImageUse::Reads,
     RunRefs},
    {"export",
     "Write the listing's script for translators, as PO or CSV.",
     {kImage},
     "",
     {Mode(), Output(), ScriptFormat(), Table()},
     ImageUse::Reads,
     RunExport},
    {"import",
     "Write a translated script's entries into the image.",
     {kImage, {"FILE", "The translated PO or CSV file.", ReadPath<&Invocation::scriptFile>}},
     "",
     {NoChecks(), Backup(), Compress(), DryRun(), ScriptFormat(), Relocate(), Force(), Report(),
      Table()},
     ImageUse::Writes,
     RunImport},
    {"recover",
     "Settle an interrupted write's journal: put back the bytes the image had before.",
     {kImage},
     "",
     {Keep()},
     ImageUse::Settles,
     RunRecover},
    {"table",
     "Write the built-in alphabet as a character table, a translation's starting point.",
     {},
     "--output FILE",
     {NewOutput()},
     ImageUse::None,
     RunTable},
    {"preview",
     "Draw an entry's text as the game would, in the image's font, into a PNG.",
     {kImage, kIndex},
     "--output FILE.png",
     {Mode(), Window(), Placeholder(), Table(), Json(), PngOutput()},
     ImageUse::Reads,
     RunPreview,
     kPreviewOutput},
    {"fit-check",
     "List every line of the listing that runs past its window.",
     {kImage},
     "",
     {Mode(), Window(), Placeholder(), Table(), Json()},
     ImageUse::Reads,
     RunFitCheck,
     kFitCheckOutput},
    {"font",
     "Export a font to DIR/FONT.png and DIR/FONT-widths.tsv, or import it from them.",
     {kImage, {"FONT", "main, saturn, battle, tiny or large.", ReadFont}},
     "(--export DIR | --import DIR)",
     {FontFolder(), Backup()},
     ImageUse::Imports,
     RunFont,
     kFontFiles},
};

}  // namespace

// Returns the table itself, not a copy. It is const and lasts as long as the program, so a pointer
// to a row, such as the one the parser stores in the invocation, stays valid. The table is built
// during static initialization, so another file's static initializer must not count on finding it
// filled; from main() on it is complete.
const std::vector<CommandRow>& Commands() { return kCommands; }

}  // namespace qm::cli
