#pragma once
// Go To: asks for a line, a script identifier or an address; the caller
// reads what was typed once the dialog is accepted.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class CGoToDlg : public QDialog {
    Q_OBJECT

public:
    explicit CGoToDlg(QWidget* parent = nullptr);

    // The line count shown under the field ("Lines 1 to N.").
    void SetLineCount(int count);
    QString Typed() const;

private:
    QLineEdit* Field = nullptr;
    QLabel* Hint = nullptr;
};
