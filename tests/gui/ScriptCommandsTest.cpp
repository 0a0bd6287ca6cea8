// File > Export Script... and File > Import Script... as a translator uses
// them: the format by the Save dialog's file type, the round trip, the
// preview's counts and reasons, Cancel at every point before a write, and a
// write that fails partway.

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTableWidget>
#include <algorithm>
#include <map>

#include "actions/edit/PreWriteCheck.h"
#include "actions/fit/References.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "tests/gui/FaultInjection.h"
#include "tests/gui/GuiTestSupport.h"

using namespace guitest;

namespace {

// Drives script export and import through the window's menu and compares what they did with the
// image file itself. A test makes an image, builds or exports a script, changes its translations,
// saves it, and imports it with the preview's answer arranged beforehand. What should have
// happened is read by ImageScript(), which opens the file anew and does not ask the window. Most
// tests also keep the image's bytes from before the import, so that a refusal, a cancel or a
// failure is seen to write nothing and a success to write nothing else.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The image's listing as the core builds it from the file as it is now.
qm::Script ImageScript(const QString& path, qm::ListingMode mode = qm::ListingMode::PointerTable) {
    // Opened read-only and apart from the window's own session, so the listing shows what is on
    // disk. An image that cannot be opened gives an empty script.
    qm::OpenRomResult open = qm::OpenRom(Local(path), qm::RomImage::Access::ReadOnly);
    if (!open.ok) return {};
    // The session takes the image over and closes with this function, so no second handle on the
    // file is left while the window writes to it.
    qm::Session session(std::move(open.image));
    qm::LabelList labels;
    qm::FillListing(session, mode, labels);
    return qm::BuildScript(session, mode, session.EntryTable.entries);
}

qm::Script ReadScript(const QString& path, qm::ScriptFormat format) {
    qm::ScriptRead read = qm::ReadScriptFile(Local(path), format);
    if (!read.ok) qWarning("%s", read.message.c_str());
    return std::move(read.value);
}

bool SaveScript(const QString& path, const qm::Script& script, qm::ScriptFormat format) {
    const qm::Valued<std::string> text = qm::FormatScript(script, format, qm::PoHeader{});
    // When formatting failed there is no text to save, and its own message is passed on in place
    // of a saving error.
    const qm::Result saved =
        text.ok ? qm::SaveScriptFile(Local(path), text.value) : qm::Result(text);
    if (!saved.ok) qWarning("%s", saved.message.c_str());
    return saved.ok;
}

// A change of a string that fits it; strings alike get the same one, so
// records sharing a string agree on it.
std::string Translated(const qm::ScriptEntry& entry) {
    // The hash depends on the original alone, and % 1000 keeps it to three digits, so the text
    // runs from "T0[02]" to "T999[02]".
    const std::string text =
        "T" + std::to_string(std::hash<std::string>{}(entry.original) % 1000) + "[02]";
    // "[02]" is four characters for one byte, hence the - 3: "T999[02]" is 8 characters and 5
    // bytes, so a string of 4 bytes gets no translation. An empty result stands for an entry left
    // untranslated.
    if (entry.cut || entry.size < static_cast<int32_t>(text.size() - 3)) return "";
    // A translation equal to the original would change nothing and be counted as unchanged, so it
    // is left out of what the tests expect to be written.
    return text == entry.original ? "" : text;
}

// Rows whose strings have room for a short text, are listed once and hold
// no codes but breaks and waits (so a plain text draws no warning).
std::vector<size_t> RoomyRows(const qm::Script& script, size_t count) {
    // Counts the records for each pointer over the whole script first, because a row can share its
    // string with one that comes later.
    std::map<int32_t, int> uses;
    for (const qm::ScriptEntry& e : script) ++uses[e.pointer];
    std::vector<size_t> rows;
    // Gives the rows in rising order and at most count of them. There may be fewer, so the callers
    // check the size before they index the result.
    for (size_t i = 0; i < script.size() && rows.size() < count; ++i)
        if (!script[i].cut && script[i].size >= 8 && uses[script[i].pointer] == 1 &&
            !qm::CheckBeforeWriting(script[i].original, "x[02]").codes.differ)
            rows.push_back(i);
    return rows;
}

std::string TooLarge(const qm::ScriptEntry& entry) {
    // The string's size plus 4 letters plus one byte for [02] is 5 too many: for 8 bytes, 12
    // letters and the end make 13.
    return std::string(static_cast<size_t>(entry.size + 4), 'a') + "[02]";
}

// What the preview showed, read off its controls.
struct Shown {
    // Stays false when no preview came, which is how a test tells an import stopped early from one
    // that showed the preview and was cancelled there.
    bool seen = false;
    QString inPlace, relocated, refused, unchanged;
    QStringList reasons;  // "identifier\twhat happens", the entries not written in place
    bool importEnabled = false;
};

// Answers the preview, keeping what it showed.
void AnswerPreview(Shown* shown, bool import) {
    // The handler runs while the menu action does, so *shown must outlive that call. Everything is
    // read before the answer is returned, while the dialog's controls still exist.
    Prompt::SetNextDialogHandler([shown, import](QDialog& dialog) {
        shown->seen = true;
        const auto count = [&](const char* name) {
            const QLabel* label = dialog.findChild<QLabel*>(QLatin1String(name));
            // Not a number, so a count whose label is missing cannot match any expected value by
            // chance.
            return label ? label->text() : QStringLiteral("<none>");
        };
        shown->inPlace = count("inPlace");
        shown->relocated = count("relocated");
        shown->refused = count("refused");
        shown->unchanged = count("unchanged");
        shown->reasons = PreviewReasons(dialog);
        const auto* button = dialog.findChild<QPushButton*>(QStringLiteral("import"));
        shown->importEnabled = button && button->isEnabled();
        // A user cannot press a disabled Import button, so the preview is then rejected even when
        // the test asked to import.
        return import && shown->importEnabled ? QDialog::Accepted : QDialog::Rejected;
    });
}

// Import Script... of path, the preview answered (Import when import) and
// what it showed kept in *shown.
bool ImportThroughMenu(CEditorDlg& window, const QString& path, Shown* shown, bool import = true) {
    // Both answers are set before the action is triggered, since the file dialog and the preview
    // run inside it and are over when it returns.
    AnswerPreview(shown, import);
    Prompt::SetNextFileName(path);
    return TriggerAction(window, ID_IMPORT_SCRIPT);
}

// Cancels the progress dialog of one stage as soon as it shows.
class CancelStage : public QObject {
public:
    explicit CancelStage(QString label) : label_(std::move(label)) {
        // Watches the whole application, because the progress dialog is made inside the import,
        // where the test cannot reach it.
        qApp->installEventFilter(this);
    }
    // The filter is taken off again, so a later progress dialog with the same label is left alone.
    ~CancelStage() override { qApp->removeEventFilter(this); }
    // Lets a test make sure that the stage came at all; without it, a label that no longer matches
    // would look like a cancel that worked.
    bool cancelled = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<QProgressDialog*>(watched);
        // The label tells the stages apart, so the ones before the chosen stage run to their end.
        if (progress && event->type() == QEvent::Show && progress->labelText() == label_) {
            progress->cancel();
            cancelled = true;
        }
        // The event goes on to the dialog in either case; the filter looks at it and does not
        // swallow it.
        return false;
    }

private:
    QString label_;
};

}  // namespace

