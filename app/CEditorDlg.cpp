#include "app/CEditorDlg.h"

#include <QAction>
#include <QLabel>
#include <QHeaderView>
#include <QTableView>
#include <QPushButton>

#include "app/CEditBox.h"
#include "app/CEntryListModel.h"
#include "dialogs/DialogUnits.h"

namespace {

constexpr int kTemplateWidth = 320;  // dialog template 102, in dialog units
constexpr int kTemplateHeight = 230;

// Home and End go to the first and last row, as in a list.
class CEntryTableView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action == MoveHome || action == MoveEnd)
            modifiers |= Qt::ControlModifier;
        return QTableView::moveCursor(action, modifiers);
    }
};

}  // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

CEditorDlg::CEditorDlg(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    InitEditorResources();
    setWindowIcon(QIcon(QStringLiteral(":/editor/128.xpm")));
    BuildControls();
    BuildMenu();
    BindNotifications();
    BindHelpKey();

    PreventOverwrites = 1;
    ListingMode = qm::PointerTableListing;
    DisplayMode = qm::TextAndCodesDisplay;
    OnFileClose();

    // Not resizable: the layout is the template's, in the font's units.
    setFixedSize(sizeHint());
}

CEditorDlg::~CEditorDlg()
{
    // ~QWidget hides the window and deletes the children after this part of
    // the object is gone; the focus and selection signals they send on the
    // way must not reach handlers of a CEditorDlg that no longer exists.
    for (QObject* sender : {static_cast<QObject*>(Edit), static_cast<QObject*>(ApplyButton),
                            static_cast<QObject*>(ListView),
                            static_cast<QObject*>(ListView->selectionModel())})
        disconnect(sender, nullptr, this, nullptr);
}

void CEditorDlg::BuildControls()
{
    auto* client = new QWidget(this);
    const qm::dlg::DialogUnits du(client->font());
    client->setFixedSize(du.Size(kTemplateWidth, kTemplateHeight));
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
    ListView = new CEntryTableView(client);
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

    setTabOrder(Edit, ApplyButton);
    setTabOrder(ApplyButton, ListView);
}

QAction* CEditorDlg::Action(int id) const
{
    const auto found = Actions.find(id);
    return found == Actions.end() ? nullptr : found->second;
}

void CEditorDlg::SetEnabled(int id, bool enabled)
{
    if (QAction* action = Action(id))
        action->setEnabled(enabled);
}

void CEditorDlg::SetChecked(int id, bool checked)
{
    if (QAction* action = Action(id))
        action->setChecked(checked);
}

void CEditorDlg::ReplaceRowLabel(int row, std::string label)
{
    Model->ReplaceLabel(row, std::move(label));
}
