#pragma once
// Planning an import: what each entry of a translated script would do to
// the image, worked out without writing a byte, and the report of it. The
// preview, a dry run and the import itself all start from the same plan.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "actions/script/Script.h"

namespace qm {

class CharTable;

enum class ImportOutcome : uint8_t {
    Unchanged,        // not counted (no translation, the original again), or already in the image
    InPlace,          // fits its string: written over it
    NeedsRelocation,  // does not fit: too large, unless it is moved
    Relocated,        // moved to free space (relocatedTo), set by whoever moved it
    NotFound,         // the image lists no such identifier
    ChangedSinceExport,  // the image's text is no longer the file's original
    Refused,             // a check failed; reason says which
    Fuzzy,               // marked fuzzy in the file: a translation nobody confirmed
};

struct PlannedEntry {
    ImportOutcome outcome = ImportOutcome::Unchanged;
    // The same bytes at the same offset as an earlier entry (sameAs, its
    // index), which writes them for both: this one writes nothing itself.
    bool sameWrite = false;
    int32_t row = -1;         // the image's row; -1 when not found
    int32_t offset = 0;       // file offset of the string
    int32_t oldSize = 0;      // bytes it occupies now, END OF STRING included
    int32_t relocatedTo = 0;  // for Relocated: SNES address
    // The plan's notes (ImportPlan::Note), 0 for none: for Refused, the
    // reason ("refused: bracket error", ...); the warning when the
    // translation's codes are not the original's ("warning: codes differ
    // ([1C 02 05] missing)"), written all the same.
    uint32_t reason = 0;
    uint32_t warning = 0;
    uint32_t sameAs = 0;
    // The encoded translation, once it passed the checks: bytesSize bytes
    // of the plan's (ImportPlan::Bytes).
    uint32_t bytesAt = 0;
    uint32_t bytesSize = 0;
};

struct ImportPlan {
    std::vector<PlannedEntry> entries;  // one per entry of the file, in its order
    bool stopped = false;               // keepGoing said stop: the plan is unfinished

    // A note's text; note 0 is empty.
    const std::string& Note(uint32_t note) const { return notes_[note < notes_.size() ? note : 0]; }
    const std::string& Reason(const PlannedEntry& planned) const { return Note(planned.reason); }
    const std::string& Warning(const PlannedEntry& planned) const { return Note(planned.warning); }
    // The note of a text, kept once however many entries give it: a
    // million refusals for one reason keep one text.
    uint32_t AddNote(std::string text);

    // An entry's encoded translation, in the plan's one buffer of them.
    const uint8_t* Bytes(const PlannedEntry& planned) const {
        return bytes_.data() + planned.bytesAt;
    }
    std::vector<uint8_t> BytesOf(const PlannedEntry& planned) const {
        return {Bytes(planned), Bytes(planned) + planned.bytesSize};
    }
    // Keeps bytes as planned's encoded translation.
    void SetBytes(PlannedEntry& planned, const std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> bytes_;
    std::vector<std::string> notes_{std::string()};
    std::unordered_map<std::string, uint32_t> noteOf_;
};

// Asked as long work goes on, with the number of steps done; false stops it.
using KeepGoing = std::function<bool(size_t done)>;

// The index (from 0) of the first character of a text that the game cannot
// show, or -1 when there is none.
using FindUnshownCharacter = std::function<int(std::string_view text)>;
// A text's bytes as they would be written; their number is its size.
using EncodeForImport = std::function<void(const std::string& text, std::vector<uint8_t>& bytes)>;

struct ImportOptions {
    bool force = false;                // write entries changed since export too
    FindUnshownCharacter findUnshown;  // none: no character check
    EncodeForImport encode;            // none: EncodeText, which writes no dictionary words
    KeepGoing keepGoing;               // asked before each entry; none: never stops
    bool utf8 = false;                 // the texts are UTF-8, read through a character table
    const CharTable* table = nullptr;  // that table, for the checks before writing
    // Refuse an incomplete code and a lost or misplaced end code
    // (PreWriteCheck.h); off, such entries are written too.
    bool checks = true;
};

// file: the entries read; image: BuildScript of the image's listing now;
// imageSize: the image's size in bytes. A string whose text the edit box
// cuts is refused ("refused: text cut") whatever the translation, and so is
// a translation longer than the edit box holds; the rest are checked in the
// order Apply Changes checks: brackets, characters, the checks before
// writing, size. Entries whose
// strings share bytes are one string: alike, it is written once (the first
// in the file writes it, the others are its sameWrite); else all of them
// are refused.
ImportPlan PlanImport(const Script& file, const Script& image, int64_t imageSize,
                      const ImportOptions& options);
// PlanImport of a file's entries one at a time, as they are read, against
// the session's filled listing in mode: each entry's string is decoded
// when the entry comes, so that neither the file's whole script nor the
// image's need be held.
class ListingPlanner {
public:
    ListingPlanner(Session& session, ListingMode mode, int64_t imageSize,
                   const ImportOptions& options);
    ~ListingPlanner();
    ListingPlanner(const ListingPlanner&) = delete;
    ListingPlanner& operator=(const ListingPlanner&) = delete;

    // Plans the file's next entry; false once keepGoing said stop.
    bool Add(const ScriptEntry& entry);
    // The plan, once every entry was added; file: their ids and
    // translations, in the same order, for the strings they share.
    ImportPlan Finish(const ScriptTexts& file);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every entry still waiting for relocation becomes "refused: too large by N bytes".
void RefuseOversized(ImportPlan& plan);
// Every sameWrite entry takes what happened to the entry that wrote its
// bytes: in place, relocated with it (its records were repointed with the
// other's), or refused for the same reason.
void SettleSameWrites(ImportPlan& plan);

struct ImportTotals {
    int64_t imported = 0;   // written, in place or relocated
    int64_t relocated = 0;  // of those, the ones moved
    int64_t refused = 0;    // counted but not written: refused, not found, changed since export
    int64_t unchanged = 0;
    int64_t warned = 0;  // of the imported, the ones with a warning
    int64_t fuzzy = 0;   // not imported, and not counted as unchanged either
};
// After an import was rolled back nothing counts as imported.
ImportTotals CountImport(const ImportPlan& plan, bool rolledBack = false);
// The totals as the report's last line says them, without a line break.
std::string FormatImportTotals(const ImportTotals& totals);

// What happened to one of the plan's entries, as the report says it; empty
// for entries written in place and unchanged ones.
std::string ImportReason(const ImportPlan& plan, const PlannedEntry& entry);
// "refused: character 'é' at column 3"; characters that would not show in
// a report line (controls) are written as U+XXXX.
std::string CharacterRefusal(uint32_t codePoint, int32_t column);

// "id<TAB>what happened" for every entry with a reason, and "id<TAB>warning:
// ..." for every one written with a warning, in file order, then
// "imported N, relocated R, warned W, refused F, unchanged U", followed by
// "; fuzzy, not imported: Z" when the file has fuzzy entries.
std::string FormatImportReport(const ScriptTexts& file, const ImportPlan& plan,
                               bool rolledBack = false);
// The same report in pieces, to write as they come, for one too large to hold.
void WriteImportReport(const ScriptTexts& file, const ImportPlan& plan, bool rolledBack,
                       const std::function<void(std::string_view piece)>& write);

}  // namespace qm