// The tests share no image: each makes its own in a local folder, so they may write to it and run
// in any order. A new Scope surrounds each test function and each row of its data.
class ScriptCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void exportByFileType_data();
    void exportByFileType();
    void exportAsksBeforeReplacing_data();
    void exportAsksBeforeReplacing();
    void exportRefusals_data();
    void exportRefusals();
    void exportThroughLinks_data();
    void exportThroughLinks();
    void roundTrip_data();
    void roundTrip();
    void previewCountsAndReasons();
    void previewListsKindsAndShowsARow();
    void previewSaysWhyAMoveIsRefused_data();
    void previewSaysWhyAMoveIsRefused();
    void importRefusals_data();
    void importRefusals();
    void importNotARegularFile_data();
    void importNotARegularFile();
    void otherListing();
    void tooLarge_data();
    void tooLarge();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failedWriteImportsNothing();

private:
    std::optional<guitest::TestScope> Scope;
};

void ScriptCommandsTest::exportByFileType_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<bool>("raw");  // the raw text listing, not the pointer table
    const QString po = QStringLiteral("Gettext PO (*.po)"), csv = QStringLiteral("CSV (*.csv)");
    QTest::newRow("PO by type") << "script" << po << "script.po" << false << false;
    QTest::newRow("CSV by type") << "script" << csv << "script.csv" << true << false;
    // An extension that was typed wins over the file type chosen in the dialog.
    QTest::newRow("CSV typed, PO type") << "script.csv" << po << "script.csv" << true << false;
    // The typed extension counts in capitals too, and it is kept as typed instead of being lowered
    // or followed by a second one.
    QTest::newRow("PO typed, CSV type") << "script.PO" << csv << "script.PO" << false << false;
    QTest::newRow("raw listing, CSV") << "raw" << csv << "raw.csv" << true << true;
}

void ScriptCommandsTest::exportByFileType() {
    QFETCH(QString, typed);
    QFETCH(QString, type);
    QFETCH(QString, written);
    QFETCH(bool, csv);
    QFETCH(bool, raw);
    const qm::ListingMode mode = raw ? qm::ListingMode::RawText : qm::ListingMode::PointerTable;
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    if (raw) QVERIFY(TriggerAction(window, ID_RAW_TEXT_LISTING));
    const QByteArray before = WholeFile(image);
    // Drops what was shown while the image was opened, so that the entries below can be counted
    // from zero.
    Prompt::TakeShown();

    Prompt::SetNextFileName(folder.Path(typed));
    Prompt::SetNextFileType(type);
    QVERIFY(TriggerAction(window, ID_EXPORT_SCRIPT));
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    // The Save dialog and the report, with no question between them, since the file does not exist
    // yet.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Prompt::Shown::Kind::SaveFile);
    // The suggested name is the image's with .po, in every row of the data, whatever type is then
    // chosen.
    QCOMPARE(shown[0].text, folder.Path(QStringLiteral("image.po")));
    const int rows = window.List()->model()->rowCount();
    QCOMPARE(shown[1].text, QStringLiteral("Exported %1 strings of the %2 listing to %3.")
                                .arg(rows)
                                .arg(QLatin1String(raw ? "raw text" : "pointer table"))
                                .arg(written));

    const qm::Script script =
        ReadScript(folder.Path(written), csv ? qm::ScriptFormat::Csv : qm::ScriptFormat::Po);
    const qm::Script listed = ImageScript(image, mode);
    // The sizes must agree before the loop indexes both scripts by the same i. The order has to
    // agree as well, since entries are compared place by place.
    QCOMPARE(script.size(), listed.size());
    for (size_t i = 0; i < script.size(); ++i) {
        QCOMPARE(script[i].id, listed[i].id);
        QCOMPARE(script[i].original, listed[i].original);
        // A fresh export carries no translations; a copy of the original there would look like
        // finished work.
        QVERIFY(script[i].translation.empty());
    }
    QVERIFY(WholeFile(image) == before);
}

void ScriptCommandsTest::exportAsksBeforeReplacing_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

// The Save dialog asked about "script", not about "script.po", the file the
// file type's extension makes of it: the window asks about that one.
void ScriptCommandsTest::exportAsksBeforeReplacing() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    const QString existing = folder.Path(QStringLiteral("script.po"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
    // Closed before the export, so that the text is on disk and no open handle of the test's
    // stands in the way.
    file.close();
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    Prompt::TakeShown();

    Prompt::SetNextFileName(folder.Path(QStringLiteral("script")));
    Prompt::SetNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(TriggerAction(window, ID_EXPORT_SCRIPT));
    const QList<Prompt::Shown> messages = Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages[0].text,
             QStringLiteral("script.po already exists.\nDo you want to replace it?"));
    // With Yes the question is followed by the report; with No the question is the end of it.
    QCOMPARE(messages.size(), replaced ? 2 : 1);
    QCOMPARE(WholeFile(existing) == "kept\n", !replaced);
}

