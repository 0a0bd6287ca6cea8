/*
 * Shows a heading, a five-column list and a Close button, and fills them from a vector of
 * references. SetReferences copies the vector into Rows and adds one item per element in the same
 * order, so a list row is also an index into Rows. The activation signal depends on this: it
 * carries only the row number, which the receiver can look up through References(). The window's
 * geometry goes through a QSettings that the caller passes in.
 */
#include "dialogs/CReferencesDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/HelpLauncher.h"

namespace {

const char* const kPlaceKey = "references/geometry";

QString Hex(int32_t value, const char* prefix) {
    // The cast makes a negative value print as its 32-bit pattern, -1 as FFFFFFFF, with no minus
    // sign. toUpper() applies to the digits alone, so 31 with the prefix "0x" gives 0x1F.
    return QLatin1String(prefix) + QString::number(static_cast<uint32_t>(value), 16).toUpper();
}

}  // namespace

CReferencesDlg::CReferencesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("references"));
    setWindowTitle(QLatin1String(qm::kReferencesCaption));

    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("heading"));
    Heading->setWordWrap(true);

    ListWidget = new QTreeWidget(this);
    ListWidget->setObjectName(QStringLiteral("list"));
    ListWidget->setRootIsDecorated(false);
    ListWidget->setUniformRowHeights(true);
    ListWidget->setAllColumnsShowFocus(true);
    ListWidget->setHeaderLabels({QStringLiteral("Reference"), QStringLiteral("At"),
                                 QStringLiteral("Bytes"), QStringLiteral("Target"),
                                 QStringLiteral("Into")});
    ListWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Enter and a double click both activate; neither reaches a button.
    connect(ListWidget, &QTreeWidget::activated, this, [this](const QModelIndex& index) {
        // Sorting stays off in this list; turning it on would let view rows drift from the indexes
        // of Rows.
        if (index.isValid()) emit referenceActivated(index.row());
    });

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    // Enter in the list shows a reference; it must not close the dialog.
    close->setAutoDefault(false);
    close->setDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Heading);
    layout->addWidget(ListWidget, 1);
    layout->addLayout(buttons);
    resize(560, 300);
    qm::dlg::BindHelpKey(this);
}

void CReferencesDlg::SetReferences(int32_t pointer, int32_t size,
                                   const std::vector<qm::Reference>& references) {
    Rows = references;
    Heading->setText(QStringLiteral("%1 to the string at %2 (%3 bytes). Double-click one, or "
                                    "press Enter, to show the string that holds it.")
                         .arg(references.size() == 1
                                  ? QStringLiteral("1 reference")
                                  : QStringLiteral("%1 references").arg(references.size()))
                         .arg(Hex(pointer, "$"))
                         .arg(size));
    ListWidget->clear();
    for (const qm::Reference& ref : Rows) {
        const bool record = ref.kind == qm::Reference::Kind::Record;
        // The difference of the two addresses: pointer $8000 and target $8005 give "middle, +5",
        // equal ones "start".
        const int32_t into = ref.target.value() - pointer;
        auto* item = new QTreeWidgetItem(ListWidget);
        item->setText(KindColumn,
                      record ? QStringLiteral("Pointer-table record") : QStringLiteral("Code"));
        item->setText(AtColumn, Hex(ref.offset.value(), "0x"));
        item->setText(BytesColumn, QString::fromStdString(ref.group));
        item->setText(TargetColumn, Hex(ref.target.value(), "$"));
        item->setText(IntoColumn, into == 0 ? QStringLiteral("start")
                                            : QStringLiteral("middle, +%1").arg(into));
    }
    // Row 0 exists only when there are references. Making it current and focusing the list lets
    // Enter act at once.
    if (!Rows.empty()) ListWidget->setCurrentItem(ListWidget->topLevelItem(0));
    ListWidget->setFocus();
}

void CReferencesDlg::RestorePlace(QSettings& settings) {
    // With nothing stored the byte array is empty, restoreGeometry() refuses it and the
    // constructor's 560 x 300 stays.
    restoreGeometry(settings.value(QLatin1String(kPlaceKey)).toByteArray());
}

void CReferencesDlg::SavePlace(QSettings& settings) const {
    settings.setValue(QLatin1String(kPlaceKey), saveGeometry());
}
