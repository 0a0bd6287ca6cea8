// The Text Pointer Table entry editor: its checks, what accepting writes and
// refreshes, and which dialog a double click opens.

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>

#include "dialogs/CTptEntryDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// Dialog controls are looked up by object name, which is the decimal control id, so 1052 is found
// as "1052". findChild returns null for an unknown id or another widget type, and callers here use
// the result unchecked.
QLineEdit* Field(QDialog& dialog, int id) {
    return dialog.findChild<QLineEdit*>(QString::number(id));
}

// Ids 1 and 2 are the Apply Changes and Cancel buttons, as texts() confirms.
QPushButton* Button(QDialog& dialog, int id) {
    return dialog.findChild<QPushButton*>(QString::number(id));
}

// Fills the three fields and presses Apply Changes.
void FillAndAccept(QDialog& dialog, const QString& pointer, const QString& sprite,
                   const QString& movement) {
    // setText bypasses any validator on the field, so the checks can be given text such as "12G4"
    // that typing might not let in.
    Field(dialog, 1052)->setText(pointer);
    Field(dialog, 1053)->setText(sprite);
    Field(dialog, 1054)->setText(movement);
    // click() runs the connected slots before it returns, so callers can read the result and the
    // recorded prompts straight away.
    Button(dialog, 1)->click();
}

}  // namespace

// Qt Test finds the tests through the private slots and pairs each X_data() with X(), running X()
// once per data row. Dialog checks run on a bare CTptEntryDlg; the tests of writing and routing
// open an image in a full CEditorDlg.
class TptEntryDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row, not just every function. cleanup()
    // also runs after a failed check, so no row inherits the scope of the one before.
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void validation_data();
    void validation();
    void texts();
    void longPointerIsShownWholeAndRefused();
    void acceptWrites_data();
    void acceptWrites();
    void cancelAfterAFailedCheckWritesNothing();
    void doubleClickRouting_data();
    void doubleClickRouting();

private:
    // An empty path means the image could not be made; each caller checks for that before opening
    // it. The tests here leave offsets null.
    QString MakeImage(ImageFolder& folder, QList<qint64>* offsets = nullptr);
    // Optional, so that the scope is built in init() and not when the test object is constructed.
    std::optional<guitest::TestScope> Scope;
};

void TptEntryDialogTest::validation_data() {
    // The order and types of the columns must match both the values streamed into each row and the
    // QFETCH types in validation().
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("sprite");
    QTest::addColumn<QString>("movement");
    QTest::addColumn<int>("failedField");  // 0: accepted
    QTest::addColumn<QString>("message");
    // Read for accepted rows only; refused rows carry 0u. The u suffix matters, since a plain int
    // would not match the uint column.
    QTest::addColumn<uint>("expectedPointer");

    const QString hex = QStringLiteral("Please enter a hexadecimal number.");
    const QString range =
        QStringLiteral("Please enter a hexadecimal number between C51B12 and FFFFFF.");
    QTest::newRow("all valid") << "C6A2F3"
                               << "300"
                               << "7" << 0 << "" << 0xC6A2F3u;
    QTest::newRow("lower-case digits") << "c6a2f3"
                                       << "1"
                                       << "1" << 0 << "" << 0xC6A2F3u;
    QTest::newRow("letter after digits") << "12G4"
                                         << "1"
                                         << "1" << 1052 << hex << 0u;
    QTest::newRow("empty pointer") << ""
                                   << "1"
                                   << "1" << 1052 << hex << 0u;
    // C number parsing in base 16 takes "0x1F" as 31; the dialog must refuse the prefix as not
    // hexadecimal, not report 31 as out of range.
    QTest::newRow("0x prefix") << "0x1F"
                               << "1"
                               << "1" << 1052 << hex << 0u;
    // One below the lower bound: it is valid hexadecimal, so the range message is expected. The
    // next row shows that the bound itself is accepted.
    QTest::newRow("below the listed range") << "C51B11"
                                            << "1"
                                            << "1" << 1052 << range << 0u;
    QTest::newRow("first listed pointer") << "C51B12"
                                          << "1"
                                          << "1" << 0 << "" << 0xC51B12u;
    // Both upper limits are inclusive; the rows for 464 and 256 are one past them.
    QTest::newRow("sprite 463, movement 255") << "C60000"
                                              << "463"
                                              << "255" << 0 << "" << 0xC60000u;
    QTest::newRow("sprite 0, movement 0") << "C60000"
                                          << "0"
                                          << "0" << 0 << "" << 0xC60000u;
    QTest::newRow("sprite 464") << "C60000"
                                << "464"
                                << "1" << 1053 << "Please enter an integer between 0 and 463."
                                << 0u;
    QTest::newRow("movement 256") << "C60000"
                                  << "1"
                                  << "256" << 1054 << "Please enter an integer between 0 and 255."
                                  << 0u;
    // Empty text gets the message without a range, unlike a number that is too large.
    QTest::newRow("empty sprite") << "C60000"
                                  << ""
                                  << "1" << 1053 << "Please enter an integer." << 0u;
    // Both numbers are out of range, yet one prompt is expected, for the sprite: checking stops at
    // the first failure.
    QTest::newRow("sprite checked before movement")
        << "C60000"
        << "999"
        << "999" << 1053 << "Please enter an integer between 0 and 463." << 0u;
}

