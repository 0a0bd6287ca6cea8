// Apply Changes on every path, checked against the image bytes afterwards.

#include <QClipboard>
#include <QTimer>
#include <functional>

#include "GuiTestSupport.h"
#include "actions/listing/Listing.h"
#include "tests/gui/FaultInjection.h"

using namespace guitest;

namespace {

// Drives the editor dialog as a user would: makes a known image, opens it through the menu,
// selects an entry, changes the text and applies it. Afterwards the prompts shown, the image
// bytes, the edit box and, in the main table, the list and size labels are compared with what the
// case expects. Prompts are scripted between init and cleanup, so no modal box waits for a user;
// only the keyboard test switches to the real one. The image has to be read before the apply, as
// the checks compare whole files.
const QString kBracket = QStringLiteral(
    "A bracket error was detected.  Make sure all brackets are correct and try again.");
const QString kTooLarge = QStringLiteral(
    "The new text is larger than the old text.\nShorten the text, or uncheck the Prevent Overwrite "
    "box.");

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// As keyboard keys; a character past ASCII comes as the text of a key event,
// as a keyboard layout or input method gives it.
void Type(QWidget* box, const QString& text) {
    // Goes by UTF-16 unit: the euro sign arrives as one event, while a character outside the basic
    // plane would arrive as two halves.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(box, QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

QString Unshowable(const QString& name, int column) {
    return QStringLiteral(
               "The game cannot show %1 at line 1, column %2.\n"
               "Raw bytes are written as a bracketed group such as [19].")
        .arg(name)
        .arg(column);
}

}  // namespace

// Qt Test runs the private slots as tests and feeds paths and preWriteCheck from the slots of the
// same name ending in _data. init and cleanup run around each data row, not just once per
// function.
class ApplyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests open and close a dialog again and again. Without this, closing the last window
    // would ask the application to quit while later tests still need its event loop.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { Prompt::SetScripted(true); }
    void cleanup() { Prompt::SetScripted(false); }
    void paths_data();
    void paths();
    void failedWriteKeepsTheText();
    void preWriteCheck_data();
    void preWriteCheck();
    void preWriteCheckByKeyboard();

private:
    // Shared by the tests, so the image names must differ: the table tests use the row's tag, the
    // others a fixed name.
    ImageFolder folder_;
};

