#pragma once
// The compression notice: says no compression is done and offers gizmos that
// do nothing.

#include <QDialog>

class CCompressionDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCompressionDlg(QWidget* parent = nullptr);
};
