// The safety net and the release path through the menus: Undo Write and Redo
// Write after each kind of write, the backup before the first write, Create
// Patch... checked by applying the patch back, and Fix Checksum after Expand
// ROM. Every case is checked against the image's bytes.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

#include "GuiTestSupport.h"
#include "actions/edit/Checksum.h"
#include "actions/patch/Patch.h"
#include "actions/patch/PatchFormats.h"
#include "app/Places.h"
#include "dialogs/CTptEntryDlg.h"
#include "tests/gui/FaultInjection.h"

using namespace guitest;

namespace {

// The brackets hold one byte in hex, so this is 16 bytes in the image: 15 characters and the byte
// 02 that ends the string.
constexpr const char* kNewText = "Brand new words[02]";
// Not the first row, so a refill of the listing that fell back to the top would fail the checks of
// the current entry.
constexpr int kRow = 5;

// Each char converts to its unsigned value, so a byte that reads as -1 in the QByteArray becomes
// 0xFF, as the patch functions take it.
std::vector<uint8_t> Bytes(const QByteArray& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

enum class WriteKind { Apply, EntryEditor, FixChecksum };

// Results of the helpers are dropped on purpose: the backup test calls this for writes that must
// be refused. Callers judge by the boxes shown and by the file's bytes.
void MakeWrite(CEditorDlg& window, WriteKind kind) {
    switch (kind) {
        case WriteKind::Apply:
            ApplyText(window, kNewText);
            break;
        case WriteKind::EntryEditor:
            EditTptEntry(window);
            break;
        case WriteKind::FixChecksum:
            TriggerAction(window, ID_FIX_CHECKSUM);
            break;
    }
}

}  // namespace

// QTest::addColumn and QFETCH carry the value in a QVariant, which needs the type declared. The
// macro specializes a Qt template, so it stands outside the unnamed namespace and before the first
// use.
Q_DECLARE_METATYPE(WriteKind)

class SharingCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt by default asks the application to quit when the last visible window closes. Windows come
    // and go from test to test here, so that is turned off for the whole run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Qt Test calls this before each data row, not once per function, so every row starts with a
    // new scope.
    void init() { Scope.emplace(); }
    // Runs after a failed or skipped row too, so a scope does not outlive its row.
    void cleanup() { Scope.reset(); }
    void undoAndRedo_data();
    void undoAndRedo();
    void undoRefusedAfterAChangeElsewhere();
    void backupRefusedRefusesTheWrite_data();
    void backupRefusedRefusesTheWrite();
    void backupOncePerOpen();
    void backupOptionRemembered();
    void noBackupAfterAWriteLanded_data();
    void noBackupAfterAWriteLanded();
    void createPatch_data();
    void createPatch();
    void createPatchOntoItsImagesOrALink_data();
    void createPatchOntoItsImagesOrALink();
    void createPatchOfAnOriginalThatIsNotAFile();
    void checksumAfterExpand_data();
    void checksumAfterExpand();

private:
    // Optional, because it has to live for one row and not as long as the test object.
    std::optional<guitest::TestScope> Scope;
};

void SharingCommandsTest::undoAndRedo_data() {
    QTest::addColumn<WriteKind>("kind");
    QTest::addColumn<int>("messages");  // boxes the write shows
    QTest::newRow("Apply Changes") << WriteKind::Apply << 0;
    QTest::newRow("entry editor") << WriteKind::EntryEditor << 0;
    // Fix Checksum reports its result in a box; the other two write silently.
    QTest::newRow("Fix Checksum") << WriteKind::FixChecksum << 1;
}

