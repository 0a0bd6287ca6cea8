// Hostile images opened through the window: each is refused with its message
// box, or opens and lists what it holds in every listing it enables, shows
// its first and last rows, its Details pages and a Search, and never changes
// a byte of the file.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <algorithm>
#include <array>

#include "GuiTestSupport.h"
#include "Version.h"
#include "actions/edit/Apply.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CSearchDlg.h"
#include "tests/common/Sockets.h"

using namespace guitest;

namespace {

// Makes damaged and extreme ROM images, opens each through the editor's menu, and checks that it
// is refused with a message or listed just as the core lists it. The image helpers alter copies of
// one base image, except Filled, which repeats a single byte. For an accepted image, CoreCounts
// first takes the row counts without a window, then the window has to show the same counts and
// Browse works through each listing it offers. Two further tests open paths that are not regular
// files and try to apply text too long for the edit box.
constexpr qint64 kDictionaryFirst = 0x8BE3E;
// One past the last byte: the dictionary takes 0x8DC31 - 0x8BE3E = 0x1DF3, or 7667, bytes.
constexpr qint64 kDictionaryEnd = 0x8DC31;

// Built on first use and kept for the whole run. Callers get a const reference and copy it before
// changing anything, so no case sees another's damage.
const QByteArray& Base() {
    static const QByteArray image = [] {
        qm::build::ImageOptions options;
        options.seed = 11;
        const std::vector<uint8_t> bytes = qm::build::BuildImage(options);
        // This constructor copies the bytes, so the array outlives the vector.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }();
    return image;
}

QByteArray Cut(qint64 size) { return Base().left(size); }

// The title decides whether the image is accepted: image_data expects the same fill to be refused
// without it and opened with it.
QByteArray Filled(char byte, bool titled) {
    QByteArray image(qm::build::kBaseImageSize, byte);
    if (titled) image.replace(qm::kTitleOffset, 15, "EARTH BOUND (J)");
    return image;
}

// Every dictionary byte a letter, so no word ends; length >= 0 also cuts
// the image there and fills what is left above the dictionary the same way.
QByteArray WordsWithoutEnd(qint64 length) {
    QByteArray image = Base();
    image.replace(kDictionaryFirst, kDictionaryEnd - kDictionaryFirst,
                  QByteArray(kDictionaryEnd - kDictionaryFirst, '\x70'));
    // A length must lie above kDictionaryFirst, since the difference is the size of the fill. With
    // kDictionaryFirst + 5000 the file ends 5000 letters into the 7667-byte dictionary, so a word
    // runs to the end of the file.
    if (length >= 0) {
        image.truncate(length);
        image.replace(kDictionaryFirst, length - kDictionaryFirst,
                      QByteArray(length - kDictionaryFirst, '\x70'));
    }
    return image;
}

// No END OF STRING in the text outside the dictionary and the pointer table.
QByteArray NoEndOfString(qint64 length) {
    QByteArray image = Base();
    for (qint64 i = qm::kTextRangeFirst; i < image.size(); ++i) {
        const bool dictionary = i >= kDictionaryFirst && i < kDictionaryEnd;
        const bool table = i >= qm::TptRecord::kFirst && i < qm::TptRecord::kEnd;
        // Overwrites each 02 byte in the strings, including one that is a control code's argument,
        // because a plain byte scan cannot tell the two apart.
        if (!dictionary && !table && image[i] == '\x02') image[i] = '\x70';
    }
    if (length >= 0) image.truncate(length);
    return image;
}

QByteArray SixteenMegabytes() {
    QByteArray image = Base();
    // Pads to 16 << 20 = 16777216 bytes; the base has to be shorter than that for anything to be
    // added.
    image.append(QByteArray((16 << 20) - image.size(), '\xFF'));
    return image;
}

// kModes, kListingIds and the array CoreCounts returns share one index, so all three must keep the
// same order.
const qm::ListingMode kModes[] = {qm::ListingMode::PointerTable, qm::ListingMode::RawText,
                                  qm::ListingMode::ExpandedRom};
const int kListingIds[] = {ID_POINTER_TABLE_LISTING, ID_RAW_TEXT_LISTING, ID_EXPANDED_ROM_LISTING};

// Rows of each listing as the core builds them; -1 for one the window does
// not offer for an image of this size.
std::array<int, 3> CoreCounts(const QString& path) {
    // An entry left at -1 makes image() expect that listing's menu item to be disabled. All three
    // stay so when the file cannot be read.
    std::array<int, 3> counts{-1, -1, -1};
    qm::Valued<std::unique_ptr<qm::RomImage>> opened =
        qm::RomImage::Open(QFile::encodeName(path).toStdString(), qm::RomImage::Access::ReadOnly);
    // Only the value is moved out, so opened.message can still be read below.
    qm::Session session(std::move(opened.value));
    qm::RomImage* image = session.image.get();
    if (!image) {
        qWarning("cannot read %s: %s", qPrintable(path), opened.message.c_str());
        return counts;
    }
    const bool expanded = qm::IsExpanded(qm::RomFileSize(*image));
    for (int m = 0; m < 3; ++m)
        if (kModes[m] != qm::ListingMode::ExpandedRom || expanded) {
            // Each pass builds into the session's one table, so the count is taken before the next
            // mode.
            qm::BuildEntryTable(*image, session.TextDictionary, session.Log, kModes[m],
                                session.EntryTable);
            counts[size_t(m)] = session.EntryTable.count();
        }
    return counts;
}

}  // namespace

// Each test makes its window inside the scope that init starts, so prompts are scripted before the
// window exists and until it is gone.
class HostileImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }
    void image_data();
    void image();
    void notAFile_data();
    void notAFile();
    void cutText();

