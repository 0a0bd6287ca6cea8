#pragma once
// Every message box and the Open dialog go through here, so that tests can
// answer them: in scripted mode nothing modal is shown; each call is recorded
// and gets the next queued answer (or Ok, or Cancel for a file dialog).

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

namespace qm::gui {

enum class PromptIcon { None, Information, Warning, Critical, Question };

class Prompt {
public:
    // A message box with a fixed text and caption; returns the button pressed.
    static QMessageBox::StandardButton Message(
        QWidget* owner, const QString& text, const QString& caption,
        PromptIcon icon = PromptIcon::None,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // The Open dialog; an empty path means Cancel.
    static QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter);

    // Runs a modal dialog; in scripted mode the queued handler answers it
    // (it gets the dialog, already set up), or it is rejected unseen.
    static int Exec(QDialog& dialog);

    // --- For tests ---
    struct Shown {
        enum class Kind { Message, OpenFile, Dialog } kind;
        QString text;     // message text, file filter, or dialog object name
        QString caption;  // caption, or window title
        PromptIcon icon = PromptIcon::None;
    };
    static void SetScripted(bool scripted);  // also clears queued answers and records
    static bool IsScripted();
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    static void SetNextFileName(const QString& path);  // empty: Cancel
    static void SetNextDialogHandler(std::function<int(QDialog&)> handler);
    static QList<Shown> TakeShown();  // what was shown since the last call
};

}  // namespace qm::gui
