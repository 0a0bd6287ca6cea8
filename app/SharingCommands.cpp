#include "app/SharingCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>
#include <vector>

#include "actions/edit/Checksum.h"
#include "actions/history/Backup.h"
#include "actions/history/Journal.h"
#include "actions/patch/FileBytes.h"
#include "actions/patch/Patch.h"
#include "app/CommandIds.h"
#include "app/EditorHost.h"
#include "app/Places.h"
#include "dialogs/NativePath.h"
#include "dialogs/Prompt.h"
#include "dialogs/SaveTyped.h"
#include "rom/FileWriter.h"
#include "rom/OutputFile.h"
#include "text/Hex.h"

using qm::gui::NativePath;
using qm::gui::Prompt;
using qm::gui::PromptIcon;
using qm::gui::QtPath;

namespace {

// The constructor reads this key and ToggleBackup writes it; a changed key would lose the user's
// stored choice.
const char* const kBackupKey = "options/backUpBeforeWriting";
const char* const kCreatePatchCaption = "Create Patch";
const char* const kExpandQuestion = "The ROM size byte and checksum are out of date. Fix them now?";

// Watches one command's writes: the backup comes before the first of them,
// and a backup that cannot be made stops the write.
class BackedUpCapture : public qm::WriteObserver {
public:
    BackedUpCapture(qm::RomImage& image, SharingCommands& owner) : Capture(image), Owner(owner) {}

    qm::Result BeforeWrite(qm::RomImage& image, int64_t offset, size_t count) override {
        // An interrupted write's journal is settled before anything is written.
        qm::Result ready = qm::CheckNoJournal(image);
        if (ready.ok) ready = Owner.BackUpIfDue();
        if (!ready.ok) return ready;
        return Capture.BeforeWrite(image, offset, count);
    }
    void AfterWrite(qm::RomImage& image, int64_t offset, const uint8_t* data,
                    size_t count) override {
        Owner.WriteLanded();
        Capture.AfterWrite(image, offset, data, count);
    }
    void AfterPartWrite(qm::RomImage& image, int64_t offset, size_t count) override {
        Owner.WriteLanded();
        Capture.AfterPartWrite(image, offset, count);
    }

    // Public because RunWrite finishes the capture into a history step once the writes are over.
    qm::WriteCapture Capture;

private:
    SharingCommands& Owner;
};

// What a fix changed, field by field.
std::string Changed(const qm::ChecksumResult& check) {
    std::string text = "The ROM size byte, checksum and complement now match the image.";
    // Adds a line only for a field that changed. The digits are 2 for the one-byte size and 4 for
    // the two-byte checksum and complement.
    auto field = [&](const char* name, unsigned was, unsigned now, int digits) {
        if (was != now)
            text += "\n" + std::string(name) + ": " + qm::HexNumber(was, digits) + ", now " +
                    qm::HexNumber(now, digits);
    };
    field("ROM size byte", check.stored.romSize, check.expected.romSize, 2);
    field("Checksum", check.stored.checksum, check.expected.checksum, 4);
    field("Complement", check.stored.complement, check.expected.complement, 4);
    return text;
}

// Create Patch's refusals and failures, under the patch commands' caption.
qm::Result PatchFailed(const std::string& message) {
    return qm::Result::Failed(message, qm::kPatchErrorCaption);
}

}  // namespace

SharingCommands::SharingCommands(EditorHost& host) : Host(host) {
    // Without a settings store the option keeps its default, on; a key never stored reads as on
    // too.
    if (QSettings* settings = qm::gui::PlaceSettings())
        BackupOn = settings->value(QLatin1String(kBackupKey), true).toBool();
}

bool SharingCommands::RunWrite(const std::string& label, const std::function<void()>& writes) {
    qm::RomImage* image = Host.GetSession().image.get();
    // A write inside another one's belongs to the outer step.
    if (!image || Capturing) {
        writes();
        return true;
    }
    // Held for this command's writes only, from the backup on: another
    // program may write the image while the window merely has it open.
    if (const qm::Result locked = image->LockForWriting(); !locked.ok) {
        Host.Report(qm::Result::Failed(locked.message + "\nNothing was written.", locked.caption));
        return false;
    }
    // Changed while the command asked its questions: what it worked out
    // from the file no longer holds, so none of it is written.
    if (image->ChangeSinceLoaded() != qm::FileChange::None) {
        image->UnlockForWriting();
        (void)Host.ReloadIfChanged("Nothing was written.");  // the image may be gone: reported
        return false;
    }
    BackedUpCapture watch(*image, *this);
    Capturing = image;
    image->SetWriteObserver(&watch);
    // The image may be closed by the writes (a stream that died); then
    // there is nothing to record or to stop watching.
    struct Stop {
        SharingCommands& self;
        qm::RomImage* image;
        ~Stop() {
            if (self.Capturing == image) {
                image->SetWriteObserver(nullptr);
                image->UnlockForWriting();
            }
            self.Capturing = nullptr;
        }
    };
    {
        Stop stop{*this, image};
        writes();
        if (Capturing != image) return true;
    }
    History.Record(watch.Capture.Finish(label));
    ShowHistoryState();
    return true;
}

