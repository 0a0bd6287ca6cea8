#pragma once
// Search: finds, press after press, the next listed string after the main
// list's mark that holds a text. Stays open between presses.

#include <QDialog>

class CEditorDlg;
class QLineEdit;
class QPushButton;

namespace qm {
class RomImage;
}

class CSearchDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSearchDlg(QWidget* parent = nullptr);

    // Both are borrowed: the image is read, the owner's mark read and moved.
    void SetOwner(qm::RomImage* image, CEditorDlg* owner);

    void OnFind();

private:
    qm::RomImage* RomImage = nullptr;
    CEditorDlg* Owner = nullptr;
    QLineEdit* FindWhat = nullptr;
    QPushButton* FindButton = nullptr;
};
