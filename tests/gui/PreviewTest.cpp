// Tools > In-Game Preview, Export Font... and Import Font... as a user
// drives them: the preview follows the edit box and the row, its window and
// placeholder width change the problems, a problem points at its line; a
// font goes out and back through the menu, as one step of Undo Write.

#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QSpinBox>

#include "actions/preview/FontFiles.h"
#include "actions/preview/Preview.h"
#include "dialogs/CFontDlg.h"
#include "dialogs/CPreviewDlg.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// Drives the preview and the font commands through a real editor window and checks what reaches
// the screen and the image file. The helpers trigger a menu action, answer its dialog beforehand,
// and read the preview's picture, problems and message off its widgets. The expected pictures are
// not stored: Drawn() makes them from the core's own layout and drawing, so the dialog is held to
// the core. One pair of images is built before the first test and shared, so a test that writes to
// an image works on a copy in a folder of its own.
const int kPreviewIds[] = {ID_IN_GAME_PREVIEW, ID_EXPORT_FONT, ID_IMPORT_FONT};

// Rows of the placed image.
enum Row { HiRow, PlaceholderRow, LongRow, RowCount };
// The built main font: a is 5 pixels and its spacing, a blank 3 and its.
const char kPlaceholderText[] = "aaaa [1C 02 01]";
// Seven lines over three frames of the dialogue window; the last one's
// word is too wide for it.
const char kLongWord[] = "aaaaaaaaaaaaaaaaaaaaaaaaa";

// The preview is looked up among the window's children, so it goes when the window does. The
// action returns with the preview still open, which lets a test go on working in both. A hidden
// preview counts as none.
CPreviewDlg* OpenPreview(CEditorDlg& window) {
    if (!TriggerAction(window, ID_IN_GAME_PREVIEW)) return nullptr;
    auto* preview = window.findChild<CPreviewDlg*>();
    return preview && preview->isVisible() ? preview : nullptr;
}

