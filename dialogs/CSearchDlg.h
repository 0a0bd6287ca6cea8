#pragma once
// Search: finds, press after press, the next listed string after the main
// list's mark that holds a text. Stays open between presses.

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

// What the dialog asks of whoever runs the search: whether there is an
// image to search, and to find a text from its mark and show the match (or
// say "String not found." over messageOwner).
class SearchTarget {
public:
    virtual bool CanSearch() const = 0;
    virtual void FindAndShow(const std::string& text, QWidget* messageOwner) = 0;
    // The edit texts are UTF-8 (a character table decodes them), not 8-bit.
    virtual bool TextIsUtf8() const { return false; }

protected:
    ~SearchTarget() = default;
};

class CSearchDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSearchDlg(QWidget* parent = nullptr);

    // Borrowed: its mark is read and moved.
    void SetOwner(SearchTarget* owner);

    void OnFind();

private:
    SearchTarget* Owner = nullptr;
    QLineEdit* FindWhat = nullptr;
    QPushButton* FindButton = nullptr;
};
