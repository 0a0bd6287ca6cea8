#pragma once
// File names between Qt and the core, which takes and gives them in the
// system's own encoding of file names.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace qm::gui {

inline std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QString QtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace qm::gui
