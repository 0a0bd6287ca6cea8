// Options > Character Table... and No Character Table: the listing and the
// edit box through a table, the table remembered for each image, the edit
// box's line breaks under *00, and a PO file with accented letters imported
// through the table, then imported again with the preview's check box.

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTableWidget>

#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "app/Places.h"
#include "dialogs/CImportPreviewDlg.h"
#include "tests/gui/GuiTestSupport.h"
#include "text/CharTable.h"

using namespace guitest;

namespace {

// Chooses and drops character tables through the window's menu, then checks the list labels, the
// edit box, the menu text and the bytes of the image file. The helpers queue the answer to a
// dialog before they trigger the command that opens it. For imports, a script is built without any
// window, saved as a PO file with one changed translation, and fed to the window while a handler
// notes what the preview shows. Each test that opens a window makes its own image in its own
// folder, because several of them write to it.
const char kE[] = "\xC3\xA9";  // é, drawn over "i" (99)

// False when the file cannot be opened or is written short. Without the Text flag "\n" stays one
// byte on each platform.
bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Options > Character Table... answered with path.
bool ChooseTable(CEditorDlg& window, const QString& path) {
    // The command asks for its file while it is being triggered, so the answer has to be waiting.
    // The result only tells whether the command ran: it is true for a table that fails to load as
    // well.
    Prompt::SetNextFileName(path);
    return TriggerAction(window, ID_CHARACTER_TABLE);
}

// A missing item gives an empty string, so the comparison in the test fails instead of the program
// crashing.
QString ItemText(const CEditorDlg& window, int id) {
    const QAction* action = FindAction(window, id);
    return action ? action->text() : QString();
}

// The pointer table listing's script of the image through a table.
qm::Script TableScript(const QString& image, const std::string& table) {
    // Opened read-only and apart from the window, so the script does not depend on the code path
    // that the import goes through.
    qm::OpenRomResult open =
        qm::OpenRom(QFile::encodeName(image).toStdString(), qm::RomImage::Access::ReadOnly);
    // An image that does not open gives an empty script.
    if (!open.ok) return {};
    qm::Session session(std::move(open.image));
    // Set before the listing is filled, so that its strings are decoded through the table: 78 99
    // 02 is then exported as "Hé[02]" and not "Hi[02]".
    session.Table = qm::ParseCharTable(table, "fr.tbl").table;
    qm::LabelList labels;
    qm::FillListing(session, qm::ListingMode::PointerTable, labels);
    qm::ReplayShownDecodes(session, 0);
    return qm::BuildScript(session, qm::ListingMode::PointerTable, session.EntryTable.entries);
}

// The script comes by value, so the translation changes only this copy. The caller can save the
// same script again with another translation while the originals stay as exported. The row must
// lie within the script.
bool SavePo(const QString& path, qm::Script script, int row, const std::string& translation) {
    script[static_cast<size_t>(row)].translation = translation;
    qm::PoHeader header;
    // The name travels in the PO header; it is what the preview reports when no table is in use at
    // the import.
    header.characterTable = "fr.tbl";
    const qm::Valued<std::string> text = qm::FormatScript(script, qm::ScriptFormat::Po, header);
    // Nothing is saved when formatting fails.
    return text.ok && qm::SaveScriptFile(QFile::encodeName(path).toStdString(), text.value).ok;
}

// Filled by the handler while the preview is open. If seen stays false, no preview came up and the
// other fields mean nothing.
struct PreviewSeen {
    bool seen = false;
    bool offered = false;  // the check box was there
    // The in-place count is read twice, before and after the check box is set; both are the same
    // when the box is left alone.
    QString offer, warning, inPlaceBefore, inPlaceChecked;
};

// Import Script... of path; the preview's check box set to check (when it is
// offered), then Import.
bool ImportThroughMenu(CEditorDlg& window, const QString& path, bool check, PreviewSeen* seen) {
    // Runs later, inside TriggerAction() below. It keeps the bare pointer, so the caller's
    // PreviewSeen has to live until the import returns.
    Prompt::SetNextDialogHandler([check, seen](QDialog& dialog) {
        seen->seen = true;
        // The children are found by object name, so renaming one in the dialog makes the lookup
        // return null.
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("force"));
        const auto* inPlace = dialog.findChild<QLabel*>(QStringLiteral("inPlace"));
        const auto* warning = dialog.findChild<QLabel*>(QStringLiteral("warning"));
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // while the dialog around it is not on the screen yet.
        seen->offered = box && !box->isHidden();
        seen->offer = box ? box->text() : QString();
        seen->warning = warning && !warning->isHidden() ? warning->text() : QString();
        seen->inPlaceBefore = inPlace ? inPlace->text() : QString();
        // Setting the box signals the dialog at once, so the count read next already includes the
        // extra entries.
        if (box && seen->offered && check) box->setChecked(true);
        seen->inPlaceChecked = inPlace ? inPlace->text() : QString();
        // Import is accepted even when the preview counts nothing to write, so a test can check
        // that such an import leaves the image alone.
        return int(QDialog::Accepted);
    });
    Prompt::SetNextFileName(path);
    return TriggerAction(window, ID_IMPORT_SCRIPT);
}

}  // namespace

class CharacterTableTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void menuItemsShowAndDropTheTable();
    void tableIsRememberedForTheImage();
    void badTableIsReportedAndNotUsed();
    void enterTypesALineBreakUnderStar00();
    void accentedPoImportsAndImportsAgain();
    void previewCheckBoxByKeyboard();
    void menuItemsByKeyboard();

private:
    // Optional, so that init() can build a new scope for each test and cleanup() can end it,
    // whatever the test did in between.
    std::optional<guitest::TestScope> Scope;
};

void CharacterTableTest::menuItemsShowAndDropTheTable() {
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    // One entry, for byte 99: without a table it reads as "i", with this one as é.
    QVERIFY(WriteText(table, QByteArray("99=") + kE + "\n"));
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image.path));
    QCOMPARE(ItemText(window, ID_CHARACTER_TABLE), QStringLiteral("C&haracter Table..."));
    QVERIFY(FindAction(window, ID_NO_CHARACTER_TABLE)->isChecked());
    // The starting point without a table: 78 99 reads as "Hi".
    QCOMPARE(RowLabels(window).at(image.plainRow), QStringLiteral("Hi"));

    QVERIFY(ChooseTable(window, table));
    QCOMPARE(ItemText(window, ID_CHARACTER_TABLE), QStringLiteral("C&haracter Table (fr.tbl)..."));
    QVERIFY(!FindAction(window, ID_NO_CHARACTER_TABLE)->isChecked());
    // The labels already in the list must be redrawn through the new table, without opening the
    // image again.
    QCOMPARE(RowLabels(window).at(image.plainRow), QString::fromUtf8("H\xC3\xA9"));
    window.SelectEntry(image.plainRow);
    QCOMPARE(window.EditBox()->toPlainText(), QString::fromUtf8("H\xC3\xA9[02]"));
    QVERIFY(Messages().isEmpty());

    // Applied unchanged, the text writes the same bytes.
    const QByteArray before = WholeFile(image.path);
    // Encoding has to reverse the decoding: é goes back to 99. Without the table in the encoder, é
    // could not be written as that byte.
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    QCOMPARE(WholeFile(image.path), before);

    // Dropping the table takes effect at once on the labels too, so é turns back into "i".
    QVERIFY(TriggerAction(window, ID_NO_CHARACTER_TABLE));
    QCOMPARE(ItemText(window, ID_CHARACTER_TABLE), QStringLiteral("C&haracter Table..."));
    QVERIFY(FindAction(window, ID_NO_CHARACTER_TABLE)->isChecked());
    QCOMPARE(RowLabels(window).at(image.plainRow), QStringLiteral("Hi"));
}