void ScriptCommandsTest::exportRefusals_data() {
    QTest::addColumn<QString>("name");  // "" for the image itself
    QTest::addColumn<QString>("reason");
    // The image is itself a file that exists, so a plain yes-or-no question about replacing it
    // would not be enough; the export has to refuse it outright.
    QTest::newRow("onto the image") << QString() << "Nothing was written.";
    QTest::newRow("into a missing folder") << "missing/script.po"
                                           << "Cannot write";
}

void ScriptCommandsTest::exportRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();

    Prompt::SetNextFileName(name.isEmpty() ? image : folder.Path(name));
    QVERIFY(TriggerAction(window, ID_EXPORT_SCRIPT));
    const QList<Prompt::Shown> messages = Messages();
    // The refusal is the one message: no question about replacing the file comes before it.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Export Script Failed"));
    QCOMPARE(messages[0].icon, PromptIcon::Warning);
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QVERIFY(WholeFile(image) == before);
}

void ScriptCommandsTest::exportThroughLinks_data() {
    QTest::addColumn<QString>("link");  // made in the image's folder
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("exported");
    // A link at the script's name with .part added, beside the file that was asked for. Opening
    // that name for writing would follow the link into the image.
    QTest::newRow(".part to the image") << "script.po.part"
                                        << "image.smc" << true;
    QTest::newRow(".part to another file") << "script.po.part"
                                           << "other.txt" << true;
    QTest::newRow("the name to another file") << "script.po"
                                              << "other.txt" << true;
    // Refused, because here the name given leads to the open image itself; in the rows above it is
    // a new file or leads to another one.
    QTest::newRow("the name to the image") << "script.po"
                                           << "image.smc" << false;
}

// A link at the script's name or beside it is never written through: the
// export is a file of its own, or refused when it would be the image.
void ScriptCommandsTest::exportThroughLinks() {
    QFETCH(QString, link);
    QFETCH(QString, to);
    QFETCH(bool, exported);
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    const QString other = folder.Path(QStringLiteral("other.txt"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
    file.close();
    // The target is a bare name, which a symbolic link resolves from the folder it lies in, so it
    // reaches the file made beside it.
    QVERIFY(QFile::link(to, folder.Path(link)));
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();

    const QString script = folder.Path(QStringLiteral("script.po"));
    Prompt::SetNextFileName(script);
    Prompt::SetNextAnswer(QMessageBox::Yes);  // to replace what is there
    QVERIFY(TriggerAction(window, ID_EXPORT_SCRIPT));
    const QList<Prompt::Shown> messages = Messages();
    QVERIFY(!messages.isEmpty());
    // The last message is taken because a question about replacing the file may come before it.
    QVERIFY2(messages.last().text.startsWith(exported ? QLatin1String("Exported ")
                                                      : QLatin1String("")) &&
                 messages.last().text.contains(exported ? QLatin1String("strings")
                                                        : QLatin1String("is the open image")),
             qPrintable(messages.last().text));
    QVERIFY2(WholeFile(image) == before, "the export went into the image");
    // Checked in every row: following the link would have left the script in this file.
    QCOMPARE(WholeFile(other), QByteArray("kept\n"));
    if (exported) {
        // The link at the script's name has been replaced by a file, not written through; the
        // entries in it are then counted against the image's.
        QVERIFY(!QFileInfo(script).isSymLink());
        QCOMPARE(ReadScript(script, qm::ScriptFormat::Po).size(), ImageScript(image).size());
    }
}

void ScriptCommandsTest::roundTrip_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");
    QTest::newRow("PO") << "Gettext PO (*.po)"
                        << "script.po" << false;
    QTest::newRow("CSV") << "CSV (*.csv)"
                         << "script.csv" << true;
}

// Export, translate every entry in the file, import: every string reads
// back as its translation, nothing else changed, and the row stays.
void ScriptCommandsTest::roundTrip() {
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, csv);
    const qm::ScriptFormat format = csv ? qm::ScriptFormat::Csv : qm::ScriptFormat::Po;
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QString file = folder.Path(name);
    Prompt::SetNextFileName(file);
    Prompt::SetNextFileType(type);
    QVERIFY(TriggerAction(window, ID_EXPORT_SCRIPT));

    qm::Script script = ReadScript(file, format);
    // Read from the image before the import, so its pointers and sizes describe the strings as
    // they were.
    const qm::Script listed = ImageScript(image);
    QCOMPARE(script.size(), listed.size());
    // The translations and the bytes they may change come from the image's
    // listing: a file keeps no pointers.
    std::map<std::string, std::string> wanted;
    // One flag for each byte of the file, false until a translated string claims it.
    std::vector<bool> mayChange(static_cast<size_t>(WholeFile(image).size()), false);
    for (size_t k = 0; k < script.size(); ++k) {
        const qm::ScriptEntry& entry = listed[k];
        const qint64 offset = qm::SnesToFileOffset(entry.pointer);
        // A pointer without a place in the file, or a string running past its end, gets no
        // translation; its offset would index outside the flags.
        if (offset < 0 || offset + entry.size > static_cast<qint64>(mayChange.size())) continue;
        script[k].translation = Translated(entry);
        if (script[k].translation.empty()) continue;
        wanted[entry.id] = script[k].translation;
        // The whole string is marked, not just the translation's length, so bytes behind a shorter
        // text may change as well.
        for (int32_t i = 0; i < entry.size; ++i) mayChange[static_cast<size_t>(offset + i)] = true;
    }
    // Keeps the test meaningful: if most entries had no translation, the import would have little
    // to prove.
    QVERIFY(wanted.size() > script.size() / 2);
    QVERIFY(SaveScript(file, script, format));

    // A row other than the first, so that a list rebuilt by the import and sent back to its top
    // would be noticed at the end.
    const int row = 7;
    window.SelectEntry(row);
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Shown shown;
    QVERIFY(ImportThroughMenu(window, file, &shown));

    QVERIFY(shown.seen);
    // What got no translation has to be counted as unchanged; together with those written in place
    // this makes up the whole file.
    const qint64 unchanged = static_cast<qint64>(script.size() - wanted.size());
    QCOMPARE(shown.inPlace, QString::number(wanted.size()));
    QCOMPARE(shown.refused, QStringLiteral("0"));
    QCOMPARE(shown.unchanged, QString::number(unchanged));
    QCOMPARE(shown.reasons, QStringList());
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Import Script"));
    // The translations leave out the strings' codes: written, each with a warning.
    const QRegularExpression totals(
        QStringLiteral("^imported %1, relocated 0, warned [1-9][0-9]*, refused 0, unchanged %2$")
            .arg(wanted.size())
            .arg(unchanged));
    // The number of warnings is matched as any number above zero, because it depends on which
    // strings hold codes. The other totals must be exact, and ^ and $ leave no room for more text.
    QVERIFY2(totals.match(messages[0].text).hasMatch(), qPrintable(messages[0].text));

    for (const qm::ScriptEntry& entry : ImageScript(image))
        if (const auto it = wanted.find(entry.id); it != wanted.end())
            QCOMPARE(entry.original, it->second);
    const QByteArray after = WholeFile(image);
    // Equal sizes are needed before the loop indexes before and mayChange with positions in after.
    QCOMPARE(after.size(), before.size());
    qint64 stray = 0;
    for (qsizetype i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && !mayChange[static_cast<size_t>(i)]) ++stray;
    // The stray bytes are counted and compared once, which spares a comparison macro for each byte
    // of the image.
    QCOMPARE(stray, 0);

    QCOMPARE(window.GetCurrentEntry(), row);
    const std::string& shownRow = script[static_cast<size_t>(row)].translation;
    // Row 7 may have had no room for a translation. Then there is no new text to look for, and the
    // selected row is all that is checked.
    if (!shownRow.empty()) QCOMPARE(window.GetEditText(), shownRow);
}