private:
    void Browse(CEditorDlg& window, int rows);
    std::optional<guitest::TestScope> Scope;
};

void HostileImageTest::image_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    const qint64 tpt = qm::TptRecord::kFirst;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("one byte") << QByteArray(1, '\0') << false;
    QTest::newRow("header only") << Cut(0x200) << false;
    // Keeps 7 of the title's 15 bytes, so it cannot match; the next case keeps all 15 and nothing
    // after them, and that is enough to be accepted.
    QTest::newRow("cut inside the title") << Cut(qm::kTitleOffset + 7) << false;
    QTest::newRow("cut just after the title") << Cut(qm::kTitleOffset + 15) << true;
    QTest::newRow("cut inside the dictionary") << Cut(kDictionaryFirst + 100) << true;
    // Records are 17 bytes long: this leaves 100 whole ones and 5 bytes of the next.
    QTest::newRow("cut inside the pointer table") << Cut(tpt + 17 * 100 + 5) << true;
    QTest::newRow("cut inside a string") << Cut(0x2F5020 + 3) << true;
    QTest::newRow("dictionary with no zero byte") << WordsWithoutEnd(-1) << true;
    QTest::newRow("dictionary with no zero byte to the end")
        << WordsWithoutEnd(kDictionaryFirst + 5000) << true;
    QTest::newRow("all 0x00") << Filled('\x00', false) << false;
    QTest::newRow("all 0xFF") << Filled('\xFF', false) << false;
    QTest::newRow("all 0x00 but the title") << Filled('\x00', true) << true;
    QTest::newRow("all 0xFF but the title") << Filled('\xFF', true) << true;
    QTest::newRow("16 MB") << SixteenMegabytes() << true;
    QTest::newRow("no END OF STRING") << NoEndOfString(-1) << true;
    QTest::newRow("no END OF STRING to the end of the file") << NoEndOfString(0x2F6000) << true;
}

