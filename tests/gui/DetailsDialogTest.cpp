// The Details window: its four pages for pointer-table and raw entries, the
// interpreter page against the core's log, and the commands that open it.

#include <QContextMenuEvent>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabBar>
#include <functional>

#include "actions/listing/Details.h"
#include "actions/listing/Listing.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/EightBit.h"
#include "tests/gui/DialogTestImages.h"
#include "text/ControlCodes.h"

using namespace guitest;

namespace {

// Opens the Details window on images built for the purpose and compares the text and visible
// controls of its four pages with expected values. Most tests write an image, open it in a
// CEditorDlg and run a command while a dialog handler set beforehand waits for the window. The
// handler steps through the tabs with ReadPages and copies the texts into a Pages value, so they
// can be compared after the dialog has gone. Other tests build the dialog directly, to reach
// states without a main window or to check its controls. Each test row runs inside its own
// TestScope.
struct Pages {
    QString textAttributes, pointerTable, interpreter, raw, romInfo;
    QList<int> visible[4];  // the controls each page shows
};

// The tab control's children by the ids they were created with.
enum DetailsControl : int {
    // The values double as object names: Control() turns them into strings such as "0". They must
    // stay equal to the names the dialog gives its children, or the lookups return null.
    kPicture145 = 0,
    // One edit box serves both the Interpreter and the Raw Data page, so its text has to be copied
    // before the next tab is chosen.
    kPageEdit = 1,
    kImageFacts = 2,
    kPicture148 = 3,
    kTextAttributes = 4,
    kRule150 = 5,
    kPicture149 = 6,
    kPointerTableAttributes = 7,
};

// Returns null when the tab control or the child is missing, and also when the child exists but is
// not of the requested Widget type, because findChild filters by class.
template <typename Widget = QWidget>
Widget* Control(const CDetailsDlg& dialog, int id) {
    // This search goes through the whole widget tree, while the next one looks at direct children
    // only, so a nested widget with the same short number as its name cannot be picked up.
    const QWidget* tabControl = dialog.findChild<QWidget*>(QStringLiteral("1043"));
    return tabControl
               ? tabControl->findChild<Widget*>(QString::number(id), Qt::FindDirectChildrenOnly)
               : nullptr;
}

// The result is in ascending id order, not in creation order, and the expected lists in pages()
// are written to match.
QList<int> VisibleControls(const CDetailsDlg& dialog) {
    QList<int> ids;
    // The bound is the highest DetailsControl value, so a control added with a higher id stays
    // unnoticed until this is raised.
    for (int id = 0; id <= 7; ++id) {
        const QWidget* control = Control(dialog, id);
        // isHidden() tells whether the control itself was hidden, whatever the state of its
        // parents. A missing control is left out of the list, so it shows up as a failed
        // comparison and not as a null access.
        if (control && !control->isHidden()) ids << id;
    }
    return ids;
}

// Shows the window as a user opens it and reads every page through its tab.
Pages ReadPages(CDetailsDlg& dialog) {
    Pages pages;
    dialog.show();  // opening composes page 0
    // A missing label yields a marker such as "<missing 4>", so the caller's comparison fails with
    // a readable text and no null pointer is followed.
    const auto label = [&](int id) {
        const QLabel* l = Control<QLabel>(dialog, id);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(id);
    };
    const auto edit = [&] {
        const auto* e = Control<QPlainTextEdit>(dialog, kPageEdit);
        return e ? e->toPlainText() : QStringLiteral("<missing edit>");
    };
    pages.textAttributes = label(kTextAttributes);
    pages.pointerTable = label(kPointerTableAttributes);
    pages.visible[0] = VisibleControls(dialog);
    // Changing the index emits the tab bar's currentChanged signal just as a click does, so the
    // dialog composes the page before the next line reads it.
    dialog.Tabs()->setCurrentIndex(CDetailsDlg::InterpreterPage);
    pages.interpreter = edit();
    pages.visible[1] = VisibleControls(dialog);
    dialog.Tabs()->setCurrentIndex(CDetailsDlg::RawDataPage);
    // The edit box now holds the bytes in place of the interpreter text, which is why that text
    // was stored first.
    pages.raw = edit();
    pages.visible[2] = VisibleControls(dialog);
    dialog.Tabs()->setCurrentIndex(CDetailsDlg::RomInfoPage);
    pages.romInfo = label(kImageFacts);
    pages.visible[3] = VisibleControls(dialog);
    return pages;
}

// Runs a window command that opens the Details window and reads its pages.
bool PagesThroughCommand(const std::function<void()>& command, Pages* pages) {
    // Stays false when the command opens nothing or opens another kind of dialog. In both cases
    // *pages is left untouched.
    bool opened = false;
    // The handler has to be set before the command runs. It captures locals by reference, so it is
    // meant to be called while command() is still running.
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        auto* details = qobject_cast<CDetailsDlg*>(&dialog);
        if (details) {
            opened = true;
            *pages = ReadPages(*details);
        }
        return int(QDialog::Rejected);
    });
    command();
    return opened;
}

