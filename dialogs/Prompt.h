#pragma once
// Every message box and the Open and Save dialogs go through here, so that
// tests can answer them: in scripted mode nothing modal is shown; each call is
// recorded and gets the next queued answer (or Ok, or Cancel for a file dialog).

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
    // defaultButton: the one Enter presses; NoButton leaves the choice to Qt.
    static QMessageBox::StandardButton Message(
        QWidget* owner, const QString& text, const QString& caption,
        PromptIcon icon = PromptIcon::None, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The Open dialog; an empty path means Cancel.
    static QString OpenFileName(QWidget* owner, const QString& caption, const QString& filter);
    // The Save dialog, at a suggested path; it asks before replacing a file.
    // An empty path means Cancel. Scripted, it takes the next file name too.
    static QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter,
                                const QString& suggested);
    // The same with a choice of file types: *type gets the one chosen, one
    // of filter's entries. Scripted, it takes the next file type too (the
    // first of filter when none is queued).
    static QString SaveFileName(QWidget* owner, const QString& caption, const QString& filter,
                                const QString& suggested, QString* type);
    // A folder, starting at start; an empty path means Cancel. Scripted, it
    // takes the next file name.
    static QString FolderName(QWidget* owner, const QString& caption, const QString& start);

    // Runs a modal dialog; in scripted mode the queued handler answers it
    // (it gets the dialog, already set up), or it is rejected unseen.
    static int Exec(QDialog& dialog);

    // --- For tests ---
    struct Shown {
        enum class Kind { Message, OpenFile, SaveFile, Dialog, Folder } kind;
        QString text;     // message text, Open's filter, Save's suggested path, the folder's start,
                          // or dialog name
        QString caption;  // caption, or window title
        PromptIcon icon = PromptIcon::None;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    static void SetScripted(bool scripted);  // also clears queued answers and records
    static bool IsScripted();
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    static void SetNextFileName(const QString& path);  // empty: Cancel
    static void SetNextFileType(const QString& type);  // one of the Save dialog's filter
    static void SetNextDialogHandler(const std::function<int(QDialog&)>& handler);
    static QList<Shown> TakeShown();  // what was shown since the last call
};

}  // namespace qm::gui