qm::Result SharingCommands::BackUpIfDue() {
    qm::RomImage* image = Host.GetSession().image.get();
    if (!BackupOn || BackedUp || !image) return qm::Result::Done();
    const qm::BackupResult backup = qm::BackUpImage(*image);
    if (!backup.ok)
        // The way out is the user's: the write can go ahead without the copy.
        return qm::Result::Failed(
            backup.message +
                " Nothing was written.\nTurning off Back Up Before Writing in the Options "
                "menu lets the write go ahead.",
            qm::kBackupErrorCaption);
    BackedUp = true;
    return qm::Result::Done();
}

bool SharingCommands::BackUpFirst() {
    const qm::Result backedUp = BackUpIfDue();
    if (!backedUp.ok) Host.Report(backedUp);
    return backedUp.ok;
}

bool SharingCommands::BeforeExpand() {
    if (const qm::RomImage* image = Host.GetSession().image.get()) {
        if (const qm::Result free = qm::CheckNoJournal(*image); !free.ok) {
            Host.Report(free);
            return false;
        }
    }
    return BackUpFirst();
}

void SharingCommands::ImageOpened() {
    History.Clear();
    BackedUp = false;
    // Tells a RunWrite still on the stack that its image is gone, so it records nothing.
    Capturing = nullptr;
    Host.SetCommandChecked(ID_BACK_UP_BEFORE_WRITING, BackupOn);
    ShowHistoryState();
}

void SharingCommands::ImageClosed() { ImageOpened(); }

void SharingCommands::ImageReloaded(bool replaced) {
    // The same file keeps its history: a step another program's writes
    // spoiled is refused by Undo, which compares the bytes first.
    if (replaced)
        ImageOpened();
    else
        ShowHistoryState();
}

void SharingCommands::ShowHistoryState() {
    const bool open = Host.GetSession().image != nullptr;
    // Must follow whatever changes History, or the menu would offer steps that are not there.
    Host.SetCommandEnabled(ID_UNDO_WRITE, open && History.CanUndo());
    Host.SetCommandEnabled(ID_REDO_WRITE, open && History.CanRedo());
}

void SharingCommands::UndoWrite() { Turn(true); }
void SharingCommands::RedoWrite() { Turn(false); }

void SharingCommands::Turn(bool undo) {
    qm::RomImage* image = Host.GetSession().image.get();
    if (!image || !(undo ? History.CanUndo() : History.CanRedo())) return;
    // The listing is refilled from the file: edits not applied would be lost.
    // Applying them is a write of its own, which may leave nothing to redo.
    if (!Host.MayDiscardEdit() || !(undo ? History.CanUndo() : History.CanRedo())) return;
    // Applying them reads the file again when another program changed it.
    image = Host.GetSession().image.get();
    if (!image) return;
    const qm::ImageWriteLock lock(*image);
    if (!lock.result().ok) {
        Host.Report(qm::Result::Failed(lock.result().message + "\nNothing was written.",
                                       lock.result().caption));
        return;
    }
    const qm::HistoryResult result = undo ? History.Undo(*image) : History.Redo(*image);
    ShowHistoryState();
    if (!result.ok) {
        Host.Report(result);
        return;
    }
    Host.RefreshListing();
}

void SharingCommands::ToggleBackup() {
    // Turned on before the first write of this open, it still gets its backup.
    BackupOn = !BackupOn;
    Host.SetCommandChecked(ID_BACK_UP_BEFORE_WRITING, BackupOn);
    if (QSettings* settings = qm::gui::PlaceSettings())
        settings->setValue(QLatin1String(kBackupKey), BackupOn);
}

