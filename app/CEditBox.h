#pragma once
// Edit box 1001: multi-line, at most 4000 characters of 8-bit text, Enter is
// not a line break. Through a character table the text is UTF-8 (4000 bytes
// of it), and with the table's *00 Enter types a line break. Only the
// user's changes are reported.

#include <QPlainTextEdit>
#include <string>

#include "actions/edit/Apply.h"

class CEditBox : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kMaxChars = static_cast<int>(qm::kEditBoxMaxChars);

    explicit CEditBox(QWidget* parent = nullptr);

    // The text as the program sets it: no userChanged.
    void SetEditText(const std::string& text);
    std::string EditText() const;
    // The text as UTF-8, every character as the user sees it (line breaks
    // as CR LF): what the check of the text's characters reads.
    std::string ShownTextUtf8() const;
    // The user's edits have made the text differ from the one last set.
    bool IsChanged() const;
    // How the text is held: UTF-8 through a character table, and whether
    // Enter types a line break. Set before the text.
    void SetTextKind(bool utf8, bool lineBreaks);
    bool IsUtf8() const { return utf8_; }

Q_SIGNALS:
    void userChanged();
    void focusEntered();
    void focusLeft();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Room() const;  // characters that may still be typed over the selection

    bool settingText_ = false;
    bool utf8_ = false;
    bool lineBreaks_ = false;
    QString setText_;  // the text as last set, to tell edits from it
};