// The rows come in the order the list shows them. A missing list also gives no rows, so an empty
// result says little unless the preview is known to be up.
QStringList Problems(const CPreviewDlg& preview) {
    QStringList rows;
    const auto* list = preview.findChild<QListWidget*>(QStringLiteral("problems"));
    for (int i = 0; list && i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

// isHidden() asks whether the label itself was hidden, whatever its parents are, so a hidden
// label's leftover text does not count as a message.
QString MessageShown(const CPreviewDlg& preview) {
    const auto* label = preview.findChild<QLabel*>(QStringLiteral("message"));
    return label && !label->isHidden() ? label->text() : QString();
}

// What the core draws for a layout, as the preview should show it.
QImage Drawn(const qm::TextLayout& layout, const qm::PreviewData& data, int window) {
    // A failed drawing gives a null image. Two null images compare equal, so a test has to make
    // sure somewhere that the preview shows a picture at all.
    const qm::Valued<qm::Picture> picture = qm::DrawPreview(layout, data, window);
    if (!picture.ok) return {};
    QImage image(picture.value.width, picture.value.height, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const qm::Rgb c = picture.value.At(x, y);
            image.setPixelColor(x, y, QColor(c.r, c.g, c.b));
        }
    return image;
}

// Needs an open image, since the session's image is dereferenced unchecked. The data is a
// snapshot: after fonts are written it has to be loaded again, as the import test does.
qm::PreviewData LoadData(CEditorDlg& window) {
    qm::Valued<qm::PreviewData> data = qm::LoadPreviewData(*window.GetSession().image);
    if (!data.ok) qWarning("%s", data.message.c_str());
    return std::move(data.value);
}

QImage Shown(const CPreviewDlg& preview) {
    // Drawn() builds its images in RGB888, and images of different formats do not compare equal,
    // so the preview's picture is brought to that format first.
    return preview.Shown().convertToFormat(QImage::Format_RGB888);
}

// Answers the next font dialog: the font chosen, the folder typed (or, when
// browse, chosen through Browse...), then its OK button. *seen tells
// whether the dialog came and what it was called.
void AnswerFont(const QString& font, const QString& folder, bool browse, QString* seen) {
    // The handler runs later, inside TriggerAction, so font, folder and browse are captured by
    // value. The seen pointer is copied as well, and the string it points to must live until the
    // dialog has been answered.
    Prompt::SetNextDialogHandler([=](QDialog& dialog) {
        auto* fonts = dialog.findChild<QComboBox*>(QStringLiteral("font"));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("folder"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        // With another dialog or a missing control nothing is typed and *seen stays as it was, so
        // the caller's comparison of the title fails rather than this handler crashing.
        if (!qobject_cast<CFontDlg*>(&dialog) || !fonts || !field || !ok)
            return int(QDialog::Rejected);
        *seen = dialog.windowTitle();
        dialog.show();
        fonts->setCurrentIndex(fonts->findText(font));
        if (browse) {
            // Emptied first, so that the folder can come from nowhere but the Browse button.
            field->clear();
            // Set before the click, because click() runs the folder dialog before it returns.
            Prompt::SetNextFileName(folder);
            dialog.findChild<QPushButton*>(QStringLiteral("browse"))->click();
        } else {
            field->setText(folder);
        }
        // A click on a disabled button does nothing, which would leave the dialog without an
        // answer; it is rejected here instead.
        if (!ok->isEnabled()) return int(QDialog::Rejected);
        ok->click();
        return dialog.result();
    });
}

// The sheet of the main font with glyph 0x41 (byte 91, "a") given a dot in
// its top-right corner, and its width 9; the files rewritten in place.
bool ChangeGlyphA(const QString& folder) {
    const qm::FontFilePaths paths =
        qm::FontFiles(QFile::encodeName(folder).toStdString(), qm::game::FontId::Main);
    qm::Valued<qm::Picture> sheet = qm::ReadPng(paths.picture);
    if (!sheet.ok) return false;
    const int cell = 16, glyph = 0x41;
    // The sheet has 16 cells to a row, each 16 pixels and one pixel of gap. Glyph 0x41 is 65:
    // column 65 % 16 = 1, row 65 / 16 = 4, so its top-right pixel is at x = 1 * 17 + 15 = 32, y =
    // 4 * 17 = 68.
    sheet.value.Set((glyph % 16) * (cell + 1) + cell - 1, (glyph / 16) * (cell + 1), qm::kSheetInk);
    QByteArray widths = WholeFile(QString::fromStdString(paths.widths));
    // The first column is the text byte in hex, not the glyph's number: byte 0x91 is glyph 0x41,
    // 0x50 lower. The tab and the line end are part of the match, so that a width such as 50 would
    // not be taken for 5.
    widths.replace("91\t5\n", "91\t9\n");
    QFile file(QString::fromStdString(paths.widths));
    // The picture goes first; if it cannot be written, && stops before the widths file is opened
    // and truncated.
    return qm::WritePng(sheet.value, paths.picture).ok &&
           file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(widths) == widths.size();
}

}  // namespace

// Image and NoFonts are made once in initTestCase() and used by the tests after it, so no test may
// leave them changed. Scope is made anew around each test function and each row of its data.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void menuItemsFollowTheImage();
    void followsTheRowAndTyping();
    void saysWhyThereIsNoPicture();
    void windowAndPlaceholderChangeTheProblems_data();
    void windowAndPlaceholderChangeTheProblems();
    void aProblemPointsAtItsLine();
    void fontRoundTripLeavesTheImageAsItWas();
    void importIsOneStepOfUndoWrite();
    void refusedImportWritesNothing();

private:
    // The placed image, open in window; false when it could not be.
    bool Open(CEditorDlg& window) {
        window.show();
        return QTest::qWaitForWindowActive(&window) && OpenThroughMenu(window, Image) &&
               window.GetSession().image;
    }

    // Holds the two shared images and the fonts of the round trip; it lasts as long as the test
    // object, so their paths stay good for every test.
    ImageFolder Folder;
    QString Image;
    QString NoFonts;
    std::optional<guitest::TestScope> Scope;
};

void PreviewTest::initTestCase() {
    // The tests close windows as they go. By default Qt asks the application to quit when the last
    // visible one closes, which would end event loops that later tests run.
    QApplication::setQuitOnLastWindowClosed(false);
    qm::build::ImageOptions fonts;
    fonts.fonts = true;
    const QByteArray end = Hex("02"), line = Hex("00");
    // One text for each value of Row, placed at that index, so the enum's values serve as list
    // rows in the tests.
    QList<PlacedText> texts(RowCount);
    texts[HiRow].bytes = Chars("Hi") + end;
    texts[PlaceholderRow].bytes = Chars("aaaa ") + Hex("1C 02 01") + end;
    // Each line holds two letters before its break, which keeps the first six lines well inside
    // the window; the seventh is 25 letters of 6 pixels, 150 in all.
    texts[LongRow].bytes = Chars("Aa") + line + Chars("Ee") + line + Chars("Ii") + line +
                           Chars("Mm") + line + Chars("Qq") + line + Chars("Uu") + line +
                           Chars(kLongWord) + end;
    Image =
        MakePlacedImage(Folder, QStringLiteral("fonts.smc"), texts, nullptr, fonts, nullptr, true);
    QVERIFY(!Image.isEmpty());
    // The same texts without the fonts option, so that the lack of a picture can come from the
    // missing fonts alone.
    NoFonts =
        MakePlacedImage(Folder, QStringLiteral("nofonts.smc"), texts, nullptr, {}, nullptr, true);
    QVERIFY(!NoFonts.isEmpty());
}

void PreviewTest::menuItemsFollowTheImage() {
    CEditorDlg window;
    QCOMPARE(FindAction(window, ID_IN_GAME_PREVIEW)->text(), QStringLiteral("In-Game &Preview"));
    QCOMPARE(FindAction(window, ID_EXPORT_FONT)->text(), QStringLiteral("Export &Font..."));
    QCOMPARE(FindAction(window, ID_IMPORT_FONT)->text(), QStringLiteral("&Import Font..."));
    for (int id : kPreviewIds) QVERIFY2(!Enabled(window, id), qPrintable(QString::number(id)));
    QVERIFY(Open(window));
    for (int id : kPreviewIds) QVERIFY2(Enabled(window, id), qPrintable(QString::number(id)));
    // Closing the image has to disable the items again; a state set once on opening would pass the
    // checks above but not the ones below.
    QVERIFY(TriggerAction(window, ID_FILE_CLOSE));
    for (int id : kPreviewIds) QVERIFY2(!Enabled(window, id), qPrintable(QString::number(id)));
}

void PreviewTest::followsTheRowAndTyping() {
    const QByteArray image = WholeFile(Image);
    CEditorDlg window;
    QVERIFY(Open(window));
    window.SelectEntry(LongRow);
    CPreviewDlg* preview = OpenPreview(window);
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("In-Game Preview"));
    qm::Session& session = window.GetSession();
    // One load serves the whole test, because nothing here writes to the image.
    const qm::PreviewData data = LoadData(window);
    const auto rowPicture = [&](int row) {
        const qm::Valued<qm::TextLayout> layout = qm::LayOutRow(session, data, row, {});
        return layout.ok ? Drawn(layout.value, data, qm::game::kDialogueWindow) : QImage();
    };
    // rowPicture() gives a null image when the layout fails, and a preview without a picture would
    // match it. This check keeps the comparison below from passing on two empty pictures.
    QVERIFY(!Shown(*preview).isNull());
    QCOMPARE(Shown(*preview), rowPicture(LongRow));
    QCOMPARE(
        Problems(*preview),
        QStringList{QStringLiteral("Line 7 holds a word of 150 pixels; the window holds 136.")});

    // Another row, by the list as the user moves in it.
    window.List()->setFocus();
    window.List()->setCurrentIndex(window.List()->model()->index(HiRow, 0));
    QCOMPARE(window.GetShownEntry(), int(HiRow));
    QCOMPARE(Shown(*preview), rowPicture(HiRow));
    QVERIFY(Problems(*preview).isEmpty());

    // Typing, each key drawn at once.
    TypeOver(window, QStringLiteral("Hello[03]You"));
    QCOMPARE(Shown(*preview), Drawn(qm::LayOutEditBox(session, data, "Hello[03]You", {}), data,
                                    qm::game::kDialogueWindow));
    // The code [03] splits the text over two frames, each 64 pixels high with a gap between them,
    // and the preview shows them at twice their size.
    QCOMPARE(Shown(*preview).height(), (64 + qm::kPreviewFrameGap + 64) * 2);
    // One key takes off the last letter, and the picture is compared with no wait in between, so
    // the preview may not put its drawing off to a timer.
    QTest::keyClick(window.EditBox(), Qt::Key_Backspace);
    QCOMPARE(Shown(*preview), Drawn(qm::LayOutEditBox(session, data, "Hello[03]Yo", {}), data,
                                    qm::game::kDialogueWindow));
    // The preview only reads.
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QCOMPARE(WholeFile(Image), image);
}

