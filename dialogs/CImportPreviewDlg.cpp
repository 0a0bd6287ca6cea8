#include "dialogs/CImportPreviewDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/HelpLauncher.h"

namespace {

QLabel* CountLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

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
    auto* counts = new QFormLayout;
    counts->addRow(QStringLiteral("Written in place:"), InPlace);
    counts->addRow(QStringLiteral("Relocated:"), Relocated);
    counts->addRow(QStringLiteral("Refused:"), Refused);
    counts->addRow(QStringLiteral("Left unchanged:"), Unchanged);

    Reasons = new QTableWidget(0, 2, this);
    Reasons->setObjectName(QStringLiteral("reasons"));
    Reasons->setHorizontalHeaderLabels(
        {QStringLiteral("Identifier"), QStringLiteral("What happens")});
    Reasons->horizontalHeader()->setStretchLastSection(true);
    Reasons->verticalHeader()->setVisible(false);
    Reasons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Reasons->setSelectionBehavior(QAbstractItemView::SelectRows);
    Reasons->setTabKeyNavigation(false);  // Tab goes on to the check box and the buttons

    Warning = new QLabel(this);
    Warning->setObjectName(QStringLiteral("warning"));
    Warning->setWordWrap(true);
    Warning->hide();
    ForceBox = new QCheckBox(this);
    ForceBox->setObjectName(QStringLiteral("force"));
    ForceBox->hide();
    connect(ForceBox, &QCheckBox::toggled, this, [this](bool on) { Show(on ? Forced : Plain); });

    auto* buttons = new QDialogButtonBox(this);
    ImportButton = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    ImportButton->setObjectName(QStringLiteral("import"));
    ImportButton->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(Warning);
    layout->addLayout(counts);
    layout->addWidget(Reasons, 1);
    layout->addWidget(ForceBox);
    layout->addWidget(buttons);
    resize(520, 380);
    qm::dlg::BindHelpKey(this);
}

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
    ForceBox->setChecked(false);
    ForceBox->setVisible(offered);
    Show(plain);
}

bool CImportPreviewDlg::Force() const { return !ForceBox->isHidden() && ForceBox->isChecked(); }

void CImportPreviewDlg::Show(const ImportPreview& preview) {
    Summary->setText(preview.summary);
    InPlace->setText(QString::number(preview.inPlace));
    Relocated->setText(QString::number(preview.relocated));
    Refused->setText(QString::number(preview.refused));
    Unchanged->setText(QString::number(preview.unchanged));
    Reasons->setRowCount(static_cast<int>(preview.reasons.size()));
    for (int row = 0; row < Reasons->rowCount(); ++row) {
        Reasons->setItem(row, 0, new QTableWidgetItem(preview.reasons[row].first));
        Reasons->setItem(row, 1, new QTableWidgetItem(preview.reasons[row].second));
    }
    Reasons->resizeColumnToContents(0);
    ImportButton->setEnabled(preview.inPlace + preview.relocated > 0);
}
