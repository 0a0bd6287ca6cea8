#pragma once
// Shared pieces of the window tests: generated images in a temporary folder,
// triggering menu commands by id, and finding controls by id.

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <string>

#include "actions/Session.h"
#include "app/CEditBox.h"
#include "app/CEditorDlg.h"
#include "dialogs/CTptEntryDlg.h"
#include "dialogs/Prompt.h"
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
                 qm::build::ImageFacts* facts = nullptr) const {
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
inline QByteArray Chars(const char* text) {
    QByteArray bytes;
    for (const char* c = text; *c; ++c)
        bytes += static_cast<char>(static_cast<unsigned char>(*c) + 0x30);
    return bytes;
}

inline bool PatchFile(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) ||
        file.write(bytes) != bytes.size()) {
        qWarning("cannot patch %s at 0x%llx", qPrintable(path), static_cast<long long>(offset));
        return false;
    }
    return true;
}

// Gives the file a modification time of its own, a minute ahead: a change
// made within the clock's last tick would show no new time.
inline bool MarkModified(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                            QFileDevice::FileModificationTime);
}

inline QByteArray ReadBytes(const QString& path, qint64 offset, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
    return file.read(count);
}

// A file's bytes, all of them; empty when it cannot be read.
inline QByteArray WholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message boxes shown since the last call (the file dialogs left out).
inline QList<Prompt::Shown> Messages() {
    QList<Prompt::Shown> messages;
    for (const Prompt::Shown& s : Prompt::TakeShown())
        if (s.kind == Prompt::Shown::Kind::Message) messages << s;
    return messages;
}

// The import preview's list as shown: "line\tidentifier\twhat happens\ttext" a row.
inline QStringList PreviewRows(const QWidget& dialog) {
    QStringList rows;
    const auto* table = dialog.findChild<QTableView*>(QStringLiteral("reasons"));
    if (!table || !table->model()) return rows;
    const QAbstractItemModel& model = *table->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join('\t');
    }
    return rows;
}

// "identifier\twhat happens" for each row of the preview's list that is not
// written in place, in the list's order; a warned row counts as what it is
// written as (in place, or "relocated to $X").
inline QStringList PreviewReasons(const QWidget& dialog) {
    QStringList reasons;
    for (const QString& row : PreviewRows(dialog)) {
        QString what = row.section('\t', 2, 2);
        if (what.startsWith(QLatin1String("warning: "))) {
            const qsizetype moved = what.indexOf(QLatin1String("; relocated to "));
            what = moved < 0 ? QStringLiteral("written in place") : what.mid(moved + 2);
        }
        if (what != QLatin1String("written in place"))
            reasons << row.section('\t', 1, 1) + '\t' + what;
    }
    return reasons;
}

inline QAction* FindAction(const QWidget& window, int id) {
    return window.findChild<QAction*>(QString::number(id));
}

// Whether the menu command exists and is enabled.
inline bool Enabled(const QWidget& window, int id) {
    const QAction* action = FindAction(window, id);
    return action && action->isEnabled();
}

template <class Widget>
Widget* FindControl(const QWidget& window, int id) {
    return window.findChild<Widget*>(QString::number(id));
}

