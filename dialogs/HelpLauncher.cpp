/*
 * Finds the guide on disk and passes it as a file URL to an opener, reporting either failure in a
 * message box. ShowHelp drives this: FindHelpIndex walks HelpFolders until a folder holds the
 * page, and the shortcut made by BindHelpKey ends in the same call. The two test replacements live
 * in function-local statics that are read afresh each time, so a change takes effect at the next
 * call.
 */
#include "dialogs/HelpLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QStandardPaths>

#include "dialogs/Prompt.h"

namespace qm::dlg {
namespace {

constexpr const char* kIndexName = "index.html";
constexpr const char* kDocFolder = "doc/Quillmark/html";

// Handed out by reference so that the setter can assign through it; an empty function tests false,
// which is how ShowHelp falls back to QDesktopServices.
UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

QStringList& FolderOverride() {
    static QStringList folders;
    return folders;
}

}  // namespace

QStringList HelpFolders() {
    if (!FolderOverride().isEmpty()) return FolderOverride();
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList folders{
        bin.filePath(QStringLiteral("../help")),  // the build tree: build/app/quillmark
        bin.filePath(QStringLiteral("help")),
        bin.filePath(QStringLiteral("../share/") + QLatin1String(kDocFolder)),  // bin/ of a prefix
    };
    const QStringList dataFolders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& data : dataFolders)
        folders << QDir(data).filePath(QLatin1String(kDocFolder));
    // Cleaning must come before removing duplicates, which compares plain strings: from /usr/bin,
    // "/usr/bin/../share/doc/Quillmark/html" becomes "/usr/share/doc/Quillmark/html" and then
    // matches the entry from /usr/share. The earlier entry stays, so the search order holds.
    for (QString& folder : folders) folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
}

QString FindHelpIndex() {
    for (const QString& folder : HelpFolders()) {
        const QFileInfo index(QDir(folder).filePath(QLatin1String(kIndexName)));
        if (index.isFile()) return index.absoluteFilePath();
    }
    return {};
}

bool ShowHelp(QWidget* owner) {
    const QString index = FindHelpIndex();
    if (index.isEmpty()) {
        gui::Prompt::Message(owner,
                             QStringLiteral("The help file could not be found. It was looked "
                                            "for in:\n%1")
                                 .arg(HelpFolders().join(QLatin1Char('\n'))),
                             QStringLiteral("Help Not Found"), gui::PromptIcon::Warning);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(index);
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        gui::Prompt::Message(owner,
                             QStringLiteral("The help could not be shown in a web browser. "
                                            "Open it by hand:\n%1")
                                 .arg(QDir::toNativeSeparators(index)),
                             QStringLiteral("Help Not Shown"), gui::PromptIcon::Warning);
    }
    return opened;
}

void BindHelpKey(QWidget* window) {
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setObjectName(QStringLiteral("helpKey"));
    // The window is both parent and context object, so the shortcut and the connection end with it
    // and the captured pointer is not used afterwards.
    QObject::connect(key, &QShortcut::activated, window, [window] { ShowHelp(window); });
}

void SetUrlOpenerForTesting(UrlOpener opener) { Opener() = std::move(opener); }

void SetHelpFoldersForTesting(const QStringList& folders) { FolderOverride() = folders; }

}  // namespace qm::dlg
