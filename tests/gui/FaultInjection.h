#pragma once
// The shared ways to make the disk fail, taking the window tests' QString
// paths.

#include <QFile>
#include <QString>

#include "../common/FaultInjection.h"

namespace guitest {

class FileAttribute : public qm::test::FileAttribute {
public:
    FileAttribute(const QString& path, Kind kind)
        : qm::test::FileAttribute(QFile::encodeName(path).toStdString(), kind) {}
    QString Why() const { return QString::fromStdString(qm::test::FileAttribute::Why()); }
};

using qm::test::FileSizeLimit;

}  // namespace guitest
