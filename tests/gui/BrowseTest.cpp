// Browsing: the three listings, both displays, the size labels, Prevent
// Overwrites, moving through the list, and the edit box's own rules.

#include <QClipboard>
#include <QMimeData>

#include "GuiTestSupport.h"
#include "actions/listing/Listing.h"

using namespace guitest;

// Drives a real CEditorDlg through its menu actions, list and edit box, and compares what the
// widgets show with what the qm functions compute from the same session, or with the bytes in the
// image file. Two images are generated once and shared by all tests; a new window opens the known
// image before each test function and each data row. Prompts are scripted and recorded, and
// cleanup fails a test that leaves a message unclaimed. A test that expects a message must
// therefore take the record itself, and one that counts prompts must allow for the Open dialog of
// init.
class BrowseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listings_data();
    void listings();
    void choosingTheSameListingKeepsTheList();
    void longLabelsAreCut();
    void displays();
    void sizeLabels_data();
    void sizeLabels();
    void onlyTheUsersEditsUpdateTheCurrentSize();
    void preventOverwritesToggles();
    void tptItemFollowsTheShownEntry();
    void keyboardShowsTheEntryMovedTo();
    void clickingAnotherRowAsksFirst();
    void selectEntryHighlightsAndScrolls();
    void emptyListing();
    void enterAndEscapeNeverEndTheProgram();
    void editBoxHoldsEightBitText();
    void editBoxHoldsAtMost4000Characters();

private:
    // Filled once and shared, so a test that wrote into one of these images would change what the
    // later tests open.
    ImageFolder folder_;
    KnownImage known_;
    QString expanded_;  // unpatched, so its facts hold for every listing
    // Filled while the expanded image is built; listings() takes its expected row counts from
    // here, not from the code under test.
    qm::build::ImageFacts expandedFacts_;
    std::unique_ptr<CEditorDlg> dlg_;
};

void BrowseTest::initTestCase() {
    // cleanup destroys the only window after each test. With Qt's default, closing the last window
    // may ask the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // A failure in initTestCase makes Qt Test skip the test functions, so they can rely on both
    // images being there.
    QVERIFY(MakeKnownImage(folder_, QStringLiteral("known.smc"), &known_));
    qm::build::ImageOptions expanded;
    expanded.expanded = true;
    expanded_ = folder_.Make(QStringLiteral("expanded.smc"), expanded, &expandedFacts_);
    QVERIFY(!expanded_.isEmpty());
}

void BrowseTest::init() {
    // Must come before the first command, since opening the image already asks for a file name.
    Prompt::SetScripted(true);
    dlg_ = std::make_unique<CEditorDlg>();
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QVERIFY(OpenThroughMenu(*dlg_, known_.path));
    // Ties the two ways the tests name the plain string: plainRow as a row of the list and
    // plainOffset as a place in the file. If they disagreed, later checks would look at different
    // strings.
    QCOMPARE(EntryOffset(dlg_->GetSession(), known_.plainRow), known_.plainOffset);
}

void BrowseTest::cleanup() {
    // The window goes first, while prompts are still scripted, so that one raised by its
    // destruction is recorded and checked below too.
    dlg_.reset();
    // Only the Message kind counts as a failure; the record of the Open dialog from init is
    // expected here.
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        QVERIFY2(shown.kind != Prompt::Shown::Kind::Message, qPrintable(shown.text));
    Prompt::SetScripted(false);
}

void BrowseTest::listings_data() {
    QTest::addColumn<int>("command");
    // The mode is cast to qm::ListingMode in listings() and compared with GetListingMode(), so
    // these numbers have to match the enumerators.
    QTest::addColumn<int>("mode");
    QTest::newRow("pointer table") << int(ID_POINTER_TABLE_LISTING) << 0;
    QTest::newRow("raw text") << int(ID_RAW_TEXT_LISTING) << 1;
    QTest::newRow("expanded ROM") << int(ID_EXPANDED_ROM_LISTING) << 2;
}