// One entry per reason, the refused ones first: each is in the table with
// its reason, and the entry after them is written all the same.
void ScriptCommandsTest::previewCountsAndReasons() {
    struct Case {
        std::string id;           // "" for the case's row
        std::string original;     // "" for the image's text
        std::string translation;  // "@" for a text too large by 5 bytes
        const char* reason;       // nullptr: written in place
    };
    // In the Latin-1 case the text holds the one byte E9, while the reason shown holds the same
    // letter as UTF-8, C3 A9. The column counts from 1: C, a, then the letter at 3.
    const Case kCases[] = {
        {"tpt FFFFFF", "Nothing[02]", "Rien[02]", "not found"},
        {"", "An older text[02]", "Neu[02]", "changed since export"},
        {"", "", "Br[acket[02]", "refused: bracket error"},
        {"", "", "Ca\xE9[02]", "refused: character '\xC3\xA9' at column 3"},
        {"", "", "@", "refused: too large by 5 bytes"},
        {"", "", "Fine[02]", nullptr},
    };
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    const qm::Script listed = ImageScript(image);
    // The rows come in rising order, so the cases keep their order in the file and the reasons can
    // be collected in one pass.
    const std::vector<size_t> rows = RoomyRows(listed, std::size(kCases));
    QCOMPARE(rows.size(), std::size(kCases));
    // Begins as the whole listing without translations, so every entry outside the cases has to
    // end up as unchanged.
    qm::Script file = listed;
    QStringList reasons;
    size_t fineRow = 0;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const Case& c = kCases[k];
        qm::ScriptEntry& entry = file[rows[k]];
        // Changed before the reason is put together below, because the preview names the entry by
        // the identifier the file gives, not by the one its row has in the image.
        if (!c.id.empty()) entry.id = c.id;
        if (!c.original.empty()) entry.original = c.original;
        // entry still has its size from the image's listing, which is what the 5 bytes too many
        // are measured from.
        entry.translation = c.translation == "@" ? TooLarge(entry) : c.translation;
        if (c.reason)
            reasons << QString::fromStdString(entry.id) + '\t' + QString::fromUtf8(c.reason);
        else
            fineRow = rows[k];
    }
    const QString path = folder.Path(QStringLiteral("cases.po"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Po));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Shown shown;
    QVERIFY(ImportThroughMenu(window, path, &shown));

    QVERIFY(shown.seen);
    const qint64 unchanged = static_cast<qint64>(file.size() - std::size(kCases));
    QCOMPARE(shown.inPlace, QStringLiteral("1"));
    QCOMPARE(shown.relocated, QStringLiteral("0"));
    // An identifier that is not found and a string changed since the export count as refused too,
    // along with the three whose text cannot be used.
    QCOMPARE(shown.refused, QStringLiteral("5"));
    QCOMPARE(shown.unchanged, QString::number(unchanged));
    QCOMPARE(shown.reasons, reasons);
    const QList<Prompt::Shown> messages = Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text,
             QStringLiteral("imported 1, relocated 0, warned 0, refused 5, unchanged %1")
                 .arg(unchanged));

    const qm::Script now = ImageScript(image);
    QCOMPARE(now[fineRow].original, std::string("Fine[02]"));
    QByteArray expected = before;
    const QByteArray fine = Chars("Fine") + '\x02';
    // As many bytes are replaced as are put in, so the expected file keeps its size. "Fine[02]"
    // takes 5 bytes, and what the old string held behind them has to stay.
    expected.replace(qm::SnesToFileOffset(listed[fineRow].pointer), fine.size(), fine);
    QVERIFY2(WholeFile(image) == expected, "bytes outside the written entry changed");
}