void CharacterTableTest::tableIsRememberedForTheImage() {
    QTemporaryDir dir;
    // A settings file in a temporary folder keeps the test away from the user's own settings and
    // from what other tests remember.
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    qm::gui::SetPlaceSettings(&settings);
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString other = folder.Make(QStringLiteral("other.smc"));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    QVERIFY(WriteText(table, QByteArray("99=") + kE + "\n"));
    {
        // This window is gone at the end of the block, so the next one can know the table only
        // from the settings.
        CEditorDlg window;
        QVERIFY(OpenThroughMenu(window, image.path));
        QVERIFY(ChooseTable(window, table));
    }
    CEditorDlg later;
    QVERIFY(OpenThroughMenu(later, image.path));
    const QString remembered = ItemText(later, ID_CHARACTER_TABLE);
    const QString label = RowLabels(later).at(image.plainRow);
    // Another image has no table of its own.
    QVERIFY(OpenThroughMenu(later, other));
    const QString otherItem = ItemText(later, ID_CHARACTER_TABLE);
    // The settings object is local, so the program has to let go of it before it is destroyed. The
    // comparisons come after this because a failing QCOMPARE returns from the test at once.
    qm::gui::SetPlaceSettings(nullptr);
    QCOMPARE(remembered, QStringLiteral("C&haracter Table (fr.tbl)..."));
    QCOMPARE(label, QString::fromUtf8("H\xC3\xA9"));
    QCOMPARE(otherItem, QStringLiteral("C&haracter Table..."));
    QVERIFY(Messages().isEmpty());
}

void CharacterTableTest::badTableIsReportedAndNotUsed() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    qm::gui::SetPlaceSettings(&settings);
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    QVERIFY(WriteText(table, QByteArray("99=") + kE + "\n"));
    {
        CEditorDlg window;
        QVERIFY(OpenThroughMenu(window, image.path));
        QVERIFY(ChooseTable(window, table));
        // A table that does not load leaves the one in use.
        const QString bad = folder.Path(QStringLiteral("bad.tbl"));
        // The first line alone would be valid; D0 on the second lies past CF. One bad line refuses
        // the whole file, so "99=x" does not take effect either.
        QVERIFY(WriteText(bad, "99=x\nD0=y\n"));
        QVERIFY(ChooseTable(window, bad));
        const QList<Prompt::Shown> shown = Messages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(QStringLiteral(
                     "bad.tbl, line 2: only one-byte entries from 50 to CF and *00 are read")),
                 qPrintable(shown[0].text));
        // The menu still names fr.tbl, the table chosen before the failed one.
        QCOMPARE(ItemText(window, ID_CHARACTER_TABLE),
                 QStringLiteral("C&haracter Table (fr.tbl)..."));
    }
    // The remembered table broke since: reported at open, and not used.
    QVERIFY(WriteText(table, "hello\n"));
    CEditorDlg later;
    QVERIFY(OpenThroughMenu(later, image.path));
    // Message, label and menu text are gathered first and compared only after the settings are
    // released.
    const QList<Prompt::Shown> shown = Messages();
    const QString label = RowLabels(later).at(image.plainRow);
    const QString item = ItemText(later, ID_CHARACTER_TABLE);
    qm::gui::SetPlaceSettings(nullptr);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("fr.tbl, line 1:")), qPrintable(shown[0].text));
    // With the remembered table refused, the image opens as if it had none, and 99 reads as "i"
    // again.
    QCOMPARE(label, QStringLiteral("Hi"));
    QCOMPARE(item, QStringLiteral("C&haracter Table..."));
}

void CharacterTableTest::enterTypesALineBreakUnderStar00() {
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    // The *00 line makes byte 00 a line break within a string.
    QVERIFY(WriteText(table, QByteArray("*00\n99=") + kE + "\n"));
    // H, é, a line break, H and the closing 02. These 5 bytes replace the 3 of the plain string
    // and the 2 that follow it.
    QVERIFY(PatchFile(image.path, image.plainOffset, QByteArray::fromHex("7899007802")));
    CEditorDlg window;
    window.show();
    QVERIFY(OpenThroughMenu(window, image.path));
    QVERIFY(ChooseTable(window, table));
    window.SelectEntry(image.plainRow);
    // Each line-break code is a line of the edit box.
    QCOMPARE(window.EditBox()->toPlainText(), QString::fromUtf8("H\xC3\xA9\nH[02]"));

    if (window.GetPreventOverwrites()) QVERIFY(TriggerAction(window, ID_PREVENT_OVERWRITES));
    // é as an input method types it: keys of QTest are ASCII only.
    window.EditBox()->setFocus();
    window.EditBox()->selectAll();
    window.EditBox()->insertPlainText(QString::fromUtf8("\xC3\xA9"));
    // Under *00 the key types a line break. In a plain box it types nothing, as the end of this
    // test shows.
    QTest::keyClick(window.EditBox(), Qt::Key_Return);
    QTest::keyClicks(window.EditBox(), QStringLiteral("He[02]"));  // "i" is é's byte now
    QCOMPARE(window.EditBox()->toPlainText(), QString::fromUtf8("\xC3\xA9\nHe[02]"));
    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));
    const QList<Prompt::Shown> shown = Messages();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.isEmpty() ? QString() : shown[0].text));
    // é is 99, the line break 00, H 78, e 95, and 02 closes the string. The break is written as
    // one byte, not as CR LF.
    QCOMPARE(ReadBytes(image.path, image.plainOffset, 5), QByteArray::fromHex("9900789502"));

    // Without the table Enter types nothing, as before.
    QVERIFY(TriggerAction(window, ID_NO_CHARACTER_TABLE));
    window.SelectEntry(image.plainRow);
    TypeOver(window, QStringLiteral("Hi"));
    QTest::keyClick(window.EditBox(), Qt::Key_Return);
    QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("Hi"));
}

