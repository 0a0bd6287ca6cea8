// The disk fails under the window: an image it may not write, an image
// deleted or cut while loaded, writes, an expansion and dumps that fail.
// Each case ends with the image byte for byte as it should be and the
// window's message box; nothing that failed is reported as done.

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "../common/DiskFaults.h"
#include "GuiTestSupport.h"
#include "Version.h"
#include "dialogs/CTptEntryDlg.h"
#include "tests/gui/FaultInjection.h"

using namespace guitest;

namespace {

// Both captions take the version from kVersion, so a new version needs no change here. The loaded
// caption does not name the image; tests that care which one is open ask GetRomFileName().
const std::string kNoFileCaption = std::string("Quillmark ") + qm::kVersion + " - No File Loaded";
const std::string kLoadedCaption = std::string("Quillmark ") + qm::kVersion + " - File Loaded";
// The editor's "[02]" stands for the single byte 02, so this text is 15 characters plus one byte,
// 16 in the file. The tests that compare the file spell those bytes out again, and the "lacks 11
// bytes" row depends on the length, so change them together.
constexpr const char* kNewText = "Brand new words[02]";

// A row of the pointer table listing the entry editor may edit.
int EditableRow(CEditorDlg& window) {
    for (int row = 0; row < window.GetSession().EntryTable.count(); ++row) {
        const qm::TextEntry& e = window.GetSession().EntryTable.entries[size_t(row)];
        if (e.location.value() != 0 && e.sprite != 0 && e.movement != 0) {
            window.SelectEntry(row);
            return row;
        }
    }
    return -1;
}

}  // namespace

class FaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test destroys its window. Without this, closing the last one could ask the application
    // to quit while later rows still have to run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // A fresh scope for each data row. cleanup() ends it even when the row failed or was skipped,
    // so nothing it holds reaches the next row.
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void imageWeMayNotWrite();
    void imageDeletedWhileLoaded();
    void imageTruncatedWhileLoaded();
    void failedWrite_data();
    void failedWrite();
    void failedExpansion_data();
    void failedExpansion();
    void failedDump();
    void dumpReplacesALink_data();
    void dumpReplacesALink();
    void dumpOntoTheImage_data();
    void dumpOntoTheImage();
    void changedWhileLoaded_data();
    void changedWhileLoaded();
    void textPastTheEndOfTheFile();
    void applyWhosePutBackFails();

private:
    // Optional so that its lifetime is one row, from init() to cleanup(), and not that of the
    // whole fixture.
    std::optional<guitest::TestScope> Scope;
};

// Open refuses it with the file and the reason, and the image loaded before
// stays loaded, its folder still the current one.
void FaultTest::imageWeMayNotWrite() {
    ImageFolder folder;
    QVERIFY(QDir(folder.Path(QString())).mkdir(QStringLiteral("locked")));
    const QString loaded = folder.Make(QStringLiteral("loaded.smc"));
    const QString locked = folder.Make(QStringLiteral("locked/locked.smc"));
    QVERIFY(!loaded.isEmpty() && !locked.isEmpty());
    const QByteArray before = WholeFile(locked);
    // Set only after the image has been written and read, since an immutable file can no longer be
    // changed. Where the attribute cannot be set the fault does not exist, so the test skips
    // instead of passing for nothing.
    FileAttribute attribute(locked, FileAttribute::Immutable);
    if (!attribute.Available())
        QSKIP(qPrintable(QStringLiteral("no immutable attribute here: ") + attribute.Why()));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, loaded));
    window.SelectEntry(3);
    const QStringList rows = RowLabels(window);
    const QString shown = window.EditBox()->toPlainText();
    const QString current = QDir::currentPath();
    // Drops the messages shown so far, so that the count below covers only the refused Open.
    Prompt::TakeShown();

    QVERIFY(OpenThroughMenu(window, locked));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Cannot Open ROM"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY2(messages[0].text.contains(locked), qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(QLatin1String("Operation not permitted")),
             qPrintable(messages[0].text));

    // The title is the same for any loaded image, so the file name and the row labels are what
    // show that the first image is still the open one.
    QCOMPARE(window.GetRomFileName(), std::string("loaded.smc"));
    QCOMPARE(window.windowTitle(), QString::fromStdString(kLoadedCaption));
    QCOMPARE(RowLabels(window), rows);
    QCOMPARE(window.GetCurrentEntry(), 3);
    QCOMPARE(window.EditBox()->toPlainText(), shown);
    QCOMPARE(QDir::currentPath(), current);
    attribute.Clear();
    QVERIFY(WholeFile(locked) == before);
}

