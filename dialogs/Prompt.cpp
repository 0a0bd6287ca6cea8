/*
 * Puts message boxes, file choosers and modal dialogs behind one switch. Normally each call runs
 * the real Qt dialog; in scripted mode it records what would have been shown and returns a queued
 * answer at once, without waiting for a user. Both modes share the single Script object, which
 * SetScripted resets, so answers must be queued after that call. TakeShown hands over the record
 * and empties it.
 */
#include "dialogs/Prompt.h"

#include <QFileDialog>
#include <QQueue>

namespace qm::gui {
namespace {

// Each queue is used first in, first out. The open, save and folder calls all draw from fileNames,
// so names must be queued in the order the calls will come.
struct Script {
    bool on = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QQueue<QString> fileTypes;
    QQueue<std::function<int(QDialog&)>> dialogHandlers;
    QList<Prompt::Shown> shown;
};

Script& TheScript() {
    static Script script;
    return script;
}

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Critical:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    // Reached by None, and by a value outside the enumeration, as the switch has no default case.
    return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox::StandardButton Prompt::Message(QWidget* owner, const QString& text,
                                            const QString& caption, PromptIcon icon,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
    Script& s = TheScript();
    if (s.on) {
        s.shown.append({Shown::Kind::Message, text, caption, icon, defaultButton});
        // The queued answer is returned without a check against buttons. An empty queue gives Ok,
        // so a Yes/No question needs its answer queued.
        if (!s.answers.isEmpty()) return s.answers.dequeue();
        return QMessageBox::Ok;
    }
    QMessageBox box(BoxIcon(icon), caption, text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Prompt::OpenFileName(QWidget* owner, const QString& caption, const QString& filter) {
    Script& s = TheScript();
    if (s.on) {
        // The text slot holds the filter here, the suggested name for a save and the start folder
        // for a folder choice.
        s.shown.append({Shown::Kind::OpenFile, filter, caption, PromptIcon::None});
        // An empty string is also what the real chooser returns on cancel.
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
}

QString Prompt::SaveFileName(QWidget* owner, const QString& caption, const QString& filter,
                             const QString& suggested) {
    Script& s = TheScript();
    if (s.on) {
        s.shown.append({Shown::Kind::SaveFile, suggested, caption, PromptIcon::None});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

QString Prompt::SaveFileName(QWidget* owner, const QString& caption, const QString& filter,
                             const QString& suggested, QString* type) {
    Script& s = TheScript();
    // Sets the type here and leaves the recording and the file name to the other overload, so the
    // call is recorded once. With no type queued, the first filter is taken: "A (*.a);;B (*.b)"
    // gives "A (*.a)".
    if (s.on) {
        *type = s.fileTypes.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0)
                                      : s.fileTypes.dequeue();
        return SaveFileName(owner, caption, filter, suggested);
    }
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter, type);
}

QString Prompt::FolderName(QWidget* owner, const QString& caption, const QString& start) {
    Script& s = TheScript();
    if (s.on) {
        s.shown.append({Shown::Kind::Folder, start, caption, PromptIcon::None});
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    return QFileDialog::getExistingDirectory(owner, caption, start);
}

int Prompt::Exec(QDialog& dialog) {
    Script& s = TheScript();
    if (s.on) {
        s.shown.append(
            {Shown::Kind::Dialog, dialog.objectName(), dialog.windowTitle(), PromptIcon::None});
        // Without a handler the dialog counts as cancelled.
        if (s.dialogHandlers.isEmpty()) return QDialog::Rejected;
        // The handler leaves the queue before it runs, so a nested Exec inside it takes the next
        // one.
        return s.dialogHandlers.dequeue()(dialog);
    }
    return dialog.exec();
}

void Prompt::SetScripted(bool scripted) {
    // Switching either way drops unused answers and the record, so call TakeShown before turning
    // the mode off.
    TheScript() = Script{};
    TheScript().on = scripted;
}

bool Prompt::IsScripted() { return TheScript().on; }

void Prompt::SetNextAnswer(QMessageBox::StandardButton answer) {
    TheScript().answers.enqueue(answer);
}

void Prompt::SetNextFileName(const QString& path) { TheScript().fileNames.enqueue(path); }

void Prompt::SetNextFileType(const QString& type) { TheScript().fileTypes.enqueue(type); }

void Prompt::SetNextDialogHandler(const std::function<int(QDialog&)>& handler) {
    TheScript().dialogHandlers.enqueue(handler);
}

QList<Prompt::Shown> Prompt::TakeShown() {
    QList<Shown> shown;
    // The swap leaves an empty list behind, so the next call returns only what was shown since.
    shown.swap(TheScript().shown);
    return shown;
}

}  // namespace qm::gui
