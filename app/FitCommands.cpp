/*
 * Backs the dictionary compression option, the move of a string to free space and the list of
 * references to a string. Each command takes the current row from the host, lets the qm functions
 * check or plan, and passes a change to the image through the host's RunWrite. Two results are
 * cached here: the compressor, rebuilt when the session's table or words differ, and the sorted
 * reference scan, kept until ForgetReferences. That call has to follow a change to the image or
 * the listing, or CanRelocate answers from the old scan.
 */
#include "app/FitCommands.h"

#include <QSettings>
#include <algorithm>
#include <cstring>

#include "actions/Format.h"
#include "actions/edit/Apply.h"
#include "actions/fit/References.h"
#include "actions/fit/Relocate.h"
#include "actions/listing/Listing.h"
#include "app/CommandIds.h"
#include "app/EditorHost.h"
#include "app/Places.h"
#include "app/PreWriteQuestion.h"
#include "dialogs/CReferencesDlg.h"
#include "dialogs/EightBit.h"
#include "dialogs/Prompt.h"
#include "index/EntryTable.h"
#include "text/Compressor.h"
#include "text/StringWalk.h"

using qm::gui::Prompt;
using qm::gui::PromptIcon;

namespace {

const char* const kCompressKey = "options/compressWithDictionary";

// The row of the current listing whose string holds a file offset: the
// last one to start at or before it, if the string reaches it.
int RowHolding(qm::Session& session, int32_t offset) {
    int row = -1;
    int32_t start = -1;
    for (int i = 0; i < session.EntryTable.count(); ++i) {
        const int32_t at = qm::SnesToFileOffset(session.EntryTable.entries[size_t(i)].pointer);
        // The strict comparison with start keeps the first of several rows that share a pointer.
        // As start begins at -1, it also drops rows whose pointer converts to a negative offset.
        if (at <= offset && at > start) {
            start = at;
            row = i;
        }
    }
    // The length decides whether the nearest string really covers the offset: a string at 0x100 of
    // 0x20 bytes holds 0x100 to 0x11F, so 0x120 yields -1. The row is tested first, so that no
    // walk begins at -1.
    if (row < 0 || offset - start >= qm::WalkString(*session.image, start)) return -1;
    return row;
}

}  // namespace

FitCommands::FitCommands(EditorHost& host) : Host(host) {
    if (QSettings* settings = qm::gui::PlaceSettings())
        CompressOn = settings->value(QLatin1String(kCompressKey), false).toBool();
}

FitCommands::~FitCommands() = default;

void FitCommands::ToggleCompression() {
    CompressOn = !CompressOn;
    if (QSettings* settings = qm::gui::PlaceSettings())
        settings->setValue(QLatin1String(kCompressKey), CompressOn);
    Host.SetCommandChecked(ID_COMPRESS_WITH_DICTIONARY, CompressOn);
    Host.UpdateSizeLabel();  // measured compressed, or not, from now on
}

const qm::CompressionDictionary* FitCommands::Compression() {
    qm::Session& session = Host.GetSession();
    if (!CompressOn || !session.image) return nullptr;
    const qm::Dictionary& words = session.TextDictionary;
    // A null Compressor ends the test before CompressorWords is read; the two are filled together.
    // The words are compared by content, because they live inside the session and their address
    // says nothing about a reload.
    if (!Compressor || Compressor->Table() != session.Table.get() ||
        std::memcmp(CompressorWords->words, words.words, sizeof words.words) != 0) {
        CompressorWords = std::make_unique<qm::Dictionary>(words);
        Compressor = std::make_unique<qm::CompressionDictionary>(words.words, session.Table);
    }
    // Ownership stays here. A later call that finds other words or another table destroys the
    // object behind this pointer, so fetch it again rather than store it.
    return Compressor.get();
}

std::string FitCommands::CurrentSizeLabel(const std::string& editText) {
    const qm::CompressionDictionary* compression = Compression();
    if (!compression) return qm::CurrentSizeLabel(editText.c_str(), Host.GetSession().Table.get());
    const int32_t size = qm::MeasureCompressedText(*compression, editText.c_str());
    if (size == -1) return "Current Size: Unknown";
    return "Current Size: " + std::to_string(size) + " (compressed)";
}

bool FitCommands::CanRelocate() const {
    qm::Session& session = Host.GetSession();
    if (!session.image || !qm::IsExpanded(session.image->Size())) return false;
    const qm::ListingMode mode = Host.GetListingMode();
    const qm::TextEntry* entry = qm::EntryAt(session, Host.GetCurrentEntry());
    // The cheap tests come first, because StartReached may have to scan the image. Outside the
    // pointer table listing a row also needs a reference that can be repointed.
    if (mode == qm::ListingMode::ExpandedRom || !entry) return false;
    // A row of the pointer table listing is its record's string.
    return mode == qm::ListingMode::PointerTable || StartReached(*entry);
}

bool FitCommands::StartReached(const qm::TextEntry& entry) const {
    qm::RomImage& image = *Host.GetSession().image;
    // A flag marks the scan as done, not a filled list: a scan may find no references at all, and
    // testing the list would then repeat it for each row.
    if (!ReferencesKnown) {
        KnownReferences = qm::ScanReferences(image);
        std::stable_sort(
            KnownReferences.begin(), KnownReferences.end(),
            [](const qm::Reference& a, const qm::Reference& b) { return a.target < b.target; });
        ReferencesKnown = true;
    }
    const int32_t offset = qm::SnesToFileOffset(entry.pointer);
    // WalkString reads from this offset, so a pointer that maps outside the image is answered
    // before it is called.
    if (offset < 0 || offset >= image.Size()) return false;
    const int32_t size = qm::WalkString(image, offset);
    // The binary search relies on the sort by target above. With targets A, B, B, C a search for B
    // lands on the first B; the loop then tries both and stops at C.
    const auto first = std::lower_bound(
        KnownReferences.begin(), KnownReferences.end(), entry.pointer,
        [](const qm::Reference& ref, qm::SnesAddress target) { return ref.target < target; });
    for (auto ref = first; ref != KnownReferences.end() && ref->target == entry.pointer; ++ref)
        if (qm::Repointable(*ref, entry.pointer, size)) return true;
    return false;
}

