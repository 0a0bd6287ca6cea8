#pragma once
// Shared pieces of the window tests: generated images in a temporary folder,
// triggering menu commands by id, and finding controls by id.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "app/Prompt.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace guitest {

using qm::gui::Prompt;
using qm::gui::PromptIcon;

// Generated images in a folder that lives as long as this object.
class ImageFolder {
public:
    bool IsValid() const { return dir_.isValid(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Writes an image; an empty path, with the reason logged, on failure.
    QString Make(const QString& name, const qm::build::ImageOptions& options = {},
                 qm::build::ImageFacts* facts = nullptr) const
    {
        const QString path = Path(name);
        std::string error;
        if (!dir_.isValid() ||
            !qm::build::WriteImage(QFile::encodeName(path).toStdString(), options, &error, facts)) {
            qWarning("cannot build test image %s: %s", qPrintable(path), error.c_str());
            return {};
        }
        return path;
    }

private:
    QTemporaryDir dir_;
};

// Image bytes of ordinary characters: each character c is stored as c + 0x30.
inline QByteArray Chars(const char* text)
{
    QByteArray bytes;
    for (const char* c = text; *c; ++c)
        bytes += static_cast<char>(static_cast<unsigned char>(*c) + 0x30);
    return bytes;
}

inline bool PatchFile(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) ||
        file.write(bytes) != bytes.size()) {
        qWarning("cannot patch %s at 0x%llx", qPrintable(path), static_cast<long long>(offset));
        return false;
    }
    return true;
}

inline QByteArray ReadBytes(const QString& path, qint64 offset, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(count);
}

inline QAction* FindAction(const QWidget& window, int id)
{
    return window.findChild<QAction*>(QString::number(id));
}

template <class Widget>
Widget* FindControl(const QWidget& window, int id)
{
    return window.findChild<Widget*>(QString::number(id));
}

// Triggers a menu command as a user can: only when it exists and is enabled.
inline bool TriggerAction(QWidget& window, int id)
{
    QAction* action = FindAction(window, id);
    if (!action) {
        qWarning("no action %d", id);
        return false;
    }
    if (!action->isEnabled()) {
        qWarning("action %d (%s) is grayed", id, qPrintable(action->text()));
        return false;
    }
    action->trigger();
    return true;
}

// File/Open with the Open dialog answered by path (empty: Cancel).
inline bool OpenThroughMenu(QWidget& window, const QString& path)
{
    Prompt::SetNextFileName(path);
    return TriggerAction(window, ID_FILE_OPEN);
}

inline QString LabelText(const QWidget& window, int id)
{
    const QLabel* label = FindControl<QLabel>(window, id);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(id);
}

// File offset of entry index's string in the listing now built.
inline qint64 EntryOffset(int index)
{
    if (index < 0 || index >= qm::EntryTable.count())
        return -1;
    return qm::SnesToFileOffset(qm::EntryTable.entries[static_cast<size_t>(index)].pointer);
}

// Every prompt in a test is answered by the script; nothing modal can block.
class ScriptedPrompts {
public:
    ScriptedPrompts() { Prompt::SetScripted(true); }
    ~ScriptedPrompts() { Prompt::SetScripted(false); }
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;
};

}  // namespace guitest
