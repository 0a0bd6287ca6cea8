/*
 * Shows what an import would do, from plans the caller has made, and writes nothing itself.
 * SetPreviews copies the plain and the forced plan into the dialog, and Show puts one of them on
 * screen: the counts, the filter's labels and the list. The check box swaps the plans, while the
 * filter refills the list from whichever one Shown points to. The list's model holds indices into
 * that plan's rows, so a plan that is replaced must be shown again before the list is used.
 */
#include "dialogs/CImportPreviewDlg.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dialogs/HelpLauncher.h"

namespace {

QLabel* CountLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Indexed by PreviewKind in Show, so the order must follow the enumerators.
const char* const kKindNames[kPreviewKinds] = {"Refused", "Warned", "Relocated", "Written in place",
                                               "Fuzzy, not imported"};

}  // namespace

// The preview's rows, kind by kind, as the filter lets them through. A view
// of a file of a million entries holds only their indices.
class PreviewRowModel : public QAbstractTableModel {
public:
    // The values also index kHeaders in headerData; a new column goes before ColumnCount and needs
    // its header at the same place.
    enum Column { LineColumn, IdColumn, ReasonColumn, TextColumn, ColumnCount };

    explicit PreviewRowModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Keeps the pointer, so the rows must outlive their use here. A kind below 0 lets every row
    // through. The sort is stable, so file order holds within a kind: rows of kinds Relocated,
    // Refused, Relocated give the order 1, 0, 2.
    void Fill(const QList<PreviewRow>* rows, int kind) {
        beginResetModel();
        rows_ = rows;
        order_.clear();
        order_.reserve(static_cast<size_t>(rows->size()));
        for (int i = 0; i < rows->size(); ++i)
            if (kind < 0 || static_cast<int>((*rows)[i].kind) == kind) order_.push_back(i);
        std::stable_sort(order_.begin(), order_.end(),
                         [rows](int a, int b) { return (*rows)[a].kind < (*rows)[b].kind; });
        endResetModel();
    }

    // Turns a row of the view into its entry, or null when out of range or before the first Fill.
    // The pointer lasts only as long as the plan's rows stay unchanged.
    const PreviewRow* At(int viewRow) const {
        if (!rows_ || viewRow < 0 || static_cast<size_t>(viewRow) >= order_.size()) return nullptr;
        return &(*rows_)[order_[static_cast<size_t>(viewRow)]];
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no children, so a valid parent has no rows; the same goes for columns.
        return parent.isValid() ? 0 : static_cast<int>(order_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const PreviewRow* row = At(index.row());
        if (!row || role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case LineColumn:  // as the window's "Line: N" counts
                // Listing rows count from 0, so row 11 shows as "12"; -1, an entry the image does
                // not list, leaves the cell blank.
                return row->row >= 0 ? QString::number(row->row + 1) : QString();
            case IdColumn:
                return row->id;
            case ReasonColumn:
                return row->reason;
            case TextColumn:
                return row->text;
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kHeaders[ColumnCount] = {"Line", "Identifier", "What happens",
                                                          "Text"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section])
                                                     : QVariant();
    }

private:
    const QList<PreviewRow>* rows_ = nullptr;
    std::vector<int> order_;
};

CImportPreviewDlg::CImportPreviewDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("importPreview"));
    setWindowTitle(QStringLiteral("Import Script"));

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("summary"));
    Summary->setWordWrap(true);

    InPlace = CountLabel("inPlace", this);
    Relocated = CountLabel("relocated", this);
    Refused = CountLabel("refused", this);
    Unchanged = CountLabel("unchanged", this);
    Fuzzy = CountLabel("fuzzy", this);
    auto* counts = new QFormLayout;
    counts->addRow(QStringLiteral("Written in place:"), InPlace);
    counts->addRow(QStringLiteral("Relocated:"), Relocated);
    counts->addRow(QStringLiteral("Refused:"), Refused);
    counts->addRow(QStringLiteral("Left unchanged:"), Unchanged);
    counts->addRow(QStringLiteral("Fuzzy, not imported:"), Fuzzy);

    // Made before the list, so that Tab goes from the filter to the list.
    Filter = new QComboBox(this);
    Filter->setObjectName(QStringLiteral("filter"));
    auto* filterLabel = new QLabel(QStringLiteral("&Show:"), this);
    filterLabel->setBuddy(Filter);

    Model = new PreviewRowModel(this);
    Reasons = new QTableView(this);
    Reasons->setObjectName(QStringLiteral("reasons"));
    Reasons->setModel(Model);
    Reasons->horizontalHeader()->setStretchLastSection(true);
    Reasons->verticalHeader()->setVisible(false);
    // Fixed heights spare the view from measuring rows, which matters with very long lists.
    Reasons->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Reasons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Reasons->setSelectionBehavior(QAbstractItemView::SelectRows);
    Reasons->setSelectionMode(QAbstractItemView::SingleSelection);
    Reasons->setTabKeyNavigation(false);  // Tab goes on to the check box and the buttons
    Reasons->setWordWrap(false);
    // Enter on a row shows its string rather than pressing Import.
    Reasons->installEventFilter(this);
    connect(Reasons, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Activate(index.row()); });
    auto* listLabel =
        new QLabel(QStringLiteral("&Entries (double-click or Enter shows one):"), this);
    listLabel->setBuddy(Reasons);

    // The kind is kept as item data and sits at index kind + 1, with -1 (all) at index 0; Show
    // relies on that when it sets the labels. Filling comes before the connection, so the first
    // item added does not set off a Fill.
    for (int kind = -1; kind < kPreviewKinds; ++kind) Filter->addItem(QString(), kind);
    connect(Filter, &QComboBox::currentIndexChanged, this,
            [this](int index) { Model->Fill(&Shown->rows, Filter->itemData(index).toInt()); });

    Warning = new QLabel(this);
    Warning->setObjectName(QStringLiteral("warning"));
    Warning->setWordWrap(true);
    Warning->hide();
    ForceBox = new QCheckBox(this);
    ForceBox->setObjectName(QStringLiteral("force"));
    ForceBox->hide();
    // Both plans are already held, so ticking the box only changes which one is shown; nothing is
    // planned anew.
    connect(ForceBox, &QCheckBox::toggled, this, [this](bool on) { Show(on ? Forced : Plain); });

    auto* buttons = new QDialogButtonBox(this);
    ImportButton = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    ImportButton->setObjectName(QStringLiteral("import"));
    ImportButton->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(Filter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(Warning);
    layout->addLayout(counts);
    layout->addLayout(filterRow);
    layout->addWidget(listLabel);
    layout->addWidget(Reasons, 1);
    layout->addWidget(ForceBox);
    layout->addWidget(buttons);
    resize(640, 420);
    qm::dlg::BindHelpKey(this);
}