// The open stream still holds the file: browsing reads it and Apply lands
// in it, and no new file appears under the old name.
void FaultTest::imageDeletedWhileLoaded() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    const QString kept = folder.Path(QStringLiteral("kept.smc"));
    QVERIFY(!path.isEmpty());
    QByteArray expected = WholeFile(path);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    const QStringList rows = RowLabels(window);
    QVERIFY(rows.size() > 5);
    // A second hard link keeps the file reachable after its first name is removed. Reading it
    // through this name shows what the window's open stream really wrote.
    QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()), 0);
    QVERIFY(QFile::remove(path));

    // Switching to the other listing and back makes the window list the entries again with the
    // name already gone, instead of showing rows left from Open.
    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    QVERIFY(window.List()->model()->rowCount() >= 11);
    QVERIFY(TriggerAction(window, ID_POINTER_TABLE_LISTING));
    QCOMPARE(RowLabels(window), rows);
    window.SelectEntry(5);
    Prompt::TakeShown();
    QVERIFY(ApplyText(window, kNewText));

    QCOMPARE(Messages().size(), 0);
    QCOMPARE(window.EditBox()->EditText(), std::string(kNewText));
    const QByteArray written = Chars("Brand new words") + '\x02';
    // Replaces as many bytes as it inserts, so the expected image keeps its size and differs in
    // the 16 bytes of the new string alone.
    expected.replace(EntryOffset(window.GetSession(), 5), written.size(), written);
    QVERIFY2(WholeFile(kept) == expected, "the write did not land exactly in the open image");
    QVERIFY(!QFileInfo::exists(path));
}

// What is left lists and takes writes; a string past the cut is refused with
// a box, and the file never grows back.
void FaultTest::imageTruncatedWhileLoaded() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    constexpr qint64 kCut = 0xA0000;  // inside the raw ranges, below the pointer table
    // Cuts the file behind the window's back; its stream stays open. The expected bytes are read
    // after the cut, because the shortened file is now the reference.
    QVERIFY(QFile::resize(path, kCut));
    QByteArray expected = WholeFile(path);

    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    const int rows = window.List()->model()->rowCount();
    QVERIFY(rows >= 11);
    QVERIFY(TriggerAction(window, ID_POINTER_TABLE_LISTING));
    // The table lies past the cut, so its listing must come out empty and the line counter must
    // cope with zero rows. Going back to the raw listing then has to give the same count as
    // before.
    QCOMPARE(window.List()->model()->rowCount(), 0);
    QCOMPARE(LabelText(window, IDC_LINE), QStringLiteral("Line: 0/0"));
    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    QCOMPARE(window.List()->model()->rowCount(), rows);

    window.SelectEntry(rows - 1);
    // Makes sure that the last raw row really starts at or past the cut. Otherwise the write would
    // have room and the refusal below would test nothing.
    QVERIFY(EntryOffset(window.GetSession(), rows - 1) >= kCut);
    Prompt::TakeShown();
    QVERIFY(ApplyText(window, kNewText));
    QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Write Error"));
    QCOMPARE(window.EditBox()->EditText(), std::string(kNewText));
    // A write past the end of a file makes it grow, with zeros filling the gap. Equality with the
    // cut image rules that out.
    QVERIFY2(WholeFile(path) == expected, "a string past the cut grew the file");

    window.SelectEntry(2);
    const qint64 inside = EntryOffset(window.GetSession(), 2);
    // Leaves 40 bytes before the cut, more than the 16 the new text takes, so this write has to
    // succeed.
    QVERIFY(inside + 40 < kCut);
    QVERIFY(ApplyText(window, kNewText));
    // Zero although no TakeShown() comes in between: reading the messages above has already used
    // up the earlier box.
    QCOMPARE(Messages().size(), 0);
    const QByteArray written = Chars("Brand new words") + '\x02';
    expected.replace(inside, written.size(), written);
    QVERIFY2(WholeFile(path) == expected, "the write did not land exactly");
}

