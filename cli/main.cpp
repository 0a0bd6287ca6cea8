#include <QCoreApplication>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/Invocation.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationVersion(QLatin1String(qm::kVersion));

    // The bytes as the shell passed them: texts and paths are 8-bit.
    const std::vector<std::string> args(argv, argv + argc);
    const qm::cli::ParseResult parsed = qm::cli::ParseCommandLine(args);
    if (!parsed.run) return parsed.exitCode;
    return qm::cli::RunCommand(parsed.invocation);
}