void BrowseTest::listings() {
    QFETCH(int, command);
    QFETCH(int, mode);
    QVERIFY(OpenThroughMenu(*dlg_, expanded_));
    // Start from another listing, so that the command rebuilds.
    QVERIFY(TriggerAction(*dlg_, mode == 1 ? ID_POINTER_TABLE_LISTING : ID_RAW_TEXT_LISTING));
    // Mode 1 arrives here from the pointer table, modes 0 and 2 from the raw text, so the listing
    // changes in each case.
    QVERIFY(TriggerAction(*dlg_, command));
    QCOMPARE(static_cast<int>(dlg_->GetListingMode()), mode);
    // Exactly one of the three items may carry the check mark, the one just chosen.
    for (int id : {ID_POINTER_TABLE_LISTING, ID_RAW_TEXT_LISTING, ID_EXPANDED_ROM_LISTING})
        QCOMPARE(FindAction(*dlg_, id)->isChecked(), id == command);

    const int rows = dlg_->List()->model()->rowCount();
    switch (mode) {
        case 0:
            QCOMPARE(size_t(rows), expandedFacts_.listedPointers.size());
            break;
        case 1:
            QCOMPARE(size_t(rows), expandedFacts_.rawStrings.size());
            break;
        case 2:
            // The difference is 0xFFF00, so at 256 for each row the listing has 0xFFF = 4095 rows.
            QCOMPARE(rows, (0x400100 - 0x300200) / 256);
            break;
    }
    // A row number is used as an index into both the model and the entry table, so the two must
    // have the same length.
    QCOMPARE(rows, dlg_->GetSession().EntryTable.count());
    // A rebuilt list starts at entry 0; the label counts from 1, hence "Line: 1/" for it.
    QCOMPARE(dlg_->GetCurrentEntry(), 0);
    QCOMPARE(LabelText(*dlg_, IDC_LINE), QStringLiteral("Line: 1/%1").arg(rows));

    // Both ends, the second row and the middle one. The values are valid rows only when the
    // listing has at least two entries.
    for (int row : {0, 1, rows / 2, rows - 1}) {
        const QString label = dlg_->List()->model()->index(row, 0).data().toString();
        QCOMPARE(label,
                 QString::fromLatin1(qm::EntryLabel(dlg_->GetSession(), row, false).c_str()));
        dlg_->SelectEntry(row);
        // The expected text is computed again for the same session, row and display, so the window
        // may add nothing of its own to what the box and the size label show.
        const qm::ShownEntry shown = qm::ShowEntryText(
            dlg_->GetSession(), row, qm::DisplayMode::TextAndCodes, qm::ListingMode(mode));
        QCOMPARE(dlg_->EditBox()->EditText(), shown.editText);
        QCOMPARE(LabelText(*dlg_, IDC_SIZE), QString::fromStdString(shown.sizeLabel));
        // Only the pointer table listing can enable this item. There it depends on the entry,
        // which tptItemFollowsTheShownEntry checks.
        if (mode != 0) QVERIFY(!FindAction(*dlg_, ID_EDIT_TPT_ENTRY)->isEnabled());
    }
}

// Typed text and a row other than 0 serve as markers: a rebuild would go back to entry 0 and
// replace the text.
void BrowseTest::choosingTheSameListingKeepsTheList() {
    QVERIFY(TriggerAction(*dlg_, ID_RAW_TEXT_LISTING));
    dlg_->SelectEntry(4);
    dlg_->EditBox()->setFocus();
    QTest::keyClicks(dlg_->EditBox(), QStringLiteral("typed"));
    const QString typed = dlg_->EditBox()->toPlainText();
    QVERIFY(typed.contains(QLatin1String("typed")));

    QVERIFY(TriggerAction(*dlg_, ID_RAW_TEXT_LISTING));
    QCOMPARE(dlg_->GetCurrentEntry(), 4);
    QCOMPARE(dlg_->EditBox()->toPlainText(), typed);
    // Triggering a checkable action again can clear its mark in Qt, so the mark is checked after
    // the second choice as well.
    QVERIFY(FindAction(*dlg_, ID_RAW_TEXT_LISTING)->isChecked());
    QVERIFY(!FindAction(*dlg_, ID_POINTER_TABLE_LISTING)->isChecked());
}

void BrowseTest::longLabelsAreCut() {
    QVERIFY(TriggerAction(*dlg_, ID_RAW_TEXT_LISTING));
    int longRow = -1;
    // Stops at the first label over 200 characters, which is well past the 149 the list shows, so
    // the comparison below is sure to see a cut.
    for (int row = 0; row < dlg_->GetSession().EntryTable.count() && longRow < 0; ++row)
        if (qm::EntryLabel(dlg_->GetSession(), row, true).size() > 200) longRow = row;
    QVERIFY2(longRow >= 0, "the generated image has no long string");
    const std::string whole = qm::EntryLabel(dlg_->GetSession(), longRow, true);
    // With true EntryLabel gives the whole label, and the list must hold its first 149 characters.
    // A label of 230 would lose the last 81.
    QCOMPARE(dlg_->List()->model()->index(longRow, 0).data().toString(),
             QString::fromLatin1(whole.substr(0, 149).c_str()));
    dlg_->SelectEntry(longRow);
    // Only the list shortens the string. A box filled from the cut label would write back a
    // damaged string when applied.
    QVERIFY(dlg_->EditBox()->EditText().size() > 149);
}

