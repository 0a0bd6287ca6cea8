#pragma once
// The rows of list 32774: one label per EntryTable record, row i for entry i.
// Labels live in one LabelList block, so a million rows stay cheap.

#include <QAbstractListModel>
#include <functional>
#include <string>

#include "actions/listing/Listing.h"

class CEntryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CEntryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Refills every row at once (the view sees one reset).
    void Rebuild(const std::function<void(qm::LabelList&)>& fill);
    void Clear();
    void ReplaceLabel(int row, std::string label);
    std::string_view Label(int row) const;
    // Labels are UTF-8, decoded through a character table; else 8-bit.
    void SetUtf8(bool utf8) { utf8_ = utf8; }

private:
    qm::LabelList labels_;
    bool utf8_ = false;
};