// The preview lists refused entries first, then the warned, those written
// in place, then the fuzzy ones, each with its line as the window counts lines. By
// keyboard: Alt+S reaches the filter, which shows one kind at a time; Tab
// the list, where Enter shows a row's string in the window, as a double
// click does, and the preview stays open.
void ScriptCommandsTest::previewListsKindsAndShowsARow() {
    struct Case {
        const char* translation;  // "@" for a text too large by 5 bytes
        bool fuzzy;
        const char* reason;
    };
    const Case kCases[] = {
        {"Fine[02]", false, "written in place"},
        {"Br[acket[02]", false, "refused: bracket error"},
        {"Flou[02]", true, "fuzzy, not imported"},
        {"@", false, "refused: too large by 5 bytes"},
        {"Also fine[02]", false, "written in place"},
        {"Odd[1C 02 05][02]", false, "warning: codes differ ([1C 02 05] added)"},
    };
    // Indexes into kCases in the order of the preview: the refused 1 and 3, the warned 5, the ones
    // written in place 0 and 4, then the fuzzy 2. Within a kind the order of the file is kept.
    const int kListOrder[] = {1, 3, 5, 0, 4, 2};
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    const qm::Script listed = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(listed, std::size(kCases));
    QCOMPARE(rows.size(), std::size(kCases));
    // Holds the cases and nothing else, which is why the count of unchanged entries is expected to
    // be 0.
    qm::Script file;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        file.push_back(listed[rows[k]]);
        file.back().translation = std::string(kCases[k].translation) == "@"
                                      ? TooLarge(listed[rows[k]])
                                      : kCases[k].translation;
    }
    qm::Valued<std::string> made = qm::FormatScript(file, qm::ScriptFormat::Po, qm::PoHeader{});
    QVERIFY(made.ok);
    std::string& text = made.value;
    // The flag is a comment line of the PO format and belongs to the entry that follows it, so it
    // goes right before that entry's msgctxt.
    for (size_t k = 0; k < std::size(kCases); ++k)
        if (kCases[k].fuzzy) text.insert(text.find("msgctxt \"" + file[k].id + "\""), "#, fuzzy\n");
    const QString path = folder.Path(QStringLiteral("kinds.po"));
    QVERIFY(qm::SaveScriptFile(Local(path), text).ok);
    QStringList expected;
    for (const int k : kListOrder) {
        // The window counts lines from 1, rows from 0. The text is shown up to 40 characters and
        // then an ellipsis: for a string of 33 bytes the text too large for it is 37 letters and
        // "[02]", 41 characters, so it is cut.
        const qm::ScriptEntry& entry = file[static_cast<size_t>(k)];
        expected << QString::number(entry.row + 1) + '\t' + QString::fromStdString(entry.id) +
                        '\t' + QLatin1String(kCases[k].reason) + '\t' +
                        QString::fromLatin1(entry.translation.substr(0, 40)) +
                        (entry.translation.size() > 40 ? QStringLiteral("\u2026") : QString());
    }

    CEditorDlg window;
    // The window is shown, as the preview is below, because focus and real key presses need
    // windows on the screen.
    window.show();
    QVERIFY(OpenThroughMenu(window, image));
    window.SelectEntry(0);
    const QByteArray before = WholeFile(image);
    // Filled by the handler and compared after the import has returned. The comparison macros
    // leave their function with a plain return, which a handler that returns an int cannot
    // contain.
    QStringList all, refused, inPlace;
    QString fuzzy, unchanged;
    int afterEnter = -1, afterDoubleClick = -1;
    bool stayedOpen = false;
    Prompt::SetNextDialogHandler([&](QDialog& dialog) {
        all = PreviewRows(dialog);
        fuzzy = dialog.findChild<QLabel*>(QStringLiteral("fuzzy"))->text();
        unchanged = dialog.findChild<QLabel*>(QStringLiteral("unchanged"))->text();
        dialog.show();
        // Keys go to the control with the focus, and without an active window there is none.
        // Giving up here leaves the results at their first values, and the comparisons below
        // report it.
        if (!QTest::qWaitForWindowActive(&dialog)) return int(QDialog::Rejected);
        auto* filter = dialog.findChild<QComboBox*>(QStringLiteral("filter"));
        auto* list = dialog.findChild<QTableView*>(QStringLiteral("reasons"));
        QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
        // The shortcut has to have moved the focus before the next key is sent; otherwise the
        // filter would be changed without proof that the keyboard reaches it.
        if (QApplication::focusWidget() != filter) return int(QDialog::Rejected);
        QTest::keyClick(filter, Qt::Key_Down);  // from all entries to the refused ones
        refused = PreviewRows(dialog);
        QTest::keyClick(filter, Qt::Key_Tab);
        if (QApplication::focusWidget() != list) return int(QDialog::Rejected);
        QTest::keyClick(list, Qt::Key_Down);
        // The first Down makes the first row current and the second one the row after it, so Enter
        // is pressed on the second refused entry, case 3.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        // Read while the preview is still open: the window behind it has to have moved already,
        // not once the dialog is gone.
        afterEnter = window.GetCurrentEntry();
        filter->setCurrentIndex(filter->findText(QStringLiteral("Written in place (2)")));
        inPlace = PreviewRows(dialog);
        // The second row of those written in place is case 4, a different one from the row Enter
        // showed, so the double click has to move the window again.
        const QRect second = list->visualRect(list->model()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        afterDoubleClick = window.GetCurrentEntry();
        // Visible and without a result: neither Enter nor the double click may have pressed a
        // button of the dialog.
        stayedOpen = dialog.isVisible() && dialog.result() == 0;
        return int(QDialog::Rejected);
    });
    Prompt::SetNextFileName(path);
    QVERIFY(TriggerAction(window, ID_IMPORT_SCRIPT));

    QCOMPARE(all, expected);
    QCOMPARE(refused, expected.mid(0, 2));
    // Items 3 and 4 of the expected rows, after two refused and one warned.
    QCOMPARE(inPlace, expected.mid(3, 2));
    QCOMPARE(fuzzy, QStringLiteral("1"));
    QCOMPARE(unchanged, QStringLiteral("0"));
    QCOMPARE(afterEnter, file[3].row);
    QCOMPARE(afterDoubleClick, file[4].row);
    QVERIFY(stayedOpen);
    QVERIFY2(WholeFile(image) == before, "Cancel wrote to the image");
}

void ScriptCommandsTest::previewSaysWhyAMoveIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("two records on one string, translated differently") << "shared";
    QTest::newRow("longer than the edit box holds") << "long";
    QTest::newRow("a raw string nothing points to") << "lonely";
}