void PreviewTest::saysWhyThereIsNoPicture() {
    CEditorDlg window;
    window.show();
    QVERIFY(OpenThroughMenu(window, NoFonts));
    CPreviewDlg* preview = OpenPreview(window);
    QVERIFY(preview);
    // The core's own reason.
    const qm::Valued<qm::PreviewData> data = qm::LoadPreviewData(*window.GetSession().image);
    QVERIFY(!data.ok);
    QCOMPARE(MessageShown(*preview), QString::fromStdString(data.message));
    QVERIFY(preview->Shown().isNull());

    // An image with fonts: the picture; closed: neither picture nor problems.
    QVERIFY(OpenThroughMenu(window, Image));
    window.SelectEntry(LongRow);
    // The same preview is used throughout and not opened again: it has to follow the window from
    // one image to the next and then to none.
    QVERIFY(!preview->Shown().isNull());
    QCOMPARE(MessageShown(*preview), QString());
    QCOMPARE(Problems(*preview).size(), 1);
    QVERIFY(TriggerAction(window, ID_FILE_CLOSE));
    QVERIFY(preview->Shown().isNull());
    QVERIFY(MessageShown(*preview).startsWith(QStringLiteral("No image is open")));
    QVERIFY(Problems(*preview).isEmpty());
}