void HostileImageTest::image() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);

    ImageFolder folder;
    QVERIFY(folder.IsValid());
    const QString path = folder.Path(QStringLiteral("hostile.smc"));
    {
        // The block closes the file, which writes out what is buffered, before the core and the
        // window read it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The zeros for a refused image are not used, as only the accepted branch reads counts.
    const std::array<int, 3> counts = accepted ? CoreCounts(path) : std::array<int, 3>{};

    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Empties the record, so that the Open dialog is the first item below.
    Prompt::TakeShown();
    QVERIFY(OpenThroughMenu(window, path));
    QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), accepted ? 1 : 2);  // the Open dialog, then any refusal
    if (!accepted) {
        QCOMPARE(shown[1].text, QStringLiteral("This is an unrecognized ROM."));
        QCOMPARE(shown[1].caption, QStringLiteral("Bad ROM"));
        QVERIFY(!window.GetRomImage());
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Quillmark %1 - %2")
                     .arg(QLatin1String(qm::kVersion), QStringLiteral("No File Loaded")));
        QCOMPARE(window.List()->model()->rowCount(), 0);
    } else {
        QVERIFY(window.GetRomImage());
        for (int m = 0; m < 3; ++m) {
            QAction* listing = FindAction(window, kListingIds[m]);
            QVERIFY(listing);
            QCOMPARE(listing->isEnabled(), counts[size_t(m)] >= 0);
            // The item was just found disabled, and TriggerAction would fail on it.
            if (counts[size_t(m)] < 0) continue;
            // Names the listing in a failure, since all three go through the same lines.
            const QByteArray where = "listing " + QByteArray::number(static_cast<int>(kModes[m]));
            QVERIFY2(TriggerAction(window, kListingIds[m]), where);
            QCOMPARE(window.GetListingMode(), kModes[m]);
            QCOMPARE(window.List()->model()->rowCount(), counts[size_t(m)]);
            Browse(window, counts[size_t(m)]);
            // A failed check in Browse returns only from Browse, so the test has to stop itself
            // here.
            if (QTest::currentTestFailed()) QFAIL(where);
        }
    }
    // Asks for one byte more than was written, so a file that has grown also differs.
    QVERIFY2(ReadBytes(path, 0, bytes.size() + 1) == bytes, "the image changed");
}