// On an expanded image, where each of them would find free space: the
// preview lists the refusal, and Import writes only the entry that fits.
void ScriptCommandsTest::previewSaysWhyAMoveIsRefused() {
    QFETCH(QString, kind);
    ImageFolder folder;
    qm::build::ImageOptions options;
    options.expanded = true;
    // Only the shared case asks for two records on one string; the other two use the builder's
    // usual pointers.
    options.sharedString = kind == QLatin1String("shared");
    const QString image = folder.Make(QStringLiteral("image.smc"), options);
    QVERIFY(!image.isEmpty());
    const qm::ListingMode mode =
        kind == QLatin1String("lonely") ? qm::ListingMode::RawText : qm::ListingMode::PointerTable;
    const qm::Script listed = ImageScript(image, mode);
    qm::Script file = listed;
    // Taken before any case is set up. Rows that share a string are passed over by RoomyRows(), so
    // in the shared case this cannot be row 0 or 1.
    const std::vector<size_t> rows = RoomyRows(listed, 1);
    QCOMPARE(rows.size(), size_t{1});
    file[rows[0]].translation = "Fine[02]";
    QStringList reasons;
    if (kind == QLatin1String("shared")) {
        // Makes sure that the image has what the case relies on, so that a builder which no longer
        // shares the string fails here and not in the preview's reasons.
        QCOMPARE(listed[0].pointer, listed[1].pointer);
        file[0].translation = TooLarge(listed[0]);
        // This text would fit where it is, but the string cannot become both it and the longer one
        // of row 0, so both records are refused, each with the same reason.
        file[1].translation = "Z[02]";
        const QString why =
            QStringLiteral(
                "\trefused: %1 and %2 share one string and have "
                "different translations")
                .arg(QString::fromStdString(listed[0].id), QString::fromStdString(listed[1].id));
        reasons << QString::fromStdString(listed[0].id) + why
                << QString::fromStdString(listed[1].id) + why;
    } else if (kind == QLatin1String("long")) {
        // Any row will do but the one with the text that fits, which must stay importable.
        const size_t row = rows[0] == 0 ? 1 : 0;
        // One character over the limit of 4000. The reason is expected to be the length alone,
        // with nothing about the string's own size.
        file[row].translation = std::string(4001, 'a');
        reasons << QString::fromStdString(listed[row].id) +
                       QStringLiteral("\trefused: longer than 4000 characters");
    } else {
        // 0 stands for none found, so the search begins at row 1 and the check after it asks for
        // more than 0.
        size_t lonely = 0;
        {
            // The inner block closes this handle on the image before the window opens the file for
            // its import.
            qm::OpenRomResult open = qm::OpenRom(Local(image), qm::RomImage::Access::ReadOnly);
            QVERIFY(open.ok);
            // Looks for the first whole string that no reference is found for, leaving out the row
            // that gets the text that fits.
            for (size_t i = 1; i < listed.size() && lonely == 0; ++i)
                if (i != rows[0] && !listed[i].cut &&
                    !qm::FindReferences(*open.image, qm::SnesAddress(listed[i].pointer)).ok)
                    lonely = i;
        }
        QVERIFY(lonely > 0);
        file[lonely].translation = TooLarge(listed[lonely]);
        reasons << QString::fromStdString(listed[lonely].id) +
                       QStringLiteral(
                           "\trefused: too large by 5 bytes; Nothing points to the "
                           "start of this string, so a moved copy would never be "
                           "shown");
    }
    const QString path = folder.Path(QStringLiteral("cases.po"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Po));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Shown shown;
    QVERIFY(ImportThroughMenu(window, path, &shown));

    QVERIFY(shown.seen);
    QCOMPARE(shown.reasons, reasons);
    QCOMPARE(shown.inPlace, QStringLiteral("1"));
    QCOMPARE(shown.relocated, QStringLiteral("0"));
    QCOMPARE(shown.refused, QString::number(reasons.size()));
    // A refusal does not hold up the rest: with one entry that can be written, the import must
    // remain possible.
    QVERIFY(shown.importEnabled);
    QByteArray expected = before;
    const QByteArray fine = Chars("Fine") + '\x02';
    // The expected file differs from the old one by "Fine[02]" at its place alone, so a moved copy
    // in the free space would show up too.
    expected.replace(qm::SnesToFileOffset(listed[rows[0]].pointer), fine.size(), fine);
    QVERIFY2(WholeFile(image) == expected, "a refused entry was written");
}

void ScriptCommandsTest::importRefusals_data() {
    QTest::addColumn<QStringList>("ids");  // "" for a file that is no PO file at all
    QTest::addColumn<QString>("reason");
    // Here the reason is expected to name the file, since it has no entry that could be named
    // instead.
    QTest::newRow("not a script") << QStringList{QString()} << "script.po";
    // The identifier's first word tells which listing an entry belongs to; this listing exists in
    // an expanded image alone, and the test's image is not one.
    QTest::newRow("expanded listing, short image")
        << QStringList{QStringLiteral("exp $F00000")} << "this image is not expanded";
    // The two entries are valid by themselves, but one import works on one listing.
    QTest::newRow("two listings") << QStringList{QStringLiteral("tpt 0F8BA3"),
                                                 QStringLiteral("raw $C51B12")}
                                  << "The file mixes listings";
    // With one identifier twice there is no telling which translation is meant, so the whole file
    // is refused and the message names the identifier.
    QTest::newRow("an identifier twice")
        << QStringList{QStringLiteral("raw $C51B12"), QStringLiteral("raw $C51B12")}
        << "raw $C51B12";
}

// A file the window cannot import is refused before any question or
// preview, and nothing is written.
void ScriptCommandsTest::importRefusals() {
    QFETCH(QStringList, ids);
    QFETCH(QString, reason);
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    // CSV for the rest: gettext itself refuses a PO file that names an entry twice.
    const bool garbage = ids == QStringList{QString()};
    const QString path =
        folder.Path(garbage ? QStringLiteral("script.po") : QStringLiteral("script.csv"));
    if (garbage) {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The quoted string is not closed, which breaks the PO syntax on the first line.
        broken.write("msgid \"open\n");
    } else {
        qm::Script file;
        for (const QString& id : ids) {
            qm::ScriptEntry entry;
            entry.id = id.toStdString();
            // The text need not match the image, because the refusals tested here come before any
            // entry is compared with it.
            entry.original = "Old[02]";
            entry.translation = "New[02]";
            file.push_back(entry);
        }
        QVERIFY(SaveScript(path, file, qm::ScriptFormat::Csv));
    }
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Prompt::SetNextFileName(path);
    QVERIFY(TriggerAction(window, ID_IMPORT_SCRIPT));

    // All that was shown is taken, not the messages alone, so that a preview or another dialog
    // before the refusal would change the count.
    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);  // the Open dialog and the refusal
    QCOMPARE(shown[1].kind, Prompt::Shown::Kind::Message);
    QCOMPARE(shown[1].caption, QStringLiteral("Import Script Failed"));
    QVERIFY2(shown[1].text.contains(reason), qPrintable(shown[1].text));
    QVERIFY2(shown[1].text.endsWith(QStringLiteral("Nothing was imported.")),
             qPrintable(shown[1].text));
    QVERIFY(WholeFile(image) == before);
}