void PreviewTest::windowAndPlaceholderChangeTheProblems_data() {
    QTest::addColumn<int>("windowChoice");
    QTest::addColumn<int>("placeholder");
    QTest::addColumn<QStringList>("problems");
    // "aaaa " is 28 pixels.
    QTest::newRow("the default: 48 fits") << qm::game::kDialogueWindow << 48 << QStringList();
    // 28 + 108 = 136, exactly the window's width: a line that fills the window is no problem.
    QTest::newRow("108 fills the dialogue window")
        << qm::game::kDialogueWindow << 108 << QStringList();
    QTest::newRow("one pixel more")
        << qm::game::kDialogueWindow << 109
        << QStringList{QStringLiteral("Line 1 is 137 pixels; the window holds 136.")};
    // The same 137 pixels as in the row before, now in a window of 176, so the choice of window
    // alone takes the problem away.
    QTest::newRow("the battle window holds it") << qm::game::kBattleWindow << 109 << QStringList();
    // 28 + 150 = 178, two pixels over the battle window's 176.
    QTest::newRow("but not 150") << qm::game::kBattleWindow << 150
                                 << QStringList{QStringLiteral(
                                        "Line 1 is 178 pixels; the window holds 176.")};
}

void PreviewTest::windowAndPlaceholderChangeTheProblems() {
    QFETCH(int, windowChoice);
    QFETCH(int, placeholder);
    QFETCH(QStringList, problems);

    CEditorDlg window;
    QVERIFY(Open(window));
    window.SelectEntry(PlaceholderRow);
    CPreviewDlg* preview = OpenPreview(window);
    QVERIFY(preview);
    auto* windows = preview->findChild<QComboBox*>(QStringLiteral("window"));
    auto* width = preview->findChild<QSpinBox*>(QStringLiteral("placeholder"));
    QVERIFY(windows && width);
    QCOMPARE(windows->count(), 53);
    QCOMPARE(windows->currentText(), QStringLiteral("0x01: 19 x 8 tiles, 136 pixels, 3 lines"));
    // The defaults are checked before anything is changed. The first row of data then sets the
    // same values again and expects no problem.
    QCOMPARE(width->value(), 48);

    // The combo box keeps the window's number as its item data, so the choice does not depend on
    // the text or the order of its items.
    windows->setCurrentIndex(windows->findData(windowChoice));
    width->setValue(placeholder);
    QCOMPARE(Problems(*preview), problems);
    // Drawn in the window chosen, inserted text as wide as asked.
    qm::LayoutOptions options;
    // The same two settings go to the core as to the controls. With the picture compared as well,
    // a dialog that updated its list of problems but not its drawing would fail.
    options.window = windowChoice;
    options.placeholderWidth = placeholder;
    const qm::PreviewData data = LoadData(window);
    const qm::Valued<qm::TextLayout> layout =
        qm::LayOutRow(window.GetSession(), data, PlaceholderRow, options);
    QVERIFY(layout.ok);
    QCOMPARE(Shown(*preview), Drawn(layout.value, data, windowChoice));
}