// Each write comes back byte for byte, one step at a time, and the listing
// is refilled at the row that was current.
void SharingCommandsTest::undoAndRedo() {
    QFETCH(WriteKind, kind);
    QFETCH(int, messages);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    // Without an image open there is nothing to take back.
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(!Enabled(window, ID_REDO_WRITE));
    window.SelectEntry(kRow);
    const QByteArray before = WholeFile(path);
    // Taken before the write, so the comparison after the undo shows that the list went back as
    // well as the file.
    const QStringList rows = RowLabels(window);
    // Empties the record of boxes, so that the counts below start with the write itself.
    Prompt::TakeShown();

    MakeWrite(window, kind);
    QCOMPARE(Messages().size(), messages);
    const QByteArray after = WholeFile(path);
    // Without a real change the comparisons after the undo and the redo would hold even if neither
    // did anything.
    QVERIFY(after != before);
    QVERIFY(Enabled(window, ID_UNDO_WRITE));
    QVERIFY(!Enabled(window, ID_REDO_WRITE));

    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    QCOMPARE(Messages().size(), 0);
    QVERIFY2(WholeFile(path) == before, "the undo did not restore every byte");
    QCOMPARE(window.GetCurrentEntry(), kRow);
    QCOMPARE(RowLabels(window), rows);
    // The history was one write deep: the undo uses it up and moves that write to the redo side.
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(Enabled(window, ID_REDO_WRITE));

    QVERIFY(TriggerAction(window, ID_REDO_WRITE));
    QCOMPARE(Messages().size(), 0);
    QVERIFY2(WholeFile(path) == after, "the redo did not make the write again");
    QCOMPARE(window.GetCurrentEntry(), kRow);
    QVERIFY(Enabled(window, ID_UNDO_WRITE));
    QVERIFY(!Enabled(window, ID_REDO_WRITE));

    // The history is the open image's.
    QVERIFY(TriggerAction(window, ID_FILE_CLOSE));
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(OpenThroughMenu(window, path));
    // Opening the same path again does not bring the history back, although the file still holds
    // the redone write.
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
}

// Another program wrote over the string meanwhile: the window reads the file
// again first, and the undo says it cannot be made and leaves the file as it
// finds it.
void SharingCommandsTest::undoRefusedAfterAChangeElsewhere() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    QVERIFY(ApplyText(window, kNewText));
    // Five bytes over the start of the string just written: "Brand new words" becomes "Other new
    // words". What the write left is no longer there, so putting the old bytes back would destroy
    // the other program's.
    QVERIFY(PatchFile(path, EntryOffset(window.GetSession(), kRow), Chars("Other")));
    QVERIFY(MarkModified(path));
    // Read after the patch: the refused undo has to leave this state, not the one before it.
    const QByteArray changed = WholeFile(path);
    Prompt::TakeShown();

    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    const QList<Prompt::Shown> messages = Messages();
    // Two boxes in a fixed order: first that the file was read again, then why the undo cannot be
    // made.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
    QCOMPARE(messages[1].caption, QStringLiteral("Undo Write"));
    QVERIFY(messages[1].text.contains(QLatin1String("changed elsewhere")));
    QVERIFY(WholeFile(path) == changed);
    // A refused undo stays in the history and does not turn into a redo. Reading a file changed in
    // place keeps the history.
    QVERIFY(Enabled(window, ID_UNDO_WRITE));
    QVERIFY(!Enabled(window, ID_REDO_WRITE));
}

void SharingCommandsTest::backupRefusedRefusesTheWrite_data() {
    QTest::addColumn<bool>("frozenFolder");  // else a folder stands at IMAGE.bak
    QTest::newRow("folder at the backup's name") << false;
    QTest::newRow("folder takes no new files") << true;
}

// The backup cannot be made: the write is refused with the reason, and
// nothing of it reaches the image or the history.
void SharingCommandsTest::backupRefusedRefusesTheWrite() {
    QFETCH(bool, frozenFolder);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString backup = path + QStringLiteral(".bak");
    // A folder cannot be opened for writing or replaced by a file, so a backup under this name
    // fails while the image itself stays writable.
    if (!frozenFolder) QVERIFY(QDir().mkdir(backup));
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    const QByteArray before = WholeFile(path);
    // Declared out here so that the attribute lasts through all the writes below; it stays empty
    // in the row with the folder.
    std::optional<FileAttribute> frozen;
    if (frozenFolder) {
        // Set only once the image is open and its bytes are read. An immutable folder takes no new
        // names, but files already in it can still be written, so the backup is what fails and not
        // the write to the image.
        frozen.emplace(folder.Path(QString()), FileAttribute::Immutable);
        // Setting the attribute needs a privilege and a file system that supports it. Where either
        // is missing the row is skipped with the reason and does not count as a failure.
        if (!frozen->Available()) QSKIP(qPrintable(frozen->Why()));
    }
    Prompt::TakeShown();

    // All three go through one window, so a refusal must not be remembered as a backup already
    // made: the second and third write have to be refused as the first was.
    for (WriteKind kind : {WriteKind::Apply, WriteKind::EntryEditor, WriteKind::FixChecksum}) {
        MakeWrite(window, kind);
        const QList<Prompt::Shown> messages = Messages();
        // Fix Checksum shows one box when it succeeds too, so the count alone proves nothing for
        // it; the text and the file's bytes decide.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].text.contains(QLatin1String("cannot be made")),
                 qPrintable(messages[0].text));
        QVERIFY2(messages[0].text.endsWith(QLatin1String(
                     "Nothing was written.\nTurning off Back Up Before Writing in the Options "
                     "menu lets the write go ahead.")),
                 qPrintable(messages[0].text));
        QVERIFY2(WholeFile(path) == before, "a write was made without its backup");
        QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    }
    // Nothing in an immutable folder can be deleted, so the test's files could not be cleared away
    // with the attribute still set.
    if (frozen) frozen->Clear();
    // Asks for a file and not for mere existence, since in one row a folder stands at this name by
    // design.
    QVERIFY(!QFileInfo(backup).isFile());
}