// Row 0 and the last row, Details on every page of each, and one Search.
void HostileImageTest::Browse(CEditorDlg& window, int rows) {
    // An empty listing has no current row, so Details and Search are not tried on it.
    if (rows == 0) {
        QCOMPARE(window.GetCurrentEntry(), -1);
        QCOMPARE(LabelText(window, IDC_LINE), QStringLiteral("Line: 0/0"));
        QVERIFY(window.EditBox()->toPlainText().isEmpty());
        return;
    }
    // With a single row both values are 0, and that row is simply visited twice.
    for (const int row : {0, rows - 1}) {
        window.SelectEntry(row);
        QCOMPARE(window.GetCurrentEntry(), row);
        QCOMPARE(LabelText(window, IDC_LINE), QStringLiteral("Line: %1/%2").arg(row + 1).arg(rows));
        QVERIFY(LabelText(window, IDC_SIZE).startsWith(QLatin1String("Size: ")));

        QList<int> pages;
        // Runs while the command below is being carried out, so holding pages by reference works.
        // Another kind of dialog would leave the list empty and fail the comparison.
        Prompt::SetNextDialogHandler([&pages](QDialog& dialog) {
            if (auto* details = qobject_cast<CDetailsDlg*>(&dialog)) {
                details->show();  // composes the first page
                pages << details->Tabs()->currentIndex();
                for (int page = CDetailsDlg::InterpreterPage; page <= CDetailsDlg::RomInfoPage;
                     ++page) {
                    details->Tabs()->setCurrentIndex(page);
                    pages << details->Tabs()->currentIndex();
                }
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(TriggerAction(window, ID_VIEW_DETAILS));
        // The leading 0 is the page open at the start; 1 to 3 show that each page change in the
        // loop took effect.
        QCOMPARE(pages, (QList<int>{0, 1, 2, 3}));
    }

    // From row 0, a text no string holds walks every row to "String not found.".
    window.SelectEntry(0);
    // Clears earlier prompts, so a "String not found." seen below comes from this search.
    Prompt::TakeShown();
    bool pressed = false;
    Prompt::SetNextDialogHandler([&pressed](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1050"));
        auto* find = dialog.findChild<QPushButton*>(QStringLiteral("1049"));
        if (qobject_cast<CSearchDlg*>(&dialog) && edit && find) {
            edit->setText(QStringLiteral("~no such text~"));
            find->click();
            // Reached only with the right dialog and both controls present, so a search that was
            // not started cannot pass.
            pressed = true;
        }
        return int(QDialog::Rejected);
    });
    QVERIFY(TriggerAction(window, ID_SEARCH));
    QVERIFY(pressed);
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    // Leaving row 0 counts as a hit; failing that, the message must have come. A search that ends
    // with neither is the failure looked for.
    const bool found = window.GetCurrentEntry() > 0;
    QVERIFY2(found || std::any_of(shown.begin(), shown.end(),
                                  [](const Prompt::Shown& s) {
                                      return s.text == QLatin1String("String not found.");
                                  }),
             "the search neither moved the mark nor said it found nothing");
}

void HostileImageTest::notAFile_data() {
    QTest::addColumn<QString>("kind");  // what the message calls it
    QTest::newRow("FIFO") << "a named pipe (FIFO)";
    QTest::newRow("character device") << "a character device";
    QTest::newRow("socket") << "a socket";
}

// Open refuses a path that is not a file at once, with a box naming it and
// what it is, and the image loaded before stays loaded. An ordinary open of
// a FIFO would wait for ever and freeze the window.
void HostileImageTest::notAFile() {
    QFETCH(QString, kind);
    ImageFolder folder;
    const QString loaded = folder.Make(QStringLiteral("loaded.smc"));
    QVERIFY(!loaded.isEmpty());
    QString path = folder.Path(QStringLiteral("special.smc"));
    // Taken from the path in the temporary folder, before the device case replaces path.
    const QByteArray name = QFile::encodeName(path);
    if (kind.contains(QLatin1String("FIFO"))) {
        QCOMPARE(mkfifo(name.constData(), 0644), 0);
    } else if (kind.contains(QLatin1String("device"))) {
        // Uses a device that already exists, since making a device node takes special rights.
        path = QStringLiteral("/dev/zero");
    } else {
        // A system that cannot make the socket skips this case and does not fail it.
        if (qm::test::SocketAt(name.toStdString()).empty()) QSKIP("no socket can be made here");
    }
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, loaded));
    // Kept to show, label by label, that the refused open left the earlier listing as it was.
    const QStringList rows = RowLabels(window);
    Prompt::TakeShown();

    QVERIFY(OpenThroughMenu(window, path));
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);  // the Open dialog, then the refusal
    QCOMPARE(shown[1].caption, QStringLiteral("Cannot Open ROM"));
    QCOMPARE(shown[1].text,
             QStringLiteral("Cannot open %1: it is %2, not a regular file").arg(path, kind));
    QCOMPARE(window.GetRomFileName(), std::string("loaded.smc"));
    QCOMPARE(RowLabels(window), rows);
}

// A string whose text does not fit the 4000-character edit box is shown cut,
// the size label says so, and applying the cut text is refused as cut.
void HostileImageTest::cutText() {
    ImageFolder folder;
    const QString path = folder.Path(QStringLiteral("hostile.smc"));
    const QByteArray bytes = NoEndOfString(-1);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    // Declared outside the loop, because its final value tells whether a cut string was found or
    // the rows ran out.
    int row = 0;
    for (; row < window.List()->model()->rowCount(); ++row) {
        window.SelectEntry(row);
        if (LabelText(window, IDC_SIZE).endsWith(QLatin1String(" (text cut)"))) break;
    }
    QVERIFY2(row < window.List()->model()->rowCount(), "no string of this image is shown cut");
    // Accepts 4000 to 4099, so the size shown may lie a little above the box's 4000 characters.
    QVERIFY2(QRegularExpression(QStringLiteral("^Size: 40\\d\\d \\(text cut\\)$"))
                 .match(LabelText(window, IDC_SIZE))
                 .hasMatch(),
             qPrintable(LabelText(window, IDC_SIZE)));
    Prompt::TakeShown();

    QVERIFY(TriggerAction(window, ID_APPLY_CHANGES));  // the text as shown, cut
    QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Pre-Write Error"));
    QCOMPARE(shown[0].text, QString::fromLatin1(qm::kTextCutMessage));
    QVERIFY2(ReadBytes(path, 0, bytes.size() + 1) == bytes, "the cut text was written");
}

QTEST_MAIN(HostileImageTest)
#include "HostileImageTest.moc"
