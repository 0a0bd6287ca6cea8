#pragma once
// One import of a translated script, as the window and quillmark-cli both
// run it: the file read and checked, the image's script read, the plan,
// the preview where the user is asked, and the write. What differs between
// the two comes through an ImportHost.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/Session.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "rom/Result.h"

namespace qm {

// The stages of an import's work that take long enough to show.
enum class ImportStage {
    ReadingFile,   // no steps
    ReadingImage,  // steps: the listing's entries; may be stopped (only before a preview)
    Checking,      // steps: the file's entries; may be stopped
    FindingSpace,  // steps: the entries waiting for relocation; may be stopped
    Writing,       // steps: the relocations; not stopped once begun
};

// The progress of one stage, for as long as it lives.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // As KeepGoing: false once the user stopped the stage.
    virtual bool Step(size_t done) = 0;
    virtual bool Cancelled() const = 0;
};

// What the user chooses from before anything is written.
struct ImportChoiceInput {
    ListingMode mode;
    const Script& file;
    const ImportPlan& plain;     // planned as is, relocations tried on a copy
    const ImportPlan* forced;    // the same writing entries changed since the export; null: none
    size_t changedSinceExport;   // in plain
    const std::string& warning;  // CharacterTableWarning; empty for most
};
enum class ImportChoice { Cancel, AsPlanned, Forced };

class ImportHost {
public:
    virtual ~ImportHost() = default;
    // The session's listing in mode, filled; false when the user would not
    // leave what they have, and the import stops.
    virtual bool ShowListing(ListingMode mode) = 0;
    // The dictionary texts are compressed with, if any; asked once the
    // listing is filled, which loads the dictionary.
    virtual const CompressionDictionary* Compression() { return nullptr; }
    // None: the stage shows nothing and never stops.
    virtual std::unique_ptr<ImportProgress> Begin(ImportStage stage, size_t steps);
    // Asked only by ImportRun::AskFirst.
    virtual ImportChoice Choose(const ImportChoiceInput& input);
    // Runs the writes; false when they did not run.
    virtual bool RunWrite(const std::function<void()>& write);
};

enum class ImportRun {
    AskFirst,  // plan, preview (forced too when entries changed since the export), ask, write
    Write,     // plan and write
    DryRun,    // plan and write on a copy of the image, to show what would happen
};

struct ScriptImportRequest {
    std::string path;  // as messages name it
    ScriptFormat format = ScriptFormat::Po;
    ImportRun run = ImportRun::Write;
    bool force = false;  // write entries changed since the export too; AskFirst asks instead
    bool checks = true;  // ImportOptions::checks
    // False: an entry that does not fit its string is refused, as it is
    // when the image is not expanded.
    bool relocate = true;
};

enum class ImportEnd {
    Done,         // written (a dry run: on a copy); outcome says whether it was rolled back
    Stopped,      // the user stopped or declined it: nothing written, nothing to say
    Unreadable,   // the file could not be read: message, which names it
    NoListing,    // message: the path, and why its entries name no one listing
    NotExpanded,  // the file's entries are of the expanded listing, and the image is not expanded
    NoPreview,    // the preview could not be made, or its writes failed: message
};

// ok: Done, and not rolled back; message: the failure otherwise.
struct [[nodiscard]] ScriptImportResult : Result {
    ImportEnd end = ImportEnd::Stopped;
    ListingMode mode = ListingMode::PointerTable;  // the file's listing, once known
    std::string warning;                           // CharacterTableWarning, once read
    // The entries read, when the import asks first; a write or a dry run
    // plans each entry as it is read, and keeps only their ids and
    // translations (texts), which its report needs.
    Script file;
    ScriptTexts texts;
    ImportPlan plan;             // after Done: the plan written
    ImportWriteOutcome outcome;  // after Done
};

// Reads request.path and imports it into session's image, the listing
// first brought to the file's through host.
ScriptImportResult RunImport(Session& session, const ScriptImportRequest& request,
                             ImportHost& host);

}  // namespace qm