// One backup per open, of the image as it was opened, and only before a
// write that happens; none with the option off.
void SharingCommandsTest::backupOncePerOpen() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString backup = path + QStringLiteral(".bak");
    CEditorDlg window;
    // With no settings to read, the option starts out on. The toggles in the tests below count on
    // that.
    QVERIFY(FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked());
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    const QByteArray opened = WholeFile(path);

    // A refused Apply writes nothing, so it needs no backup.
    window.EditBox()->SetEditText("[02");
    // The group is never closed, so the text cannot be turned into bytes. The true result says
    // that the command was triggered, not that it wrote.
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    QVERIFY(!QFileInfo::exists(backup));

    QVERIFY(ApplyText(window, kNewText));
    // Equal to the bytes read before the write, so the copy was made first and the write came
    // after it.
    QVERIFY(WholeFile(backup) == opened);
    QVERIFY(ApplyText(window, "Again[02]"));
    // By now the image holds the first write; copying it again would lose the only copy of the
    // image as it was opened.
    QVERIFY2(WholeFile(backup) == opened, "a second write replaced the backup");

    // A new open: the next write backs up the image as it is then.
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    const QByteArray reopened = WholeFile(path);
    // If the two were equal, the check of the backup below could not tell a new copy from the one
    // left by the first open.
    QVERIFY(reopened != opened);
    QVERIFY(ApplyText(window, kNewText));
    QVERIFY(WholeFile(backup) == reopened);

    // With the option off, no backup is made.
    QVERIFY(TriggerAction(window, ID_BACK_UP_BEFORE_WRITING));
    QVERIFY(!FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked());
    // The copy from the earlier open goes away, so a file found here at the end could only be a
    // new one.
    QVERIFY(QFile::remove(backup));
    // The open before this one has already made its backup, and a further write there would make
    // none in any case. Only a new open shows that the option is what prevents it.
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    QVERIFY(ApplyText(window, "Again[02]"));
    QVERIFY(!QFileInfo::exists(backup));
    // Opening an image does not turn the option back on.
    QVERIFY(FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked() == false);
}

// The option is kept with the program's settings, when it has them.
void SharingCommandsTest::backupOptionRemembered() {
    // Declared before the settings, which may still write their file when destroyed; locals go in
    // reverse order, so the folder is removed last.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Hands over a pointer to a local object, which has to be withdrawn before the function ends.
    qm::gui::SetPlaceSettings(&settings);
    {
        // This window is gone at the end of the block, so the next one can learn the choice only
        // from the settings.
        CEditorDlg window;
        QVERIFY(FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked());
        ImageFolder folder;
        const QString path = folder.Make(QStringLiteral("image.smc"));
        QVERIFY(OpenThroughMenu(window, path));
        QVERIFY(TriggerAction(window, ID_BACK_UP_BEFORE_WRITING));
    }
    CEditorDlg later;
    // Kept in a variable and checked last: a failing QVERIFY returns at once, and here that would
    // leave the program's settings pointing at a destroyed object.
    const bool kept = FindAction(later, ID_BACK_UP_BEFORE_WRITING)->isChecked();
    qm::gui::SetPlaceSettings(nullptr);
    QVERIFY(!kept);
}

void SharingCommandsTest::noBackupAfterAWriteLanded_data() {
    QTest::addColumn<bool>("expand");  // else Apply Changes is the first write
    QTest::newRow("Apply Changes") << false;
    QTest::newRow("Expand ROM") << true;
}

