// The rows of quillmark-cli's command table, against the mistakes a new row
// could make that no run of one command would show: QCommandLineParser
// drops an option whose name a row already has, and an argument's stand-in
// that is no option of its row can never be given.

#include <gtest/gtest.h>

#include <QStringList>
#include <set>
#include <string>

#include "cli/Command.h"

namespace qm::test {
namespace {

TEST(CommandTable, NamesAndOptionsAreEachOnceAndEveryStandInIsAnOption) {
    std::set<std::string> commands;
    for (const cli::CommandRow& row : cli::Commands()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(commands.insert(row.name).second);
        ASSERT_NE(row.run, nullptr);
        std::set<QString> options{QStringLiteral("h"), QStringLiteral("help")};
        for (const cli::OptionGroup& group : row.options) {
            ASSERT_NE(group.read, nullptr);
            for (const QCommandLineOption& option : group.options)
                for (const QString& name : option.names())
                    EXPECT_TRUE(options.insert(name).second) << name.toStdString();
        }
        for (const cli::Positional& argument : row.positionals) {
            ASSERT_NE(argument.read, nullptr);
            if (argument.standIn) {
                EXPECT_EQ(options.count(QString::fromLatin1(argument.standIn)), 1u);
            }
        }
    }
    EXPECT_EQ(commands.size(), 23u);
}

}  // namespace
}  // namespace qm::test
