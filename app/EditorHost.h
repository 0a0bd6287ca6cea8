#pragma once
// What a feature's owner may ask of the main window. Each owner (search, the
// details, the tools, relocation, scripts, the write history) holds one and
// knows nothing else of the window, so the window stays a frame and each
// feature can be read, changed and tested in its own room.

#include <functional>
#include <string>

#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "dialogs/Prompt.h"
#include "rom/Result.h"

class QWidget;
namespace qm {
class CompressionDictionary;
}

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The parent of dialogs and message boxes.
    virtual QWidget* HostWidget() = 0;
    // The open image and what is known of it; the image is null while none is open.
    virtual qm::Session& GetSession() = 0;
    virtual const std::string& GetRomFileName() const = 0;
    virtual qm::ListingMode GetListingMode() const = 0;
    virtual qm::DisplayMode GetDisplayMode() const = 0;
    virtual int GetCurrentEntry() const = 0;
    // The edit box's text as 8-bit text, and as shown (UTF-8, for messages
    // that name a character past U+00FF as typed).
    virtual std::string GetEditText() const = 0;
    virtual std::string GetShownText() const = 0;

    // Asks about unapplied edits; false means the user stays.
    virtual bool MayDiscardEdit() = 0;
    // Makes a row current and shows it, first asking about unapplied edits.
    virtual void SelectEntry(int index) = 0;
    // Switches the listing (as the Options items do) and refills it.
    virtual void SetListingMode(qm::ListingMode mode) = 0;
    // After a write: refills the listing and shows the row that was current
    // (the last one when the listing got shorter).
    virtual void RefreshListing() = 0;

    // A command's result, as every command reports it: a failure gets a
    // message box over owner (the window when null), a success with a
    // message a plain one.
    virtual void Report(const qm::Result& result, QWidget* owner = nullptr,
                        qm::gui::PromptIcon failureIcon = qm::gui::PromptIcon::Warning) = 0;

    // Every command that writes to the image makes its writes inside
    // writes(), so that they become one step of the write history and the
    // first write after open is preceded by the backup. label names the step.
    // The image is locked against other writers meanwhile; false when
    // another program holds the lock, reported, and writes() did not run.
    [[nodiscard]] virtual bool RunWrite(const std::string& label,
                                        const std::function<void()>& writes) = 0;
    // The dictionary writes compress with while Compress with Dictionary is
    // on, built once for the open image's words; null while it is off.
    virtual const qm::CompressionDictionary* Compression() = 0;

    // The menu items' state, for owners whose items depend on what they know.
    virtual void SetCommandEnabled(int id, bool enabled) = 0;
    virtual void SetCommandChecked(int id, bool checked) = 0;

    // Search, the details, the entry editor and the image tools: the edit
    // box and the list beyond their text.
    // Whether the edit box holds edits that were not applied.
    virtual bool HasUnappliedEdit() const = 0;
    // The row whose string the edit box was given; -1 for none.
    virtual int GetShownEntry() const = 0;
    // Gives the edit box row's string afresh, dropping what it holds; the
    // mark stays where it is.
    virtual void RedisplayEntry(int row) = 0;
    // Selects the characters [begin, end) of the edit box's 8-bit text.
    virtual void SelectEditText(size_t begin, size_t end) = 0;
    // Relabels one row without rebuilding the listing.
    virtual void ReplaceRowLabel(int row, std::string label) = 0;
    // After Expand ROM wrote the expanded layout: the items that depend on
    // the image's size, and what the image's other owners do then.
    virtual void ImageExpanded() = 0;
    // Before Expand ROM grows the image: the backup the first write after
    // open needs. False refuses the expansion; the reason was shown.
    virtual bool BeforeExpand() = 0;
    // Back to no file without a question: the image can no longer be read.
    virtual void CloseImage() = 0;
    // When another program changed the image's file since the window read
    // it: says so (note, when given, on a line of its own after), reads the
    // file again and refills the list. False when no image is loaded after.
    virtual bool ReloadIfChanged(const std::string& note) = 0;

    // The character table: a menu item's text, and after the session's
    // table changed, the edit box and the listing shown through the new one.
    virtual void SetCommandText(int /*id*/, const std::string& /*text*/) {}
    virtual void CharacterTableChanged() {}

    // After an option changed how the edit box's text is measured: the
    // Current Size label again.
    virtual void UpdateSizeLabel() {}
};
