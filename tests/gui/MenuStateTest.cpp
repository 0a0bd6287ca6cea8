// Start-up, Open in every outcome, Close and Exit: the window, caption, list,
// edit box, labels and every item of the command table afterwards.

#include <QDir>
#include <QMenuBar>
#include <QSet>

#include "GuiTestSupport.h"
#include "Version.h"
#include "app/CommandTable.h"

using namespace guitest;

namespace {

// Both captions take the version from qm::kVersion, so a version change needs no edit here. The
// window title is compared with the whole string.
const QString kNoFile = QStringLiteral("Quillmark %1 - %2")
                            .arg(QLatin1String(qm::kVersion), QStringLiteral("No File Loaded"));
const QString kLoaded = QStringLiteral("Quillmark %1 - %2")
                            .arg(QLatin1String(qm::kVersion), QStringLiteral("File Loaded"));

// What the window shows that a refused or failed Open must leave alone.
struct Snapshot {
    // The first five fields are the same type and are filled by position in Take, so a reordering
    // here must be matched there; the compiler would accept a swap.
    QString caption, edit, line, size, currentSize;
    int rows = 0, current = -1;
    // A new field has to be added to this comparison as well as to Take, or a change in it goes
    // unnoticed.
    bool operator==(const Snapshot& o) const {
        return caption == o.caption && edit == o.edit && line == o.line && size == o.size &&
               currentSize == o.currentSize && rows == o.rows && current == o.current;
    }
};

// Reads the visible widgets for everything but the current entry, which it asks the dialog for. A
// failed Open that left the session alone but repainted a label would therefore still show up as a
// difference.
Snapshot Take(const CEditorDlg& dlg) {
    return {
        dlg.windowTitle(),        dlg.EditBox()->toPlainText(),     LabelText(dlg, IDC_LINE),
        LabelText(dlg, IDC_SIZE), LabelText(dlg, IDC_CURRENT_SIZE), dlg.List()->model()->rowCount(),
        dlg.GetCurrentEntry()};
}

}  // namespace

// Drives a real CEditorDlg through its menu actions and checks the state it ends in. initTestCase
// builds the image files once; states then plays each scenario from states_data on a fresh dialog,
// with Run turning every word of the scenario into one action. The remaining tests check the
// command table against the menus, the mnemonics within it, and how keyboard focus governs the
// edit commands.
class MenuStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init and cleanup around each data row as well as each plain test, so scripting
    // is switched on afresh for every scenario and off again even when one fails.
    void init() { Prompt::SetScripted(true); }
    void cleanup() { Prompt::SetScripted(false); }
    void states_data();
    void states();
    void everyCommandIsReachableById();
    void eachMenusMnemonicsDiffer();
    void editCommandsFollowTheEditBoxFocus();

private:
    // Returns false for a step or fixture key it does not know, so a typing error in the table
    // fails the row instead of quietly doing nothing.
    bool Run(CEditorDlg& dlg, const QString& step);

    // Has to outlive every test, because the paths in images_ point into it.
    ImageFolder folder_;
    QString refusedDir_;
    // Maps the KEY of an open:KEY step to a path. Two keys lead to nothing that can be opened as
    // an image: one path is never created and one is a folder.
    QHash<QString, QString> images_;
};