void PreviewTest::aProblemPointsAtItsLine() {
    CEditorDlg window;
    QVERIFY(Open(window));
    window.SelectEntry(LongRow);
    CPreviewDlg* preview = OpenPreview(window);
    QVERIFY(preview);
    preview->resize(preview->width(), 320);  // less than the picture's three frames
    // Lets the resize and the layout events it causes be handled, so that the scroll area has its
    // small size before a problem is chosen.
    QTest::qWait(0);
    auto* list = preview->findChild<QListWidget*>(QStringLiteral("problems"));
    QVERIFY(list && list->count() == 1);
    // Nothing is marked until a problem is chosen; the list having one does not do it.
    QVERIFY(!preview->Mark().isValid());

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);  // the first problem, by keyboard
    QCOMPARE(list->currentRow(), 0);
    // Line 7 is the first line of the third frame: a tile in, a line high.
    const int frameTop = 2 * (64 + qm::kPreviewFrameGap) * 2;
    QCOMPARE(preview->Mark(), QRect(16, frameTop + 16, 2 * (19 * 8 - 1 - 8), 32));
    // Drawn round the line, left of it.
    const QRect mark = preview->Mark();
    // The mark's outline lies outside its rectangle, so the pixel is taken two to the left of it,
    // halfway down.
    QCOMPARE(preview->Shown().pixelColor(mark.left() - 2, mark.center().y()),
             QColor(0xFF, 0xB0, 0x20));
    // Scrolled to it.
    auto* scroll = preview->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // The viewport's corner in the picture widget's own coordinates, which Mark() uses too. The
    // whole mark must be inside this part, not just touch it.
    const QRect seen(scroll->widget()->mapFrom(scroll->viewport(), QPoint(0, 0)),
                     scroll->viewport()->size());
    QVERIFY2(seen.contains(preview->Mark()),
             qPrintable(QStringLiteral("%1..%2").arg(seen.top()).arg(seen.bottom())));
    // Its word (and the code after it) selected in the edit box; the text
    // itself unchanged.
    QCOMPARE(window.EditBox()->textCursor().selectedText(),
             QString::fromLatin1(kLongWord) + QStringLiteral("[02]"));
    // Selecting text in the edit box is not an edit: no question about unapplied changes may
    // follow from a look at a problem.
    QVERIFY(!window.HasUnappliedEdit());
}

