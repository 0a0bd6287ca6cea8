/*
 * Runs the Save prompt, then settles the file type from the typed extension or the chosen type.
 * Every cancel leaves path empty, though type may already be set, so callers must test path.
 */
#include "dialogs/SaveTyped.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "dialogs/Prompt.h"

namespace qm::gui {

namespace {

// "po" of "Gettext PO (*.po)".
QString ExtensionOf(const QString& type) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^)\\s]+)\\)"));
    return pattern.match(type).captured(1).toLower();
}

}  // namespace

TypedSavePath SaveTypedFileName(QWidget* owner, const QString& caption, const QStringList& types,
                                const QString& suggested) {
    TypedSavePath result;
    QString chosen;
    QString path =
        Prompt::SaveFileName(owner, caption, types.join(QStringLiteral(";;")), suggested, &chosen);
    if (path.isEmpty()) return result;
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (int i = 0; i < types.size(); ++i)
        if (suffix == ExtensionOf(types[i])) result.type = i;
    if (result.type < 0) {
        // An unknown choice gives -1 from indexOf, which becomes the first type, so types must not
        // be empty.
        result.type = std::max(0, static_cast<int>(types.indexOf(chosen)));
        // Only a bare name is completed: with "PO (*.po)" chosen, "notes" becomes "notes.po",
        // while "notes.xyz" keeps its name and just takes the type.
        if (suffix.isEmpty()) {
            path += QLatin1Char('.') + ExtensionOf(types[result.type]);
            if (QFileInfo::exists(path) &&
                Prompt::Message(owner,
                                QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                    .arg(QFileInfo(path).fileName()),
                                caption, PromptIcon::Question,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                return result;
        }
    }
    result.path = path;
    return result;
}

}  // namespace qm::gui
