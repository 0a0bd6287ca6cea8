#pragma once
// The import's preview: what each entry of a translated file would do to
// the image, counted, and listed kind by kind (refused first, then warned,
// relocated, written in place and fuzzy), one kind at a time through the
// filter; Import or Cancel. Entries whose string changed since the export
// (a second import of the same file) are left alone unless the check box
// says to write them too. The caller plans both ways and writes the one
// chosen. A double click on a row, or Enter, asks the owner to show that
// string; the dialog stays open.

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class PreviewRowModel;

// The kinds in the order the list shows them.
enum class PreviewKind { Refused, Warned, Relocated, InPlace, Fuzzy };
inline constexpr int kPreviewKinds = 5;

struct PreviewRow {
    PreviewKind kind = PreviewKind::Refused;
    int row = -1;    // the listing's row, from 0; -1 when the image lists no such entry
    QString id;      // the entry's identifier
    QString reason;  // what happens: "refused: bracket error", "written in place", ...
    QString text;    // the start of the entry's translation
};

struct ImportPreview {
    QString summary;  // the file and the listing its entries come from
    qint64 inPlace = 0, relocated = 0, refused = 0, unchanged = 0, fuzzy = 0;
    QList<PreviewRow> rows;         // any order: the list sorts them by kind, file order within
    qint64 changedSinceExport = 0;  // entries left alone as changed since the export
    QString warning;                // about the file as a whole; empty: none
};

class CImportPreviewDlg : public QDialog {
    Q_OBJECT

public:
    explicit CImportPreviewDlg(QWidget* parent = nullptr);
    ~CImportPreviewDlg() override;

    // Import stays grayed when nothing would be written.
    void SetPreview(const ImportPreview& preview);
    // The preview as planned, and as planned writing the entries changed
    // since the export too (shown while the check box is on).
    void SetPreviews(const ImportPreview& plain, const ImportPreview& forced);
    // Whether the entries changed since the export are to be written too.
    bool Force() const;
    // The filter: -1 for every kind, else the one kind shown.
    void ShowKind(int kind);

signals:
    // A row of the list was double-clicked or took Enter: the listing row
    // of its string (never -1).
    void EntryActivated(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const ImportPreview& preview);
    void Activate(int viewRow);

    ImportPreview Plain, Forced;
    const ImportPreview* Shown = &Plain;
    QLabel* Warning = nullptr;
    QCheckBox* ForceBox = nullptr;
    QLabel* Summary = nullptr;
    QLabel* InPlace = nullptr;
    QLabel* Relocated = nullptr;
    QLabel* Refused = nullptr;
    QLabel* Unchanged = nullptr;
    QLabel* Fuzzy = nullptr;
    QComboBox* Filter = nullptr;
    QTableView* Reasons = nullptr;
    PreviewRowModel* Model = nullptr;
    QPushButton* ImportButton = nullptr;
};