// Letters are stored as their ASCII code plus 0x30, so "Hi[02]" is 78 99 02 and an "o" is 9F. Rows
// with a message expect a refusal and an unchanged image; for those, paths does not look at the
// bytes and shown columns.
void ApplyTest::paths_data() {
    QTest::addColumn<QString>(
        "entry");  // plain "Hi[02]", dict, hello "Hello[02]", runon "Hi[02]Zed[02]"
    QTest::addColumn<bool>("codesOnly");
    QTest::addColumn<bool>("guard");
    QTest::addColumn<QString>("typed");     // empty: apply the shown text unchanged
    QTest::addColumn<QString>("message");   // expected message text, empty for none
    QTest::addColumn<QByteArray>("bytes");  // at the string's offset afterwards; empty: unchanged
    QTest::addColumn<QString>("shown");     // the edit box afterwards (for a refusal: typed)
    QTest::addColumn<QString>("sizeLabel");

    const QString none;
    const QByteArray same;
    QTest::newRow("unchanged, text")
        << "plain" << false << true << "" << none << Hex("789902") << "Hi[02]"
        << "Size: 3";
    QTest::newRow("unchanged, codes only")
        << "plain" << true << true << "" << none << Hex("789902") << "[78 99 02]"
        << "Size: 3";
    // The codes view shows the stored bytes themselves, so applying it unchanged writes back what
    // was there.
    QTest::newRow("dictionary unchanged, codes only")
        << "dict" << true << true << "" << none << same << ""
        << "Size: 3";
    // The same entry shown as text is spelled out, and encoding that needs more than the three
    // stored bytes. With the guard on, even an untouched text is therefore refused.
    QTest::newRow("dictionary unchanged, text, guard")
        << "dict" << false << true << "" << kTooLarge << same << ""
        << "Size: 3";
    QTest::newRow("bracket error")
        << "plain" << false << true << "Ho[02" << kBracket << same << "Ho[02"
        << "Size: 3";
    QTest::newRow("bracket error, guard off")
        << "plain" << false << false << "Ho]02]" << kBracket << same << "Ho]02]"
        << "Size: 3";
    QTest::newRow("equal size passes")
        << "plain" << false << true << "Ho[02]" << none << Hex("789f02") << "Ho[02]"
        << "Size: 3";
    QTest::newRow("one byte more refused")
        << "plain" << false << true << "Hoi[02]" << kTooLarge << same << "Hoi[02]"
        << "Size: 3";
    // The fourth byte overwrites what follows the old three-byte string. Read again, the string
    // ends at the new 02, so the size label goes to 4.
    QTest::newRow("one byte more, guard off")
        << "plain" << false << false << "Hoi[02]" << none << Hex("789f9902") << "Hoi[02]"
        << "Size: 4";
    // "Hello[02]" takes six bytes. Writing 78 99 02 replaces the first three and leaves "lo" and
    // its 02 behind, so six bytes are compared although the string now has a size of 3.
    QTest::newRow("shorter leaves the old tail")
        << "hello" << false << true << "Hi[02]" << none << Hex("789902") + Chars("lo") + Hex("02")
        << "Hi[02]"
        << "Size: 3";
    QTest::newRow("codes group edited") << "hello" << true << true << "[78 9F 02]" << none
                                        << Hex("789f02") + Chars("lo") + Hex("02") << "[78 9F 02]"
                                        << "Size: 3";
    // Characters the game cannot show, typed or pasted (a line break can only be pasted).
    QTest::newRow("accented letter") << "plain" << false << false << "Caf\u00e9[02]"
                                     << Unshowable("'\u00e9' (U+00E9)", 4) << same << ""
                                     << "Size: 3";
    // This text has no final [02] either, yet only the message about the character is expected: it
    // is refused before the question about the missing end code. The guard is off, so length plays
    // no part.
    QTest::newRow("beyond 8 bits") << "plain" << false << false << "5 \u20ac"
                                   << Unshowable("'\u20ac' (U+20AC)", 3) << same << ""
                                   << "Size: 3";
    QTest::newRow("tilde") << "plain" << false << false << "a~[02]" << Unshowable("'~' (U+007E)", 2)
                           << same << ""
                           << "Size: 3";
    // paths removes the "paste:" prefix before using the text, so the column counts from the "H"
    // and the line break is at 3.
    QTest::newRow("pasted line break") << "plain" << false << false << "paste:Hi\nthere[02]"
                                       << Unshowable("a line break", 3) << same << ""
                                       << "Size: 3";
    QTest::newRow("pasted tab") << "plain" << false << false << "paste:a\tb"
                                << Unshowable("a tab", 2) << same << ""
                                << "Size: 3";
    // The two groups come back as one when the string is read again, because neighbouring codes
    // share a pair of brackets.
    QTest::newRow("raw byte as a group")
        << "plain" << false << true << "[E9][02]" << none << Hex("e902") << "[E9 02]"
        << "Size: 2";
    // A text without its final [02] is asked about first: preWriteCheck.
}