// Triggers a menu command as a user can: only when it exists and is enabled.
inline bool TriggerAction(QWidget& window, int id) {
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
inline bool OpenThroughMenu(QWidget& window, const QString& path) {
    Prompt::SetNextFileName(path);
    return TriggerAction(window, ID_FILE_OPEN);
}

// A right click and a double click on the list, as the user makes them on
// the current row: the window's handlers are reached only through signals.
inline void RightClickList(CEditorDlg& window) {
    emit window.List()->customContextMenuRequested(QPoint());
}
inline void DoubleClickList(CEditorDlg& window) {
    emit window.List()->doubleClicked(window.List()->currentIndex());
}

// Typed as a user types over the whole edit box, so the box reports the change.
inline void TypeOver(CEditorDlg& window, const QString& text) {
    window.EditBox()->setFocus();
    window.EditBox()->selectAll();
    QTest::keyClicks(window.EditBox(), text);
}

// Types text into the edit box and applies it with the guard off; false when
// Apply Changes could not be triggered.
inline bool ApplyText(CEditorDlg& window, const char* text) {
    if (window.GetPreventOverwrites()) TriggerAction(window, ID_PREVENT_OVERWRITES);
    window.EditBox()->SetEditText(text);
    return TriggerAction(window, ID_APPLY_CHANGES);
}

// The entry editor on the current row, answered with new fields (pointer
// C6A2F3, sprite 300, movement 7) and accepted; true when it was accepted.
inline bool EditTptEntry(CEditorDlg& window) {
    bool accepted = false;
    Prompt::SetNextDialogHandler([&accepted](QDialog& dialog) {
        auto* pointer = dialog.findChild<QLineEdit*>(QStringLiteral("1052"));
        auto* sprite = dialog.findChild<QLineEdit*>(QStringLiteral("1053"));
        auto* movement = dialog.findChild<QLineEdit*>(QStringLiteral("1054"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        if (!qobject_cast<CTptEntryDlg*>(&dialog) || !pointer || !sprite || !movement || !ok)
            return int(QDialog::Rejected);
        dialog.show();
        pointer->setText(QStringLiteral("C6A2F3"));
        sprite->setText(QStringLiteral("300"));
        movement->setText(QStringLiteral("7"));
        ok->click();
        accepted = dialog.result() == QDialog::Accepted;
        return dialog.result();
    });
    return TriggerAction(window, ID_EDIT_TPT_ENTRY) && accepted;
}

// Every row's label, top to bottom.
inline QStringList RowLabels(const CEditorDlg& window) {
    QStringList labels;
    const QAbstractItemModel* model = window.List()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        labels << model->index(row, 0).data().toString();
    return labels;
}

inline QString LabelText(const QWidget& window, int id) {
    const QLabel* label = FindControl<QLabel>(window, id);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(id);
}

// File offset of entry index's string in the session's listing.
inline qint64 EntryOffset(const qm::Session& session, int index) {
    if (index < 0 || index >= session.EntryTable.count()) return -1;
    return qm::SnesToFileOffset(session.EntryTable.entries[static_cast<size_t>(index)].pointer);
}

// A generated image with known strings patched over four listed strings of
// the pointer table listing (rows in that listing, offsets in the file).
struct KnownImage {
    QString path;
    qm::build::ImageFacts facts;
    int plainRow = -1;  // "Hi[02]": 78 99 02
    int dictRow = -1;   // one dictionary reference, 15 kk 02, whose word is word
    int helloRow = -1;  // "Hello[02]"
    int runOnRow = -1;  // "Hi[02]Zed[02]": the text after it is known
    qint64 plainOffset = -1, dictOffset = -1, helloOffset = -1, runOnOffset = -1;
    int wordByte = 0;
    QString word;
};

inline bool MakeKnownImage(const ImageFolder& folder, const QString& name, KnownImage* out,
                           const qm::build::ImageOptions& options = {}) {
    out->path = folder.Make(name, options, &out->facts);
    if (out->path.isEmpty()) return false;
    // Listed rows whose string has room for the patches.
    QList<int> rows;
    for (size_t i = 0; i < out->facts.listedPointers.size() && rows.size() < 4; ++i) {
        const qint64 offset = qm::SnesToFileOffset(out->facts.listedPointers[i]);
        for (const auto& placed : out->facts.rawStrings)
            if (placed.offset == offset && placed.size >= 16) rows << static_cast<int>(i);
    }
    for (size_t k = 1; k < 256 && out->wordByte == 0; ++k)
        if (out->facts.words.size() >= k && out->facts.words[k - 1].size() >= 3) {
            out->wordByte = static_cast<int>(k);
            out->word = QString::fromStdString(out->facts.words[k - 1]);
        }
    if (rows.size() < 4 || out->wordByte == 0) {
        qWarning("the generated image has no room for the known strings");
        return false;
    }
    auto offsetOf = [&](int row) {
        return qm::SnesToFileOffset(out->facts.listedPointers[static_cast<size_t>(row)]);
    };
    out->plainRow = rows[0];
    out->dictRow = rows[1];
    out->helloRow = rows[2];
    out->runOnRow = rows[3];
    out->plainOffset = offsetOf(rows[0]);
    out->dictOffset = offsetOf(rows[1]);
    out->helloOffset = offsetOf(rows[2]);
    out->runOnOffset = offsetOf(rows[3]);
    const QByteArray end(1, '\x02');
    return PatchFile(out->path, out->plainOffset, Chars("Hi") + end) &&
           PatchFile(out->path, out->dictOffset, QByteArray("\x15") + char(out->wordByte) + end) &&
           PatchFile(out->path, out->helloOffset, Chars("Hello") + end) &&
           PatchFile(out->path, out->runOnOffset, Chars("Hi") + end + Chars("Zed") + end);
}

// One test function's surroundings: every prompt is answered by the script,
// so nothing modal can block, and the current folder, which an accepted Open
// moves, is put back afterwards. Tests hold one from init() to cleanup().
class TestScope {
public:
    TestScope() : startDir_(QDir::currentPath()) { Prompt::SetScripted(true); }
    ~TestScope() {
        Prompt::SetScripted(false);
        QDir::setCurrent(startDir_);
    }
    TestScope(const TestScope&) = delete;
    TestScope& operator=(const TestScope&) = delete;

private:
    QString startDir_;
};

}  // namespace guitest