void TptEntryDialogTest::validation() {
    QFETCH(QString, pointer);
    QFETCH(QString, sprite);
    QFETCH(QString, movement);
    QFETCH(int, failedField);
    QFETCH(QString, message);
    QFETCH(uint, expectedPointer);

    CTptEntryDlg dialog;
    // No row uses sprite 5 or movement 6, so getters that still returned the starting values would
    // fail the accepted rows.
    dialog.SetEntry({qm::SnesAddress(0xC51B12), 5, 6});
    dialog.show();
    // Drops earlier records so that the list taken after the click holds only what the click
    // raised.
    Prompt::TakeShown();
    FillAndAccept(dialog, pointer, sprite, movement);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    if (failedField == 0) {
        QVERIFY(shown.isEmpty());
        QCOMPARE(dialog.WasAccepted(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(static_cast<uint>(dialog.GetPointer().value()), expectedPointer);
        QCOMPARE(dialog.GetSprite(), sprite.toInt());
        QCOMPARE(dialog.GetMovement(), movement.toInt());
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].icon, PromptIcon::Warning);
    QCOMPARE(dialog.WasAccepted(), 0);
    // A refused entry leaves the dialog open, with the focus on the field to correct.
    QVERIFY(dialog.isVisible());
    // focusWidget() gives the child that last asked for focus, so this works even if the window
    // was never activated.
    QCOMPARE(dialog.focusWidget(), Field(dialog, failedField));
}

void TptEntryDialogTest::texts() {
    CTptEntryDlg dialog;
    dialog.SetEntry({qm::SnesAddress(0xC6A2F3), 300, 7});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Text Pointer Table Entry Editor"));
    // The pointer is shown as bare upper-case hexadecimal, the two numbers in decimal. The $
    // belongs to the label beside the field.
    QCOMPARE(Field(dialog, 1052)->text(), QStringLiteral("C6A2F3"));
    QCOMPARE(Field(dialog, 1053)->text(), QStringLiteral("300"));
    QCOMPARE(Field(dialog, 1054)->text(), QStringLiteral("7"));
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("&Apply Changes"));
    QVERIFY(Button(dialog, 1)->isDefault());
    QCOMPARE(Button(dialog, 2)->text(), QStringLiteral("Cancel"));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    // contains() compares whole strings, so the double space and the spaces before $ count too.
    // QVERIFY2 prints the label that is missing.
    for (const char* text :
         {"Note: Using this feature without the proper knowledge can seriously screw up your "
          "game.  Please read the help file first.",
          "SNES address pointed to:     $", "Sprite number:", "Movement number:"})
        QVERIFY2(labels.contains(QLatin1String(text)), text);
    const auto* group = dialog.findChild<QGroupBox*>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Current Text Pointer Entry:"));

    // At most six characters can be typed; the number fields take digits only.
    dialog.show();
    QLineEdit* pointer = Field(dialog, 1052);
    pointer->clear();
    // Key events go through the field's input limits. Of these eight keys the last two are
    // dropped.
    QTest::keyClicks(pointer, QStringLiteral("C6A2F3FF"));
    QCOMPARE(pointer->text(), QStringLiteral("C6A2F3"));
    QLineEdit* sprite = Field(dialog, 1053);
    sprite->clear();
    // The x is ignored without stopping the input, so the 2 after it still arrives and gives 42.
    QTest::keyClicks(sprite, QStringLiteral("4x2"));
    QCOMPARE(sprite->text(), QStringLiteral("42"));
    // Opening puts the cursor in the pointer field.
    CTptEntryDlg fresh;
    fresh.show();
    QCOMPARE(fresh.focusWidget(), Field(fresh, 1052));
}