// Gives two uppercase hex digits and a space per byte, with the last space kept: the bytes 78 99
// 00 02 become "78 99 00 02 ". No bytes give an empty string.
QString Raw(const QByteArray& bytes) {
    QString text;
    // The cast to unsigned char in the loop matters for bytes from 0x80 up: where char is signed,
    // 0x99 would otherwise be widened as a negative number.
    for (char b : bytes)
        text += QStringLiteral("%1 ")
                    .arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0'))
                    .toUpper();
    return text;
}

}  // namespace

// Qt Test runs the private slots as tests, feeds each one from the slot of the same name ending in
// _data if there is one, and calls init() and cleanup() around every data row.
class DetailsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void pages_data();
    void pages();
    void interpreterPageIsTheCoreLog();
    void longStringIsHeldWhole();
    void emptyAndImagelessPages();
    void romInfo_data();
    void romInfo();
    void rightClickShowsTheEntryFirst();
    void controlsCarryTheirIds();
    void rightClickOnAnotherRowAsksFirst_data();
    void rightClickOnAnotherRowAsksFirst();

private:
    // Held in an optional because the test object lives through all tests, while a scope has to
    // begin and end with each row.
    std::optional<guitest::TestScope> Scope;
};

void DetailsDialogTest::pages_data() {
    // The mode travels as a plain int and is cast back to qm::ListingMode in pages().
    QTest::addColumn<int>("listing");
    QTest::addColumn<int>("row");
    // %N: the entry count; %S: the size the window shows; %R: the string's
    // bytes read from the file; an empty interpreter text is not checked.
    QTest::addColumn<QString>("textAttributes");
    QTest::addColumn<QString>("pointerTable");
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<QString>("raw");

    // The four bytes decode as 78 "H", 99 "i", 00 the line break and 02 the end, hence size 4. The
    // file offset is the SNES address less 0xC00000 plus 0x200: 0xF00000 gives 0x300200.
    QTest::newRow("pointer table, first record")
        << int(qm::ListingMode::PointerTable) << 0
        << "Text Attributes:\n\nLine:                  1/%N\nHex Address:     $300200\n"
           "SNES Address:  $F00000\nSize:                   4\n"
        << "Text Pointer Table Attributes:\n\nLocation:        $F8B92\n"
           "Sprite #:          12\nMovement #:  7\n"
        << "Hi\nNEWLINE\nEND OF STRING"
        << "78 99 00 02 ";
    // The 02 inside 1C 02 05 belongs to that code and does not end the string, so the size is 3 +
    // 1 + 1 = 5. The record lies 17 bytes after the first one, from $F8B92 to $F8BA3.
    QTest::newRow("pointer table, second record")
        << int(qm::ListingMode::PointerTable) << 1
        << "Text Attributes:\n\nLine:                  2/%N\nHex Address:     $300300\n"
           "SNES Address:  $F00100\nSize:                   5\n"
        << "Text Pointer Table Attributes:\n\nLocation:        $F8BA3\n"
           "Sprite #:          300\nMovement #:  255\n"
        << "PLAYER NAME 05\nH\nEND OF STRING"
        << "1C 02 05 78 02 ";
    // This text is not one of the two strings placed by pages(), so its size and bytes are taken
    // from the window and the file through the %S and %R placeholders.
    QTest::newRow("raw text listing, no record")
        << int(qm::ListingMode::RawText) << 0
        << "Text Attributes:\n\nLine:                  1/%N\nHex Address:     $51D12\n"
           "SNES Address:  $C51B12\nSize:                   %S\n"
        << "Text Pointer Table Attributes:\n\nIndeterminate"
        << ""
        << "%R";
    // The same string at the same address as in the first row, but reached through a listing
    // without records, so only the pointer-table part changes to "Indeterminate".
    QTest::newRow("expanded listing, no record")
        << int(qm::ListingMode::ExpandedRom) << 0
        << "Text Attributes:\n\nLine:                  1/%N\nHex Address:     $300200\n"
           "SNES Address:  $F00000\nSize:                   4\n"
        << "Text Pointer Table Attributes:\n\nIndeterminate"
        << "Hi\nNEWLINE\nEND OF STRING"
        << "78 99 00 02 ";
}

