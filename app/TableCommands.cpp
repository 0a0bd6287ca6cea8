/*
 * Lets the user pick or drop the character table of the open image, and brings back an image's
 * earlier choice when it is opened. Both user commands go through Use, which loads the file, swaps
 * the session's table, updates the settings and then tells the host. ImageOpened takes its path
 * from the settings instead and sets the table itself. ShowTableState reads the session, so it
 * runs after the table has been set.
 */
#include "app/TableCommands.h"

#include <QSettings>
#include <QUrl>

#include "app/CommandIds.h"
#include "app/EditorHost.h"
#include "app/Places.h"
#include "dialogs/NativePath.h"
#include "text/CharTable.h"

using qm::gui::Prompt;

namespace {

constexpr char kTableFilter[] = "Character tables (*.tbl);;All files (*)";

// One key per image, by its full path; encoded, since a slash in a key
// would open a group.
QString TableKey(const qm::RomImage& image) {
    // "/a/b.smc" gives the key "CharacterTables/%2Fa%2Fb.smc". Percent encoding leaves only ASCII,
    // so the Latin-1 conversion loses nothing.
    return QStringLiteral("CharacterTables/") +
           QString::fromLatin1(QUrl::toPercentEncoding(qm::gui::QtPath(image.Path())));
}

}  // namespace

void TableCommands::ChooseTable() {
    if (!Host.GetSession().image || !Host.MayDiscardEdit()) return;
    const QString path = Prompt::OpenFileName(Host.HostWidget(), QStringLiteral("Character Table"),
                                              QString::fromLatin1(kTableFilter));
    if (path.isEmpty()) return;  // Cancel
    Use(qm::gui::NativePath(path), true);
}

void TableCommands::NoTable() {
    if (!Host.GetSession().image || !Host.MayDiscardEdit()) return;
    Use(std::string(), true);
}

void TableCommands::ImageOpened() {
    qm::Session& session = Host.GetSession();
    // Dropped first, so that the last image's table can't carry over when nothing is remembered or
    // the load fails.
    session.Table.reset();
    QSettings* settings = qm::gui::PlaceSettings();
    const QString remembered = settings && session.image
                                   ? settings->value(TableKey(*session.image)).toString()
                                   : QString();
    if (!remembered.isEmpty()) {
        qm::CharTableResult read = qm::LoadCharTable(qm::gui::NativePath(remembered));
        if (read.ok) {
            session.Table = std::move(read.table);
        } else {
            // The settings entry is left alone, so the next open of this image tries the same file
            // again.
            read.message += "\nThe image is shown without a character table.";
            Host.Report(read);
        }
    }
    ShowTableState();
}

void TableCommands::ImageClosed() {
    Host.GetSession().Table.reset();
    ShowTableState();
}

void TableCommands::Use(const std::string& path, bool remember) {
    qm::Session& session = Host.GetSession();
    std::shared_ptr<const qm::CharTable> table;
    if (!path.empty()) {
        qm::CharTableResult read = qm::LoadCharTable(path);
        // The table is loaded into a local, so a failed load returns before the session or the
        // settings change.
        if (!read.ok) {
            Host.Report(read);  // the table in use stays
            return;
        }
        table = std::move(read.table);
    }
    session.Table = std::move(table);
    QSettings* settings = qm::gui::PlaceSettings();
    if (remember && settings && session.image) {
        const QString key = TableKey(*session.image);
        // An empty path removes the key, so the next open finds nothing to load.
        if (path.empty())
            settings->remove(key);
        else
            settings->setValue(key, qm::gui::QtPath(path));
    }
    ShowTableState();
    Host.CharacterTableChanged();
}

void TableCommands::ShowTableState() {
    const qm::Session& session = Host.GetSession();
    const std::string name = session.Table ? session.Table->Name() : std::string();
    Host.SetCommandText(ID_CHARACTER_TABLE, name.empty() ? std::string("C&haracter Table...")
                                                         : "C&haracter Table (" + name + ")...");
    // This tests the pointer, not the name: a table with an empty name gets the plain caption but
    // still leaves this item unchecked.
    Host.SetCommandChecked(ID_NO_CHARACTER_TABLE, !session.Table);
}
