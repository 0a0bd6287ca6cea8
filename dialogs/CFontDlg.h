#pragma once
// Export Font and Import Font: asks for one of the image's five fonts and
// the folder its picture and widths go to or come from; the caller reads
// both once the dialog is accepted.

#include <QDialog>
#include <QString>

#include "rom/GameData.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CFontDlg : public QDialog {
    Q_OBJECT

public:
    enum class Direction { Export, Import };

    explicit CFontDlg(Direction direction, QWidget* parent = nullptr);

    void SetChoice(qm::game::FontId font, const QString& folder);
    qm::game::FontId Font() const;
    QString Folder() const;  // as typed, trimmed

private:
    void Browse();
    void ShowFiles();

    Direction direction_;
    QComboBox* font_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLabel* files_ = nullptr;
    QPushButton* ok_ = nullptr;
};