void CharacterTableTest::accentedPoImportsAndImportsAgain() {
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    const std::string tableText = std::string("99=") + kE + "\n";
    QVERIFY(WriteText(table, QByteArray::fromStdString(tableText)));
    // Made before anything is imported, so its original is the string as the image first held it.
    // Both PO files below are saved from this one script.
    const qm::Script script = TableScript(image.path, tableText);
    QCOMPARE(QString::fromStdString(script.at(static_cast<size_t>(image.plainRow)).original),
             QString::fromUtf8("H\xC3\xA9[02]"));
    const QString po = folder.Path(QStringLiteral("fr.po"));
    // The translation "éH[02]" is 99 78 02, three bytes like the original, so it fits in the same
    // place.
    QVERIFY(SavePo(po, script, image.plainRow, std::string(kE) + "H[02]"));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image.path));
    QVERIFY(ChooseTable(window, table));
    PreviewSeen first;
    QVERIFY(ImportThroughMenu(window, po, false, &first));
    QVERIFY(first.seen);
    // The image still holds the exported string, so there is nothing to force and the check box
    // stays away.
    QVERIFY(!first.offered);
    QCOMPARE(first.warning, QString());
    // One entry to be written in place, the plain row; the other entries were given no translation
    // here.
    QCOMPARE(first.inPlaceBefore, QStringLiteral("1"));
    QCOMPARE(ReadBytes(image.path, image.plainOffset, 3), QByteArray::fromHex("997802"));

    // The revised file: its entry's string changed since the export.
    QVERIFY(SavePo(po, script, image.plainRow, std::string(kE) + "e[02]"));
    PreviewSeen again;
    QVERIFY(ImportThroughMenu(window, po, false, &again));
    QVERIFY(again.offered);
    QCOMPARE(again.offer,
             QStringLiteral("Also write the 1 entries whose string changed since the export"));
    // With the box unchecked the changed entry is left out, so this import writes nothing and the
    // bytes stay 99 78 02.
    QCOMPARE(again.inPlaceBefore, QStringLiteral("0"));
    QCOMPARE(ReadBytes(image.path, image.plainOffset, 3), QByteArray::fromHex("997802"));
    (void)Messages();
    PreviewSeen forced;
    QVERIFY(ImportThroughMenu(window, po, true, &forced));
    // The count goes from 0 to 1 as soon as the box is checked, before Import is pressed.
    QCOMPARE(forced.inPlaceChecked, QStringLiteral("1"));
    // The forced import writes "ée[02]": 99 for é, 95 for e, 02 to close.
    QCOMPARE(ReadBytes(image.path, image.plainOffset, 3), QByteArray::fromHex("999502"));

    // Without the table the same file is warned about.
    QVERIFY(TriggerAction(window, ID_NO_CHARACTER_TABLE));
    PreviewSeen untabled;
    // The warning comes from the table name in the PO header, which is set against the empty
    // choice in the window.
    QVERIFY(ImportThroughMenu(window, po, false, &untabled));
    QVERIFY2(untabled.warning.contains(
                 QStringLiteral("exported with the character table fr.tbl, and no character "
                                "table is in use now")),
             qPrintable(untabled.warning));
}