void DetailsDialogTest::pages() {
    QFETCH(int, listing);
    QFETCH(int, row);
    QFETCH(QString, textAttributes);
    QFETCH(QString, pointerTable);
    QFETCH(QString, interpreter);
    QFETCH(QString, raw);

    ImageFolder folder;
    // The order of the placed strings matters: the pointer-table rows 0 and 1 expect the first and
    // second string, with sprite 12 and movement 7, then 300 and 255.
    const QString path =
        MakePlacedImage(folder, QStringLiteral("pages.smc"),
                        {{Hex("78 99 00 02"), 12, 7}, {Hex("1C 02 05 78 02"), 300, 255}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    if (qm::ListingMode(listing) == qm::ListingMode::RawText)
        QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    if (qm::ListingMode(listing) == qm::ListingMode::ExpandedRom)
        QVERIFY(TriggerAction(window, ID_EXPANDED_ROM_LISTING));
    // Selected after the listing has been switched, because the row number counts within the
    // listing now shown.
    window.SelectEntry(row);
    const QString size = LabelText(window, IDC_SIZE).mid(int(qstrlen("Size: ")));
    // toInt() gives 0 for text that is not a number, so this also catches a changed label format
    // before the size is used as a read length.
    QVERIFY(size.toInt() > 0);
    textAttributes.replace(QLatin1String("%S"), size);
    if (raw == QLatin1String("%R"))
        raw = Raw(ReadBytes(path, EntryOffset(window.GetSession(), row), size.toInt()));

    Pages pages;
    // The inner QVERIFY returns from the lambda only, not from the test. The outer one checks that
    // the Details window really came up.
    QVERIFY(PagesThroughCommand([&] { QVERIFY(TriggerAction(window, ID_VIEW_DETAILS)); }, &pages));
    QCOMPARE(pages.textAttributes,
             textAttributes.replace(QLatin1String("%N"),
                                    QString::number(window.GetSession().EntryTable.count())));
    QCOMPARE(pages.pointerTable, pointerTable);
    if (!interpreter.isEmpty()) QCOMPARE(pages.interpreter, interpreter);
    QCOMPARE(pages.raw, raw);
    // Only the beginning is compared here; romInfo() checks the full text.
    QVERIFY(pages.romInfo.startsWith(QLatin1String("ROM Info:\n\nFile Name:    pages.smc\n")));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments. Lists with a single id do not need them.
    QCOMPARE(pages.visible[0], (QList<int>{kPicture148, kTextAttributes, kRule150, kPicture149,
                                           kPointerTableAttributes}));
    QCOMPARE(pages.visible[1], QList<int>{kPageEdit});
    QCOMPARE(pages.visible[2], QList<int>{kPageEdit});
    QCOMPARE(pages.visible[3], (QList<int>{kPicture145, kImageFacts}));
}

// The page shows the log of the decode the command makes, after the decode
// that showed the entry: unlisted codes depend on what came before.
void DetailsDialogTest::interpreterPageIsTheCoreLog() {
    ImageFolder folder;
    const QString path =
        MakePlacedImage(folder, QStringLiteral("log.smc"),
                        {{Hex("07 18 0D 78 07 09 1F 00 01 10 02")}, {Hex("18 01 03 0C 79 02")}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));

    // Both rows are shown in one window, so the second decode starts from the state the first one
    // left, which the expected log has to reproduce.
    for (int row : {0, 1}) {
        window.SelectEntry(row);
        Pages pages;
        QVERIFY(PagesThroughCommand([&] { RightClickList(window); }, &pages));

        qm::RomImage* image = window.GetRomImage();
        QVERIFY(image);
        // Replays the command's two decodes in the same order on the same session. The page text
        // was already copied into pages, so the replay cannot change what is being checked.
        qm::ShowEntryText(window.GetSession(), row, window.GetDisplayMode(),
                          window.GetListingMode());
        qm::DetailsDecode(window.GetSession(), row);
        QCOMPARE(pages.interpreter,
                 qm::gui::EightBitToQString(window.GetSession().Log.InterpreterLog));
    }
}

void DetailsDialogTest::longStringIsHeldWhole() {
    // 2999 text bytes and the end code make 3000, so the raw page must hold 9000 characters, three
    // for each byte. A cut anywhere along the way would fail the comparison.
    QByteArray bytes(2999, char(0x50));
    bytes += char(0x02);
    ImageFolder folder;
    const QString path = MakePlacedImage(folder, QStringLiteral("long.smc"), {{bytes}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));

    Pages pages;
    QVERIFY(PagesThroughCommand([&] { QVERIFY(TriggerAction(window, ID_VIEW_DETAILS)); }, &pages));
    QCOMPARE(pages.raw, Raw(bytes));
    QVERIFY(pages.textAttributes.endsWith(QLatin1String("Size:                   3000\n")));
}

void DetailsDialogTest::emptyAndImagelessPages() {
    ImageFolder folder;
    const QString path = MakePlacedImage(folder, QStringLiteral("empty.smc"), {{Hex("78 99 02")}});
    QVERIFY(!path.isEmpty());
    qm::Valued<std::unique_ptr<qm::RomImage>> opened =
        qm::RomImage::Open(QFile::encodeName(path).toStdString(), qm::RomImage::Access::ReadOnly);
    QVERIFY2(opened.ok, opened.message.c_str());
    // The image moves into the session, so opened.value must not be used afterwards. The session
    // is declared before the dialogs and therefore outlives the one that is given a pointer to it.
    qm::Session session(std::move(opened.value));
    qm::LabelList labels;
    qm::FillListing(session, qm::ListingMode::PointerTable, labels);

    // Size 0: an empty Raw Data page, after the Interpreter page had text.
    CDetailsDlg sized;
    // Leaves its text in the session's log, from which the Interpreter page is expected to show
    // "Hi" and the end code.
    qm::DetailsDecode(session, 0);
    qm::DetailsInput input;
    input.session = &session;
    input.fileName = "empty.smc";
    sized.SetDetails(input);
    const Pages empty = ReadPages(sized);
    QCOMPARE(empty.interpreter, QStringLiteral("Hi\nEND OF STRING"));
    // The string has three bytes, yet the page is empty, because it follows the size handed in and
    // not the length of the decoded string. QCOMPARE treats an empty and a null QString as equal.
    QCOMPARE(empty.raw, QString());

    // Without an image the shared edit box keeps what it showed last.
    CDetailsDlg imageless;
    qm::DetailsInput none;
    none.fileName = "none.smc";
    // A size other than 0 makes sure that it is the absent image, not an empty range, that leaves
    // the edit box alone.
    none.size = 3;
    imageless.SetDetails(none);
    auto* edit = Control<QPlainTextEdit>(imageless, kPageEdit);
    QVERIFY(edit);
    // Written after SetDetails() and before the pages are visited, so any page that did fill the
    // box would replace this word.
    edit->setPlainText(QStringLiteral("earlier"));
    const Pages kept = ReadPages(imageless);
    QCOMPARE(kept.interpreter, QStringLiteral("earlier"));
    QCOMPARE(kept.raw, QStringLiteral("earlier"));
}

void DetailsDialogTest::romInfo_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // 3146240 is 3 MB (3145728) plus 512 bytes.
    QTest::newRow("EarthBound, 3 MB")
        << "EARTH BOUND (J)" << false << "info.smc"
        << "ROM Info:\n\nFile Name:    info.smc\nROM Type:  EarthBound ROM\n"
           "File size:       3146240 bytes";
    // Four spaces take the place of " (J)", so the title keeps its 15 characters and only its
    // content selects the "(bad)" text.
    QTest::newRow("EarthBound (bad), 3 MB")
        << "EARTH BOUND    " << false << "info.smc"
        << "ROM Info:\n\nFile Name:    info.smc\nROM Type:  EarthBound ROM (bad)\n"
           "File size:       3146240 bytes";
    // 4194816 is 4 MB plus the same 512 bytes; the ROM type does not change with the size.
    QTest::newRow("EarthBound, expanded")
        << "EARTH BOUND (J)" << true << "info.smc"
        << "ROM Info:\n\nFile Name:    info.smc\nROM Type:  EarthBound ROM\n"
           "File size:       4194816 bytes";
    // The name is the system's, not the game's 8-bit text.
    QTest::newRow("a name that is not ASCII")
        << "EARTH BOUND (J)" << false << QStringLiteral("caf\u00e9 \u00f1.smc")
        << QStringLiteral(
               "ROM Info:\n\nFile Name:    caf\u00e9 \u00f1.smc\nROM Type:  "
               "EarthBound ROM\nFile size:       3146240 bytes");
}

void DetailsDialogTest::romInfo() {
    QFETCH(QString, title);
    QFETCH(bool, expanded);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    ImageFolder folder;
    qm::build::ImageOptions options;
    options.title = title.toStdString();
    options.expanded = expanded;
    const QString path = folder.Make(name, options);
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(window.GetRomImage());

    Pages pages;
    QVERIFY(PagesThroughCommand([&] { QVERIFY(TriggerAction(window, ID_VIEW_DETAILS)); }, &pages));
    QCOMPARE(pages.romInfo, expected);
}

void DetailsDialogTest::rightClickOnAnotherRowAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    // Cancel must leave both the current row and the typed text as they were.
    QTest::newRow("Cancel stays, no details") << int(QMessageBox::Cancel) << false;
    // No drops the typed text, moves to row 1 and lets the details open for it.
    QTest::newRow("No goes, details of the row") << int(QMessageBox::No) << true;
}