void BrowseTest::displays() {
    dlg_->SelectEntry(known_.plainRow);
    // The bytes are 78 99 02: 78 shows as H, 99 as i, and 02 stays a code in brackets.
    QCOMPARE(dlg_->EditBox()->toPlainText(), QStringLiteral("Hi[02]"));
    QVERIFY(TriggerAction(*dlg_, ID_DISPLAY_CODES_ONLY));
    QCOMPARE(dlg_->GetDisplayMode(), qm::DisplayMode::CodesOnly);
    QCOMPARE(dlg_->EditBox()->toPlainText(), QStringLiteral("[78 99 02]"));
    QCOMPARE(LabelText(*dlg_, IDC_SIZE), QStringLiteral("Size: 3"));
    // Three codes here and two letters plus one code in the other display both come to 3 bytes.
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: 3 (uncompressed)"));
    QVERIFY(FindAction(*dlg_, ID_DISPLAY_CODES_ONLY)->isChecked());
    QVERIFY(!FindAction(*dlg_, ID_DISPLAY_TEXT_AND_CODES)->isChecked());

    // The display already chosen does nothing, not even discard typing.
    dlg_->EditBox()->setFocus();
    // Makes the box differ from the entry, so a redraw would be noticed, and so leaving the row
    // further down has to ask.
    QTest::keyClicks(dlg_->EditBox(), QStringLiteral("x"));
    const QString typed = dlg_->EditBox()->toPlainText();
    QVERIFY(TriggerAction(*dlg_, ID_DISPLAY_CODES_ONLY));
    QCOMPARE(dlg_->EditBox()->toPlainText(), typed);
    QVERIFY(FindAction(*dlg_, ID_DISPLAY_CODES_ONLY)->isChecked());

    // Codes only shows a dictionary reference as its two bytes. (Leaving the
    // typed row asks first; No drops the typing.)
    Prompt::SetNextAnswer(QMessageBox::No);
    dlg_->SelectEntry(known_.dictRow);
    // Nothing has taken the record since init, which is why the Open dialog is still the first
    // item.
    const QList<Prompt::Shown> asked = Prompt::TakeShown();
    QCOMPARE(asked.size(), 2);  // the Open dialog, then the question
    QCOMPARE(asked[1].text,
             QStringLiteral("Apply the changes to line %1?").arg(known_.plainRow + 1));
    // The byte is padded to two hex digits and then upper-cased: 10 becomes "0a" and then "0A", as
    // the display writes it.
    QCOMPARE(dlg_->EditBox()->toPlainText(),
             QStringLiteral("[15 %1 02]").arg(known_.wordByte, 2, 16, QLatin1Char('0')).toUpper());

    // Changing the display redraws the entry in place: the row stays, and the same bytes now read
    // as the word.
    QVERIFY(TriggerAction(*dlg_, ID_DISPLAY_TEXT_AND_CODES));
    QCOMPARE(dlg_->GetDisplayMode(), qm::DisplayMode::TextAndCodes);
    QCOMPARE(dlg_->GetCurrentEntry(), known_.dictRow);
    QCOMPARE(dlg_->EditBox()->toPlainText(), known_.word + QStringLiteral("[02]"));
}

void BrowseTest::sizeLabels_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("codesOnly");
    // Qt Test turns the plain literals into QString for this column.
    QTest::newRow("plain, text") << "plain" << false;
    QTest::newRow("plain, codes only") << "plain" << true;
    QTest::newRow("dictionary, text") << "dict" << false;
    QTest::newRow("dictionary, codes only") << "dict" << true;
}

void BrowseTest::sizeLabels() {
    QFETCH(QString, which);
    QFETCH(bool, codesOnly);
    const bool dict = which == QLatin1String("dict");
    if (codesOnly) QVERIFY(TriggerAction(*dlg_, ID_DISPLAY_CODES_ONLY));
    dlg_->SelectEntry(dict ? known_.dictRow : known_.plainRow);
    QCOMPARE(LabelText(*dlg_, IDC_SIZE), QStringLiteral("Size: 3"));
    // A reference takes 2 bytes in the image but comes back as its letters.
    const int current = dict && !codesOnly ? int(known_.word.size()) + 1 : 3;
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE),
             QStringLiteral("Current Size: %1 (uncompressed)").arg(current));
}

