#pragma once
// The import's preview: what each entry of a translated file would do to
// the image, counted, with the entries not written in place in a table;
// Import or Cancel. Entries whose string changed since the export (a second
// import of the same file) are left alone unless the check box says to
// write them too. The caller plans both ways and writes the one chosen.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

struct ImportPreview {
    QString summary;  // the file and the listing its entries come from
    qint64 inPlace = 0, relocated = 0, refused = 0, unchanged = 0;
    QList<QPair<QString, QString>> reasons;  // identifier, what happens
    qint64 changedSinceExport = 0;           // entries left alone as changed since the export
    QString warning;                         // about the file as a whole; empty: none
};

class CImportPreviewDlg : public QDialog {
    Q_OBJECT

public:
    explicit CImportPreviewDlg(QWidget* parent = nullptr);

    // Import stays grayed when nothing would be written.
    void SetPreview(const ImportPreview& preview);
    // The preview as planned, and as planned writing the entries changed
    // since the export too (shown while the check box is on).
    void SetPreviews(const ImportPreview& plain, const ImportPreview& forced);
    // Whether the entries changed since the export are to be written too.
    bool Force() const;

private:
    void Show(const ImportPreview& preview);

    ImportPreview Plain, Forced;
    QLabel* Warning = nullptr;
    QCheckBox* ForceBox = nullptr;
    QLabel* Summary = nullptr;
    QLabel* InPlace = nullptr;
    QLabel* Relocated = nullptr;
    QLabel* Refused = nullptr;
    QLabel* Unchanged = nullptr;
    QTableWidget* Reasons = nullptr;
    QPushButton* ImportButton = nullptr;
};
