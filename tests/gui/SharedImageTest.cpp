// The image while another program has it too: the window's writes are
// refused while that program holds the write lock, and a file it changed or
// put in the image's place is read again before the next command. Every
// case is checked against the image's bytes.

#include <unistd.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>

#include "GuiTestSupport.h"
#include "actions/edit/Checksum.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"

using namespace guitest;

namespace {

constexpr const char* kNewText = "Brand new words[02]";
constexpr int kRow = 5;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file's checksum fields, as a fresh open of it reads them.
bool ChecksumMatches(const QString& path) {
    const qm::OpenRomResult open = qm::OpenRom(Native(path), qm::RomImage::Access::ReadOnly);
    if (!open.ok) return false;
    const qm::ChecksumResult check = qm::CheckChecksum(*open.image);
    return check.ok && check.matches;
}

// The image's listing as the core builds it from the file as it is now.
qm::Script ImageScript(const QString& path) {
    qm::OpenRomResult open = qm::OpenRom(Native(path), qm::RomImage::Access::ReadOnly);
    if (!open.ok) return {};
    qm::Session session(std::move(open.image));
    qm::LabelList labels;
    qm::FillListing(session, qm::ListingMode::PointerTable, labels);
    return qm::BuildScript(session, qm::ListingMode::PointerTable, session.EntryTable.entries);
}

enum class Writer { Apply, EntryEditor, FixChecksum, ExpandRom, UndoWrite };

}  // namespace

Q_DECLARE_METATYPE(Writer)

class SharedImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }
    void lockedByAnotherProgram_data();
    void lockedByAnotherProgram();
    void fixChecksumAfterAnotherProgramWrote();
    void fileRenamedOverTheImage_data();
    void fileRenamedOverTheImage();
    void importAfterAnotherProgramChangedAString();
    void changedWhileTheEntryEditorWasOpen();

private:
    std::optional<guitest::TestScope> Scope;
};

void SharedImageTest::lockedByAnotherProgram_data() {
    QTest::addColumn<Writer>("writer");
    QTest::newRow("Apply Changes") << Writer::Apply;
    QTest::newRow("entry editor") << Writer::EntryEditor;
    QTest::newRow("Fix Checksum") << Writer::FixChecksum;
    QTest::newRow("Expand ROM") << Writer::ExpandRom;
    QTest::newRow("Undo Write") << Writer::UndoWrite;
}

// Another program holds the image's write lock: each write of the window is
// refused at once with the lock's message, and neither the image nor its
// backup is written. Merely having the image open takes no lock.
void SharedImageTest::lockedByAnotherProgram() {
    QFETCH(Writer, writer);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    if (writer == Writer::UndoWrite) {
        QVERIFY(ApplyText(window, kNewText));
        QFile::remove(path + QStringLiteral(".bak"));
    }
    qm::Valued<std::unique_ptr<qm::RomImage>> opened =
        qm::RomImage::Open(Native(path), qm::RomImage::Access::ReadWrite);
    QVERIFY2(opened.ok, opened.message.c_str());
    std::unique_ptr<qm::RomImage> other = std::move(opened.value);
    const qm::Result held = other->LockForWriting();
    QVERIFY2(held.ok, held.message.c_str());
    const QByteArray before = WholeFile(path);
    Prompt::TakeShown();

    switch (writer) {
        case Writer::Apply:
            QVERIFY(ApplyText(window, kNewText));
            break;
        case Writer::EntryEditor:
            // The dialog is never reached by a refusal after it; accepted or not.
            EditTptEntry(window);
            break;
        case Writer::FixChecksum:
            QVERIFY(TriggerAction(window, ID_FIX_CHECKSUM));
            break;
        case Writer::ExpandRom:
            QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
            break;
        case Writer::UndoWrite:
            QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
            break;
    }
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Image in Use"));
    QCOMPARE(messages[0].text, QFileInfo(path).absoluteFilePath() +
                                   QStringLiteral(" is being written by another program.\n"
                                                  "Nothing was written."));
    QVERIFY2(WholeFile(path) == before, "the window wrote under another program's lock");
    QVERIFY2(!QFileInfo::exists(path + QStringLiteral(".bak")), "the backup was written");
    QCOMPARE(Enabled(window, ID_UNDO_WRITE), writer == Writer::UndoWrite);

    // Once the other program lets go, the window writes again.
    other.reset();
    if (writer == Writer::UndoWrite) {
        QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
        QVERIFY(WholeFile(path) != before);
    }
}

