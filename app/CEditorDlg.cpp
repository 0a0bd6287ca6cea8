#include "app/CEditorDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTextCursor>
#include <functional>

#include "app/CEditBox.h"
#include "app/CEntryListModel.h"
#include "app/DetailsCommands.h"
#include "app/EntryCommands.h"
#include "app/FitCommands.h"
#include "app/GoToCommands.h"
#include "app/HelpCommands.h"
#include "app/ImageCommands.h"
#include "app/PreviewCommands.h"
#include "app/ScriptCommands.h"
#include "app/SearchCommands.h"
#include "app/SharingCommands.h"
#include "app/TableCommands.h"
#include "dialogs/Anchors.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/EightBit.h"

namespace {

constexpr int kTemplateWidth = 320;  // dialog template 102, in dialog units
constexpr int kTemplateHeight = 230;
const char* const kPlaceKey = "mainWindow/geometry";

// Home and End go to the first and last row, as in a list. While Guarded
// says so, a move by the user to another row, by mouse or key, is not made
// here but handed to Leave, which asks and moves there itself if it may.
class CEntryTableView : public QTableView {
public:
    using QTableView::QTableView;

    std::function<bool()> Guarded;
    std::function<void(int row)> Leave;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
        const QModelIndex target = QTableView::moveCursor(action, modifiers);
        return HandedOver(target) ? currentIndex() : target;
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (HandedOver(indexAt(event->position().toPoint()))) {
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
    }

    // A right click on another row the user chose to stay away from (Cancel
    // on the question) is no command for the row that stayed current.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            const QModelIndex target = indexAt(menu->pos());
            if (menu->reason() == QContextMenuEvent::Mouse && target.isValid() &&
                target.row() != currentIndex().row()) {
                event->accept();
                return true;
            }
        }
        return QTableView::viewportEvent(event);
    }

    // Typing a label's first letters moves to the next row they begin.
    void keyboardSearch(const QString& search) override {
        if (!Guarded || !Guarded() || !model()) {
            QTableView::keyboardSearch(search);
            return;
        }
        const int rows = model()->rowCount();
        const int from = currentIndex().isValid() ? currentIndex().row() : -1;
        for (int step = 1; step <= rows; ++step) {
            const QModelIndex row = model()->index((from + step) % rows, 0);
            if (row.data().toString().startsWith(search, Qt::CaseInsensitive)) {
                HandedOver(row);
                return;
            }
        }
    }

private:
    bool HandedOver(const QModelIndex& target) {
        if (!target.isValid() || target.row() == currentIndex().row() || !Guarded || !Guarded())
            return false;
        Leave(target.row());
        return true;
    }
};

}  // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

CEditorDlg::CEditorDlg(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    InitEditorResources();
    Fit = std::make_unique<FitCommands>(*this);
    Scripts = std::make_unique<ScriptCommands>(*this);
    Sharing = std::make_unique<SharingCommands>(*this);
    Tables = std::make_unique<TableCommands>(*this);
    Finder = std::make_unique<SearchCommands>(*this);
    Entries = std::make_unique<EntryCommands>(*this);
    Details = std::make_unique<DetailsCommands>(*this, *Entries);
    Images = std::make_unique<ImageCommands>(*this);
    Help = std::make_unique<HelpCommands>(*this);
    Jumps = std::make_unique<GoToCommands>(*this);
    Preview = std::make_unique<PreviewCommands>(*this);
    setWindowIcon(QIcon(QStringLiteral(":/editor/128.xpm")));
    BuildControls();
    BuildMenu();
    Fit->UpdateCommands();  // the remembered Compress with Dictionary
    BindNotifications();
    Help->BindHelpKey();

    PreventOverwrites = true;
    Listing = qm::ListingMode::PointerTable;
    Display = qm::DisplayMode::TextAndCodes;
    OnFileClose();

    // The template's layout, in the font's units, is the smallest size and
    // the first; the list and the edit box take what the window grows.
    setMinimumSize(sizeHint());
    resize(sizeHint());
}

void CEditorDlg::RestorePlace(QSettings& settings) {
    restoreGeometry(settings.value(QLatin1String(kPlaceKey)).toByteArray());
}

void CEditorDlg::SavePlace(QSettings& settings) const {
    settings.setValue(QLatin1String(kPlaceKey), saveGeometry());
    Preview->SavePlace(settings);
}

