// Search and F3 over a host of the test's own, which sees what the owner
// asks of the window: the selection it asks for, what it reports and over
// which widget, and what it does when the user stays on an edited row.

#include "app/EditorHost.h"
#include "app/SearchCommands.h"
#include "tests/gui/DialogTestImages.h"

using namespace guitest;

namespace {

// The host the search sees: a session on a real image, a current row and the
// edit box's text; nothing on screen.
class FakeHost final : public EditorHost {
public:
    bool Open(const QString& path) {
        qm::OpenRomResult opened = qm::OpenRom(QFile::encodeName(path).toStdString());
        if (!opened.image) return false;
        Document.image = std::move(opened.image);
        qm::LabelList labels;
        qm::FillListing(Document, qm::ListingMode::PointerTable, labels);
        Show(0);
        return true;
    }

    bool Stays = false;  // SelectEntry is refused, as after Cancel on unapplied edits
    int Current = 0;
    int Shown = 0;
    std::pair<size_t, size_t> Selected{0, 0};
    struct Said {
        std::string message;
        QWidget* owner;
        qm::gui::PromptIcon icon;
    };
    QList<Said> Reports;

    QWidget* HostWidget() override { return nullptr; }
    qm::Session& GetSession() override { return Document; }
    const std::string& GetRomFileName() const override { return Name; }
    qm::ListingMode GetListingMode() const override { return qm::ListingMode::PointerTable; }
    qm::DisplayMode GetDisplayMode() const override { return qm::DisplayMode::TextAndCodes; }
    int GetCurrentEntry() const override { return Current; }
    std::string GetEditText() const override { return Text; }
    std::string GetShownText() const override { return Text; }
    bool MayDiscardEdit() override { return !Stays; }
    void SelectEntry(int index) override {
        if (!Stays) Show(index);
    }
    void SetListingMode(qm::ListingMode) override {}
    void RefreshListing() override {}
    void Report(const qm::Result& result, QWidget* owner, qm::gui::PromptIcon icon) override {
        Reports.append({result.message, owner, icon});
    }
    bool RunWrite(const std::string&, const std::function<void()>& writes) override {
        writes();
        return true;
    }
    const qm::CompressionDictionary* Compression() override { return nullptr; }
    void SetCommandEnabled(int, bool) override {}
    void SetCommandChecked(int, bool) override {}
    bool HasUnappliedEdit() const override { return Stays; }
    int GetShownEntry() const override { return Shown; }
    void RedisplayEntry(int) override {}
    void SelectEditText(size_t begin, size_t end) override { Selected = {begin, end}; }
    void ReplaceRowLabel(int, std::string) override {}
    void ImageExpanded() override {}
    bool BeforeExpand() override { return true; }
    void CloseImage() override {}
    bool ReloadIfChanged(const std::string&) override { return true; }

private:
    void Show(int row) {
        Current = Shown = row;
        Text = qm::ShowEntryText(Document, row, qm::DisplayMode::TextAndCodes,
                                 qm::ListingMode::PointerTable)
                   .editText;
        Selected = {0, 0};
    }

    qm::Session Document;
    std::string Text;  // what the edit box holds
    std::string Name = "fake.smc";
};

}  // namespace

class SearchCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Scope.emplace(); }
    void cleanup() { Scope.reset(); }

    void findAndShow_data();
    void findAndShow();
    void findNextKeepsTheTextTheUserStayedFrom();

private:
    ImageFolder Folder;
    QString ImagePath;
    std::optional<guitest::TestScope> Scope;
};

void SearchCommandsTest::initTestCase() {
    ImagePath = MakePlacedImage(Folder, QStringLiteral("find.smc"),
                                {{Chars("An apple") + Hex("02")},
                                 {Chars("Hey APPLE pie") + Hex("02")},
                                 {Chars("pear") + Hex("02")}},
                                nullptr, {}, nullptr, true);
    QVERIFY(!ImagePath.isEmpty());
}

void SearchCommandsTest::findAndShow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<int>("current");  // after the search
    QTest::addColumn<int>("begin");    // the selection asked for; begin == end: none
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("notFound");

    QTest::newRow("the match, in the row's own case") << "apple" << false << 1 << 4 << 9 << false;
    QTest::newRow("the user stays: no move, nothing selected")
        << "apple" << true << 0 << 0 << 0 << false;
    QTest::newRow("not found: said over the dialog, no warning sign")
        << "crab" << false << 0 << 0 << 0 << true;
}

void SearchCommandsTest::findAndShow() {
    QFETCH(QString, text);
    QFETCH(bool, stays);
    QFETCH(int, current);
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(bool, notFound);

    FakeHost host;
    QVERIFY(host.Open(ImagePath));
    host.Stays = stays;
    SearchCommands search(host);
    QVERIFY(search.CanSearch());
    QWidget dialog;  // where the dialog's Find wants its message
    search.FindAndShow(text.toStdString(), &dialog);

    QCOMPARE(host.Current, current);
    QCOMPARE(host.Selected.first, static_cast<size_t>(begin));
    QCOMPARE(host.Selected.second, static_cast<size_t>(end));
    QCOMPARE(host.Reports.size(), notFound ? 1 : 0);
    if (notFound) {
        QCOMPARE(QString::fromStdString(host.Reports[0].message),
                 QStringLiteral("String not found."));
        QCOMPARE(host.Reports[0].owner, &dialog);
        QVERIFY(host.Reports[0].icon == qm::gui::PromptIcon::None);
    }
}

void SearchCommandsTest::findNextKeepsTheTextTheUserStayedFrom() {
    FakeHost host;
    QVERIFY(host.Open(ImagePath));
    SearchCommands search(host);
    host.Stays = true;
    search.FindAndShow("pie", nullptr);
    QCOMPARE(host.Current, 0);
    // Once the edits are dealt with, F3 looks for the same text, from the same row.
    host.Stays = false;
    Prompt::TakeShown();
    search.FindNext();
    QVERIFY(Prompt::TakeShown().isEmpty());  // no Search dialog: the text is known
    QCOMPARE(host.Current, 1);
    QCOMPARE(host.Selected, std::make_pair(size_t{10}, size_t{13}));
}

QTEST_MAIN(SearchCommandsTest)
#include "SearchCommandsTest.moc"
