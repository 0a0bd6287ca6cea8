#pragma once
// The Save dialog with a choice of file types, each written "Name (*.ext)",
// for commands whose output format follows the type.

#include <QString>
#include <QStringList>

class QWidget;

namespace qm::gui {

struct TypedSavePath {
    QString path;   // empty: Cancel
    int type = -1;  // the index in types of the file's type
};

// An extension of one of the types, typed in any case, decides the type;
// otherwise the type chosen does, and a name without an extension gets that
// type's. The dialog asked only about the name as typed, so a file of a name
// made here is asked about ("NAME already exists.\nDo you want to replace
// it?"), No meaning Cancel.
TypedSavePath SaveTypedFileName(QWidget* owner, const QString& caption, const QStringList& types,
                                const QString& suggested);

}  // namespace qm::gui
