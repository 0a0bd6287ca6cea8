// Opening an image an interrupted write left a journal beside: the window
// asks whether to put its bytes back; Yes does, No keeps the file as it is,
// and either removes the journal. A damaged journal is reported and left
// alone, and nothing is written while it lies there.

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "GuiTestSupport.h"
#include "actions/edit/Checksum.h"
#include "actions/history/Journal.h"

using namespace guitest;

namespace {

// Armed, the next write to one file raises SIGTERM just after it is made.
struct TermAfterWrite {
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
} TheTrap;

// An image whose bytes at two offsets an interrupted write changed, and
// the journal that write left.
struct Interrupted {
    QString path;
    QByteArray original;
    QByteArray changed;
    QString journal;
};

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

Interrupted MakeInterrupted(const ImageFolder& folder) {
    Interrupted made;
    made.path = folder.Make(QStringLiteral("game.smc"));
    made.original = WholeFile(made.path);
    made.changed = made.original;
    std::vector<uint8_t> journal = qm::JournalHeader(made.original.size());
    for (const int offset : {0x60000, 0x70000}) {
        qm::JournalRecord record;
        record.offset = offset;
        for (int i = 0; i < 4; ++i) {
            record.bytes.push_back(static_cast<uint8_t>(made.original[offset + i]));
            made.changed[offset + i] = static_cast<char>(made.original[offset + i] ^ 0x5A);
        }
        const std::vector<uint8_t> bytes = qm::JournalRecordBytes(record);
        journal.insert(journal.end(), bytes.begin(), bytes.end());
    }
    made.journal = made.path + QStringLiteral(".journal");
    if (!WriteAll(made.path, made.changed) ||
        !WriteAll(made.journal, QByteArray(reinterpret_cast<const char*>(journal.data()),
                                           static_cast<qsizetype>(journal.size()))))
        made.path.clear();
    return made;
}

}  // namespace

// Every write of the image in this program comes here first; only a write
// to the trapped file, while armed, raises the signal.
extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
    const ssize_t done = real(fd, data, count, offset);
    struct stat st;
    if (TheTrap.armed && fstat(fd, &st) == 0 && st.st_dev == TheTrap.device &&
        st.st_ino == TheTrap.inode) {
        TheTrap.armed = false;
        raise(SIGTERM);
    }
    return done;
}

class JournalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void openAsksAboutTheInterruptedWrite_data();
    void openAsksAboutTheInterruptedWrite();
    void damagedJournalIsReportedAndKeepsWritesAway();
    void sigtermDuringAWritePutsBackEveryByte();

private:
    std::optional<guitest::TestScope> Scope;
};

void JournalTest::openAsksAboutTheInterruptedWrite_data() {
    QTest::addColumn<bool>("putBack");
    QTest::newRow("Yes puts the bytes back") << true;
    QTest::newRow("No keeps the file as it is") << false;
}

void JournalTest::openAsksAboutTheInterruptedWrite() {
    QFETCH(bool, putBack);
    ImageFolder folder;
    const Interrupted made = MakeInterrupted(folder);
    QVERIFY(!made.path.isEmpty());

    CEditorDlg window;
    Prompt::SetNextAnswer(putBack ? QMessageBox::Yes : QMessageBox::No);
    QVERIFY(OpenThroughMenu(window, made.path));
    QVERIFY(window.GetSession().image);
    const QList<Prompt::Shown> shown = Messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString::fromStdString(
                                qm::InterruptedWriteQuestion(window.GetSession().image->Path())));
    QCOMPARE(shown[0].caption, QStringLiteral("Interrupted Write"));
    QCOMPARE(shown[0].icon, PromptIcon::Question);

    QCOMPARE(WholeFile(made.path), putBack ? made.original : made.changed);
    QVERIFY(!QFile::exists(made.journal));
    // The listing is read after the bytes were settled.
    QVERIFY(window.GetSession().EntryTable.count() > 0);
}

void JournalTest::damagedJournalIsReportedAndKeepsWritesAway() {
    ImageFolder folder;
    const Interrupted made = MakeInterrupted(folder);
    QVERIFY(!made.path.isEmpty());
    QByteArray journal = WholeFile(made.journal);
    journal[0] = 'X';
    QVERIFY(WriteAll(made.journal, journal));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, made.path));
    QVERIFY(window.GetSession().image);
    QList<Prompt::Shown> shown = Messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral(".journal is damaged")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[0].caption, QStringLiteral("Interrupted Write"));

    // The changed bytes leave the checksum out of date, yet it is not fixed.
    QVERIFY(TriggerAction(window, ID_FIX_CHECKSUM));
    shown = Messages();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.last().text.contains(QStringLiteral("was interrupted")),
             qPrintable(shown.last().text));
    QCOMPARE(WholeFile(made.path), made.changed);
    QCOMPARE(WholeFile(made.journal), journal);
}

// Fix Checksum writes the size byte, then the checksum; SIGTERM after the
// first puts it back, and the window exits 1. The window works in a child,
// which the signal ends.
void JournalTest::sigtermDuringAWritePutsBackEveryByte() {
    ImageFolder folder;
    const QString path = folder.Make(QStringLiteral("game.smc"));
    QVERIFY(!path.isEmpty());
    QByteArray spoiled = WholeFile(path);
    spoiled[qsizetype(qm::kHeaderSize + qm::kRomSizeByteOffset)] ^= 1;
    spoiled[qsizetype(qm::kHeaderSize + qm::kChecksumOffset)] ^= 0x7F;
    QVERIFY(WriteAll(path, spoiled));

    CEditorDlg window;
    QVERIFY(OpenThroughMenu(window, path));
    QVERIFY(window.GetSession().image);
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        TheTrap = TermAfterWrite{true, st.st_dev, st.st_ino};
        TriggerAction(window, ID_FIX_CHECKSUM);
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("status %1").arg(status)));
    QCOMPARE(WEXITSTATUS(status), 1);
    QCOMPARE(WholeFile(path), spoiled);
    QVERIFY(!QFile::exists(path + QStringLiteral(".journal")));
}

QTEST_MAIN(JournalTest)
#include "JournalTest.moc"