enum class WriteOp { Apply, TptEdit };
// ImmutableAfterOpen sets the attribute while the window's stream is already open. SizeLimitBefore
// leaves no room for the first byte of the write; SizeLimitPartway lets its beginning through and
// stops the rest.
enum class WriteFault { ImmutableAfterOpen, SizeLimitBefore, SizeLimitPartway };

void FaultTest::failedWrite_data() {
    QTest::addColumn<WriteOp>("op");
    QTest::addColumn<WriteFault>("fault");
    QTest::newRow("apply, immutable after Open")
        << WriteOp::Apply << WriteFault::ImmutableAfterOpen;
    QTest::newRow("apply, size limit before the string")
        << WriteOp::Apply << WriteFault::SizeLimitBefore;
    QTest::newRow("apply, size limit inside the string")
        << WriteOp::Apply << WriteFault::SizeLimitPartway;
    QTest::newRow("entry editor, immutable after Open")
        << WriteOp::TptEdit << WriteFault::ImmutableAfterOpen;
    QTest::newRow("entry editor, size limit before the record")
        << WriteOp::TptEdit << WriteFault::SizeLimitBefore;
    QTest::newRow("entry editor, size limit inside the record")
        << WriteOp::TptEdit << WriteFault::SizeLimitPartway;
}

// A box with the reason; the image, the list and the table as before, and
// the edit box still holding what the user typed.
void FaultTest::failedWrite() {
    QFETCH(WriteOp, op);
    QFETCH(WriteFault, fault);

    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QByteArray before = WholeFile(path);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    int row = 5;
    if (op == WriteOp::TptEdit)
        row = EditableRow(window);
    else
        window.SelectEntry(row);
    QVERIFY2(row >= 0, "no editable pointer table row");
    const qm::TextEntry entry = window.GetSession().EntryTable.entries[size_t(row)];
    // Where the write starts, and a limit that lets its first part through:
    // the record's sprite and movement lie below its pointer.
    const qint64 first = op == WriteOp::Apply
                             ? EntryOffset(window.GetSession(), row)
                             : entry.location.value() + qm::TptRecord::kSpriteOffset;
    const qint64 partway = op == WriteOp::Apply
                               ? first + 2
                               : entry.location.value() + qm::TptRecord::kPointerOffset + 1;
    const QStringList rows = RowLabels(window);
    Prompt::TakeShown();

    std::unique_ptr<FileAttribute> attribute;
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == WriteFault::ImmutableAfterOpen) {
        attribute = std::make_unique<FileAttribute>(path, FileAttribute::Immutable);
        if (!attribute->Available())
            QSKIP(qPrintable(QStringLiteral("no immutable attribute here: ") + attribute->Why()));
    } else {
        limit =
            std::make_unique<FileSizeLimit>(fault == WriteFault::SizeLimitBefore ? first : partway);
        QVERIFY(limit->IsSet());
    }
    bool accepted = true;
    if (op == WriteOp::Apply)
        QVERIFY(ApplyText(window, "Quite another text than before[02]"));
    else
        accepted = EditTptEntry(window);
    limit.reset();
    if (attribute) attribute->Clear();

    QVERIFY(accepted);
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Write Error"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY2(
        messages[0].text.contains(QLatin1String(
            fault == WriteFault::ImmutableAfterOpen ? "Operation not permitted" : "too large")),
        qPrintable(messages[0].text));
    QVERIFY2(WholeFile(path) == before, "the image changed although the write failed");
    QCOMPARE(RowLabels(window), rows);
    QCOMPARE(window.GetCurrentEntry(), row);
    const qm::TextEntry& now = window.GetSession().EntryTable.entries[size_t(row)];
    QCOMPARE(now.pointer, entry.pointer);
    QCOMPARE(now.sprite, entry.sprite);
    QCOMPARE(now.movement, entry.movement);
    if (op == WriteOp::Apply)
        QCOMPARE(window.EditBox()->EditText(), std::string("Quite another text than before[02]"));
}