void MenuStateTest::initTestCase() {
    // The exit step hides the window, and each test destroys its own. Without this, losing the
    // last window could ask the application to quit while tests remain.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(folder_.IsValid());
    // Files that Open must turn down live in a folder of their own. Beside the accepted images,
    // they would share a directory with them, and the current directory check in states could not
    // tell whether a failed Open had moved it.
    QVERIFY(QDir(folder_.Path({})).mkdir(QStringLiteral("refused")));
    refusedDir_ = folder_.Path(QStringLiteral("refused"));

    qm::build::ImageOptions expanded;
    expanded.expanded = true;
    qm::build::ImageOptions exact;
    // This size and the next differ by one byte and sit on either side of the limit: 0x4001FF
    // bytes is to be treated as expanded, 0x4001FE as not yet expanded.
    exact.padTo = 0x4001FF;
    qm::build::ImageOptions shortOne;
    shortOne.padTo = 0x4001FE;
    qm::build::ImageOptions mother2;
    mother2.title = "MOTHER-2       ";
    qm::build::ImageOptions unknown;
    unknown.title = "SOME OTHER GAME";

    const struct {
        const char* key;
        QString name;
        qm::build::ImageOptions options;
    } fixtures[] = {
        {"base", QStringLiteral("base.smc"), {}},
        {"expanded", QStringLiteral("expanded.smc"), expanded},
        {"exact", QStringLiteral("exact.smc"), exact},
        {"short", QStringLiteral("short.smc"), shortOne},
        {"mother2", QStringLiteral("refused/mother2.smc"), mother2},
        {"unknown", QStringLiteral("refused/unknown.sfc"), unknown},
    };
    // Make gives an empty path on failure; the key in the message tells which fixture could not be
    // built.
    for (const auto& f : fixtures) {
        const QString path = folder_.Make(f.name, f.options);
        QVERIFY2(!path.isEmpty(), f.key);
        images_.insert(QLatin1String(f.key), path);
    }
    // Only the path is recorded and no file is made, so opening it has to fail.
    images_.insert(QStringLiteral("missing"), folder_.Path(QStringLiteral("refused/missing.smc")));
    images_.insert(QStringLiteral("directory"), refusedDir_);
    // Confirms that the padding gave exactly the limit size. Otherwise the row for that size could
    // pass without testing the limit.
    QCOMPARE(QFileInfo(images_[QStringLiteral("exact")]).size(), 0x4001FF);
}

// One step of a scenario: open:KEY, cancel, close, exit, select:ROW, raw,
// codes (codes-only display), guard (toggle Prevent Overwrites).
bool MenuStateTest::Run(CEditorDlg& dlg, const QString& step) {
    if (step.startsWith(QLatin1String("open:"))) {
        // Drops the five characters of "open:", so "open:base" gives "base".
        const QString key = step.mid(5);
        // An unknown key would look up as an empty string, which is what the cancel step passes,
        // and the mistake would then play out as a cancelled dialog.
        if (!images_.contains(key)) {
            qWarning("no fixture %s", qPrintable(key));
            return false;
        }
        return OpenThroughMenu(dlg, images_.value(key));
    }
    // An empty path stands for a file dialog dismissed without a choice.
    if (step == QLatin1String("cancel")) return OpenThroughMenu(dlg, QString());
    if (step == QLatin1String("close")) return TriggerAction(dlg, ID_FILE_CLOSE);
    if (step == QLatin1String("exit")) return TriggerAction(dlg, ID_FILE_EXIT);
    if (step == QLatin1String("raw")) return TriggerAction(dlg, ID_RAW_TEXT_LISTING);
    if (step == QLatin1String("codes")) return TriggerAction(dlg, ID_DISPLAY_CODES_ONLY);
    if (step == QLatin1String("guard")) return TriggerAction(dlg, ID_PREVENT_OVERWRITES);
    if (step.startsWith(QLatin1String("select:"))) {
        // Rows count from zero: "select:5" picks the sixth entry. Nothing is checked here, so a
        // row number must exist in the fixture's listing.
        dlg.SelectEntry(step.mid(7).toInt());
        return true;
    }
    qWarning("unknown step %s", qPrintable(step));
    return false;
}