// As the mouse does it: the press moves the mark (asking first), the
// context-menu event that follows opens the details.
void DetailsDialogTest::rightClickOnAnotherRowAsksFirst() {
    QFETCH(int, answer);
    QFETCH(bool, opens);
    ImageFolder folder;
    const QString path =
        MakePlacedImage(folder, QStringLiteral("other.smc"), {{Hex("78 99 02")}, {Hex("78 02")}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // Text put in with setPlainText() counts as typing by the user, which is what makes the window
    // ask before it leaves the row.
    window.EditBox()->setPlainText(QStringLiteral("typed, not applied"));
    // Empties the record of prompts, so that the count below covers the click alone.
    Prompt::TakeShown();

    QTableView* list = window.List();
    // visualRect() gives viewport coordinates, so the events below go to the viewport and not to
    // the table itself.
    const QPoint row1 = list->visualRect(list->model()->index(1, 0)).center();
    // Queued before the press, since the question comes up while the press is being handled.
    Prompt::SetNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    Pages pages;
    const bool opened = PagesThroughCommand(
        [&] {
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, row1);
            // The simulated press does not bring a context-menu event with it, so one is sent by
            // hand at the same point, between press and release.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, row1,
                                   list->viewport()->mapToGlobal(row1));
            QApplication::sendEvent(list->viewport(), &menu);
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, row1);
        },
        &pages);
    const QList<Prompt::Shown> asked = Messages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QStringLiteral("Apply the changes to line 1?"));
    QCOMPARE(opened, opens);
    QCOMPARE(window.GetCurrentEntry(), opens ? 1 : 0);
    if (opens)
        QVERIFY(pages.textAttributes.contains(QLatin1String("Line:                  2/")));
    else
        QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("typed, not applied"));
}