// Another program writes a byte the checksum covers after the window has
// read the whole image: Fix Checksum reads the file again first, and the
// sum it writes is the file's.
void SharedImageTest::fixChecksumAfterAnotherProgramWrote() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(TriggerAction(window, ID_FIX_CHECKSUM));
    QVERIFY(ChecksumMatches(path));
    const QByteArray byte = ReadBytes(path, 0x280000, 1);
    QVERIFY(PatchFile(path, 0x280000, QByteArray(1, static_cast<char>(byte[0] ^ 0x5A))));
    QVERIFY(MarkModified(path));
    QVERIFY(!ChecksumMatches(path));
    Prompt::TakeShown();

    QVERIFY(TriggerAction(window, ID_FIX_CHECKSUM));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
    QCOMPARE(messages[0].text,
             QFileInfo(path).absoluteFilePath() +
                 QStringLiteral(" was changed by another program since it was read."));
    QVERIFY2(messages[1].text.startsWith(QLatin1String("The ROM size byte, checksum and "
                                                       "complement now match the image.")),
             qPrintable(messages[1].text));
    QVERIFY2(ChecksumMatches(path), "the checksum written is not the file's");
    QCOMPARE(ReadBytes(path, 0x280000, 1)[0], static_cast<char>(byte[0] ^ 0x5A));
}

void SharedImageTest::fileRenamedOverTheImage_data() {
    QTest::addColumn<bool>("undoFirst");  // Undo Write is the first command after the rename
    QTest::newRow("Apply Changes") << false;
    QTest::newRow("Undo Write") << true;
}

// mv other.smc image.smc while the window has image.smc open: the next
// command works on the file now at the path. The old file keeps what it
// had, and the write history, which was the old file's, starts afresh.
void SharedImageTest::fileRenamedOverTheImage() {
    QFETCH(bool, undoFirst);
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    // A copy of the image as it was: the edited row lists the same string.
    const QString other = folder.Make(QStringLiteral("other.smc"));
    const QString old = folder.Path(QStringLiteral("old.smc"));
    QVERIFY(!path.isEmpty() && !other.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(kRow);
    QVERIFY(ApplyText(window, "First words[02]"));
    QVERIFY(Enabled(window, ID_UNDO_WRITE));
    QCOMPARE(::link(qPrintable(path), qPrintable(old)), 0);
    const QByteArray oldBytes = WholeFile(old);
    const QByteArray fresh = WholeFile(other);
    QCOMPARE(std::rename(qPrintable(other), qPrintable(path)), 0);
    Prompt::TakeShown();
    const QString notice =
        QFileInfo(path).absoluteFilePath() +
        QStringLiteral(
            " was changed by another program since it was read.\nUndo Write and Redo "
            "Write are gone: their writes went to the file that was replaced.");

    if (undoFirst) {
        QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
        QVERIFY2(WholeFile(old) == oldBytes, "the undo went into the file that was replaced");
        QVERIFY(WholeFile(path) == fresh);
        const QList<Prompt::Shown> messages = Messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, notice);
        QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    }
    TypeOver(window, QString::fromLatin1(kNewText));
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    const QList<Prompt::Shown> messages = Messages();
    if (undoFirst) {
        QCOMPARE(messages.size(), 0);
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
        QCOMPARE(messages[0].text, notice);
    }
    QCOMPARE(window.GetCurrentEntry(), kRow);
    QVERIFY2(WholeFile(old) == oldBytes, "the write went into the file that was replaced");
    const qint64 offset = EntryOffset(window.GetSession(), kRow);
    QByteArray expected = fresh;
    const QByteArray written = Chars("Brand new words") + '\x02';
    expected.replace(offset, written.size(), written);
    QVERIFY2(WholeFile(path) == expected, "the write did not land in the file at the path");

    // Undo Write takes back the new file's write, and nothing of the old one's.
    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    QCOMPARE(Messages().size(), 0);
    QVERIFY(WholeFile(path) == fresh);
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(WholeFile(old) == oldBytes);
}