// Each row streams its values in column order, and Qt Test requires each to have its column's
// type, hence the int casts on the command ids.
void MenuStateTest::states_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("expansionItem");  // the one of 32797 and 32799 Open enabled
    QTest::addColumn<bool>("codesOnly");
    QTest::addColumn<bool>("guard");
    QTest::addColumn<QStringList>("captions");  // message boxes, in order
    // When true, states compares snapshots from just before and just after the last step.
    QTest::addColumn<bool>("lastStepChangesNothing");
    QTest::addColumn<QString>("directory");  // "start" or the last accepted image's key

    const QStringList none;
    const QStringList m2{QStringLiteral("Mother 2 ROM Not Supported")};
    const QStringList bad{QStringLiteral("Bad ROM")};
    const QStringList failed{QStringLiteral("Cannot Open ROM")};
    const QString start = QStringLiteral("start");
    const QString base = QStringLiteral("base");

    // An empty step string splits into an empty list, so this row checks the dialog as it was
    // first shown.
    QTest::newRow("start-up") << "" << false << 0 << false << true << none << false << start;
    QTest::newRow("open") << "open:base" << true << int(ID_EXPAND_ROM) << false << true << none
                          << false << base;
    QTest::newRow("open expanded") << "open:expanded" << true << int(ID_EXPANDED_ROM_LISTING)
                                   << false << true << none << false << "expanded";
    // This row and the next pin the size limit from both sides: one byte decides which of the two
    // expansion items Open enables.
    QTest::newRow("open 0x4001FF bytes") << "open:exact" << true << int(ID_EXPANDED_ROM_LISTING)
                                         << false << true << none << false << "exact";
    QTest::newRow("open 0x4001FE bytes")
        << "open:short" << true << int(ID_EXPAND_ROM) << false << true << none << false << "short";
    QTest::newRow("refused Mother 2")
        << "open:mother2" << false << 0 << false << true << m2 << true << start;
    QTest::newRow("refused unknown")
        << "open:unknown" << false << 0 << false << true << bad << true << start;
    // Row 5 is selected first because a successful Open leaves row 0 current. A refused Open that
    // reset the listing would move the selection and be caught; the other loaded rows with a
    // select step work the same way.
    QTest::newRow("refused Mother 2, loaded")
        << "open:base select:5 open:mother2" << true << int(ID_EXPAND_ROM) << false << true << m2
        << true << base;
    QTest::newRow("refused unknown, loaded")
        << "open:expanded select:7 open:unknown" << true << int(ID_EXPANDED_ROM_LISTING) << false
        << true << bad << true << "expanded";
    QTest::newRow("missing file") << "open:missing" << false << 0 << false << true << failed << true
                                  << start;
    QTest::newRow("missing file, loaded")
        << "open:base select:3 open:missing" << true << int(ID_EXPAND_ROM) << false << true
        << failed << true << base;
    QTest::newRow("folder, loaded") << "open:base open:directory" << true << int(ID_EXPAND_ROM)
                                    << false << true << failed << true << base;
    QTest::newRow("cancelled") << "cancel" << false << 0 << false << true << none << true << start;
    QTest::newRow("cancelled, loaded") << "open:base select:9 cancel" << true << int(ID_EXPAND_ROM)
                                       << false << true << none << true << base;
    // states expects the pointer table listing in every row, so this one proves that Open leaves
    // the raw listing, as the next does for Close.
    QTest::newRow("open over raw listing")
        << "open:base raw open:expanded" << true << int(ID_EXPANDED_ROM_LISTING) << false << true
        << none << false << "expanded";
    // The directory stays that of the image last opened; Close does not return to the starting
    // one.
    QTest::newRow("close") << "open:base raw close" << false << 0 << false << true << none << false
                           << base;
    QTest::newRow("exit, loaded") << "open:base exit" << false << 0 << false << true << none
                                  << false << base;
    QTest::newRow("exit, no image")
        << "exit" << false << 0 << false << true << none << false << start;
    // Guard is on at start-up, so one toggle turns it off. Both it and the codes-only display must
    // outlast Close, unlike the raw listing in the row after.
    QTest::newRow("options survive close")
        << "open:base codes guard close" << false << 0 << true << false << none << false << base;
    QTest::newRow("options survive reopen")
        << "open:base raw codes guard close open:short" << true << int(ID_EXPAND_ROM) << true
        << false << none << false << "short";
}

