// An image without its copier header, opened in the window: refused as
// before, then, when it holds EarthBound's title where such an image would,
// a copy with the header is offered, saved where the user says (never over
// the image itself or the one loaded) and opened.

#include "GuiTestSupport.h"
#include "Version.h"

using namespace guitest;

namespace {

// open() compares the whole text of the message box with this, so a change of wording in the
// window has to be made here too.
const char* const kQuestion =
    "This looks like an EarthBound image without the 512-byte copier header. Save a copy with "
    "the header added, and open it?";

// The QByteArray constructor copies the bytes, so the result stays valid after the local vector is
// gone.
QByteArray Bytes(const qm::build::ImageOptions& options) {
    const std::vector<uint8_t> bytes = qm::build::BuildImage(options);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Whatever is not set here keeps its default, so two calls with the same title differ only in
// withHeader. open() relies on that when it checks the saved copy against a freshly built image.
qm::build::ImageOptions Options(const QString& title, bool header) {
    qm::build::ImageOptions options;
    options.title = title.toStdString();
    options.withHeader = header;
    return options;
}

// WriteOnly truncates a file that exists. A short write counts as failure, and the file is closed
// when the function returns.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class HeaderlessImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row closes its window at the end. Without this, closing the last one could ask the
    // application to quit while rows are still to run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Qt Test calls init and cleanup around each data row, so a row starts with a scope of its
    // own.
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }
    void open_data();
    void open();

private:
    std::optional<guitest::TestScope> Scope;
};

// saveAs: where the Save dialog is answered: "" Cancel, "new" a new file,
// "other" an existing unrelated file, "original" the headerless image,
// "loaded" the image open in the window.
void HeaderlessImageTest::open_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("loadFirst");  // an image is open before
    QTest::addColumn<bool>("asked");      // the question comes
    QTest::addColumn<bool>("yes");        // and is answered Yes
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QString>("refusal");  // part of the message refusing the copy
    QTest::addColumn<bool>("opened");      // the copy is the image now loaded

    // The titles in these rows are 15 characters long, padded with spaces where needed. The
    // unknown one differs from this one only in its small j, so the match has to be
    // case-sensitive.
    const QString eb = QStringLiteral("EARTH BOUND (J)");
    const QString none;
    QTest::newRow("yes, a new file")
        << eb << false << false << true << true << "new" << none << true;
    QTest::newRow("yes, over another file")
        << eb << false << true << true << true << "other" << none << true;
    QTest::newRow("the other EarthBound title") << QStringLiteral("EARTH BOUND    ") << false
                                                << false << true << true << "new" << none << true;
    QTest::newRow("no") << eb << false << false << true << false << "" << none << false;
    QTest::newRow("yes, then Cancel") << eb << false << true << true << true << "" << none << false;
    QTest::newRow("yes, over the image itself")
        << eb << false << false << true << true << "original"
        << "cannot go over the image itself" << false;
    QTest::newRow("yes, over the loaded image") << eb << false << true << true << true << "loaded"
                                                << "the image that is open" << false;
    QTest::newRow("Mother 2 without header") << QStringLiteral("MOTHER-2       ") << false << false
                                             << false << false << "" << none << false;
    QTest::newRow("unknown title without header") << QStringLiteral("EARTH BOUND (j)") << false
                                                  << false << false << false << "" << none << false;
    // This image has its header already and is refused for its title alone, so a refusal by itself
    // must not bring the question.
    QTest::newRow("unknown title with header") << QStringLiteral("EARTH BOUND (j)") << true << false
                                               << false << false << "" << none << false;
}

