// quillmark-cli's command line, parsed with QCommandLineParser from the rows
// of cli/CommandTable.cpp. Arguments travel as Latin-1 so every byte survives.

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "Version.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Invocation.h"

namespace qm::cli {

namespace {

// Turns the program's arguments into a ParseResult: either an invocation filled in and marked to
// run, or an exit code whose text is already printed. Parsing takes two passes. A global parser
// handles --help and --version and stops at the command's name. A second parser, built from that
// command's row, then reads everything after the name. Arguments are read before options, both
// into the same Invocation, and the first failure ends the parse as a usage error on stderr. Help
// and the version go to stdout.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString Name() { return QLatin1String(kProgramName); }

// "Usage: quillmark-cli show IMAGE INDEX [options]": the program's name, not
// the path it was started by, which QCommandLineParser would show.
QString UsageLine(const CommandRow* command) {
    // A null command stands for the program as a whole, before a command is known; the other
    // helpers here follow the same convention.
    if (!command) return QStringLiteral("Usage: %1 [options] COMMAND [ARGS...]").arg(Name());
    QString line = QStringLiteral("Usage: %1 %2").arg(Name(), QLatin1String(command->name));
    for (const Positional& p : command->positionals)
        line += QLatin1Char(' ') + QLatin1String(p.name);
    // The first character is tested, so a row with nothing required must hold "" and not a null
    // pointer.
    if (*command->required) line += QLatin1Char(' ') + QLatin1String(command->required);
    return line + QStringLiteral(" [options]");
}

// Qt's help text opens with its own usage line. Everything from the first newline on is kept, and
// UsageLine takes the place of what came before it.
QString HelpText(const QCommandLineParser& parser, const CommandRow* command) {
    const QString help = parser.helpText();
    return UsageLine(command) + help.mid(help.indexOf(QLatin1Char('\n')));
}

// For "show" without its row this prints "quillmark-cli: Missing INDEX.", the usage line, then
// "Try 'quillmark-cli show --help' for more."
ParseResult UsageError(const CommandRow* command, const QString& message) {
    const QString prefix = Name() + QStringLiteral(": ");
    QString text;
    // A message may span lines; each gets the program's name in front.
    for (const QString& line : message.split(QLatin1Char('\n')))
        text += prefix + line + QLatin1Char('\n');
    text += UsageLine(command) + QStringLiteral("\nTry '") + Name() + QLatin1Char(' ');
    if (command) text += QLatin1String(command->name) + QLatin1Char(' ');
    text += QStringLiteral("--help' for more.\n");
    Print(stderr, text);
    ParseResult result;
    result.exitCode = kExitUsage;
    return result;
}

ParseResult Done(int exitCode) {
    ParseResult result;
    result.exitCode = exitCode;
    return result;
}

// A "-1" where a row or an offset goes reads as an option to the parser.
QString UnknownOptionMessage(const CommandRow& command, const QStringList& unknown,
                             const QString& errorText) {
    // Arguments are tried in the row's order and the first that has something to say wins. Qt
    // gives unknown names without their dash, so "show IMAGE -1" arrives here as "1" and the dash
    // is put back before the test and in the message.
    for (const Positional& p : command.positionals) {
        // This comes before the look at the names, so for a command with a TEXT the hint follows
        // every parse error, not just one about a negative number.
        if (std::strcmp(p.name, "TEXT") == 0)
            return errorText + QStringLiteral(" A TEXT that starts with '-' goes after '--'.");
        for (const QString& name : unknown) {
            if (!IsNegativeNumber(QLatin1Char('-') + name)) continue;
            if (std::strcmp(p.name, "INDEX") == 0)
                return Latin1ToQString(
                    NegativeRowMessage("INDEX", ToBytes(QLatin1Char('-') + name)));
            if (std::strcmp(p.name, "OFFSET") == 0)
                return QStringLiteral(
                           "OFFSET counts bytes from the start of the file: it cannot "
                           "be -%1.")
                    .arg(name);
        }
    }
    // No argument explained the error, so Qt's own wording stands.
    return errorText;
}

QString GlobalDescription() {
    QString text = QStringLiteral(
        "Quillmark's editor commands from a shell, on the same core as the editor.\n\n"
        "Commands:\n");
    // The width of -12 pads the name on the right: "info" gets 8 spaces and "apply-patch" one, so
    // summaries line up. A name of 12 characters or more is not cut, but would run into its
    // summary.
    for (const CommandRow& command : Commands())
        text += QStringLiteral("  %1%2\n")
                    .arg(QLatin1String(command.name), -12)
                    .arg(QLatin1String(command.summary));
    text += QStringLiteral(
        "\nRun 'quillmark-cli COMMAND --help' for a command's arguments.\n"
        "Exit status: 0 done, 1 refused, not found or failed, 2 usage error. A command that\n"
        "wrote the image exits 0 even when its output to standard output fails.");
    return text;
}

// Both parsers share this option. They use parse(), which neither prints help nor exits, so each
// caller has to test for it.
QCommandLineOption HelpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Display this help."));
}

// The command's own parser: its options and arguments, as its --help lists them.
void SetUp(QCommandLineParser& parser, const CommandRow& command) {
    QString description = QLatin1String(command.summary);
    // The first character is read here as well, so moreHelp may be empty but not null.
    if (*command.moreHelp) description += QStringLiteral("\n\n") + QLatin1String(command.moreHelp);
    parser.setApplicationDescription(description);
    // "-1" is one unknown option, not three, so a negative row can be named.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(HelpOption());
    // Option names must differ within a row, "h" and "help" included: addOption turns down a name
    // already taken, and its result is not looked at here.
    for (const OptionGroup& group : command.options)
        for (const QCommandLineOption& option : group.options) parser.addOption(option);
    const QString name = QLatin1String(command.name);
    // The command's name is still the first argument this parser sees, so it is declared like one.
    // These declarations only shape the help; Qt does not check the number of arguments, which is
    // left to ReadPositionals.
    parser.addPositionalArgument(name, QStringLiteral("The command."), name);
    for (const Positional& p : command.positionals)
        parser.addPositionalArgument(QLatin1String(p.name), QLatin1String(p.description));
}

// The arguments after the command's name, each read by its own step; an
// option may stand for the last one (refs --address for INDEX).
Result ReadPositionals(const CommandRow& command, const QStringList& given, Invocation& inv,
                       const QCommandLineParser& parser) {
    const std::vector<Positional>& wanted = command.positionals;
    size_t expected = wanted.size();
    // Only the last argument's standIn is looked at; one set on an earlier argument has no effect.
    if (expected > 0 && wanted.back().standIn &&
        parser.isSet(QLatin1String(wanted.back().standIn))) {
        if (static_cast<size_t>(given.size()) == expected)
            return Result::Failed(std::string("Give ") + wanted.back().name + " or --" +
                                  wanted.back().standIn + ", not both.");
        // refs now expects IMAGE alone. INDEX's reader is not called, so the invocation gets no
        // row from it.
        --expected;
    }
    const size_t count = static_cast<size_t>(given.size());
    // The count is also the position of the first argument not given: "show IMAGE" has 1 of 2, and
    // wanted[1] is INDEX. Being below expected, it stays inside the vector.
    if (count < expected) return Result::Failed(std::string("Missing ") + wanted[count].name + ".");
    if (count > expected)
        return Result::Failed("Unexpected argument '" +
                              ToBytes(given[static_cast<qsizetype>(expected)]) + "'.");
    for (size_t i = 0; i < expected; ++i) {
        // The reader is handed its own row, so one function can serve several arguments and still
        // name the right one in its message, as ReadPath does.
        Result read = wanted[i].read(wanted[i], ToBytes(given[static_cast<qsizetype>(i)]), inv);
        if (!read.ok) return read;
    }
    return Result::Done();
}

ParseResult ParseCommand(const CommandRow& command, const QString& program,
                         const QStringList& arguments) {
    QCommandLineParser parser;
    SetUp(parser, command);
    // Qt skips the first entry as the program's name, so it is put back in front; otherwise the
    // command's name would be skipped in its place.
    if (!parser.parse(QStringList{program} + arguments)) {
        return UsageError(&command, UnknownOptionMessage(command, parser.unknownOptionNames(),
                                                         parser.errorText()));
    }
    // Help is tested before the arguments are read, so "show --help" works without an IMAGE. An
    // unknown option beside it has already ended as a usage error.
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, HelpText(parser, &command));
        return Done(kExitDone);
    }
    ParseResult result;
    Invocation& inv = result.invocation;
    // The pointer outlives this call because the row belongs to the table behind Commands().
    inv.command = &command;
    // Drops the command's name, leaving just the arguments its row describes.
    const QStringList given = parser.positionalArguments().mid(1);
    if (const Result read = ReadPositionals(command, given, inv, parser); !read.ok)
        return UsageError(&command, Latin1ToQString(read.message));
    // Every group's reader runs, even when none of its options was given, so a reader can refuse a
    // missing option. The row's "required" text plays no part in that.
    for (const OptionGroup& group : command.options) {
        if (const Result read = group.read(group, parser, inv); !read.ok)
            return UsageError(&command, Latin1ToQString(read.message));
    }
    // Set last, after every reader has succeeded, so a refused command line never comes back
    // marked to run.
    result.run = true;
    return result;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << Latin1ToQString(arg);
    // Qt expects a program name in front, and arguments.first() below needs an entry to return.
    if (arguments.isEmpty()) arguments << Name();

    const QCommandLineOption help = HelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Print the version."));
    QCommandLineParser global;
    global.setApplicationDescription(GlobalDescription());
    // Parsing of options ends at the command's name. Without this, the --json of "show IMAGE 3
    // --json" would be an unknown option here instead of reaching the command's parser.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOption(help);
    global.addOption(version);
    global.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run."));
    global.addPositionalArgument(QStringLiteral("ARGS"), QStringLiteral("Its arguments."),
                                 QStringLiteral("[ARGS...]"));
    if (!global.parse(arguments)) return UsageError(nullptr, global.errorText());
    // Only a --help before the command gets here: "--help show" prints the general help, "show
    // --help" the command's own. Given together with --version, help wins.
    if (global.isSet(help)) {
        Print(stdout, HelpText(global, nullptr));
        return Done(kExitDone);
    }
    if (global.isSet(version)) {
        std::printf("Quillmark %s\n", kVersion);
        return Done(kExitDone);
    }
    const QStringList rest = global.positionalArguments();
    if (rest.isEmpty()) return UsageError(nullptr, QStringLiteral("No command given."));
    // Names must match exactly, letter case included. The whole of rest is passed on, with the
    // command's name still in front.
    for (const CommandRow& command : Commands())
        if (rest.first() == QLatin1String(command.name))
            return ParseCommand(command, arguments.first(), rest);
    return UsageError(nullptr, QStringLiteral("Unknown command '%1'.").arg(rest.first()));
}

}  // namespace qm::cli