// Plays one scenario, then checks messages, current directory, window and menu in turn. The
// expected values describe only the end state, apart from the captions, which cover all the steps.
void MenuStateTest::states() {
    QFETCH(QString, steps);
    QFETCH(bool, loaded);
    QFETCH(int, expansionItem);
    QFETCH(bool, codesOnly);
    QFETCH(bool, guard);
    QFETCH(QStringList, captions);
    QFETCH(bool, lastStepChangesNothing);
    QFETCH(QString, directory);

    QTemporaryDir startDir;
    QVERIFY(startDir.isValid());
    // Open changes the process-wide current directory, so each row starts from a new folder and
    // does not inherit the one an earlier row ended in.
    QVERIFY(QDir::setCurrent(startDir.path()));

    CEditorDlg dlg;
    dlg.show();
    const QStringList list = steps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Snapshot before = Take(dlg);
    for (const QString& step : list) {
        // Retaken before every step, so after the loop it holds the state just before the last
        // one. For "open:base select:5 open:mother2" that is the base image with row 5 current.
        before = Take(dlg);
        QVERIFY2(Run(dlg, step), qPrintable(step));
    }

    // Messages: captions in order; refusals carry no icon, failures a warning
    // naming the file.
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QStringList shownCaptions;
    for (const Prompt::Shown& s : shown) {
        // Other kinds of prompt are recorded in the same list; only message boxes count towards
        // the captions.
        if (s.kind != Prompt::Shown::Kind::Message) continue;
        shownCaptions << s.caption;
        if (s.caption == QLatin1String("Cannot Open ROM")) {
            QCOMPARE(s.icon, PromptIcon::Warning);
            // Takes the file name from the last step, so a scenario in which Open fails must end
            // with that step. For "open:directory" the expected name is that of the folder,
            // "refused".
            QVERIFY2(s.text.contains(QFileInfo(images_.value(list.last().mid(5))).fileName()),
                     qPrintable(s.text));
        } else {
            QCOMPARE(s.icon, PromptIcon::None);
        }
    }
    QCOMPARE(shownCaptions, captions);
    if (captions.contains(QLatin1String("Mother 2 ROM Not Supported")))
        QCOMPARE(shown.last().text,
                 QStringLiteral("This program does not work with the Mother 2 ROM."));
    if (captions.contains(QLatin1String("Bad ROM")))
        QCOMPARE(shown.last().text, QStringLiteral("This is an unrecognized ROM."));

    if (lastStepChangesNothing) QVERIFY(Take(dlg) == before);

    const QString expectedDir = directory == QLatin1String("start")
                                    ? startDir.path()
                                    : QFileInfo(images_.value(directory)).absolutePath();
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which gives one directory two spellings.
    QCOMPARE(QDir::current().canonicalPath(), QDir(expectedDir).canonicalPath());

    // The window.
    QCOMPARE(dlg.windowTitle(), loaded ? kLoaded : kNoFile);
    // Exit is the only step that hides the window; Close leaves it up with no image.
    QCOMPARE(dlg.isVisible(), !list.contains(QLatin1String("exit")));
    QCOMPARE(dlg.GetRomImage() != nullptr, loaded);
    QCOMPARE(dlg.List()->isEnabled(), loaded);
    QCOMPARE(dlg.EditBox()->isEnabled(), loaded);
    QCOMPARE(dlg.GetListingMode(), qm::ListingMode::PointerTable);
    QCOMPARE(dlg.GetDisplayMode(),
             codesOnly ? qm::DisplayMode::CodesOnly : qm::DisplayMode::TextAndCodes);
    QCOMPARE(dlg.GetPreventOverwrites(), guard);
    const int cur = dlg.GetCurrentEntry();
    if (loaded) {
        QVERIFY(dlg.List()->model()->rowCount() > 0);
        QCOMPARE(dlg.List()->model()->rowCount(), dlg.GetSession().EntryTable.count());
        QVERIFY(cur >= 0);
        // The label counts from one while the entry index counts from zero, so entry 0 reads
        // "Line: 1/" followed by the count.
        QCOMPARE(
            LabelText(dlg, IDC_LINE),
            QStringLiteral("Line: %1/%2").arg(cur + 1).arg(dlg.GetSession().EntryTable.count()));
        QVERIFY(LabelText(dlg, IDC_SIZE).startsWith(QLatin1String("Size: ")));
        QVERIFY(LabelText(dlg, IDC_CURRENT_SIZE).startsWith(QLatin1String("Current Size: ")));
        // After a fresh Open, entry 0 is current although no list row is highlighted. Rows whose
        // last step changes nothing are left out, since an earlier select may have moved the
        // entry. A loaded scenario has at least one step, so last() has something to return.
        if (!lastStepChangesNothing && !list.last().startsWith(QLatin1String("select"))) {
            QCOMPARE(cur, 0);
            QVERIFY(dlg.List()->selectionModel()->selectedIndexes().isEmpty());
        }
    } else {
        QCOMPARE(dlg.List()->model()->rowCount(), 0);
        QCOMPARE(cur, -1);
        QCOMPARE(dlg.EditBox()->toPlainText(), QString());
        for (int id : {IDC_LINE, IDC_SIZE, IDC_CURRENT_SIZE})
            QCOMPARE(LabelText(dlg, id), QString());
    }

    // Every item of the menu.
    QSet<int> enabled{ID_FILE_OPEN, ID_FILE_EXIT, ID_SHOW_HELP, ID_HELP_ABOUT};
    if (loaded) {
        enabled += {ID_FILE_CLOSE,
                    ID_SEARCH,
                    ID_FIND_NEXT,
                    ID_GO_TO,
                    ID_APPLY_CHANGES,
                    ID_VIEW_DETAILS,
                    ID_DUMP_TO_TEXT_FILE,
                    ID_POINTER_TABLE_LISTING,
                    ID_RAW_TEXT_LISTING,
                    ID_DISPLAY_TEXT_AND_CODES,
                    ID_DISPLAY_CODES_ONLY,
                    ID_USE_COMPRESSION,
                    ID_PREVENT_OVERWRITES,
                    ID_EXPORT_SCRIPT,
                    ID_IMPORT_SCRIPT,
                    ID_CREATE_PATCH,
                    ID_FIND_REFERENCES,
                    ID_FIX_CHECKSUM,
                    ID_COMPRESS_WITH_DICTIONARY,
                    ID_BACK_UP_BEFORE_WRITING,
                    ID_CHARACTER_TABLE,
                    ID_NO_CHARACTER_TABLE,
                    ID_IN_GAME_PREVIEW,
                    ID_EXPORT_FONT,
                    ID_IMPORT_FONT,
                    expansionItem};
        // cur was checked to be non-negative above. Whether the TPT item is available depends on
        // the entry itself, so the expectation is worked out from its data: both sprite and
        // movement must be non-zero.
        const qm::TextEntry& entry =
            dlg.GetSession().EntryTable.entries.at(static_cast<size_t>(cur));
        if (entry.sprite != 0 && entry.movement != 0) enabled += ID_EDIT_TPT_ENTRY;
        // A row of the pointer table listing of an expanded image can move.
        if (expansionItem == ID_EXPANDED_ROM_LISTING) enabled += ID_RELOCATE;
    }
    // One item of each pair is checked: the listing is the same for every scenario, while the
    // display follows codesOnly.
    QSet<int> checked{ID_POINTER_TABLE_LISTING,
                      codesOnly ? ID_DISPLAY_CODES_ONLY : ID_DISPLAY_TEXT_AND_CODES};
    if (guard) checked += ID_PREVENT_OVERWRITES;
    checked += ID_BACK_UP_BEFORE_WRITING;  // on until the user turns it off
    checked += ID_NO_CHARACTER_TABLE;      // no table is remembered for these images

    for (const CommandBinding& row : CEditorDlg::CommandTable()) {
        if (row.id == 0) continue;
        QAction* action = FindAction(dlg, row.id);
        QVERIFY2(action, row.text);
        // Compared for equality in both directions, so an item wrongly enabled fails just as one
        // wrongly grayed does. The message gives the id, text and actual state, as the loop covers
        // the whole table.
        QVERIFY2(action->isEnabled() == enabled.contains(row.id),
                 qPrintable(QStringLiteral("%1 %2 enabled: %3")
                                .arg(row.id)
                                .arg(QLatin1String(row.text))
                                .arg(action->isEnabled())));
        QVERIFY2(action->isChecked() == checked.contains(row.id),
                 qPrintable(QStringLiteral("%1 %2 checked: %3")
                                .arg(row.id)
                                .arg(QLatin1String(row.text))
                                .arg(action->isChecked())));
    }
}