// Tab reaches the check box after the table of reasons, Space checks it and
// shows the counts with those entries, Enter imports them.
void CharacterTableTest::previewCheckBoxByKeyboard() {
    // The preview for the box unchecked: one entry to write and two refused because their strings
    // changed since the export.
    ImportPreview plain;
    plain.summary = QStringLiteral("fr.po: 3 entries of the pointer table listing.");
    plain.refused = 2;
    plain.inPlace = 1;
    plain.changedSinceExport = 2;
    plain.rows = {{PreviewKind::Refused, 0, QStringLiteral("tpt 0F8BA3"),
                   QStringLiteral("changed since export"), QStringLiteral("Un")},
                  {PreviewKind::Refused, 1, QStringLiteral("tpt 0F8BB4"),
                   QStringLiteral("changed since export"), QStringLiteral("Deux")}};
    // The preview for the box checked: the two changed entries move over, so in place goes from 1
    // to 3, refused from 2 to 0, and no reasons are left to list.
    ImportPreview forced = plain;
    forced.inPlace = 3;
    forced.refused = 0;
    forced.rows.clear();
    CImportPreviewDlg dialog;
    // The dialog gets both results up front, so checking the box only switches between them.
    dialog.SetPreviews(plain, forced);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("force"));
    const auto* inPlace = dialog.findChild<QLabel*>(QStringLiteral("inPlace"));
    QVERIFY(box && inPlace);
    QCOMPARE(box->text(),
             QStringLiteral("Also write the 2 entries whose string changed since the export"));
    QVERIFY(!box->isChecked());
    // Stops as soon as the box has the focus. The limit of 6 makes a wrong tab order fail at the
    // next check instead of looping forever. When no widget has the focus yet, the key goes to the
    // dialog.
    for (int tabs = 0; tabs < 6 && QApplication::focusWidget() != box; ++tabs)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                        Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    QCOMPARE(inPlace->text(), QStringLiteral("3"));
    // A check box does not use Enter, so the key passes on to the dialog, which accepts while the
    // box stays checked.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The choice can still be read after the dialog has closed, which is when its caller needs it.
    QVERIFY(dialog.Force());
}

// Alt+O opens Options; T twice reaches Character Table... (T first picks
// Display text and codes), Enter opens its file dialog; N is No Character Table.
void CharacterTableTest::menuItemsByKeyboard() {
    ImageFolder folder;
    KnownImage image;
    QVERIFY(MakeKnownImage(folder, QStringLiteral("image.smc"), &image));
    const QString table = folder.Path(QStringLiteral("fr.tbl"));
    QVERIFY(WriteText(table, QByteArray("99=") + kE + "\n"));
    CEditorDlg window;
    window.show();
    // Keyboard focus and Alt shortcuts depend on the window being active, so being visible is not
    // enough.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(OpenThroughMenu(window, image.path));
    QMenu* options = nullptr;
    // The menu is found by its text with the & in it, so changing the mnemonic breaks this lookup.
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == QStringLiteral("&Options")) options = menu->menu();
    QVERIFY(options);
    // The menu may open a little after the key press, so the check keeps trying while events run.
    // A key sent to a closed menu would pick nothing.
    const auto openOptions = [&] {
        QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(options->isVisible());
    };
    openOptions();
    // Queued before the key is pressed, because choosing the item goes straight to its file
    // dialog.
    Prompt::SetNextFileName(table);
    // A letter of its own: the item opens at once.
    QTest::keyClick(options, Qt::Key_H);
    // H is the mnemonic in "C&haracter Table...". The new name in the item shows that the table
    // was loaded and not merely asked for.
    QTRY_COMPARE(ItemText(window, ID_CHARACTER_TABLE),
                 QStringLiteral("C&haracter Table (fr.tbl)..."));
    // Choosing an item closes the menu, so it has to be opened again for the second command.
    openOptions();
    QTest::keyClick(options, Qt::Key_N);
    QTRY_COMPARE(ItemText(window, ID_CHARACTER_TABLE), QStringLiteral("C&haracter Table..."));
}

QTEST_MAIN(CharacterTableTest)
#include "CharacterTableTest.moc"