// Another program changes a string after the window read it and after the
// script was exported: Import Script reads the file again first, so the
// entry is refused as changed since the export, and the other program's
// text stays.
void SharedImageTest::importAfterAnotherProgramChangedAString() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    qm::Script script = ImageScript(path);
    std::map<int32_t, int> uses;
    for (const qm::ScriptEntry& e : script) ++uses[e.pointer];
    size_t row = 0;
    while (row < script.size() &&
           (script[row].cut || script[row].size < 8 || uses[script[row].pointer] != 1))
        ++row;
    QVERIFY(row < script.size());
    script[row].translation = "Neu[02]";
    const QString file = folder.Path(QStringLiteral("script.po"));
    const qm::Valued<std::string> text =
        qm::FormatScript(script, qm::ScriptFormat::Po, qm::PoHeader{});
    const qm::Result saved =
        text.ok ? qm::SaveScriptFile(Native(file), text.value) : qm::Result(text);
    QVERIFY2(saved.ok, saved.message.c_str());

    const qint64 offset = qm::SnesToFileOffset(script[row].pointer);
    const QByteArray theirs = Chars("Tool") + '\x02';
    QVERIFY(PatchFile(path, offset, theirs));
    QVERIFY(MarkModified(path));
    const QByteArray before = WholeFile(path);
    Prompt::TakeShown();

    QStringList reasons;
    Prompt::SetNextDialogHandler([&reasons](QDialog& dialog) {
        reasons = guitest::PreviewReasons(dialog);
        return int(QDialog::Accepted);
    });
    Prompt::SetNextFileName(file);
    QVERIFY(TriggerAction(window, ID_IMPORT_SCRIPT));
    QCOMPARE(ReadBytes(path, offset, theirs.size()), theirs);
    QVERIFY2(WholeFile(path) == before, "the import wrote over the other program's text");
    QCOMPARE(reasons, QStringList{QString::fromStdString(script[row].id) +
                                  QStringLiteral("\tchanged since export")});
    const QList<Prompt::Shown> messages = Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
}

// Another program writes the image while the entry editor is open: the
// record the window would write was read before, so nothing of it is
// written; the window says so and reads the file again.
void SharedImageTest::changedWhileTheEntryEditorWasOpen() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    int row = 0;
    const auto& entries = window.GetSession().EntryTable.entries;
    while (row < static_cast<int>(entries.size()) && entries[size_t(row)].location.value() == 0)
        ++row;
    QVERIFY(row < static_cast<int>(entries.size()));
    window.SelectEntry(row);
    const qint64 record = entries[size_t(row)].location.value();
    const QByteArray theirs("\x11\x22\x33\x44\x55\x66\x77", 7);
    QByteArray expected;
    Prompt::TakeShown();

    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        auto* pointer = dialog.findChild<QLineEdit*>(QStringLiteral("1052"));
        auto* sprite = dialog.findChild<QLineEdit*>(QStringLiteral("1053"));
        auto* movement = dialog.findChild<QLineEdit*>(QStringLiteral("1054"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        if (!pointer || !sprite || !movement || !ok) return int(QDialog::Rejected);
        dialog.show();
        pointer->setText(QStringLiteral("C6A2F3"));
        sprite->setText(QStringLiteral("300"));
        movement->setText(QStringLiteral("7"));
        // The other program, while the dialog is up.
        PatchFile(path, record, theirs);
        MarkModified(path);
        expected = WholeFile(path);
        ok->click();
        return dialog.result();
    });
    QVERIFY(TriggerAction(window, ID_EDIT_TPT_ENTRY));
    QVERIFY2(WholeFile(path) == expected, "the record was written over the other program's bytes");
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
    QCOMPARE(messages[0].text,
             QFileInfo(path).absoluteFilePath() +
                 QStringLiteral(" was changed by another program since it was read.\n"
                                "Nothing was written."));
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    // Read again: the next command finds nothing new.
    QCOMPARE(window.GetSession().image->ChangeSinceLoaded(), qm::FileChange::None);
}

QTEST_MAIN(SharedImageTest)
#include "SharedImageTest.moc"
