/*
 * Keeps a text box within a fixed length and tells the user's edits from text the program sets.
 * Typing and pasting both measure their input against the room left before anything reaches the
 * document, so excess is refused with a beep or trimmed. The text kind decides how text is
 * converted and measured, so it has to be set before the text. The document as it stands after
 * each programmatic set is the baseline for later comparison.
 */
#include "app/CEditBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "dialogs/EightBit.h"

using qm::gui::EditTextLength;

CEditBox::CEditBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) Q_EMIT userChanged();
    });
}

void CEditBox::SetEditText(const std::string& text) {
    // setPlainText emits textChanged before it returns, so the flag must be up around it or
    // loading a text would count as a user edit.
    settingText_ = true;
    setPlainText(qm::gui::EditTextToQString(text, utf8_));
    // Read back from the document, whose line separators differ from the input's, so that
    // IsChanged compares like with like. An edit undone by hand counts as unchanged.
    setText_ = document()->toRawText();
    settingText_ = false;
}

bool CEditBox::IsChanged() const { return document()->toRawText() != setText_; }

std::string CEditBox::ShownTextUtf8() const {
    QString text = document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8().toStdString();
}

std::string CEditBox::EditText() const {
    // toRawText keeps no-break spaces, which toPlainText turns into blanks.
    return qm::gui::QStringToEditText(document()->toRawText(), utf8_);
}

void CEditBox::SetTextKind(bool utf8, bool lineBreaks) {
    utf8_ = utf8;
    lineBreaks_ = lineBreaks;
}

int CEditBox::Room() const {
    const QString all = document()->toRawText();
    const QString selected = textCursor().selectedText();
    // Typing replaces the selection, so its length is given back: 3990 of 4000 used with 5
    // selected leaves 15. The result is negative when the program set a longer text.
    return kMaxChars - EditTextLength(all, utf8_) + EditTextLength(selected, utf8_);
}

void CEditBox::keyPressEvent(QKeyEvent* event) {
    // Enter is left to the window, which does nothing with it, unless the
    // table makes byte 00 a line break.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!lineBreaks_ || (event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        // A line break counts as two, CR and LF.
        if (Room() < 2) {
            QApplication::beep();
            event->accept();
            return;
        }
        textCursor().insertText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Backspace, arrows and shortcuts carry no printable text, so they still work when the box is
    // full.
    const bool inserts = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (inserts && EditTextLength(typed, utf8_) > Room()) {
        QApplication::beep();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CEditBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QString text = source->text();
    // Pairs go first; otherwise each CR LF would become two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Cut what does not fit, never half a line break.
    int room = Room();
    qsizetype keep = 0;
    for (; keep < text.size(); ++keep) {
        // With room 2, "a\nb" keeps only "a": the break needs 2 and 1 is left.
        const int need = EditTextLength(text.mid(keep, 1), utf8_);
        if (need > room) break;
        room -= need;
    }
    if (keep < text.size()) QApplication::beep();
    if (keep > 0) {
        QTextCursor cursor = textCursor();
        cursor.insertText(text.left(keep));
        setTextCursor(cursor);
    }
}

void CEditBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusEntered();
}

void CEditBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Opening a menu keeps the edit box the target of the Edit commands.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        Q_EMIT focusLeft();
}