void PreviewTest::fontRoundTripLeavesTheImageAsItWas() {
    CEditorDlg window;
    QVERIFY(Open(window));
    const QByteArray before = WholeFile(Image);
    const QString fonts = Folder.Path(QStringLiteral("roundtrip"));
    QVERIFY(QDir().mkpath(fonts));
    // Both fonts go into one folder, so their files must have names of their own; the second
    // export may not replace the first.
    for (const char* font : {"main", "tiny"}) {
        QString seen;
        // Export takes the folder through Browse... and import takes it typed, so both ways into
        // the dialog are used for each font.
        AnswerFont(QString::fromLatin1(font), fonts, true, &seen);
        QVERIFY(TriggerAction(window, ID_EXPORT_FONT));
        QCOMPARE(seen, QStringLiteral("Export Font"));
        const QList<Prompt::Shown> exported = Messages();
        QCOMPARE(exported.size(), 1);
        QCOMPARE(exported[0].icon, PromptIcon::None);
        QVERIFY(QFileInfo::exists(fonts + '/' + font + QStringLiteral(".png")));
        QVERIFY(QFileInfo::exists(fonts + '/' + font + QStringLiteral("-widths.tsv")));

        AnswerFont(QString::fromLatin1(font), fonts, false, &seen);
        QVERIFY(TriggerAction(window, ID_IMPORT_FONT));
        QCOMPARE(seen, QStringLiteral("Import Font"));
        const QList<Prompt::Shown> imported = Messages();
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported[0].text,
                 QStringLiteral("The %1 font is as the files have it already; nothing was "
                                "written.")
                     .arg(QLatin1String(font)));
        // Compared after each font, so a failure tells which of the two brought a change.
        QCOMPARE(WholeFile(Image), before);
    }
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    // An import that finds nothing to change must stop before the backup too, not write the same
    // bytes again.
    QVERIFY(!QFileInfo::exists(Image + QStringLiteral(".bak")));
}