void BrowseTest::onlyTheUsersEditsUpdateTheCurrentSize() {
    dlg_->SelectEntry(known_.plainRow);
    CEditBox* edit = dlg_->EditBox();
    edit->setFocus();
    // Typing at the start keeps the new letters clear of the closing [02], so the text stays well
    // formed.
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    // "abHi[02]" is four letters and one code, hence 5.
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: 5 (uncompressed)"));
    // The open bracket makes the text impossible to encode, so there is no size to show.
    QTest::keyClicks(edit, QStringLiteral("["));
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: Unknown"));

    // Text set by the program leaves the label alone, so it still says Unknown although this text
    // is well formed. Code that sets the text has to call UpdateSizeLabel() itself.
    edit->SetEditText("Hello there[02]");
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: Unknown"));
    dlg_->UpdateSizeLabel();
    // "Hello there" is 11 characters with the blank, and [02] adds one.
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: 12 (uncompressed)"));
}

void BrowseTest::preventOverwritesToggles() {
    // A new window starts with the protection on. The setting and the check mark are tested
    // together at each step, since they must not drift apart.
    QVERIFY(dlg_->GetPreventOverwrites());
    QVERIFY(FindAction(*dlg_, ID_PREVENT_OVERWRITES)->isChecked());
    QVERIFY(TriggerAction(*dlg_, ID_PREVENT_OVERWRITES));
    QVERIFY(!dlg_->GetPreventOverwrites());
    QVERIFY(!FindAction(*dlg_, ID_PREVENT_OVERWRITES)->isChecked());
    QVERIFY(TriggerAction(*dlg_, ID_PREVENT_OVERWRITES));
    QVERIFY(dlg_->GetPreventOverwrites());
    QVERIFY(FindAction(*dlg_, ID_PREVENT_OVERWRITES)->isChecked());
}

void BrowseTest::tptItemFollowsTheShownEntry() {
    int editable = -1, grayed = -1;
    for (int row = 0; row < dlg_->GetSession().EntryTable.count(); ++row) {
        // The conditional yields one of the two variables itself, and row is assigned to that one.
        // An entry counts as editable only when sprite and movement are both nonzero; the last row
        // of each sort is kept.
        const qm::TextEntry& e = dlg_->GetSession().EntryTable.entries[size_t(row)];
        (e.sprite != 0 && e.movement != 0 ? editable : grayed) = row;
    }
    QVERIFY(editable >= 0 && grayed >= 0);
    dlg_->SelectEntry(editable);
    QVERIFY(FindAction(*dlg_, ID_EDIT_TPT_ENTRY)->isEnabled());
    dlg_->SelectEntry(grayed);
    QVERIFY(!FindAction(*dlg_, ID_EDIT_TPT_ENTRY)->isEnabled());
    dlg_->SelectEntry(editable);
    // Leaves from an editable entry on purpose, so the item has to be turned off by the change of
    // listing.
    QVERIFY(TriggerAction(*dlg_, ID_RAW_TEXT_LISTING));
    QVERIFY(!FindAction(*dlg_, ID_EDIT_TPT_ENTRY)->isEnabled());
}

// The box and the line label must follow the list's current row however it changes, not only
// through SelectEntry() or a click.
void BrowseTest::keyboardShowsTheEntryMovedTo() {
    QTableView* list = dlg_->List();
    list->setFocus();
    QCOMPARE(dlg_->GetCurrentEntry(), 0);
    for (int expected : {1, 2}) {
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(dlg_->GetCurrentEntry(), expected);
        QCOMPARE(dlg_->EditBox()->EditText(),
                 qm::ShowEntryText(dlg_->GetSession(), expected, qm::DisplayMode::TextAndCodes,
                                   qm::ListingMode::PointerTable)
                     .editText);
        QCOMPARE(LabelText(*dlg_, IDC_LINE), QStringLiteral("Line: %1/%2")
                                                 .arg(expected + 1)
                                                 .arg(dlg_->GetSession().EntryTable.count()));
    }
    // A stock QTableView takes End to the last column of the same row and needs Ctrl for the last
    // row. This list goes to the last row on End alone.
    QTest::keyClick(list, Qt::Key_End);
    const int last = dlg_->GetSession().EntryTable.count() - 1;
    QCOMPARE(dlg_->GetCurrentEntry(), last);
    QCOMPARE(dlg_->EditBox()->EditText(),
             qm::ShowEntryText(dlg_->GetSession(), last, qm::DisplayMode::TextAndCodes,
                               qm::ListingMode::PointerTable)
                 .editText);
}