void ApplyTest::paths() {
    QFETCH(QString, entry);
    QFETCH(bool, codesOnly);
    QFETCH(bool, guard);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, sizeLabel);

    KnownImage known;
    QVERIFY(MakeKnownImage(
        folder_, QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".smc"), &known));
    const QHash<QString, QPair<int, qint64>> entries{
        {QStringLiteral("plain"), {known.plainRow, known.plainOffset}},
        {QStringLiteral("dict"), {known.dictRow, known.dictOffset}},
        {QStringLiteral("hello"), {known.helloRow, known.helloOffset}},
        {QStringLiteral("runon"), {known.runOnRow, known.runOnOffset}},
    };
    // On a const QHash a missing key yields a default value, so a misspelled entry would otherwise
    // quietly test row 0 at offset 0.
    QVERIFY(entries.contains(entry));
    const int row = entries[entry].first;
    const qint64 offset = entries[entry].second;
    // Taken before the dialog opens the file, so a change made by opening it would be caught as
    // well.
    const QByteArray imageBefore = ReadBytes(known.path, 0, 0x400000);
    QVERIFY(!imageBefore.isEmpty());

    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, known.path));
    // Ties the listed row to the known offset; if they differed, the byte checks below would look
    // at the wrong string.
    QCOMPARE(EntryOffset(dlg.GetSession(), row), offset);
    // Both actions are toggles on a fresh dialog, which starts with codes only off and the guard
    // on. They are triggered only where the row wants the other state.
    if (codesOnly) QVERIFY(TriggerAction(dlg, ID_DISPLAY_CODES_ONLY));
    if (!guard) QVERIFY(TriggerAction(dlg, ID_PREVENT_OVERWRITES));
    dlg.SelectEntry(row);
    // Read after the display mode is set, so it holds the text in the form that an unchanged apply
    // would write.
    const QString before = dlg.EditBox()->toPlainText();
    const QString otherLabel = dlg.List()->model()->index(row + 1, 0).data().toString();
    if (typed.startsWith(QLatin1String("paste:"))) {
        // typed is a local copy of the column. Cutting the prefix here lets the later comparisons
        // use the text as it stands in the box.
        typed = typed.mid(6);
        QApplication::clipboard()->setText(typed);
        dlg.EditBox()->setFocus();
        dlg.EditBox()->selectAll();
        QTest::keyClick(dlg.EditBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(dlg.EditBox()->toPlainText(), typed);
    } else if (!typed.isEmpty()) {
        // Typed as a user types, so the box reports the change.
        dlg.EditBox()->setFocus();
        dlg.EditBox()->selectAll();
        Type(dlg.EditBox(), typed);
        QCOMPARE(dlg.EditBox()->toPlainText(), typed);
    }
    QTest::mouseClick(FindControl<QPushButton>(dlg, IDC_APPLY), Qt::LeftButton);

    const QList<Prompt::Shown> messages = Messages();
    const QByteArray imageAfter = ReadBytes(known.path, 0, 0x400000);
    if (!message.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, message);
        QCOMPARE(messages.first().caption, QStringLiteral("Pre-Write Error"));
        QCOMPARE(messages.first().icon, PromptIcon::Warning);
        QVERIFY2(imageAfter == imageBefore, "a refused apply changed the image");
        // A refusal must not cost the user the text: what was typed stays, or the shown text if
        // nothing was typed.
        QCOMPARE(dlg.EditBox()->toPlainText(), typed.isEmpty() ? before : typed);
    } else {
        QCOMPARE(messages.size(), 0);
        if (bytes.isEmpty())
            QVERIFY(imageAfter == imageBefore);
        else
            QCOMPARE(imageAfter.mid(offset, bytes.size()), bytes);
        // Nothing outside the written bytes changed.
        const qint64 written = bytes.isEmpty() ? 0 : bytes.size();
        // Together with the comparison of the written range, these two cover the whole image. mid
        // runs to the end, so bytes added there would fail as well.
        QVERIFY(imageAfter.left(offset) == imageBefore.left(offset));
        QVERIFY(imageAfter.mid(offset + written) == imageBefore.mid(offset + written));
        QCOMPARE(dlg.EditBox()->toPlainText(), shown.isEmpty() ? before : shown);
        // The row shows the whole re-read text; its neighbour keeps its label.
        QCOMPARE(dlg.List()->model()->index(row, 0).data().toString(),
                 QString::fromLatin1(qm::EntryLabel(dlg.GetSession(), row, true).c_str()));
        QCOMPARE(dlg.List()->model()->index(row + 1, 0).data().toString(), otherLabel);
    }
    QCOMPARE(dlg.GetCurrentEntry(), row);
    // This label follows the stored string and the next one the edit box. After the refused
    // "Hoi[02]" it still says 3, although the text in the box needs 4 bytes.
    QCOMPARE(LabelText(dlg, IDC_SIZE), sizeLabel);
    QCOMPARE(LabelText(dlg, IDC_CURRENT_SIZE),
             QString::fromStdString(qm::CurrentSizeLabel(dlg.EditBox()->EditText().c_str())));
}