// Each child of the tab control has the id it was created with, in the
// order it was created, and is of its kind.
void DetailsDialogTest::controlsCarryTheirIds() {
    CDetailsDlg dialog;
    const QWidget* tabControl = dialog.findChild<QWidget*>(QStringLiteral("1043"));
    QVERIFY(tabControl);
    QStringList order;
    // children() keeps the order of creation, in which Qt also stacks siblings: a later one is
    // drawn over an earlier one where they overlap.
    for (const QObject* child : tabControl->children()) {
        bool number = false;
        // The flag filters out children whose names are not numbers, such as unnamed helper
        // objects.
        child->objectName().toInt(&number);
        if (number) order << child->objectName();
    }
    // Control 3 is created second, ahead of 1 and 2, so this order differs from the numeric one.
    QCOMPARE(order, QStringList({"0", "3", "1", "2", "4", "5", "6", "7"}));
    for (int id : {kPicture145, kPicture148, kRule150, kPicture149}) {
        const QLabel* picture = Control<QLabel>(dialog, id);
        QVERIFY2(picture && !picture->pixmap().isNull(), qPrintable(QString::number(id)));
    }
    for (int id : {kImageFacts, kTextAttributes, kPointerTableAttributes}) {
        const QLabel* text = Control<QLabel>(dialog, id);
        QVERIFY2(text && text->pixmap().isNull(), qPrintable(QString::number(id)));
    }
    QVERIFY(Control<QPlainTextEdit>(dialog, kPageEdit));
}