void MenuStateTest::everyCommandIsReachableById() {
    CEditorDlg dlg;
    QStringList menus;
    for (QAction* menu : dlg.menuBar()->actions()) menus << menu->text();
    QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                 QStringLiteral("&Tools"), QStringLiteral("&Options"),
                                 QStringLiteral("&Help")}));
    for (const CommandBinding& row : CEditorDlg::CommandTable()) {
        if (row.id == 0) continue;
        QAction* action = FindAction(dlg, row.id);
        QVERIFY2(action, row.text);
        // Compares pointers: the action found by id in the dialog and the one the dialog hands out
        // must be the same object, not two with equal text.
        QCOMPARE(action, dlg.Action(row.id));
        QCOMPARE(action->text(), QLatin1String(row.text));
    }
    // These widgets carry their numeric id, written in decimal, as object name, which is how
    // findChild locates them.
    for (int id : {IDC_EDIT, IDC_APPLY, IDC_CURRENT_SIZE, IDC_LINE, IDC_SIZE, IDC_LIST})
        QVERIFY2(dlg.findChild<QWidget*>(QString::number(id)), qPrintable(QString::number(id)));
}

// Alt and a letter reach one item of an open menu, never two: a shared
// letter would leave Enter on whichever item Qt reached first.
void MenuStateTest::eachMenusMnemonicsDiffer() {
    // Returns the letter after the first single ampersand, in lower case so that "&F" and "&f"
    // count as the same key, or a null character if there is none. In "A && &B" the doubled pair
    // is skipped whole and the result is "b".
    const auto mnemonic = [](const QString& text) {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&')) continue;
            if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
            ++i;  // "&&" is a plain ampersand
        }
        return QChar();
    };
    QHash<QString, QHash<QChar, QString>> taken;  // menu, letter, the item that has it
    for (const CommandBinding& row : CEditorDlg::CommandTable()) {
        if (row.id == 0) continue;
        const QString menu = QLatin1String(row.menu), text = QLatin1String(row.text);
        const QChar letter = mnemonic(text);
        QVERIFY2(!letter.isNull(),
                 qPrintable(menu + QLatin1String(": ") + text + " has no mnemonic"));
        // Looking up a menu for the first time creates its empty letter table, and a free letter
        // gives an empty string, so an empty result means no clash.
        const QString other = taken[menu].value(letter);
        QVERIFY2(
            other.isEmpty(),
            qPrintable(
                QStringLiteral("%1: %2 and %3 share %4").arg(menu, other, text, QString(letter))));
        taken[menu].insert(letter, text);
    }
    // The letters of the menu titles must differ among themselves too. A title may share a letter
    // with an item, since the two are never collected in the same table.
    QHash<QChar, QString> titles;
    for (const QString& menu : taken.keys()) {
        const QChar letter = mnemonic(menu);
        QVERIFY2(!letter.isNull() && !titles.contains(letter), qPrintable(menu));
        titles.insert(letter, menu);
    }
}