void CEditorDlg::closeEvent(QCloseEvent* event) {
    // The close box is Exit too.
    if (!MayDiscardEdit()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

CEditorDlg::~CEditorDlg() {
    // ~QWidget hides the window and deletes the children after this part of
    // the object is gone; the focus and selection signals they send on the
    // way must not reach handlers of a CEditorDlg that no longer exists.
    for (QObject* sender :
         {static_cast<QObject*>(Edit), static_cast<QObject*>(ApplyButton),
          static_cast<QObject*>(ListView), static_cast<QObject*>(ListView->selectionModel())})
        disconnect(sender, nullptr, this, nullptr);
}

void CEditorDlg::BuildControls() {
    auto* client = new QWidget(this);
    const qm::dlg::DialogUnits du(client->font());
    client->resize(du.Size(kTemplateWidth, kTemplateHeight));
    client->setMinimumSize(client->size());
    setCentralWidget(client);

    // Template order, which is also the tab order.
    Edit = new CEditBox(client);
    Edit->setObjectName(QString::number(IDC_EDIT));
    Edit->setGeometry(du.Rect(7, 144, 306, 60));

    ApplyButton = new QPushButton(tr("&Apply Changes"), client);
    ApplyButton->setObjectName(QString::number(IDC_APPLY));
    ApplyButton->setGeometry(du.Rect(241, 208, 72, 16));
    // Never the default button; Enter presses it only while it has the focus.
    ApplyButton->setDefault(false);
    ApplyButton->setAutoDefault(true);

    CurrentSizeLabel = new QLabel(client);
    CurrentSizeLabel->setObjectName(QString::number(IDC_CURRENT_SIZE));
    CurrentSizeLabel->setGeometry(du.Rect(7, 208, 111, 10));

    auto* rule = new QLabel(client);
    rule->setPixmap(QPixmap(QStringLiteral(":/editor/147.xpm")));
    rule->setScaledContents(true);
    rule->setGeometry(du.Rect(0, 0, kTemplateWidth, 1));

    LineLabel = new QLabel(client);
    LineLabel->setObjectName(QString::number(IDC_LINE));
    LineLabel->setGeometry(du.Rect(7, 128, 68, 10));

    SizeLabel = new QLabel(client);
    SizeLabel->setObjectName(QString::number(IDC_SIZE));
    SizeLabel->setGeometry(du.Rect(83, 128, 60, 10));

    Model = new CEntryListModel(this);
    auto* view = new CEntryTableView(client);
    ListView = view;
    ListView->setObjectName(QString::number(IDC_LIST));
    ListView->setGeometry(du.Rect(7, 10, 306, 115));
    ListView->setModel(Model);
    // A table of one column with fixed-height rows lays out a million rows
    // at once; a list view walks every row on each reset.
    ListView->horizontalHeader()->hide();
    ListView->horizontalHeader()->setStretchLastSection(true);
    ListView->verticalHeader()->hide();
    ListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView->verticalHeader()->setDefaultSectionSize(ListView->fontMetrics().height() + 2);
    ListView->setShowGrid(false);
    ListView->setWordWrap(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView->setTextElideMode(Qt::ElideRight);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the list rather than moving the selected row.
    ListView->setTabKeyNavigation(false);
    view->Guarded = [this] { return HasUnappliedEdit(); };
    view->Leave = [this](int row) {
        if (MayDiscardEdit()) MoveToRow(row);
    };

    // Tab goes list, edit box, Apply Changes, and round.
    setTabOrder(ListView, Edit);
    setTabOrder(Edit, ApplyButton);

    // The list takes half of what the window grows in height, the edit box
    // the other half; the labels and the button keep to their neighbours.
    auto* anchors = new qm::dlg::Anchors(client);
    anchors->Add(ListView, {0, 0, 1, 0.5});
    anchors->Add(LineLabel, {0, 0.5, 0, 0.5});
    anchors->Add(SizeLabel, {0, 0.5, 0, 0.5});
    anchors->Add(Edit, {0, 0.5, 1, 1});
    anchors->Add(CurrentSizeLabel, {0, 1, 0, 1});
    anchors->Add(ApplyButton, {1, 1, 1, 1});
    anchors->Add(rule, qm::dlg::kFollowsRight);
}

QAction* CEditorDlg::Action(int id) const {
    const auto found = Actions.find(id);
    return found == Actions.end() ? nullptr : found->second;
}

void CEditorDlg::SetEnabled(int id, bool enabled) {
    if (QAction* action = Action(id)) action->setEnabled(enabled);
}

void CEditorDlg::SetChecked(int id, bool checked) {
    if (QAction* action = Action(id)) action->setChecked(checked);
}

void CEditorDlg::SetCommandText(int id, const std::string& text) {
    if (QAction* action = Action(id)) action->setText(QString::fromUtf8(text.c_str()));
}

void CEditorDlg::CharacterTableChanged() {
    const qm::CharTable* table = Document.Table.get();
    Edit->SetTextKind(table != nullptr, table && table->LineBreaks());
    Model->SetUtf8(table != nullptr);
    RefreshListing();
}

void CEditorDlg::ReplaceRowLabel(int row, std::string label) {
    Model->ReplaceLabel(row, std::move(label));
}

void CEditorDlg::Report(const qm::Result& result, QWidget* owner, qm::gui::PromptIcon failureIcon) {
    if (result.message.empty())
        return;  // nothing to say: a silent success, or a refusal the user saw coming
    qm::gui::Prompt::Message(owner ? owner : this, qm::gui::MessageToQString(result.message),
                             qm::gui::MessageToQString(result.caption),
                             result.ok ? qm::gui::PromptIcon::None : failureIcon);
}

bool CEditorDlg::RunWrite(const std::string& label, const std::function<void()>& writes) {
    const bool ran = Sharing->RunWrite(label, writes);
    Fit->ForgetReferences();  // the writes may have moved a code
    return ran;
}

const qm::CompressionDictionary* CEditorDlg::Compression() { return Fit->Compression(); }

void CEditorDlg::RedisplayEntry(int row) {
    ShowEntry(row);
    UpdateSizeLabel();
}

void CEditorDlg::SelectEditText(size_t begin, size_t end) {
    // A line break is two characters of the 8-bit text (CR LF) and one of the box's.
    const QString boxText = Edit->document()->toRawText();
    QTextCursor cursor = Edit->textCursor();
    const bool utf8 = Edit->IsUtf8();
    cursor.setPosition(qm::gui::EditTextToQStringIndex(boxText, begin, utf8));
    cursor.setPosition(qm::gui::EditTextToQStringIndex(boxText, end, utf8),
                       QTextCursor::KeepAnchor);
    Edit->setTextCursor(cursor);
}

bool CEditorDlg::BeforeExpand() { return Sharing->BeforeExpand(); }

void CEditorDlg::ImageExpanded() {
    SetEnabled(ID_EXPAND_ROM, false);
    SetEnabled(ID_EXPANDED_ROM_LISTING, true);
    Fit->UpdateCommands();  // Relocate to Free Space now has room
    Sharing->AfterExpand();
}