void DetailsDialogTest::rightClickShowsTheEntryFirst() {
    ImageFolder folder;
    const QString path =
        MakePlacedImage(folder, QStringLiteral("click.smc"), {{Hex("78 99 02")}, {Hex("78 02")}});
    QVERIFY(!path.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    window.SelectEntry(1);
    // Unlike setPlainText() further down, SetEditText() does not count as typing, so the right
    // click may replace this text with the entry's own.
    window.EditBox()->SetEditText("not the entry's text");

    Pages pages;
    QVERIFY(PagesThroughCommand([&] { RightClickList(window); }, &pages));
    QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("H[02]"));
    QVERIFY(pages.textAttributes.contains(QLatin1String("Line:                  2/")));

    // The user's unapplied typing is kept: the row is the one being edited.
    window.EditBox()->setPlainText(QStringLiteral("typed, not applied"));
    QVERIFY(PagesThroughCommand([&] { RightClickList(window); }, &pages));
    QCOMPARE(window.EditBox()->toPlainText(), QStringLiteral("typed, not applied"));
    QVERIFY(pages.textAttributes.contains(QLatin1String("Line:                  2/")));
    window.EditBox()->SetEditText("H[02]");

    // The menu command opens the same window; without an image nothing opens.
    Prompt::TakeShown();
    // No handler is set this time, so the window itself is recorded, with its id 141 as the text.
    QVERIFY(TriggerAction(window, ID_VIEW_DETAILS));
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("141"));
    QCOMPARE(shown[0].caption, QStringLiteral("Details"));
    QVERIFY(TriggerAction(window, ID_FILE_CLOSE));
    // Triggered directly, without requiring success: a disabled QAction ignores trigger(), and
    // that is as good a result here as a command that does nothing.
    FindAction(window, ID_VIEW_DETAILS)->trigger();
    QVERIFY(Prompt::TakeShown().isEmpty());
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(DetailsDialogTest)
#include "DetailsDialogTest.moc"