// The option turned on after a write made without it: a backup then would
// hold that write, and would replace an older copy that does not.
void SharingCommandsTest::noBackupAfterAWriteLanded() {
    QFETCH(bool, expand);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString backup = path + QStringLiteral(".bak");
    // Text that no image could equal, so any backup made later shows as a difference.
    const QByteArray older("an older backup");
    QFile file(backup);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    // Closing flushes the text to disk before the window can look at the file.
    file.close();
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // Turns the option off, so that the first write lands without a backup.
    QVERIFY(TriggerAction(window, ID_BACK_UP_BEFORE_WRITING));
    window.SelectEntry(kRow);
    if (expand) {
        // Answers are used in the order given: Ok starts the expansion, No declines the checksum
        // fix that is offered after it. The expansion is then the only write so far.
        Prompt::SetNextAnswer(QMessageBox::Ok);
        Prompt::SetNextAnswer(QMessageBox::No);
        QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
        QCOMPARE(QFileInfo(path).size(), 0x400200);
    } else {
        QVERIFY(ApplyText(window, kNewText));
    }
    // Turned on again within the same open. The window must remember that a write has landed, not
    // only that no backup was made.
    QVERIFY(TriggerAction(window, ID_BACK_UP_BEFORE_WRITING));
    QVERIFY(FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked());
    const QByteArray written = WholeFile(path);
    QVERIFY(ApplyText(window, "Again[02]"));
    // The write goes ahead although no backup is made for it: this case is not a refusal.
    QVERIFY(WholeFile(path) != written);
    QVERIFY2(WholeFile(backup) == older, "a backup was made after a write had landed");
}

void SharingCommandsTest::createPatch_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");  // the file type chosen in the Save dialog
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("bareOriginal");  // the clean image kept without its copier header
    const QString bps = QStringLiteral("BPS Patch (*.bps)"),
                  ips = QStringLiteral("IPS Patch (*.ips)");
    // A known extension in the typed name decides the format, in any letter case and over the type
    // chosen: hack.ips under the BPS type still gives a file that starts with PATCH. Only a bare
    // name takes its extension from the type, so hack becomes hack.ips.
    QTest::newRow("BPS") << "hack.bps" << bps << "hack.bps" << QByteArray("BPS1") << false;
    QTest::newRow("IPS") << "hack.ips" << bps << "hack.ips" << QByteArray("PATCH") << false;
    QTest::newRow("IPS by its extension in capitals")
        << "HACK.IPS" << bps << "HACK.IPS" << QByteArray("PATCH") << false;
    QTest::newRow("IPS by the type chosen")
        << "hack" << ips << "hack.ips" << QByteArray("PATCH") << false;
    QTest::newRow("the extension typed over the type")
        << "hack.bps" << ips << "hack.bps" << QByteArray("BPS1") << false;
    QTest::newRow("a headerless original, BPS")
        << "hack.bps" << bps << "hack.bps" << QByteArray("BPS1") << true;
    QTest::newRow("a headerless original, IPS")
        << "hack.ips" << bps << "hack.ips" << QByteArray("PATCH") << true;
}

// The patch, applied to the original without its copier header, gives the
// edited image without its header.
void SharingCommandsTest::createPatch() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, saved);
    QFETCH(QByteArray, magic);
    QFETCH(bool, bareOriginal);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString original = folder.Path(QStringLiteral("original.smc"));
    QVERIFY(QFile::copy(path, original));
    // Read before the header is cut off below, so in every row this is the full original from
    // which the patch is checked.
    const QByteArray withHeader = WholeFile(original);
    if (bareOriginal) {
        // The inner scope closes the file, and so flushes it, before Create Patch reads it.
        QFile bare(original);
        QVERIFY(bare.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(bare.write(withHeader.mid(qm::kHeaderSize)) == withHeader.size() - qm::kHeaderSize);
    }
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    QVERIFY(ApplyText(window, kNewText));
    // Adds changed header bytes far from the string, so the patch has more than one place to
    // describe. The box it shows is dropped by the next line; otherwise it would be counted below.
    TriggerAction(window, ID_FIX_CHECKSUM);
    Prompt::TakeShown();

    // Built from the expected name and not the typed one, so an extension that was not added
    // leaves nothing to read here.
    const QString patchPath = folder.Path(saved);
    // File names are used in the order given: the first answers the dialog that opens the
    // original, the second the one that saves the patch.
    Prompt::SetNextFileName(original);
    Prompt::SetNextFileName(folder.Path(name));
    Prompt::SetNextFileType(type);
    QVERIFY(TriggerAction(window, ID_CREATE_PATCH));
    // Takes the full record and not Messages(), because the two file dialogs and their order are
    // part of the check.
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::OpenFile);
    QCOMPARE(shown[1].kind, Prompt::Shown::Kind::SaveFile);
    // The proposed name is the image's with the extension changed: image.smc gives image.bps.
    QVERIFY(shown[1].text.endsWith(QLatin1String("image.bps")));
    QCOMPARE(shown[2].kind, Prompt::Shown::Kind::Message);
    QCOMPARE(shown[2].icon, PromptIcon::None);

    const std::vector<uint8_t> patch = Bytes(WholeFile(patchPath));
    QVERIFY(QByteArray(reinterpret_cast<const char*>(patch.data()), magic.size()) == magic);
    // Only a string and a few header bytes differ. A patch near the image's size would carry the
    // image's own data, which a patch meant for sharing must not.
    QVERIFY2(patch.size() < size_t(withHeader.size() / 4), "the patch describes the image");
    // Offsets in the patch count from the first byte after the header, so both sides are compared
    // without it, whether or not the original on disk had one.
    const std::vector<uint8_t> source = Bytes(withHeader.mid(qm::kHeaderSize));
    const std::vector<uint8_t> target = Bytes(WholeFile(path).mid(qm::kHeaderSize));
    const qm::Valued<std::vector<uint8_t>> made =
        magic == "BPS1" ? qm::ApplyBps(qm::ViewOf(source), qm::ViewOf(patch))
                        : qm::ApplyIps(qm::ViewOf(source), qm::ViewOf(patch));
    QVERIFY2(made.ok, made.message.c_str());
    QVERIFY2(made.value == target, "the patch does not make the edited image");
    // And as a user applies it, to the whole original image.
    const qm::PatchResult whole = qm::ApplyPatch(Bytes(withHeader), patch);
    QVERIFY2(whole.ok, whole.message.c_str());
    // Compares whole files, so ApplyPatch has to step over the header when it applies the offsets
    // and keep it in its result.
    QVERIFY(whole.bytes == Bytes(WholeFile(path)));
}

