/*
 * Holds the entry list's labels in one block and hands them to the view as display text, telling
 * the view of each change either as one reset or as a single changed row.
 */
#include "app/CEntryListModel.h"

#include "dialogs/EightBit.h"

CEntryListModel::CEntryListModel(QObject* parent) : QAbstractListModel(parent) {}

int CEntryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(labels_.size());
}

QVariant CEntryListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return qm::gui::EditTextToQString(labels_.at(static_cast<size_t>(index.row())), utf8_);
}

void CEntryListModel::Rebuild(const std::function<void(qm::LabelList&)>& fill) {
    beginResetModel();
    fill(labels_);
    endResetModel();
}

void CEntryListModel::Clear() {
    Rebuild([](qm::LabelList& labels) { labels.Clear(); });
}

void CEntryListModel::ReplaceLabel(int row, std::string label) {
    // A row outside the list is ignored, so no change is signalled for it.
    if (row < 0 || row >= rowCount()) return;
    labels_.Replace(static_cast<size_t>(row), std::move(label));
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

std::string_view CEntryListModel::Label(int row) const {
    return row < 0 ? std::string_view() : labels_.at(static_cast<size_t>(row));
}