void PreviewTest::importIsOneStepOfUndoWrite() {
    ImageFolder own;
    const QString image = own.Path(QStringLiteral("image.smc"));
    // This test writes, so it works on a copy; the shared image must stay as the other tests
    // expect it.
    QVERIFY(QFile::copy(Image, image));
    const QByteArray before = WholeFile(image);
    CEditorDlg window;
    window.show();
    QVERIFY(OpenThroughMenu(window, image));
    window.SelectEntry(PlaceholderRow);
    CPreviewDlg* preview = OpenPreview(window);
    QVERIFY(preview);
    const QImage drawnBefore = Shown(*preview);

    QString seen;
    AnswerFont(QStringLiteral("main"), own.Path({}), false, &seen);
    QVERIFY(TriggerAction(window, ID_EXPORT_FONT));
    QVERIFY(ChangeGlyphA(own.Path({})));
    // Drops the message of the export, so that the list taken after the import holds the import's
    // alone.
    Prompt::TakeShown();
    AnswerFont(QStringLiteral("main"), own.Path({}), false, &seen);
    QVERIFY(TriggerAction(window, ID_IMPORT_FONT));
    const QList<Prompt::Shown> imported = Messages();
    QCOMPARE(imported.size(), 1);
    QCOMPARE(imported[0].text,
             QStringLiteral("The main font was written: 1 glyphs and 1 widths changed."));

    // The width's byte and the glyph's, nothing else.
    const QByteArray after = WholeFile(image);
    // The sizes must agree before the loop below may index both arrays.
    QCOMPARE(after.size(), before.size());
    QList<qint64> changed;
    for (qint64 i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed << i;
    const qint64 widths = 0x210C7A + 0x200, glyphs = 0x210CDA + 0x200;  // $E10C7A, $E10CDA
    // A glyph takes 32 bytes, 16 for its left half and 16 for its right. The dot is in the first
    // line of the right half, hence byte 16 of glyph 0x41.
    QCOMPARE(changed, (QList<qint64>{widths + 0x41, glyphs + 0x41 * 32 + 16}));
    // Backed up first, as every write.
    QCOMPARE(WholeFile(image + QStringLiteral(".bak")), before);
    // Drawn again with the new "a": wider, and with its dot.
    QVERIFY(Shown(*preview) != drawnBefore);
    // Loaded after the import: the data holds the fonts, and a copy from before it would draw the
    // old letter.
    const qm::PreviewData data = LoadData(window);
    const qm::Valued<qm::TextLayout> layout =
        qm::LayOutRow(window.GetSession(), data, PlaceholderRow, {});
    QCOMPARE(Shown(*preview), Drawn(layout.value, data, qm::game::kDialogueWindow));

    // One undo has to put back the width and the glyph together. That the item is disabled
    // afterwards shows that there was no second step.
    QVERIFY(TriggerAction(window, ID_UNDO_WRITE));
    QCOMPARE(WholeFile(image), before);
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QCOMPARE(Shown(*preview), drawnBefore);
}

void PreviewTest::refusedImportWritesNothing() {
    ImageFolder own;
    const QString image = own.Path(QStringLiteral("image.smc"));
    QVERIFY(QFile::copy(Image, image));
    const QByteArray before = WholeFile(image);
    CEditorDlg window;
    window.show();
    QVERIFY(OpenThroughMenu(window, image));
    QString seen;
    AnswerFont(QStringLiteral("main"), own.Path({}), false, &seen);
    QVERIFY(TriggerAction(window, ID_EXPORT_FONT));
    // The tiny font's sheet offered as the main font's.
    AnswerFont(QStringLiteral("tiny"), own.Path({}), false, &seen);
    QVERIFY(TriggerAction(window, ID_EXPORT_FONT));
    // QFile::copy does not replace an existing file, so the main font's picture is removed first.
    // Its widths file stays, which leaves the picture as the one thing wrong.
    QVERIFY(QFile::remove(own.Path(QStringLiteral("main.png"))));
    QVERIFY(
        QFile::copy(own.Path(QStringLiteral("tiny.png")), own.Path(QStringLiteral("main.png"))));
    Prompt::TakeShown();

    AnswerFont(QStringLiteral("main"), own.Path({}), false, &seen);
    QVERIFY(TriggerAction(window, ID_IMPORT_FONT));
    const QList<Prompt::Shown> refused = Messages();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].caption, QStringLiteral("Import Font"));
    QCOMPARE(refused[0].icon, PromptIcon::Warning);
    QVERIFY2(refused[0].text.startsWith(QStringLiteral("The picture is ")),
             qPrintable(refused[0].text));
    QVERIFY(refused[0].text.endsWith(QStringLiteral("Nothing was written.")));
    QCOMPARE(WholeFile(image), before);
    QVERIFY(!Enabled(window, ID_UNDO_WRITE));
    QVERIFY(!QFileInfo::exists(image + QStringLiteral(".bak")));

    // Cancel asks nothing more and writes nothing.
    QVERIFY(TriggerAction(window, ID_IMPORT_FONT));  // no handler: the dialog is cancelled
    // Taking the messages empties the list, so the refusal from above is not counted here again.
    QVERIFY(Messages().isEmpty());
    QCOMPARE(WholeFile(image), before);
}

// The class is declared in a .cpp file, so what moc generates for its Q_OBJECT has to be included
// here, after the declaration.
QTEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