// A write the file system refuses: the listed pointer $FFFFFF lies past the
// end of a 3 MB image, and the file may not grow.
void ApplyTest::failedWriteKeepsTheText() {
    KnownImage known;
    QVERIFY(MakeKnownImage(folder_, QStringLiteral("full.smc"), &known));
    CEditorDlg dlg;
    QVERIFY(OpenThroughMenu(dlg, known.path));
    int row = -1;
    for (int i = 0; i < dlg.GetSession().EntryTable.count(); ++i)
        if (dlg.GetSession().EntryTable.entries[size_t(i)].pointer.value() == 0xFFFFFF) row = i;
    QVERIFY2(row >= 0, "no entry past the end of the image");
    // With the guard off, the size check cannot refuse the text first, so the write is really
    // tried.
    QVERIFY(TriggerAction(dlg, ID_PREVENT_OVERWRITES));
    dlg.SelectEntry(row);
    dlg.EditBox()->SetEditText("Hi[02]");
    const qint64 size = QFileInfo(known.path).size();

    {
        // The limit equals the present size, so a write past the end fails. The inner scope
        // confines it to the apply.
        const FileSizeLimit limit(size);
        QVERIFY(limit.IsSet());
        QVERIFY(TriggerAction(dlg, ID_APPLY_CHANGES));
    }

    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);  // the Open dialog, then the failure
    QCOMPARE(shown.last().caption, QStringLiteral("Write Error"));
    QCOMPARE(shown.last().icon, PromptIcon::Warning);
    QVERIFY(!shown.last().text.isEmpty());
    QCOMPARE(dlg.EditBox()->EditText(), std::string("Hi[02]"));
    QCOMPARE(QFileInfo(known.path).size(), size);
}

// The string used is "Hi[02]Zed[02]", stored as 78 99 02, then "Zed" and 02. The rows answered Yes
// show how it reads once its first end code has been overwritten or taken as an argument.
void ApplyTest::preWriteCheck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");   // without the question; %1: the row's line
    QTest::addColumn<QByteArray>("bytes");  // at the string afterwards; empty: unchanged
    QTest::addColumn<QString>("shown");     // the start of the edit box afterwards

    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    const QString noEnd = QStringLiteral(
        "Line %1 does not end with [02] as the string did: the game would read on into the bytes "
        "after it.");
    const QString incomplete =
        QStringLiteral("The code [0A] at line 1, column 3 needs 4 more bytes in its group.");
    const QString after = QStringLiteral(
        "Line %1 has text after its end code [02] at line 1, column 3, which the game never "
        "shows.");
    // "Hoi" is 78 9F 99, and its third byte replaces the first 02. Reading then goes on through
    // "Zed" to the second 02, which gives "HoiZed[02]".
    QTest::newRow("no end code, Yes")
        << "Hoi" << yes << noEnd << Hex("789f99") + Chars("Zed") + Hex("02") << "HoiZed[02]";
    QTest::newRow("no end code, No") << "Hoi" << no << noEnd << QByteArray() << "Hoi";
    // The five bytes 78 9F 0A 99 02 leave the "d" (94) and the last 02 in place. The code 0A takes
    // four argument bytes, so it swallows 99 02 94 02, and the typed [02] no longer ends the
    // string.
    QTest::newRow("incomplete code, Yes")
        << "Ho[0A]i[02]" << yes << incomplete << Hex("789f0a9902") << "Ho[0A 99 02 94 02]";
    QTest::newRow("incomplete code, No")
        << "Ho[0A]i[02]" << no << incomplete << QByteArray() << "Ho[0A]i[02]";
    QTest::newRow("text after the end code, No")
        << "Hi[02]Zoo" << no << after << QByteArray() << "Hi[02]Zoo";
}

