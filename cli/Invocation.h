#pragma once
// One parsed command line of quillmark-cli: the command and its arguments,
// as the bytes the shell passed.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/listing/Listing.h"
#include "actions/patch/Patch.h"
#include "index/EntryTable.h"
#include "rom/GameData.h"

namespace qm::cli {

struct CommandRow;  // cli/Command.h

struct Invocation {
    const CommandRow* command = nullptr;  // the row of the command given
    std::string image;                    // IMAGE, add-header's IN, patch's ORIGINAL
    ListingMode listingMode = ListingMode::PointerTable;
    int32_t index = 0;                                // the INDEX argument
    int32_t offset = 0;                               // decode's OFFSET
    DisplayMode display = DisplayMode::TextAndCodes;  // --codes-only: CodesOnly
    bool noCodes = false;
    bool log = false;
    bool json = false;
    std::string page;  // details: misc, interpreter, raw or rom
    std::string text;  // search TEXT, apply --text
    bool hasTextFile = false;
    std::string textFile;  // apply --text-file
    int32_t after = 0;     // search --after
    bool hasAfter = false;
    bool all = false;
    bool hasOutput = false;
    std::string output;  // dump --output, add-header's OUT
    bool noGuard = false;
    bool noChecks = false;  // apply, relocate, import: write what the checks before writing refuse
    std::string pointer, sprite, movement;  // edit-tpt; the pointer's digits without "$" or "0x"
    std::string modified;                   // patch's MODIFIED
    std::string patchFile;                  // apply-patch's PATCH
    PatchFormat patchFormat = PatchFormat::Bps;
    bool keepHeader = false;  // the patch describes the images with their copier header
    bool fix = false;         // checksum --fix
    bool backup = false;      // IMAGE copied to IMAGE.bak before a write
    bool compress = false;    // apply, relocate: the compressed encoding
    bool dryRun = false;      // apply, relocate: check and print, write nothing
    bool hasAddress = false;
    int32_t address = 0;  // refs --address, an SNES address
    // export and import
    std::string scriptFile;  // import's FILE
    std::string format;      // --format: "po", "csv", or "" for the file name's choice
    bool relocate = false, force = false;
    bool hasReport = false;
    std::string report;  // import --report
    bool keep = false;   // recover --keep: keep the file as it is
    bool hasTable = false;
    std::string table;  // --table: the character table file texts are shown and written through
    // preview and fit-check
    int window = game::kDialogueWindow;                     // --window ID: where the text starts
    int placeholderWidth = game::kDefaultPlaceholderWidth;  // --placeholder N: inserted text
    // font
    game::FontId font = game::FontId::Main;  // FONT
    bool importFont = false;                 // --import DIR, else --export DIR
    std::string fontFolder;                  // DIR
};

// Exit statuses: done, refused or failed, usage error.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The name every message and usage line shows, wherever the program lies.
constexpr const char* kProgramName = "quillmark-cli";

struct ParseResult {
    bool run = false;  // false: help, version or a usage error was printed
    int exitCode = kExitDone;
    Invocation invocation;
};

// args[0] is the program. Prints help, the version and usage errors itself.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// Runs a parsed command; returns its exit status.
int RunCommand(const Invocation& invocation);

}  // namespace qm::cli