void FitCommands::ForgetReferences() {
    ReferencesKnown = false;
    KnownReferences.clear();
}

void FitCommands::UpdateCommands() {
    Host.SetCommandEnabled(ID_RELOCATE, CanRelocate());
    Host.SetCommandChecked(ID_COMPRESS_WITH_DICTIONARY, CompressOn);
}

void FitCommands::Relocate() {
    if (!CanRelocate()) return;
    qm::Session& session = Host.GetSession();
    const int cur = Host.GetCurrentEntry();
    const std::string text = Host.GetEditText();
    const std::string shown = Host.GetShownText();
    const qm::CompressionDictionary* compression = Compression();

    // Apply's own checks of the text first (a cut text, brackets, characters
    // as typed), with no write and no guard: the text goes where it fits.
    qm::ApplyOptions check;
    check.preventOverwrites = false;
    check.compression = compression;
    check.dryRun = true;
    qm::ApplyResult checked = qm::ApplyChanges(session, cur, text.c_str(), check, shown.c_str());
    if (checked.outcome == qm::ApplyResult::Outcome::PreWriteCheck) {
        if (!WriteAnyway(Host.HostWidget(), checked.message)) return;
        // The user accepted the slip, so the same dry run is made again without the checks. It can
        // still fail for another reason, which the test below reports.
        check.checks = false;
        checked = qm::ApplyChanges(session, cur, text.c_str(), check, shown.c_str());
    }
    if (!checked.ok) {
        Host.Report(checked);
        return;
    }

    // The question to the user is built from this plan, so a move that cannot be planned is
    // reported before anything is asked.
    const qm::RelocationPlan plan =
        qm::PlanRelocation(*session.image, qm::EntryAt(session, cur)->pointer, text.c_str(),
                           compression, session.Table.get());
    if (!plan.ok) {
        Host.Report(plan);
        return;
    }
    if (Prompt::Message(Host.HostWidget(),
                        qm::gui::MessageToQString(qm::RelocationQuestion(plan, cur + 1)),
                        QLatin1String(qm::kRelocateCaption), PromptIcon::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // Filled inside the write step through the reference capture. When RunWrite returns false it
    // holds no outcome, so nothing is reported from it.
    qm::RelocationResult done;
    if (!Host.RunWrite(qm::kRelocateCaption, [&] { done = qm::Relocate(*session.image, plan); }))
        return;
    // The pointer table listing's row now reaches the new text; the message
    // comes over the refilled list.
    if (done.ok) Host.RefreshListing();
    Host.Report(done);
}

void FitCommands::FindReferences() {
    qm::Session& session = Host.GetSession();
    const qm::TextEntry* entry = qm::EntryAt(session, Host.GetCurrentEntry());
    if (!session.image || !entry) return;
    const qm::ReferencesResult found = qm::FindReferences(*session.image, entry->pointer);
    if (!found.ok) {
        Host.Report(found, nullptr, PromptIcon::None);
        return;
    }
    CReferencesDlg dialog(Host.HostWidget());
    dialog.SetReferences(found.pointer.value(), found.size, found.references);
    // The dialog is the context of the connection, so the captured reference is not used after the
    // dialog is gone. The handler runs while the dialog is open, and its range check covers a row
    // of -1 too.
    QObject::connect(&dialog, &CReferencesDlg::referenceActivated, &dialog,
                     [this, &dialog](int row) {
                         const auto& refs = dialog.References();
                         if (row >= 0 && static_cast<size_t>(row) < refs.size())
                             ShowHolder(refs[static_cast<size_t>(row)]);
                     });
    qm::gui::ExecInPlace(dialog);
}

void FitCommands::ShowHolder(const qm::Reference& ref) {
    qm::Session& session = Host.GetSession();
    if (!session.image) return;
    // A record is a row of the pointer table listing; a code lies in a
    // string of the raw listing, or of the expanded area.
    qm::ListingMode mode = qm::ListingMode::PointerTable;
    // An offset equal to kExpandedRange.first already counts as expanded; one byte lower is raw
    // text.
    if (ref.kind == qm::Reference::Kind::Code)
        mode = ref.offset.value() >= qm::kExpandedRange.first ? qm::ListingMode::ExpandedRom
                                                              : qm::ListingMode::RawText;
    Host.SetListingMode(mode);
    if (Host.GetListingMode() != mode) return;  // the user stayed with an unapplied edit

    // Row numbers belong to the listing shown, so the search waits until the switch has succeeded.
    // A record is matched by its exact location, a code by the string around it.
    int row = -1;
    if (mode == qm::ListingMode::PointerTable) {
        const auto& entries = session.EntryTable.entries;
        const auto found =
            std::find_if(entries.begin(), entries.end(),
                         [&](const qm::TextEntry& e) { return e.location == ref.offset; });
        if (found != entries.end()) row = static_cast<int>(found - entries.begin());
    } else {
        row = RowHolding(session, ref.offset.value());
    }
    if (row < 0) {
        Host.Report(qm::Result::Failed(
            qm::Format("No string of this listing holds the %s at 0x%X.",
                       ref.kind == qm::Reference::Kind::Record ? "record" : "code",
                       static_cast<unsigned>(ref.offset.value())),
            qm::kReferencesCaption));
        return;
    }
    Host.SelectEntry(row);
}