void ScriptCommandsTest::importNotARegularFile_data() {
    QTest::addColumn<QString>("name");  // made in the folder; or a path of its own
    QTest::addColumn<QString>("says");
    QTest::newRow("FIFO as PO") << "fifo.po"
                                << "it is a named pipe (FIFO), not a regular file";
    QTest::newRow("FIFO as CSV") << "fifo.csv"
                                 << "it is a named pipe (FIFO), not a regular file";
    // An absolute path is used as it stands; the other names are made in the test's folder.
    QTest::newRow("device") << "/dev/zero"
                            << "it is a character device, not a regular file";
    // The name ends in .po, so it passes for a script by its extension and has to be found out by
    // what it is.
    QTest::newRow("folder as PO") << "folder.po"
                                  << "Is a directory";
}

// A FIFO once blocked the window for ever and /dev/zero filled its memory:
// each is refused by name at once, before any question, and nothing is written.
void ScriptCommandsTest::importNotARegularFile() {
    QFETCH(QString, name);
    QFETCH(QString, says);
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    QString path = name;
    if (!name.startsWith(QLatin1Char('/'))) {
        path = folder.Path(name);
        // mkfifo takes bytes, so the path is turned into the file system's encoding first.
        const QByteArray native = QFile::encodeName(path);
        if (name.startsWith(QLatin1String("fifo")))
            QCOMPARE(mkfifo(native.constData(), 0600), 0);  // no writer
        else
            QVERIFY(QDir().mkdir(path));
    }
    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Prompt::SetNextFileName(path);
    QVERIFY(TriggerAction(window, ID_IMPORT_SCRIPT));

    const QList<Prompt::Shown> shown = Prompt::TakeShown();
    QCOMPARE(shown.size(), 2);  // the Open dialog and the refusal
    QCOMPARE(shown[1].caption, QStringLiteral("Import Script Failed"));
    // The whole message is compared, with the full path and the kind of file, since "cannot read"
    // alone would not tell a user what is wrong.
    QCOMPARE(shown[1].text,
             QStringLiteral("Cannot read %1: %2\nNothing was imported.").arg(path, says));
    QVERIFY(WholeFile(image) == before);
}

// A file of the raw text listing, imported while the window shows the
// pointer table: the window moves to that listing and writes the entry.
void ScriptCommandsTest::otherListing() {
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    // Built from the raw text listing, so its entries carry that listing's identifiers, by which
    // the import has to recognise it.
    qm::Script file = ImageScript(image, qm::ListingMode::RawText);
    const std::vector<size_t> rows = RoomyRows(file, 1);
    QCOMPARE(rows.size(), size_t{1});
    file[rows[0]].translation = "Fine[02]";
    const QString path = folder.Path(QStringLiteral("raw.csv"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Csv));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    // Without this check the test could pass on a window that had the raw listing from the start.
    QCOMPARE(window.GetListingMode(), qm::ListingMode::PointerTable);
    Shown shown;
    QVERIFY(ImportThroughMenu(window, path, &shown));

    QCOMPARE(shown.inPlace, QStringLiteral("1"));
    QCOMPARE(window.GetListingMode(), qm::ListingMode::RawText);
    // The menu's mark has to follow a change that did not come from the menu.
    QVERIFY(FindAction(window, ID_RAW_TEXT_LISTING)->isChecked());
    QCOMPARE(ImageScript(image, qm::ListingMode::RawText)[rows[0]].original,
             std::string("Fine[02]"));
}

void ScriptCommandsTest::tooLarge_data() {
    QTest::addColumn<bool>("expanded");
    QTest::newRow("refused in a short image") << false;
    QTest::newRow("relocated in an expanded one") << true;
}

// A translation longer than its string moves to free space only where the
// expanded area gives some.
void ScriptCommandsTest::tooLarge() {
    QFETCH(bool, expanded);
    ImageFolder folder;
    qm::build::ImageOptions options;
    options.expanded = expanded;
    const QString image = folder.Make(QStringLiteral("image.smc"), options);
    QVERIFY(!image.isEmpty());
    qm::Script file = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(file, 1);
    QCOMPARE(rows.size(), size_t{1});
    qm::ScriptEntry& entry = file[rows[0]];
    entry.translation = TooLarge(entry);
    // A copy for the checks after the import. The original stays in entry, for the comparison of
    // the codes.
    const std::string translation = entry.translation;
    const QString path = folder.Path(QStringLiteral("long.csv"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Csv));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    Shown shown;
    QVERIFY(ImportThroughMenu(window, path, &shown));

    QVERIFY(shown.seen);
    QCOMPARE(shown.reasons.size(), 1);
    const QList<Prompt::Shown> messages = Messages();
    if (!expanded) {
        QCOMPARE(shown.reasons[0], QString::fromStdString(entry.id) +
                                       QStringLiteral("\trefused: too large by 5 bytes"));
        // The one entry that has a translation is refused, so there is nothing to import. The
        // helper then rejects the preview, and that is why no message follows.
        QVERIFY(!shown.importEnabled);
        QCOMPARE(messages.size(), 0);
        QVERIFY(WholeFile(image) == before);
        return;
    }
    // A relocated entry is counted as imported too, as the totals below show: imported 1,
    // relocated 1.
    QCOMPARE(shown.relocated, QStringLiteral("1"));
    QVERIFY2(shown.reasons[0].contains(QStringLiteral("\trelocated to $")),
             qPrintable(shown.reasons[0]));
    QCOMPARE(messages.size(), 1);
    // A warning when the translation leaves out a code of the string's.
    const bool warned = qm::CheckBeforeWriting(entry.original, translation).codes.differ;
    QVERIFY2(messages[0].text.startsWith(
                 QStringLiteral("imported 1, relocated 1, warned %1, refused 0").arg(int(warned))),
             qPrintable(messages[0].text));
    // Read through the pointer table from disk: the text is found only if the record was changed
    // to point to the new copy.
    QCOMPARE(ImageScript(image)[rows[0]].original, translation);
    // Where the preview said it would land.
    const qint64 destination = qm::SnesToFileOffset(
        static_cast<int32_t>(shown.reasons[0].section('$', 1).toUInt(nullptr, 16)));
    // The hex digits behind the $ of the preview's reason give the address it promised, and the
    // pointer now in the table has to lead to the same place in the file.
    QCOMPARE(qm::SnesToFileOffset(ImageScript(image)[rows[0]].pointer), destination);
}