// Immutable stops the expansion before a byte is added. AppendOnly lets the filler be appended but
// refuses an ordinary open for update afterwards. SizeLimitPartway stops the filler after its
// first part.
enum class ExpandFault { Immutable, AppendOnly, SizeLimitPartway };

void FaultTest::failedExpansion_data() {
    QTest::addColumn<ExpandFault>("fault");
    QTest::addColumn<QString>("reason");  // part of the message
    QTest::addColumn<bool>("lost");       // the image cannot be reopened for update
    // Nothing is appended, and the image stays loaded as it was.
    QTest::newRow("cannot be appended to")
        << ExpandFault::Immutable << "Operation not permitted" << false;
    // The filler lands, but the image cannot be reopened for update.
    QTest::newRow("cannot be reopened") << ExpandFault::AppendOnly << "Open it again" << true;
    QTest::newRow("size limit partway") << ExpandFault::SizeLimitPartway << "too large" << false;
}

void FaultTest::failedExpansion() {
    QFETCH(ExpandFault, fault);
    QFETCH(QString, reason);
    QFETCH(bool, lost);

    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QByteArray before = WholeFile(path);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    const QStringList rows = RowLabels(window);
    Prompt::TakeShown();

    std::unique_ptr<FileAttribute> attribute;
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == ExpandFault::SizeLimitPartway) {
        limit = std::make_unique<FileSizeLimit>(before.size() + 0x80001);
        QVERIFY(limit->IsSet());
    } else {
        attribute = std::make_unique<FileAttribute>(path, fault == ExpandFault::Immutable
                                                              ? FileAttribute::Immutable
                                                              : FileAttribute::AppendOnly);
        if (!attribute->Available())
            QSKIP(qPrintable(QStringLiteral("no file attribute here: ") + attribute->Why()));
    }
    QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
    limit.reset();
    if (attribute) attribute->Clear();

    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Expand ROM Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QVERIFY(!messages[0].text.contains(QLatin1String("Have a nice day")));
    QVERIFY(!FindAction(window, ID_EXPANDED_ROM_LISTING)->isEnabled());

    const QByteArray after = WholeFile(path);
    if (fault == ExpandFault::AppendOnly) {
        // The expansion is whole on disk.
        QCOMPARE(after.size(), qint64(qm::build::kExpandedImageSize));
        QVERIFY(after.left(before.size()) == before);
        QCOMPARE(after.at(after.size() - 1), '\x02');
    } else {
        QVERIFY2(after == before, "a failed expansion changed the image");
    }
    if (lost) {
        // No dead stream kept: back to the no-file state.
        QVERIFY(messages[0].text.contains(QLatin1String("Open it again")));
        QVERIFY(!window.GetRomImage());
        QCOMPARE(window.windowTitle(), QString::fromStdString(kNoFileCaption));
        QCOMPARE(window.List()->model()->rowCount(), 0);
        QVERIFY(window.EditBox()->toPlainText().isEmpty());
        QVERIFY(!FindAction(window, ID_EXPAND_ROM)->isEnabled());
        QVERIFY(!FindAction(window, ID_FILE_CLOSE)->isEnabled());
        QVERIFY(FindAction(window, ID_FILE_OPEN)->isEnabled());
        return;
    }
    // The window keeps the image, whole and readable.
    QVERIFY(window.GetRomImage());
    QCOMPARE(window.windowTitle(), QString::fromStdString(kLoadedCaption));
    QVERIFY(FindAction(window, ID_EXPAND_ROM)->isEnabled());
    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    QVERIFY(TriggerAction(window, ID_POINTER_TABLE_LISTING));
    // The filler it took back was its own: no change by another program.
    QCOMPARE(Messages().size(), 0);
    QCOMPARE(RowLabels(window), rows);
}

