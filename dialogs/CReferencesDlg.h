#pragma once
// Find References: the pointer-table records and codes that reach one string.
// Activating a row (double click or Enter) asks the caller to show the string
// that holds that reference; the dialog stays open for the next one.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "actions/fit/References.h"

class QLabel;
class QSettings;
class QTreeWidget;

class CReferencesDlg : public QDialog {
    Q_OBJECT

public:
    enum Column : int { KindColumn, AtColumn, BytesColumn, TargetColumn, IntoColumn };

    explicit CReferencesDlg(QWidget* parent = nullptr);

    // The references into the string at pointer (an SNES address) of size
    // bytes, in file order.
    void SetReferences(int32_t pointer, int32_t size, const std::vector<qm::Reference>& references);
    const std::vector<qm::Reference>& References() const { return Rows; }
    QTreeWidget* List() const { return ListWidget; }

    // The window's size and place, kept between runs by the caller.
    void RestorePlace(QSettings& settings);
    void SavePlace(QSettings& settings) const;

Q_SIGNALS:
    void referenceActivated(int row);  // a row of References()

private:
    std::vector<qm::Reference> Rows;
    QLabel* Heading = nullptr;
    QTreeWidget* ListWidget = nullptr;
};