CImportPreviewDlg::~CImportPreviewDlg() = default;

// Sets both plans, so that no forced plan from an earlier call can come up when the box is ticked.
void CImportPreviewDlg::SetPreview(const ImportPreview& preview) { SetPreviews(preview, preview); }

void CImportPreviewDlg::SetPreviews(const ImportPreview& plain, const ImportPreview& forced) {
    Plain = plain;
    Forced = forced;
    Warning->setText(plain.warning);
    Warning->setVisible(!plain.warning.isEmpty());
    const bool offered = plain.changedSinceExport > 0;
    ForceBox->setText(
        QStringLiteral("Also write the %1 entries whose string changed since the export")
            .arg(plain.changedSinceExport));
    // Unticking a ticked box would otherwise run Show through toggled, and the list would be
    // filled twice.
    const QSignalBlocker quiet(ForceBox);
    ForceBox->setChecked(false);
    ForceBox->setVisible(offered);
    Show(Plain);
}

// Asks isHidden rather than isVisible: once the dialog has closed, its children are no longer
// visible, yet the caller still needs the answer.
bool CImportPreviewDlg::Force() const { return !ForceBox->isHidden() && ForceBox->isChecked(); }

void CImportPreviewDlg::ShowKind(int kind) {
    // An unknown kind leaves the filter as it is. A change of index refills the list through the
    // filter's connection.
    const int index = Filter->findData(kind);
    if (index >= 0) Filter->setCurrentIndex(index);
}

// Keeps the address of its argument, so it must be given Plain or Forced, never a temporary.
void CImportPreviewDlg::Show(const ImportPreview& preview) {
    Shown = &preview;
    Summary->setText(preview.summary);
    InPlace->setText(QString::number(preview.inPlace));
    Relocated->setText(QString::number(preview.relocated));
    Refused->setText(QString::number(preview.refused));
    Unchanged->setText(QString::number(preview.unchanged));
    Fuzzy->setText(QString::number(preview.fuzzy));
    // Counted over all the rows, whatever the filter lets through. Unchanged entries have no kind,
    // so they appear in the counts above but not here.
    qint64 listed[kPreviewKinds] = {};
    for (const PreviewRow& row : preview.rows) ++listed[static_cast<int>(row.kind)];
    Filter->setItemText(0, QStringLiteral("All entries (%1)").arg(preview.rows.size()));
    for (int kind = 0; kind < kPreviewKinds; ++kind)
        Filter->setItemText(
            kind + 1,
            QStringLiteral("%1 (%2)").arg(QLatin1String(kKindNames[kind])).arg(listed[kind]));
    // New item texts do not change the filter's index, so the list has to be filled by hand; the
    // kind the user chose carries over from one plan to the other.
    Model->Fill(&preview.rows, Filter->currentData().toInt());
    Reasons->resizeColumnToContents(PreviewRowModel::LineColumn);
    Reasons->resizeColumnToContents(PreviewRowModel::IdColumn);
    // The reason is what the list is for; a long one still leaves the text room.
    Reasons->resizeColumnToContents(PreviewRowModel::ReasonColumn);
    // A reason 500 pixels wide is cut to 360; one of 200 keeps its width.
    Reasons->setColumnWidth(PreviewRowModel::ReasonColumn,
                            std::min(Reasons->columnWidth(PreviewRowModel::ReasonColumn), 360));
    // Only these two counts stand for writes, so ticking the box can enable the button when the
    // plain plan writes nothing.
    ImportButton->setEnabled(preview.inPlace + preview.relocated > 0);
}

void CImportPreviewDlg::Activate(int viewRow) {
    const PreviewRow* row = Model->At(viewRow);
    // An entry the image does not list has no string to show, so nothing is sent for it.
    if (row && row->row >= 0) emit EntryActivated(row->row);
}

bool CImportPreviewDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Reasons && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Reasons->currentIndex().isValid()) {
            Activate(Reasons->currentIndex().row());
            // Consumes the key, or the dialog would take Enter as a press of its default button.
            // With no current row, Enter goes on to the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