void BrowseTest::clickingAnotherRowAsksFirst() {
    dlg_->SelectEntry(known_.plainRow);
    dlg_->EditBox()->setFocus();
    QTest::keyClicks(dlg_->EditBox(), QStringLiteral("zzz"));
    QTableView* list = dlg_->List();
    // Picks a row that is certainly not the one being edited: 0, or 1 when the plain string itself
    // is in row 0.
    const int target = dlg_->GetCurrentEntry() == 0 ? 1 : 0;
    const QRect rect = list->visualRect(list->model()->index(target, 0));
    QVERIFY(rect.isValid());
    Prompt::SetNextAnswer(QMessageBox::No);
    // Drops the record of the Open dialog from init, so that the count after the click is the
    // question alone.
    Prompt::TakeShown();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(Prompt::TakeShown().size(), 1);
    QCOMPARE(dlg_->GetCurrentEntry(), target);
    // After No the typing is gone and the box holds the target's own text.
    QCOMPARE(dlg_->EditBox()->EditText(),
             qm::ShowEntryText(dlg_->GetSession(), target, qm::DisplayMode::TextAndCodes,
                               qm::ListingMode::PointerTable)
                 .editText);
    // A click on the row being edited keeps the typing and asks nothing.
    QTest::keyClicks(dlg_->EditBox(), QStringLiteral("zzz"));
    const std::string typed = dlg_->EditBox()->EditText();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(dlg_->EditBox()->EditText(), typed);
}

void BrowseTest::selectEntryHighlightsAndScrolls() {
    QTableView* list = dlg_->List();
    // Opening an image shows entry 0 without highlighting it, so the selection found below comes
    // from SelectEntry().
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    // Close to the end, so a long list has to scroll: with 100 entries this is row 97.
    const int row = dlg_->GetSession().EntryTable.count() - 3;
    dlg_->SelectEntry(row);
    QCOMPARE(dlg_->GetCurrentEntry(), row);
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), row);
    // The whole cell must lie inside the viewport, so a row that is only partly scrolled in does
    // not pass.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(selected.first())));
    QCOMPARE(LabelText(*dlg_, IDC_LINE),
             QStringLiteral("Line: %1/%2").arg(row + 1).arg(dlg_->GetSession().EntryTable.count()));
}

void BrowseTest::emptyListing() {
    // An image cut before the pointer table lists nothing through it.
    qm::build::ImageOptions cut;
    cut.truncateTo = 0x20000;
    const QString path = folder_.Make(QStringLiteral("cut.smc"), cut);
    QVERIFY(!path.isEmpty());
    QVERIFY(OpenThroughMenu(*dlg_, path));
    // The image itself is open; only its listing is empty. The two states must not be confused.
    QVERIFY(dlg_->GetRomImage());
    QCOMPARE(dlg_->GetSession().EntryTable.count(), 0);
    QCOMPARE(dlg_->List()->model()->rowCount(), 0);
    // With no entry to show the current one is -1, which is also why the label reads 0/0 and not
    // 1/0.
    QCOMPARE(dlg_->GetCurrentEntry(), -1);
    QCOMPARE(dlg_->EditBox()->toPlainText(), QString());
    QCOMPARE(LabelText(*dlg_, IDC_LINE), QStringLiteral("Line: 0/0"));
    QVERIFY(!FindAction(*dlg_, ID_EDIT_TPT_ENTRY)->isEnabled());

    // Apply Changes then does nothing, also with text in the box.
    const QByteArray before = ReadBytes(path, 0, 0x20000);
    // Puts well-formed text in the box, so that only the missing entry can keep Apply from
    // writing. A message would make cleanup fail.
    dlg_->EditBox()->SetEditText("Hi[02]");
    QTest::mouseClick(FindControl<QPushButton>(*dlg_, IDC_APPLY), Qt::LeftButton);
    QCOMPARE(ReadBytes(path, 0, 0x20000), before);
}