// A folder that takes no new file: the dump is refused with the reason.
void FaultTest::failedDump() {
    ImageFolder folder;
    const QString images = folder.Path(QStringLiteral("images"));
    QVERIFY(QDir().mkdir(images));
    const QString path = folder.Make(QStringLiteral("images/image.smc"));
    QVERIFY(!path.isEmpty());
    const QByteArray before = WholeFile(path);
    const QString dumpFile = images + QStringLiteral("/ptrlist.txt");
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    Prompt::TakeShown();

    FileAttribute attribute(images, FileAttribute::Immutable);
    if (!attribute.Available())
        QSKIP(qPrintable(QStringLiteral("no immutable attribute here: ") + attribute.Why()));
    QVERIFY(TriggerAction(window, ID_DUMP_TO_TEXT_FILE));
    attribute.Clear();

    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Dump Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY2(messages[0].text.contains(dumpFile), qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(QLatin1String("Operation not permitted")),
             qPrintable(messages[0].text));
    QVERIFY(!messages[0].text.contains(QLatin1String("Text has been dumped")));
    QVERIFY(!QFileInfo::exists(dumpFile));
    QVERIFY(WholeFile(path) == before);
    QVERIFY(window.GetRomImage());
}

void FaultTest::dumpReplacesALink_data() {
    QTest::addColumn<QString>("to");
    QTest::newRow("a link to /dev/full") << "/dev/full";
    QTest::newRow("a link to another file") << "other.txt";
}

// ptrlist.txt is a link to a device or to another file: the dump replaces
// the link and lands, and what the link led to is left alone.
void FaultTest::dumpReplacesALink() {
    QFETCH(QString, to);
    if (to.startsWith(QLatin1Char('/')) && !QFileInfo::exists(to)) QSKIP("no /dev/full here");
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    const QByteArray before = WholeFile(path);
    const QString other = folder.Path(QStringLiteral("other.txt"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
    file.close();
    const QString dumpFile = folder.Path(QStringLiteral("ptrlist.txt"));
    QVERIFY(QFile::link(to, dumpFile));
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    Prompt::TakeShown();

    QVERIFY(TriggerAction(window, ID_DUMP_TO_TEXT_FILE));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Text dumped"));
    QVERIFY(!QFileInfo(dumpFile).isSymLink());
    QCOMPARE(WholeFile(dumpFile).count('\n'), window.List()->model()->rowCount());
    QCOMPARE(WholeFile(other), QByteArray("kept\n"));
    QVERIFY(WholeFile(path) == before);
}

void FaultTest::dumpOntoTheImage_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("image named ptrlist.txt") << false;
    QTest::newRow("ptrlist.txt a link to the image") << true;
}

// The dump file's name is the image's, or leads to it: refused with a box,
// and the image keeps every byte.
void FaultTest::dumpOntoTheImage() {
    // This local hides the link() of unistd.h inside the test; the symbolic link below is made
    // with QFile::link().
    QFETCH(bool, link);
    ImageFolder folder;
    const QString path =
        folder.Make(link ? QStringLiteral("image.smc") : QStringLiteral("ptrlist.txt"));
    QVERIFY(!path.isEmpty());
    const QString dumpFile = folder.Path(QStringLiteral("ptrlist.txt"));
    // The target is relative, so it is resolved from the folder the link is in and not from the
    // current directory.
    if (link) QVERIFY(QFile::link(QStringLiteral("image.smc"), dumpFile));
    const QByteArray before = WholeFile(path);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    Prompt::TakeShown();

    QVERIFY(TriggerAction(window, ID_DUMP_TO_TEXT_FILE));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Dump Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    // One arg() call fills both %1 places. The message names the dump file's path even when that
    // is a link and the image itself has another name.
    QVERIFY2(messages[0].text.startsWith(
                 QStringLiteral("The text could not be dumped to %1.\n%1 is the open image")
                     .arg(dumpFile)),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.endsWith(QLatin1String("Nothing was written.")),
             qPrintable(messages[0].text));
    QVERIFY2(WholeFile(path) == before, "the dump went over the image");
    QVERIFY(window.GetRomImage());
}

// The first cut leaves a fixed size well below the string, the second ends the file five bytes
// into it, and Grown adds 0x1000 bytes after the end.
enum class Change { CutTo327680, CutInsideTheText, Grown };
enum class Then { Apply, Expand };

void FaultTest::changedWhileLoaded_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("editKept");   // the listing still has the edited row
    QTest::addColumn<QString>("reason");  // part of the command's box; empty: none
    QTest::newRow("cut, then Apply") << Change::CutTo327680 << Then::Apply << false << QString();
    QTest::newRow("cut inside the text, then Apply")
        << Change::CutInsideTheText << Then::Apply << false << QString();
    QTest::newRow("grown, then Apply") << Change::Grown << Then::Apply << true << QString();
    QTest::newRow("cut, then Expand ROM")
        << Change::CutTo327680 << Then::Expand << true << "ROM expanded to 0x4001FF bytes.";
    QTest::newRow("grown, then Expand ROM")
        << Change::Grown << Then::Expand << true << "ROM expanded to 0x4001FF bytes.";
}