void SharingCommands::CreatePatch() {
    qm::RomImage* image = Host.GetSession().image.get();
    if (!image) return;
    // The patch is made of the file: edits not applied are not in it.
    if (!Host.MayDiscardEdit()) return;
    image = Host.GetSession().image.get();  // applying them may read it again
    if (!image) return;
    QWidget* owner = Host.HostWidget();
    const QString original = Prompt::OpenFileName(
        owner, QCoreApplication::translate("SharingCommands", "Original Image"),
        QStringLiteral("SNES ROM (*.smc *.sfc *.fig);;All Files (*)"));
    if (original.isEmpty()) return;
    const QFileInfo modifiedInfo(QtPath(image->Path()));
    const QString suggested =
        modifiedInfo.dir().filePath(modifiedInfo.completeBaseName() + QStringLiteral(".bps"));
    const qm::gui::TypedSavePath saved = qm::gui::SaveTypedFileName(
        owner, QCoreApplication::translate("SharingCommands", "Create Patch"),
        {QStringLiteral("BPS Patch (*.bps)"), QStringLiteral("IPS Patch (*.ips)")}, suggested);
    if (saved.path.isEmpty()) return;
    const QString target = saved.path;
    const qm::PatchFormat format = saved.type == 1 ? qm::PatchFormat::Ips : qm::PatchFormat::Bps;

    const std::string targetPath = NativePath(target);
    const auto madeFrom = [this](const std::string& input) {
        Host.Report(PatchFailed("The patch cannot be saved as " + input +
                                ", which it is made from. Nothing was written."));
    };
    for (const std::string& input : {NativePath(original), image->Path()})
        if (qm::IsSameFile(targetPath, input)) return madeFrom(input);
    std::vector<uint8_t> before, after;
    for (const auto& [path, bytes] :
         {std::pair{NativePath(original), &before}, std::pair{image->Path(), &after}}) {
        qm::PatchImage read = qm::ReadPatchImage(path, qm::CopierHeader::Without);
        if (!read.ok) {
            Host.Report(PatchFailed(read.message + " Nothing was written."));
            return;
        }
        *bytes = std::move(read.value);
    }
    const qm::PatchResult patch = qm::CreatePatch(before, after, format);
    if (!patch.ok) {
        Host.Report(PatchFailed(patch.message));
        return;
    }
    // A failed save leaves no half patch and an older file as it was; a
    // link at the target is replaced, and the images are checked again.
    qm::FileWriterOptions options;
    options.image = image;
    options.keep = {NativePath(original)};
    const qm::FileWriteResult written = qm::WriteWholeFile(targetPath, patch.bytes, options);
    if (written.failure == qm::FileWriteFailure::TheImage) return madeFrom(image->Path());
    if (written.failure == qm::FileWriteFailure::Kept) return madeFrom(NativePath(original));
    if (!written.ok) {
        Host.Report(PatchFailed("The patch cannot be saved as " + targetPath + ": " +
                                written.reason + ". Nothing was written."));
        return;
    }
    Host.Report(qm::Result::Done(patch.message + " It was saved as " + targetPath + ".",
                                 kCreatePatchCaption));
}

void SharingCommands::FixChecksum() {
    qm::RomImage* image = Host.GetSession().image.get();
    if (!image) return;
    qm::ChecksumFixResult fixed;
    bool refused = false;
    if (!Host.RunWrite("Fix Checksum",
                       [&] {
                           // The backup first, so that one that cannot be made is reported
                           // as itself rather than as a write that failed.
                           const qm::ChecksumResult check = qm::CheckChecksum(*image);
                           if (check.ok && !check.matches && !BackUpFirst()) {
                               refused = true;
                               return;
                           }
                           fixed = qm::FixChecksum(*image);
                       }) ||
        refused)
        return;
    if (fixed.ok && fixed.written) fixed.message = Changed(fixed.check);
    Host.Report(fixed);
}

void SharingCommands::AfterExpand() {
    // No observer watched the expansion, so it is marked here by hand; a backup made now would
    // hold the expanded image.
    WriteLanded();
    qm::RomImage* image = Host.GetSession().image.get();
    if (!image) return;
    const qm::ChecksumResult check = qm::CheckChecksum(*image);
    if (!check.ok || check.matches) return;
    const QMessageBox::StandardButton answer =
        Prompt::Message(Host.HostWidget(), QString::fromLatin1(kExpandQuestion),
                        QString::fromLatin1(qm::kChecksumCaption), PromptIcon::Question,
                        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) FixChecksum();
}