void BrowseTest::enterAndEscapeNeverEndTheProgram() {
    QPushButton* apply = FindControl<QPushButton>(*dlg_, IDC_APPLY);
    QVERIFY(apply);
    dlg_->SelectEntry(known_.plainRow);
    CEditBox* edit = dlg_->EditBox();
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("["));  // unbalanced, so a press would show a message
    // Both widgets are tried because each sees a key before the dialog does. In a stock QDialog,
    // Enter clicks the default button and Escape rejects, which closes the window.
    for (QWidget* target : {static_cast<QWidget*>(edit), static_cast<QWidget*>(dlg_->List())}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    QVERIFY(dlg_->isVisible());
    // Enter has added no line break to the box either.
    QCOMPARE(edit->toPlainText(), QStringLiteral("Hi[02]["));
    QCOMPARE(ReadBytes(known_.path, known_.plainOffset, 3), QByteArray("\x78\x99\x02"));
    // Taking the record here also removes the Open dialog from it, so the count below is only what
    // the button causes.
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        QVERIFY2(shown.kind != Prompt::Shown::Kind::Message, qPrintable(shown.text));

    // Enter presses the button only while it has the focus.
    apply->setFocus();
    // The unbalanced bracket is still in the box, so the press ends in an error message and writes
    // nothing.
    QTest::keyClick(apply, Qt::Key_Return);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().caption, QStringLiteral("Pre-Write Error"));
    QVERIFY(dlg_->isVisible());
}

void BrowseTest::editBoxHoldsEightBitText() {
    CEditBox* edit = dlg_->EditBox();
    // Each byte stands for the character with the same number, so E9 becomes U+00E9, and reading
    // the box gives the same bytes back.
    edit->SetEditText("A\xE9\xFF\x7F");
    QCOMPARE(edit->toPlainText(), QStringLiteral("A\u00E9\u00FF\u007F"));
    QCOMPARE(edit->EditText(), std::string("A\xE9\xFF\x7F"));
    // No-break space survives (plain-text export would make it a blank).
    edit->SetEditText("a\xA0z");
    QCOMPARE(edit->EditText(), std::string("a\xA0z"));

    // Clearing a text box also empties Qt's undo history, so the Undo below can reach only the
    // paste.
    edit->clear();
    edit->setFocus();
    QMimeData pasted;
    pasted.setText(QStringLiteral("x\u20ACy\nz\r\nw"));
    QApplication::clipboard()->setMimeData(new QMimeData);
    QApplication::clipboard()->setText(pasted.text());
    QVERIFY(TriggerAction(*dlg_, ID_EDIT_PASTE));
    // U+20AC has no one-byte form and becomes "?". Both kinds of line break come out as CR LF,
    // which gives 3 + 2 + 1 + 2 + 1 = 9 characters.
    QCOMPARE(edit->EditText(), std::string("x?y\r\nz\r\nw"));
    // A pasted line break is two characters, as the encoder sees it.
    QCOMPARE(LabelText(*dlg_, IDC_CURRENT_SIZE), QStringLiteral("Current Size: 9 (uncompressed)"));
    // One Undo takes back the whole paste, line breaks included.
    QVERIFY(TriggerAction(*dlg_, ID_EDIT_UNDO));
    QCOMPARE(edit->EditText(), std::string());
}

void BrowseTest::editBoxHoldsAtMost4000Characters() {
    CEditBox* edit = dlg_->EditBox();
    edit->clear();
    edit->setFocus();
    edit->insertPlainText(QString(3990, QLatin1Char('a')));
    QApplication::clipboard()->setText(QStringLiteral("0123456789ABCDEF"));
    edit->paste();
    // 3990 + 16 would be 4006, so the paste is cut to its first 10 characters, "0123456789".
    QCOMPARE(edit->EditText().size(), size_t(4000));
    QTest::keyClicks(edit, QStringLiteral("zz"));
    // The box was full, so the two typed letters are ignored and push nothing out.
    QCOMPARE(edit->EditText(), std::string(3990, 'a') + "0123456789");
    // A line break would need two characters where one is left.
    edit->textCursor().deletePreviousChar();
    QApplication::clipboard()->setText(QStringLiteral("\n"));
    edit->paste();
    // The line break is refused as a whole; half of one would leave a lone CR or LF.
    QCOMPARE(edit->EditText().size(), size_t(3999));
    // Over a selection, the selection's room counts.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("q"));
    QCOMPARE(edit->EditText(), std::string("q"));
}

// QTEST_MAIN supplies main() with a QApplication. The moc output is included after it because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(BrowseTest)
#include "BrowseTest.moc"