void MenuStateTest::editCommandsFollowTheEditBoxFocus() {
    CEditorDlg dlg;
    dlg.show();
    // Keyboard focus goes to a window on screen, so the test waits for it to appear before asking
    // for focus.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(OpenThroughMenu(dlg, images_.value(QStringLiteral("base"))));
    const int edits[] = {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE};

    dlg.activateWindow();
    dlg.EditBox()->setFocus(Qt::MouseFocusReason);
    // Activation and focus arrive through the event loop, so this polls until they do; an
    // immediate check could run too early.
    QTRY_VERIFY(dlg.EditBox()->hasFocus());
    for (int id : edits) QVERIFY(FindAction(dlg, id)->isEnabled());

    dlg.List()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(dlg.List()->hasFocus());
    for (int id : edits) QVERIFY(!FindAction(dlg, id)->isEnabled());

    // Close grays them even if the focus stays where it was.
    dlg.EditBox()->setFocus(Qt::MouseFocusReason);
    // Waits for Paste to come back before closing. The items are still gray from the list having
    // focus, and without this wait the final check could pass without Close having done anything.
    QTRY_VERIFY(FindAction(dlg, ID_EDIT_PASTE)->isEnabled());
    QVERIFY(TriggerAction(dlg, ID_FILE_CLOSE));
    for (int id : edits) QVERIFY(!FindAction(dlg, id)->isEnabled());
}

// The class is declared in this source file, so its generated meta-object code has to be included
// below it for the slots to be found and run.
QTEST_MAIN(MenuStateTest)
#include "MenuStateTest.moc"