void ScriptCommandsTest::cancelWritesNothing_data() {
    QTest::addColumn<QString>("stage");  // the progress to cancel; "" for none
    QTest::addColumn<bool>("editFirst");
    QTest::addColumn<bool>("previewed");
    QTest::newRow("Cancel in the preview") << QString() << false << true;
    // Cancelled before the preview is reached, as in the two rows below, so no preview may come.
    QTest::newRow("while reading") << "Reading the image's strings..." << false << false;
    QTest::newRow("while checking") << "Checking the entries..." << false << false;
    // This stage needs an entry that is too large and an image with an expanded area; the test
    // sets up both for every row.
    QTest::newRow("while finding free space") << "Finding free space..." << false << false;
    QTest::newRow("Cancel to the unapplied edit") << QString() << true << false;
}

void ScriptCommandsTest::cancelWritesNothing() {
    QFETCH(QString, stage);
    QFETCH(bool, editFirst);
    QFETCH(bool, previewed);
    ImageFolder folder;
    qm::build::ImageOptions options;
    options.expanded = true;
    const QString image = folder.Make(QStringLiteral("image.smc"), options);
    QVERIFY(!image.isEmpty());
    qm::Script file = ImageScript(image);
    const std::vector<size_t> rows = RoomyRows(file, 2);
    QCOMPARE(rows.size(), size_t{2});
    file[rows[0]].translation = "Fine[02]";
    // One entry that fits and one that has to move, so that every stage has something to do and
    // the preview has a relocation to show.
    file[rows[1]].translation = TooLarge(file[rows[1]]);
    const QString path = folder.Path(QStringLiteral("script.po"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Po));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    const QByteArray before = WholeFile(image);
    if (editFirst) {
        TypeOver(window, QStringLiteral("Typed[02]"));
        // The answer to the question about the unapplied edit, which comes before the script is
        // read any further. Cancel there has to stop the import, not just keep the edit.
        Prompt::SetNextAnswer(QMessageBox::Cancel);
    }
    Prompt::TakeShown();
    // Made after the image has been opened, so that the import's progress dialogs are the ones it
    // watches.
    std::optional<CancelStage> cancel;
    if (!stage.isEmpty()) cancel.emplace(stage);
    Shown shown;
    // With false the preview is cancelled if it comes. In the other rows the import ends earlier
    // and the handler set for the preview is not called.
    QVERIFY(ImportThroughMenu(window, path, &shown, false));

    // First makes sure that the stage was really reached and cancelled; otherwise the unchanged
    // image would prove nothing.
    if (cancel) QVERIFY(cancel->cancelled);
    QCOMPARE(shown.seen, previewed);
    if (previewed) QCOMPARE(shown.relocated, QStringLiteral("1"));
    const QList<Prompt::Shown> messages = Messages();
    // Cancelling is the user's own choice, so no message reports it. The one message allowed is
    // the question about the edit.
    QCOMPARE(messages.size(), editFirst ? 1 : 0);
    if (editFirst) QVERIFY(messages[0].text.startsWith(QStringLiteral("Apply the changes")));
    QVERIFY2(WholeFile(image) == before, "a cancelled import wrote");
}

// The write of an entry halfway through fails: every byte goes back, and
// the window says that nothing was imported.
void ScriptCommandsTest::failedWriteImportsNothing() {
    ImageFolder folder;
    const QString image = folder.Make(QStringLiteral("image.smc"));
    QVERIFY(!image.isEmpty());
    qm::Script file = ImageScript(image);
    std::vector<qint64> offsets;
    for (qm::ScriptEntry& entry : file) {
        entry.translation = Translated(entry);
        // Keeps the places of the strings that will be written and no others, so the limit below
        // is sure to fall on one of them.
        if (!entry.translation.empty()) offsets.push_back(qm::SnesToFileOffset(entry.pointer));
    }
    // With this many writes the middle one has plenty before it, so there is something to put back
    // when it fails.
    QVERIFY(offsets.size() > 100);
    // The listing's order need not be the file's order, and the limit works by position in the
    // file, so the middle has to be found among sorted offsets.
    std::sort(offsets.begin(), offsets.end());
    const QString path = folder.Path(QStringLiteral("script.po"));
    QVERIFY(SaveScript(path, file, qm::ScriptFormat::Po));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, image));
    // The size limit is for the image's writes alone, not a backup's.
    if (FindAction(window, ID_BACK_UP_BEFORE_WRITING)->isChecked())
        QVERIFY(TriggerAction(window, ID_BACK_UP_BEFORE_WRITING));
    const QByteArray before = WholeFile(image);
    Prompt::TakeShown();
    // Outside the handler, because the limit has to last after the preview closes, while the
    // import writes.
    std::optional<FileSizeLimit> limit;
    Prompt::SetNextDialogHandler([&](QDialog&) {
        // Set when the preview is answered, after all reading and checking. The limit lies one
        // byte into the middle string, and the shortest translation, "T0[02]", takes 3 bytes, so a
        // write there runs into it while strings further down can be written.
        limit.emplace(offsets[offsets.size() / 2] + 1);
        return QDialog::Accepted;
    });
    Prompt::SetNextFileName(path);
    QVERIFY(TriggerAction(window, ID_IMPORT_SCRIPT));
    // Lifted before anything else is done, so that the limit cannot disturb the rest of the test
    // or the tests after it.
    limit.reset();

    const QList<Prompt::Shown> messages = Messages();
    // The failure is reported once, with no totals beside it that could suggest that some entries
    // were kept.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, QStringLiteral("Import Script Failed"));
    QVERIFY2(
        messages[0].text.contains(QStringLiteral("Every byte was put back. Nothing was imported.")),
        qPrintable(messages[0].text));
    // The message claims that every byte is back; this compares the file itself with the copy from
    // before the import.
    QVERIFY2(WholeFile(image) == before, "a failed import left bytes changed");
}

QTEST_MAIN(ScriptCommandsTest)
#include "ScriptCommandsTest.moc"