// A pointer of more than six digits (a record no check ever guarded) is shown
// whole: cut to six, it would be accepted as another pointer and written.
void TptEntryDialogTest::longPointerIsShownWholeAndRefused() {
    CTptEntryDlg dialog;
    dialog.SetEntry({qm::SnesAddress(0x1C6A2F3), 5, 6});
    dialog.show();
    QCOMPARE(Field(dialog, 1052)->text(), QStringLiteral("1C6A2F3"));
    Prompt::TakeShown();
    // Pressed directly, because FillAndAccept would replace the seven digits that SetEntry put in
    // the field.
    Button(dialog, 1)->click();
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    // The length is reported here, although 1C6A2F3 is also above FFFFFF.
    QCOMPARE(shown[0].text, QStringLiteral("Please enter no more than 6 characters."));
    QCOMPARE(dialog.WasAccepted(), 0);
    QVERIFY(dialog.isVisible());
}

// Each item is the string's bytes, its sprite and its movement. The tests rely on these values:
// row 0 has sprite 10, row 2 has sprite 0, which grays the edit item, and the strings of rows 1
// and 3 sit at $F00100 and $F00300.
QString TptEntryDialogTest::MakeImage(ImageFolder& folder, QList<qint64>* offsets) {
    return MakePlacedImage(folder, QStringLiteral("tpt.smc"),
                           {{Chars("Alpha") + Hex("02"), 10, 20},
                            {Chars("Beta") + Hex("00 02"), 11, 21},
                            {Chars("Gamma") + Hex("02"), 0, 22},
                            {Chars("Delta") + Hex("02"), 13, 23}},
                           offsets, {}, nullptr, true);
}

void TptEntryDialogTest::acceptWrites_data() {
    QTest::addColumn<QString>("pointer");  // empty: leave as shown
    QTest::addColumn<QString>("sprite");
    QTest::addColumn<QString>("movement");
    QTest::addColumn<QString>("newLabel");   // row 1 afterwards
    QTest::addColumn<QString>("editText");   // the edit box afterwards
    // Seven bytes, low byte first: two for the sprite, one for the movement, four for the pointer.
    // Sprite 300 is 0x012C, stored as 2C 01, and $F00300 becomes 00 03 F0 00.
    QTest::addColumn<QByteArray>("fields");  // record 1: sprite, movement, pointer

    // Record 1: sprite 11, movement 21, pointer $F00100 (the second slot).
    QTest::newRow("unchanged") << ""
                               << "11"
                               << "21"
                               << "Beta"
                               << "Beta[00 02]" << Hex("0B 00 15 00 01 F0 00");
    QTest::newRow("sprite and movement only") << ""
                                              << "300"
                                              << "7"
                                              << "Beta"
                                              << "Beta[00 02]" << Hex("2C 01 07 00 01 F0 00");
    QTest::newRow("pointer to Delta") << "F00300"
                                      << "11"
                                      << "21"
                                      << "Delta"
                                      << "Delta[02]" << Hex("0B 00 15 00 03 F0 00");
}

void TptEntryDialogTest::acceptWrites() {
    QFETCH(QString, pointer);
    QFETCH(QString, sprite);
    QFETCH(QString, movement);
    QFETCH(QString, newLabel);
    QFETCH(QString, editText);
    QFETCH(QByteArray, fields);

    ImageFolder folder;
    const QString path = MakeImage(folder);
    QVERIFY(!path.isEmpty());
    // Taken before the window opens the file, so a stray write during opening would show up in the
    // final comparison as well.
    const QByteArray before = ReadBytes(path, 0, 0x400200);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // The menu command edits the current row, so the selection has to come first.
    window.SelectEntry(1);
    QVERIFY(FindAction(window, ID_EDIT_TPT_ENTRY)->isEnabled());
    const QStringList labelsBefore = RowLabels(window);

    bool opened = false;
    // The handler must be set before the action is triggered, since it drives the dialog while the
    // command is still running. Its return value stands as the dialog's result.
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        opened = qobject_cast<CTptEntryDlg*>(&dialog) != nullptr;
        // With another dialog Field() would return null, so leave early and let QVERIFY(opened)
        // report it.
        if (!opened) return int(QDialog::Rejected);
        dialog.show();
        FillAndAccept(dialog, pointer.isEmpty() ? Field(dialog, 1052)->text() : pointer, sprite,
                      movement);
        return dialog.result();
    });
    // Unapplied typing makes a refresh visible: it survives if the pointer stays and is replaced
    // if the pointer changes.
    window.EditBox()->setPlainText(QStringLiteral("typed, not applied"));
    // A new pointer shows another string: the typing is asked about first.
    Prompt::SetNextAnswer(QMessageBox::No);
    Prompt::TakeShown();
    QVERIFY(TriggerAction(window, ID_EDIT_TPT_ENTRY));
    QVERIFY(opened);
    QStringList messages;
    // Opened dialogs are recorded too, as another kind, so only messages are kept.
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        if (shown.kind == Prompt::Shown::Kind::Message) messages << shown.text;

    // The record holds all three fields; nothing else of the image changed.
    const qint64 record = RecordOffset(1);
    QByteArray expected = before;
    // Within the record the sprite is at +5, the movement at +8 and the pointer at +13. Each
    // replacement has the length of what it replaces, so later offsets hold, and the bytes between
    // must stay as they were.
    expected.replace(record + 5, 2, fields.mid(0, 2));
    expected.replace(record + 8, 1, fields.mid(2, 1));
    expected.replace(record + 13, 4, fields.mid(3, 4));
    QCOMPARE(ReadBytes(path, 0, 0x400200), expected);

    // The table in memory has to follow the file.
    const qm::TextEntry& entry = window.GetSession().EntryTable.entries[1];
    QCOMPARE(entry.sprite, sprite.toInt());
    QCOMPARE(entry.movement, movement.toInt());

    // Only a new pointer refreshes the row and the edit box.
    QStringList labelsAfter = labelsBefore;
    labelsAfter[1] = newLabel;
    QCOMPARE(RowLabels(window), labelsAfter);
    QCOMPARE(window.GetCurrentEntry(), 1);
    // Taken from the label, so a new data row that moves the pointer must lead to a string not
    // labelled Beta.
    const bool pointerChanged = newLabel != QLatin1String("Beta");
    QCOMPARE(messages, pointerChanged ? QStringList{QStringLiteral("Apply the changes to line 2?")}
                                      : QStringList{});
    QCOMPARE(window.EditBox()->toPlainText(),
             pointerChanged ? editText : QStringLiteral("typed, not applied"));
    // Delta's five letters and its end byte 02 make 6.
    if (pointerChanged) QCOMPARE(LabelText(window, IDC_SIZE), QStringLiteral("Size: 6"));
}