// Soft is a symbolic link, which names its target. Hard is a second name for the same file, which
// comparing paths cannot reveal.
enum class PatchLink { None, Soft, Hard };
Q_DECLARE_METATYPE(PatchLink)

void SharingCommandsTest::createPatchOntoItsImagesOrALink_data() {
    QTest::addColumn<QString>("target");  // in the image's folder
    QTest::addColumn<PatchLink>("link");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("saved");
    QTest::newRow("the image") << "image.smc" << PatchLink::None << "" << false;
    QTest::newRow("the original") << "original.smc" << PatchLink::None << "" << false;
    QTest::newRow("a link to the image") << "link.bps" << PatchLink::Soft << "image.smc" << false;
    QTest::newRow("a hard link to the original")
        << "hard.bps" << PatchLink::Hard << "original.smc" << false;
    QTest::newRow("a link to another file")
        << "other.bps" << PatchLink::Soft << "other.txt" << true;
}

// Saving the patch over an image it is made of, by any name, is refused;
// a link to another file is replaced by the patch, not written through.
void SharingCommandsTest::createPatchOntoItsImagesOrALink() {
    QFETCH(QString, target);
    QFETCH(PatchLink, link);
    QFETCH(QString, to);
    QFETCH(bool, saved);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString original = folder.Path(QStringLiteral("original.smc"));
    QVERIFY(QFile::copy(path, original));
    const QString other = folder.Path(QStringLiteral("other.txt"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
    file.close();
    const QString targetPath = folder.Path(target);
    // The link holds the bare name, which is resolved from the link's own folder, so it reaches
    // the file beside it.
    if (link == PatchLink::Soft) QVERIFY(QFile::link(to, targetPath));
    // Unlike the symbolic link, this call needs both full paths: a bare name would be looked up in
    // the process's working directory.
    if (link == PatchLink::Hard)
        QCOMPARE(::link(QFile::encodeName(folder.Path(to)).constData(),
                        QFile::encodeName(targetPath).constData()),
                 0);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    QVERIFY(ApplyText(window, kNewText));
    // Read after the edit, so the image differs from the original and there is something to put in
    // a patch.
    const QByteArray before = WholeFile(path), originalBefore = WholeFile(original);
    Prompt::TakeShown();

    Prompt::SetNextFileName(original);
    Prompt::SetNextFileName(targetPath);
    QVERIFY(TriggerAction(window, ID_CREATE_PATCH));
    const QList<Prompt::Shown> messages = Messages();
    // One box comes up either way; the caption tells a saved patch from a refusal.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QString::fromLatin1(saved ? "Create Patch" : "Patch Error"));
    QVERIFY(WholeFile(path) == before);
    QVERIFY(WholeFile(original) == originalBefore);
    // Holds in the saved row too: writing through the link would have put the patch into this
    // file.
    QCOMPARE(WholeFile(other), QByteArray("kept\n"));
    if (saved) {
        // The name is now a regular file of its own and no longer leads to other.txt.
        QVERIFY(!QFileInfo(targetPath).isSymLink());
        QVERIFY(WholeFile(targetPath).startsWith("BPS1"));
    } else {
        QVERIFY2(messages[0].text.contains(QLatin1String("which it is made from")),
                 qPrintable(messages[0].text));
    }
}

// An original that is a FIFO once blocked the window for ever: it is
// refused by name at once, as a device or a folder is, and nothing is saved.
void SharingCommandsTest::createPatchOfAnOriginalThatIsNotAFile() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QString fifo = folder.Path(QStringLiteral("original.smc"));
    // Opening a FIFO to read waits until some process opens it to write. None does here, so a
    // plain open would hang the test and not fail it.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // no writer
    const QString target = folder.Path(QStringLiteral("image.bps"));
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    const QByteArray before = WholeFile(path);
    // Each would go wrong in its own way if simply read: the FIFO blocks on opening, /dev/zero
    // never comes to an end, and a folder opens but gives an error on reading.
    const QList<QPair<QString, QString>> originals = {
        {fifo, QStringLiteral("it is a named pipe (FIFO), not a regular file")},
        {QStringLiteral("/dev/zero"),
         QStringLiteral("it is a character device, not a regular file")},
        {QFileInfo(path).absolutePath(), QStringLiteral("Is a directory")},
    };
    for (const auto& [original, says] : originals) {
        Prompt::TakeShown();
        Prompt::SetNextFileName(original);
        Prompt::SetNextFileName(target);
        QVERIFY(TriggerAction(window, ID_CREATE_PATCH));
        const QList<Prompt::Shown> messages = Messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Patch Error"));
        // The form of arg with two strings fills both places in one pass, so a percent sign in a
        // path is not taken for a place to fill.
        QCOMPARE(messages[0].text,
                 QStringLiteral("Cannot read %1: %2. Nothing was written.").arg(original, says));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(WholeFile(path) == before);
    }
}

void SharingCommandsTest::checksumAfterExpand_data() {
    QTest::addColumn<bool>("fix");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// Expand ROM, then the question: No leaves the header as it was, Yes fixes
// it as an undoable write, and the undo leaves the expansion.
void SharingCommandsTest::checksumAfterExpand() {
    QFETCH(bool, fix);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("small.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // The fields that the fix writes lie within these first 0x10200 bytes: they differ after Yes,
    // and are the same again after No or after the undo.
    const QByteArray header = ReadBytes(path, 0, 0x10200);
    Prompt::TakeShown();

    Prompt::SetNextAnswer(QMessageBox::Ok);
    Prompt::SetNextAnswer(fix ? QMessageBox::Yes : QMessageBox::No);
    QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
    QList<Prompt::Shown> messages = Messages();
    // The box before the expansion and the question come up in both rows; Yes adds the report of
    // the fix, which makes three.
    QCOMPARE(messages.size(), fix ? 3 : 2);
    QCOMPARE(messages[1].text,
             QStringLiteral("The ROM size byte and checksum are out of date. Fix them now?"));
    QCOMPARE(messages[1].icon, PromptIcon::Question);
    QCOMPARE(QFileInfo(path).size(), 0x400200);
    // Asks the window's own image and not a fresh open of the file, so the copy the window works
    // on must be up to date as well.
    const qm::ChecksumResult check = qm::CheckChecksum(*window.GetSession().image);
    QVERIFY(check.ok);
    QCOMPARE(check.matches, fix);
    // The expansion is not in the write history: after No the file has grown, yet there is nothing
    // to undo.
    QCOMPARE(Enabled(window, ID_UNDO_WRITE), fix);
    if (!fix) {
        QVERIFY(ReadBytes(path, 0, 0x10200) == header);
        return;
    }
    QVERIFY(ReadBytes(path, 0, 0x10200) != header);
    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    QVERIFY(ReadBytes(path, 0, 0x10200) == header);
    // The undo takes back the bytes of the fix only; the file keeps its expanded size.
    QCOMPARE(QFileInfo(path).size(), 0x400200);
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
}

// The test drives widgets, so its main has to create a QApplication. The class with Q_OBJECT is
// defined in a .cpp, which is why the moc output is included after it.
QTEST_MAIN(SharingCommandsTest)
#include "SharingCommandsTest.moc"