// Another program cuts or grows the image while the window has it: the
// next command says so first, reads the file again, and goes on with the
// file as it is then; a cut file never grows back with zeros under a
// listing of the old one.
void FaultTest::changedWhileLoaded() {
    QFETCH(Change, change);
    QFETCH(Then, then);
    QFETCH(bool, editKept);
    QFETCH(QString, reason);

    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(3);
    if (then == Then::Apply) QVERIFY(TriggerAction(window, ID_PREVENT_OVERWRITES));
    const qint64 offset = EntryOffset(window.GetSession(), 3);
    const qint64 size = QFileInfo(path).size();
    const qint64 changedTo = change == Change::CutTo327680        ? 327680
                             : change == Change::CutInsideTheText ? offset + 5
                                                                  : size + 0x1000;
    QVERIFY(QFile::resize(path, changedTo));
    QByteArray expected = WholeFile(path);
    Prompt::TakeShown();

    if (then == Then::Apply) {
        // Typed, so that the text is an edit the reload keeps.
        TypeOver(window, QString::fromLatin1(kNewText));
        QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    } else {
        QVERIFY(TriggerAction(window, ID_EXPAND_ROM));
    }
    const QList<Prompt::Shown> messages = Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages[0].caption, QStringLiteral("Image Changed"));
    const QString notice = QFileInfo(path).absoluteFilePath() +
                           QStringLiteral(" was changed by another program since it was read.");
    if (then == Then::Apply && !editKept)
        QCOMPARE(messages[0].text,
                 notice + QStringLiteral("\nThe changes to line 4 were not kept: the line no "
                                         "longer lists the string they were made to."));
    else
        QCOMPARE(messages[0].text, notice);
    QCOMPARE(messages[0].icon, PromptIcon::Information);
    if (reason.isEmpty()) {
        QCOMPARE(messages.size(), 1);
    } else {
        QVERIFY(messages.size() >= 2);
        QVERIFY2(messages[1].text.contains(reason), qPrintable(messages[1].text));
    }
    const qint64 listed = EntryOffset(window.GetSession(), window.GetCurrentEntry());
    if (then == Then::Expand) {
        // The file as it was then, and the filler after it.
        QCOMPARE(WholeFile(path).left(expected.size()), expected);
        QCOMPARE(ReadBytes(path, 0x4001FF, 1), QByteArray(1, 0x02));
    } else if (change == Change::Grown) {
        QCOMPARE(listed, offset);
        const QByteArray written = Chars("Brand new words") + '\x02';
        expected.replace(offset, written.size(), written);
    }
    if (then == Then::Apply)
        QVERIFY2(WholeFile(path) == expected, "the image is not as the other program left it");
    QVERIFY(window.GetRomImage());
}