// Yes writes the text as it is; No writes nothing and keeps it in the edit box.
void ApplyTest::preWriteCheck() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    KnownImage known;
    QVERIFY(MakeKnownImage(
        folder_, QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".smc"), &known));
    const QByteArray imageBefore = WholeFile(known.path);
    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, known.path));
    QVERIFY(TriggerAction(dlg, ID_PREVENT_OVERWRITES));  // the guard off: a longer text may go
    dlg.SelectEntry(known.runOnRow);
    // Clears the messages collected so far, so the count below covers only the apply.
    Messages();
    TypeOver(dlg, typed);
    // Set before the click, because the prompt is answered while the click is still being handled.
    Prompt::SetNextAnswer(QMessageBox::StandardButton(answer));
    QTest::mouseClick(FindControl<QPushButton>(dlg, IDC_APPLY), Qt::LeftButton);

    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Pre-Write Check"));
    // Rows are counted from 0 and lines from 1. A message without %1, such as the one about the
    // incomplete code, passes through arg unchanged.
    QCOMPARE(messages[0].text,
             message.arg(known.runOnRow + 1) + QStringLiteral("\n\nWrite it anyway?"));
    QCOMPARE(messages[0].defaultButton, QMessageBox::No);
    const QByteArray imageAfter = WholeFile(known.path);
    if (bytes.isEmpty()) {
        QVERIFY2(imageAfter == imageBefore, "answered No, and it wrote");
    } else {
        QCOMPARE(imageAfter.mid(known.runOnOffset, bytes.size()), bytes);
        QVERIFY(imageAfter.left(known.runOnOffset) == imageBefore.left(known.runOnOffset));
        QVERIFY(imageAfter.mid(known.runOnOffset + bytes.size()) ==
                imageBefore.mid(known.runOnOffset + bytes.size()));
    }
    // Written, the code takes its arguments from what follows, and the
    // string runs on into the next one.
    QVERIFY2(dlg.EditBox()->toPlainText().startsWith(shown),
             qPrintable(dlg.EditBox()->toPlainText()));
}

// The real message box, answered by Enter: No is its default, so nothing is written.
void ApplyTest::preWriteCheckByKeyboard() {
    KnownImage known;
    QVERIFY(MakeKnownImage(folder_, QStringLiteral("keyboard.smc"), &known));
    const QByteArray imageBefore = WholeFile(known.path);
    CEditorDlg dlg;
    dlg.show();
    QVERIFY(OpenThroughMenu(dlg, known.path));
    // The guard stays on here. "Ho" takes two bytes and the old string three, so the size check
    // lets it pass and the question about the missing end code comes up.
    dlg.SelectEntry(known.runOnRow);
    TypeOver(dlg, QStringLiteral("Ho"));
    Prompt::SetScripted(false);
    QString caption;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int tries = 0;
    // A std::function, so that the lambda can name itself and be scheduled again. It looks for the
    // box every 10 ms, up to 200 times, or about two seconds; if none appears, caption stays empty
    // and the comparison below fails.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++tries < 200) QTimer::singleShot(10, answer);
            return;
        }
        // Read before the key press, since Enter closes the box.
        caption = box->windowTitle();
        if (box->defaultButton()) defaultButton = box->standardButton(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
    };
    // Has to be scheduled before the action: the modal box blocks TriggerAction until it is
    // closed, and only its own event loop can then run the timer.
    QTimer::singleShot(0, answer);
    QVERIFY(TriggerAction(dlg, ID_APPLY_CHANGES));
    Prompt::SetScripted(true);
    QCOMPARE(caption, QStringLiteral("Pre-Write Check"));
    QCOMPARE(defaultButton, QMessageBox::No);
    QVERIFY2(WholeFile(known.path) == imageBefore, "Enter wrote the text");
    QCOMPARE(dlg.EditBox()->toPlainText(), QStringLiteral("Ho"));
}

// Supplies main with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a .cpp, so its moc file has to be included after it.
QTEST_MAIN(ApplyTest)
#include "ApplyTest.moc"