void HeaderlessImageTest::open() {
    QFETCH(QString, title);
    QFETCH(bool, header);
    QFETCH(bool, loadFirst);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    QFETCH(QString, saveAs);
    QFETCH(QString, refusal);
    QFETCH(bool, opened);

    ImageFolder folder;
    QVERIFY(folder.IsValid());
    const QString image = folder.Path(QStringLiteral("game.sfc"));
    // Kept in memory so the file can be compared with it at the end, whatever the window did.
    const QByteArray original = Bytes(Options(title, header));
    QVERIFY(Write(image, original));
    const QString loaded = folder.Make(QStringLiteral("loaded.smc"));
    QVERIFY(!loaded.isEmpty());
    const QByteArray loadedBytes = WholeFile(loaded);
    const QString other = folder.Path(QStringLiteral("other.smc"));
    QVERIFY(Write(other, "other"));
    // The name the Save dialog must propose: same folder, " (header)" after the base name, and the
    // extension smc, so game.sfc gives "game (header).smc".
    const QString suggested = folder.Path(QStringLiteral("game (header).smc"));
    // An empty saveAs falls through to a null string, which stands for Cancel.
    const QString target = saveAs == QLatin1String("new")        ? suggested
                           : saveAs == QLatin1String("other")    ? other
                           : saveAs == QLatin1String("original") ? image
                           : saveAs == QLatin1String("loaded")   ? loaded
                                                                 : QString();

    CEditorDlg window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (loadFirst) {
        QVERIFY(OpenThroughMenu(window, loaded));
        QVERIFY(window.GetRomImage());
    }
    // Drops what was recorded so far, such as the Open dialog for the loaded image, so the list
    // below starts with the open under test.
    Prompt::TakeShown();

    // The dialogs run inside TriggerAction, so their answers are queued first. Message answers and
    // file names are taken separately: the boxes come in the order Open, refusal, question, Save,
    // not in the order set here. Within each kind the order matters.
    Prompt::SetNextAnswer(QMessageBox::Ok);  // the refusal
    Prompt::SetNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    Prompt::SetNextFileName(image);   // the Open dialog
    Prompt::SetNextFileName(target);  // the Save dialog
    QVERIFY(TriggerAction(window, ID_FILE_OPEN));

    QList<Prompt::Shown> shown = Prompt::TakeShown();
    // takeFirst needs a list that is not empty, hence this check and the similar ones below.
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown.takeFirst().kind, Prompt::Shown::Kind::OpenFile);
    const Prompt::Shown refused = shown.takeFirst();
    QCOMPARE(refused.text, QStringLiteral("This is an unrecognized ROM."));
    QCOMPARE(refused.caption, QStringLiteral("Bad ROM"));
    if (asked) {
        QVERIFY(!shown.isEmpty());
        const Prompt::Shown question = shown.takeFirst();
        QCOMPARE(question.kind, Prompt::Shown::Kind::Message);
        QCOMPARE(question.text, QString::fromLatin1(kQuestion));
        QCOMPARE(question.icon, PromptIcon::Question);
    }
    if (asked && yes) {
        QVERIFY(!shown.isEmpty());
        const Prompt::Shown save = shown.takeFirst();
        QCOMPARE(save.kind, Prompt::Shown::Kind::SaveFile);
        QCOMPARE(save.text, suggested);
    }
    if (!refusal.isEmpty()) {
        QVERIFY(!shown.isEmpty());
        const Prompt::Shown message = shown.takeFirst();
        QVERIFY2(message.text.contains(refusal), qPrintable(message.text));
        QCOMPARE(message.icon, PromptIcon::Warning);
    }
    // The expected prompts have been taken off one by one, so anything left is a box too many. The
    // message argument may be evaluated even when the check passes, hence the guard around
    // first().
    QVERIFY2(shown.isEmpty(), qPrintable(shown.isEmpty() ? QString() : shown.first().text));

    // These two hold for each row, also when the Save dialog was answered with one of these very
    // files.
    QCOMPARE(WholeFile(image), original);
    QCOMPARE(WholeFile(loaded), loadedBytes);
    if (opened) {
        QVERIFY(window.GetRomImage());
        QCOMPARE(QString::fromStdString(window.GetRomImage()->Path()), target);
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Quillmark %1 - %2")
                     .arg(QLatin1String(qm::kVersion), QStringLiteral("File Loaded")));
        // The copy must equal, byte for byte, an image built with the header from the start, so
        // the header's content is checked as well as what follows it.
        QCOMPARE(WholeFile(target), Bytes(Options(title, true)));
        QVERIFY(window.List()->model()->rowCount() > 0);
        QCOMPARE(window.List()->model()->rowCount(), window.GetSession().EntryTable.count());
    } else {
        // What was loaded before stays loaded; no copy was written.
        QCOMPARE(window.GetRomImage() != nullptr, loadFirst);
        if (loadFirst) QCOMPARE(QString::fromStdString(window.GetRomImage()->Path()), loaded);
        QVERIFY(!QFile::exists(suggested));
        QCOMPARE(WholeFile(other), QByteArray("other"));
    }
}

QTEST_MAIN(HeaderlessImageTest)
#include "HeaderlessImageTest.moc"
