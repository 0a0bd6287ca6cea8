#pragma once
// Writing a planned import: every entry that fits goes over its string in
// one transaction; if any write fails, every byte changed so far is put
// back and nothing counts as imported.

#include <string>
#include <string_view>

#include "actions/fit/Relocate.h"
#include "actions/history/WriteTransaction.h"
#include "actions/script/ImportPlan.h"
#include "rom/Result.h"
#include "text/Compressor.h"

namespace qm {

// Writes the plan's in-place entries in file-offset order into transaction.
// Failed, naming the entry whose write failed; the caller decides on
// rolling back, so that other writes (relocations) can join the same one.
[[nodiscard]] Result WriteInPlaceEntries(WriteTransaction& transaction, const ScriptTexts& file,
                                         const ImportPlan& plan);

struct [[nodiscard]] ImportApplyResult : Result {
    // ok: every in-place entry was written
    // message: after a failure: what failed, and whether the image was put back
    bool restored = false;  // after a failure: the image is as it was
    size_t written = 0;     // strings written (0 once rolled back)
};

// WriteInPlaceEntries in a transaction of its own, rolled back on failure.
[[nodiscard]] ImportApplyResult ApplyImport(RomImage& image, const ScriptTexts& file,
                                            const ImportPlan& plan);

// The first character the game cannot show, as Apply Changes finds it, as
// an index into the text; -1 when there is none. For ImportOptions.
int FirstUnshownCharacter(std::string_view text);
// The same for a text written through a character table (UTF-8); table
// must outlive the plan.
FindUnshownCharacter FirstUnwritableCharacter(const CharTable& table);
// Plain encoding through a character table, for ImportOptions.
EncodeForImport TableEncoding(const CharTable& table);
// The character check and the encoding of options: through table and
// compressed with compression, each when given; both must outlive the plan.
void SetImportEncoding(ImportOptions& options, const CharTable* table,
                       const CompressionDictionary* compression);
// Encoding compressed with dictionary, for ImportOptions; dictionary must
// outlive the plan.
EncodeForImport CompressedEncoding(const CompressionDictionary& dictionary);

// One relocation an import made: its entry (an index into the plan) and
// what was written for it.
struct ImportRelocation {
    size_t entry = 0;
    RelocationPlan move;
};

// What writing a whole plan did.
struct ImportWriteOutcome {
    bool rolledBack = false;  // a write failed, or keepGoing stopped it, and it was taken back
    bool stopped = false;     // keepGoing said stop
    bool wrote = false;       // bytes of the image stayed changed
    std::string failure;      // after a failed write: what failed, and what was put back
    std::vector<ImportRelocation> relocations;  // those made, in the order made
};

// Writes the plan: the in-place entries in one transaction, then each entry
// waiting for relocation in turn, so each finds the free space the ones
// before it left (Relocated, or refused when it finds none). When a write
// fails, every byte changed is put back. Entries still waiting for
// relocation at the end are refused as too large. keepGoing is asked before
// each relocation; stopping puts back every byte too.
// table: the character table texts are written through, if any.
[[nodiscard]] ImportWriteOutcome WriteImportPlan(RomImage& image, const ScriptTexts& file,
                                                 const Script& now, ImportPlan& plan,
                                                 const CompressionDictionary* compression,
                                                 const KeepGoing& keepGoing = {},
                                                 const CharTable* table = nullptr);
// The same for a plan of ListingPlanner: listing is the entry table it was
// planned against.
[[nodiscard]] ImportWriteOutcome WriteImportPlan(RomImage& image, const ScriptTexts& file,
                                                 const std::vector<TextEntry>& listing,
                                                 ImportPlan& plan,
                                                 const CompressionDictionary* compression,
                                                 const KeepGoing& keepGoing = {},
                                                 const CharTable* table = nullptr);

// Writes a plan that WriteImportPlan settled on a copy of the image as it
// is now (PreviewImportPlan): its in-place entries, then the relocations
// it made there, none of them planned again. A relocation the image no
// longer allows fails the write, and every byte is put back, as when
// keepGoing (asked before each relocation) stops it.
[[nodiscard]] ImportWriteOutcome WritePreviewedImport(
    RomImage& image, const ScriptTexts& file, ImportPlan& previewed,
    const std::vector<ImportRelocation>& relocations, const KeepGoing& keepGoing = {});

// WriteImportPlan on a temporary copy of the image, which goes away after,
// so that a preview or a dry run shows where each relocation would land.
// Not ok when no copy could be made; the image is never touched.
struct [[nodiscard]] ImportPreviewResult : Result {
    ImportWriteOutcome outcome;
};
[[nodiscard]] ImportPreviewResult PreviewImportPlan(const RomImage& image, const ScriptTexts& file,
                                                    const Script& now, ImportPlan& plan,
                                                    const CompressionDictionary* compression,
                                                    const KeepGoing& keepGoing = {},
                                                    const CharTable* table = nullptr);
[[nodiscard]] ImportPreviewResult PreviewImportPlan(const RomImage& image, const ScriptTexts& file,
                                                    const std::vector<TextEntry>& listing,
                                                    ImportPlan& plan,
                                                    const CompressionDictionary* compression,
                                                    const KeepGoing& keepGoing = {},
                                                    const CharTable* table = nullptr);

}  // namespace qm