void TptEntryDialogTest::cancelAfterAFailedCheckWritesNothing() {
    ImageFolder folder;
    const QString path = MakeImage(folder);
    QVERIFY(!path.isEmpty());
    const QByteArray before = ReadBytes(path, 0, 0x400200);
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(0);

    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        dialog.show();
        // The pointer is valid and only the sprite fails, so a dialog that stored fields one by
        // one would be caught. The refusal leaves it open for the Cancel click below.
        FillAndAccept(dialog, QStringLiteral("F00300"), QStringLiteral("464"), QStringLiteral("1"));
        Button(dialog, 2)->click();
        return dialog.result();
    });
    QVERIFY(TriggerAction(window, ID_EDIT_TPT_ENTRY));
    QCOMPARE(ReadBytes(path, 0, 0x400200), before);
    QCOMPARE(window.GetSession().EntryTable.entries[0].sprite, 10);
    // Had the pointer been taken over, this row would read Delta.
    QCOMPARE(RowLabels(window).value(0), QStringLiteral("Alpha"));
}

void TptEntryDialogTest::doubleClickRouting_data() {
    QTest::addColumn<int>("listing");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("dialog");  // object name of the dialog opened

    QTest::newRow("pointer table") << int(qm::ListingMode::PointerTable) << 0 << "157";
    // Row 2 is Gamma with sprite 0: the menu item is disabled, yet a double click still opens the
    // same dialog.
    QTest::newRow("pointer table, sprite 0 (item gray)")
        << int(qm::ListingMode::PointerTable) << 2 << "157";
    QTest::newRow("raw text listing") << int(qm::ListingMode::RawText) << 0 << "141";
    QTest::newRow("expanded listing") << int(qm::ListingMode::ExpandedRom) << 0 << "141";
}

void TptEntryDialogTest::doubleClickRouting() {
    QFETCH(int, listing);
    QFETCH(int, row);
    QFETCH(QString, dialog);

    ImageFolder folder;
    const QString path = MakeImage(folder);
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // The pointer table needs no switch after opening. The other listings are chosen before
    // SelectEntry, because the row number counts within the listing shown.
    if (qm::ListingMode(listing) == qm::ListingMode::RawText)
        QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    if (qm::ListingMode(listing) == qm::ListingMode::ExpandedRom)
        QVERIFY(TriggerAction(window, ID_EXPANDED_ROM_LISTING));
    window.SelectEntry(row);
    // Row 2 serves only the gray case, so the row number alone selects this check.
    if (row == 2) QVERIFY(!FindAction(window, ID_EDIT_TPT_ENTRY)->isEnabled());

    Prompt::TakeShown();
    DoubleClickList(window);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    // A double click must open exactly one dialog and raise no message besides.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::Dialog);
    QCOMPARE(shown[0].text, dialog);
}

// The class is declared in a .cpp file, so its moc output has to be included here after the
// declaration.
QTEST_MAIN(TptEntryDialogTest)
#include "TptEntryDialogTest.moc"
