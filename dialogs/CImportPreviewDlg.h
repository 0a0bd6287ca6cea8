#pragma once
// The import's preview: what each entry of a translated file would do to
// the image, counted, with the entries not written in place in a table;
// Import or Cancel. The caller plans and writes.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;

struct ImportPreview {
    QString summary;  // the file and the listing its entries come from
    qint64 inPlace = 0, relocated = 0, refused = 0, unchanged = 0;
    QList<QPair<QString, QString>> reasons;  // identifier, what happens
};

class CImportPreviewDlg : public QDialog {
    Q_OBJECT

public:
    explicit CImportPreviewDlg(QWidget* parent = nullptr);

    // Import stays grayed when nothing would be written.
    void SetPreview(const ImportPreview& preview);

private:
    QLabel* Summary = nullptr;
    QLabel* InPlace = nullptr;
    QLabel* Relocated = nullptr;
    QLabel* Refused = nullptr;
    QLabel* Unchanged = nullptr;
    QTableWidget* Reasons = nullptr;
    QPushButton* ImportButton = nullptr;
};