// An image cut three bytes into the first string of the last raw range:
// that string runs into the end of the file, so the guard measures 0xFF
// bytes that are not there. The text is refused with what the file lacks,
// and the file does not grow.
void FaultTest::textPastTheEndOfTheFile() {
    constexpr qint64 kString = 0x2F5020;
    ImageFolder folder;
    qm::build::ImageOptions options;
    // The file ends at 0x2F5023, which is 3100707 bytes, so three bytes of the string are left.
    options.truncateTo = kString + 3;
    const QString path = folder.Make(QStringLiteral("image.smc"), options);
    QVERIFY(!path.isEmpty());
    const QByteArray before = WholeFile(path);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    int row = 0;
    // Finds the row by its file offset, so the test does not depend on how many strings the ranges
    // before it list.
    while (row < window.List()->model()->rowCount() &&
           EntryOffset(window.GetSession(), row) != kString)
        ++row;
    QVERIFY2(EntryOffset(window.GetSession(), row) == kString, "no row for the string at the end");
    window.SelectEntry(row);
    // The guard has to be on for this case. It would allow up to 0xFF bytes, far more than the 6
    // of the new text, so the refusal must come from the check against the end of the file.
    QVERIFY(window.GetPreventOverwrites());
    Prompt::TakeShown();

    window.EditBox()->SetEditText("Hello[02]");
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Write Error"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    // "Hello" and the byte 02 make 6 bytes, of which 3 fit before the end of the file, so 3 are
    // lacking. The whole message is compared, so any change of its wording must be made here too.
    QCOMPARE(messages[0].text,
             QStringLiteral("The new text needs 6 bytes from file offset 0x2F5020, past "
                            "the end of the image (3100707 bytes): the file lacks 3 "
                            "bytes.\nNothing was written."));
    QVERIFY2(WholeFile(path) == before, "the file grew");
    QCOMPARE(window.EditBox()->EditText(), std::string("Hello[02]"));
}

QTEST_MAIN(FaultTest)
// The disk fails partway through Apply's write and again when the window puts
// back what it wrote: the box says the image may be damaged and points to
// Undo Write, which, once the disk works again, puts back every byte.
void FaultTest::applyWhosePutBackFails() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(3);
    const qint64 offset = EntryOffset(window.GetSession(), 3);
    const QByteArray before = WholeFile(path);
    Prompt::TakeShown();
    {
        const qm::test::FailingDisk disk(QFile::encodeName(path).toStdString(), 2);
        QVERIFY(disk.Armed());
        QVERIFY(ApplyText(window, kNewText));
    }
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Write Error"));
    QVERIFY2(messages[0].text.startsWith(QLatin1String(
                 "The text was written only in part, and the bytes it had could not be put "
                 "back: the image may be damaged.\n")),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.endsWith(QLatin1String(
                 "Undo Write puts back the bytes the string held, once the file can be written "
                 "again.")),
             qPrintable(messages[0].text));
    const QByteArray damaged = WholeFile(path);
    QCOMPARE(damaged.mid(offset + 2), before.mid(offset + 2));
    QCOMPARE(damaged.left(offset), before.left(offset));
    QVERIFY(damaged != before);

    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    QCOMPARE(Messages().size(), 0);
    QVERIFY2(WholeFile(path) == before, "Undo Write did not put back every byte");
}

#include "FaultTest.moc"
