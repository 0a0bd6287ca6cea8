// quillmark-cli's command line: one table of commands, parsed with
// QCommandLineParser. Arguments travel as Latin-1 so every byte survives.

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "actions/Search.h"
#include "cli/Invocation.h"
#include "index/EntryTable.h"

namespace qm::cli {

namespace {

enum Option : unsigned {
    OptMode = 1u << 0,
    OptCodesOnly = 1u << 1,
    OptNoCodes = 1u << 2,
    OptLog = 1u << 3,
    OptPage = 1u << 4,
    OptAfter = 1u << 5,
    OptAll = 1u << 6,
    OptOutput = 1u << 7,
    OptText = 1u << 8,
    OptTextFile = 1u << 9,
    OptNoGuard = 1u << 10,
    OptTpt = 1u << 11,  // --pointer, --sprite, --movement
};

struct Positional {
    const char* name;
    const char* description;
};

struct CommandSpec {
    const char* name;
    Command command;
    const char* summary;
    std::initializer_list<Positional> positionals;
    unsigned options;
};

const Positional kImage{"IMAGE", "The ROM image file."};
const Positional kIndex{"INDEX", "A 0-based row of the listing."};

const CommandSpec kCommands[] = {
    {"info", Command::Info, "Print the Details window's ROM Info page.", {kImage}, 0},
    {"list", Command::List,
     "One line per entry: index, location, pointer, sprite, movement, size, label.", {kImage},
     OptMode},
    {"show", Command::Show, "Print an entry as the edit box shows it.", {kImage, kIndex},
     OptMode | OptCodesOnly},
    {"decode", Command::Decode, "Decode the string at a file offset.",
     {kImage, {"OFFSET", "File offset, decimal or 0x-prefixed hexadecimal."}},
     OptNoCodes | OptLog},
    {"details", Command::Details, "Print one page of the Details window for an entry.",
     {kImage, kIndex}, OptMode | OptPage},
    {"search", Command::Search, "Find the next entry after a row whose text holds TEXT.",
     {kImage, {"TEXT", "The text to find, in any letter case."}}, OptMode | OptAfter | OptAll},
    {"dump", Command::Dump, "Write every string of the listing, one a line.", {kImage},
     OptMode | OptOutput},
    {"apply", Command::Apply, "Write a text over an entry's string, as Apply Changes does.",
     {kImage, kIndex}, OptMode | OptText | OptTextFile | OptNoGuard},
    {"edit-tpt", Command::EditTpt, "Change an entry's Text Pointer Table record.",
     {kImage, kIndex}, OptMode | OptTpt},
    {"expand", Command::Expand, "Expand the image to 0x4001FF bytes.", {kImage}, OptMode},
};

QString Q(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string B(const QString& text) { return text.toLatin1().toStdString(); }

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString UsageLine(const QCommandLineParser& parser) {
    const QString help = parser.helpText();
    return help.left(help.indexOf(QLatin1Char('\n')));
}

ParseResult UsageError(const QCommandLineParser& parser, const QString& message,
                       const QString& helpCommand) {
    Print(stderr, QStringLiteral("quillmark-cli: ") + message + QLatin1Char('\n') +
                      UsageLine(parser) + QStringLiteral("\nTry 'quillmark-cli ") + helpCommand +
                      QStringLiteral("--help' for more.\n"));
    ParseResult result;
    result.exitCode = kExitUsage;
    return result;
}

ParseResult Done(int exitCode) {
    ParseResult result;
    result.exitCode = exitCode;
    return result;
}

// A whole number 0..INT32_MAX; hexadecimal only with "0x" when allowed.
bool ParseNumber(const std::string& text, bool allowHex, int32_t* value) {
    int base = 10;
    size_t i = 0;
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        v = v * base + digit;
        if (v > INT32_MAX) return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

QString GlobalDescription() {
    QString text = QStringLiteral(
        "Quillmark's editor commands from a shell, on the same core as the editor.\n\n"
        "Commands:\n");
    for (const CommandSpec& command : kCommands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QLatin1String(command.name), -10)
                    .arg(QLatin1String(command.summary));
    text += QStringLiteral(
        "\nRun 'quillmark-cli COMMAND --help' for a command's arguments.\n"
        "Exit status: 0 done, 1 refused, not found or failed, 2 usage error.");
    return text;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << Q(arg);
    if (arguments.isEmpty()) arguments << QStringLiteral("quillmark-cli");

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Display this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Print the version."));

    QCommandLineParser global;
    global.setApplicationDescription(GlobalDescription());
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOption(help);
    global.addOption(version);
    global.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run."));
    global.addPositionalArgument(QStringLiteral("ARGS"), QStringLiteral("Its arguments."),
                                 QStringLiteral("[ARGS...]"));
    if (!global.parse(arguments)) return UsageError(global, global.errorText(), QString());
    if (global.isSet(help)) {
        Print(stdout, global.helpText());
        return Done(kExitDone);
    }
    if (global.isSet(version)) {
        std::fputs("Quillmark 3.6\n", stdout);
        return Done(kExitDone);
    }
    const QStringList rest = global.positionalArguments();
    if (rest.isEmpty()) return UsageError(global, QStringLiteral("No command given."), QString());

    const CommandSpec* command = nullptr;
    for (const CommandSpec& candidate : kCommands)
        if (rest.first() == QLatin1String(candidate.name)) command = &candidate;
    if (!command)
        return UsageError(global, QStringLiteral("Unknown command '%1'.").arg(rest.first()),
                          QString());

    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("Listing: pointer, raw or expanded (default pointer)."),
                                  QStringLiteral("M"), QStringLiteral("pointer"));
    const QCommandLineOption codesOnly(QStringLiteral("codes-only"),
                                       QStringLiteral("Show all the string's bytes as one group."));
    const QCommandLineOption noCodes(QStringLiteral("no-codes"),
                                     QStringLiteral("Leave control codes out of the text."));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Also print the interpreter log."));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("The page: misc, interpreter, raw or rom."),
                                  QStringLiteral("PAGE"));
    const QCommandLineOption after(QStringLiteral("after"),
                                   QStringLiteral("The row the search starts after (default 0)."),
                                   QStringLiteral("INDEX"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Print every match."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Write to FILE instead of standard output."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("The new edit text."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption textFile(
        QStringLiteral("text-file"),
        QStringLiteral("Read the new edit text from FILE (one final line end is dropped)."),
        QStringLiteral("FILE"));
    const QCommandLineOption noGuard(QStringLiteral("no-guard"),
                                     QStringLiteral("Allow a text larger than the old string."));
    const QCommandLineOption pointer(QStringLiteral("pointer"),
                                     QStringLiteral("SNES address, hexadecimal, at most 6 characters."),
                                     QStringLiteral("HEX"));
    const QCommandLineOption sprite(QStringLiteral("sprite"),
                                    QStringLiteral("Sprite number, 0 to 463."), QStringLiteral("N"));
    const QCommandLineOption movement(QStringLiteral("movement"),
                                      QStringLiteral("Movement number, 0 to 255."),
                                      QStringLiteral("N"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(command->summary));
    parser.addOption(help);
    const unsigned opts = command->options;
    if (opts & OptMode) parser.addOption(mode);
    if (opts & OptCodesOnly) parser.addOption(codesOnly);
    if (opts & OptNoCodes) parser.addOption(noCodes);
    if (opts & OptLog) parser.addOption(logOption);
    if (opts & OptPage) parser.addOption(page);
    if (opts & OptAfter) parser.addOption(after);
    if (opts & OptAll) parser.addOption(all);
    if (opts & OptOutput) parser.addOption(output);
    if (opts & OptText) parser.addOption(text);
    if (opts & OptTextFile) parser.addOption(textFile);
    if (opts & OptNoGuard) parser.addOption(noGuard);
    if (opts & OptTpt) {
        parser.addOption(pointer);
        parser.addOption(sprite);
        parser.addOption(movement);
    }
    const QString name = QLatin1String(command->name);
    parser.addPositionalArgument(name, QStringLiteral("The command."), name);
    for (const Positional& p : command->positionals)
        parser.addPositionalArgument(QLatin1String(p.name), QLatin1String(p.description));

    const QString helpCommand = name + QLatin1Char(' ');
    if (!parser.parse(QStringList{arguments.first()} + rest))
        return UsageError(parser, parser.errorText(), helpCommand);
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return Done(kExitDone);
    }
    const QStringList positional = parser.positionalArguments().mid(1);
    const qsizetype expected = static_cast<qsizetype>(command->positionals.size());
    if (positional.size() < expected) {
        const Positional& missing = command->positionals.begin()[positional.size()];
        return UsageError(parser, QStringLiteral("Missing %1.").arg(QLatin1String(missing.name)),
                          helpCommand);
    }
    if (positional.size() > expected)
        return UsageError(parser,
                          QStringLiteral("Unexpected argument '%1'.").arg(positional[expected]),
                          helpCommand);

    ParseResult result;
    Invocation& inv = result.invocation;
    inv.command = command->command;
    inv.image = B(positional[0]);
    if (inv.image.empty())
        return UsageError(parser, QStringLiteral("The image path is empty."), helpCommand);

    for (qsizetype i = 1; i < expected; ++i) {
        const std::string value = B(positional[i]);
        const char* argName = command->positionals.begin()[i].name;
        if (std::strcmp(argName, "INDEX") == 0) {
            if (!ParseNumber(value, false, &inv.index))
                return UsageError(parser, QStringLiteral("INDEX must be a whole number, not '%1'.")
                                              .arg(positional[i]), helpCommand);
        } else if (std::strcmp(argName, "OFFSET") == 0) {
            if (!ParseNumber(value, true, &inv.offset))
                return UsageError(parser,
                                  QStringLiteral("OFFSET must be decimal or 0x-prefixed "
                                                 "hexadecimal, not '%1'.").arg(positional[i]),
                                  helpCommand);
        } else {
            inv.text = value;
        }
    }
    if (inv.command == Command::Search && inv.text.size() > static_cast<size_t>(kSearchTextMax))
        return UsageError(parser,
                          QStringLiteral("TEXT is longer than %1 characters.").arg(kSearchTextMax),
                          helpCommand);

    if (opts & OptMode) {
        const QString m = parser.value(mode);
        if (m == QLatin1String("pointer")) inv.listingMode = PointerTableListing;
        else if (m == QLatin1String("raw")) inv.listingMode = RawTextListing;
        else if (m == QLatin1String("expanded")) inv.listingMode = ExpandedRomListing;
        else
            return UsageError(parser,
                              QStringLiteral("Unknown listing mode '%1': use pointer, raw or "
                                             "expanded.").arg(m), helpCommand);
    }
    if (opts & OptCodesOnly) inv.codesOnly = parser.isSet(codesOnly);
    if (opts & OptNoCodes) inv.noCodes = parser.isSet(noCodes);
    if (opts & OptLog) inv.log = parser.isSet(logOption);
    if (opts & OptPage) {
        if (!parser.isSet(page))
            return UsageError(parser, QStringLiteral("Missing --page."), helpCommand);
        inv.page = B(parser.value(page));
        if (inv.page != "misc" && inv.page != "interpreter" && inv.page != "raw" &&
            inv.page != "rom")
            return UsageError(parser,
                              QStringLiteral("Unknown page '%1': use misc, interpreter, raw or "
                                             "rom.").arg(parser.value(page)), helpCommand);
    }
    if (opts & OptAfter) {
        inv.hasAfter = parser.isSet(after);
        if (inv.hasAfter && !ParseNumber(B(parser.value(after)), false, &inv.after))
            return UsageError(parser, QStringLiteral("--after must be a whole number, not '%1'.")
                                          .arg(parser.value(after)), helpCommand);
    }
    if (opts & OptAll) inv.all = parser.isSet(all);
    if (opts & OptOutput) {
        inv.hasOutput = parser.isSet(output);
        inv.output = B(parser.value(output));
        if (inv.hasOutput && inv.output.empty())
            return UsageError(parser, QStringLiteral("The --output file name is empty."),
                              helpCommand);
    }
    if (opts & OptText) {
        const bool hasText = parser.isSet(text);
        inv.hasTextFile = parser.isSet(textFile);
        if (hasText == inv.hasTextFile)
            return UsageError(parser, QStringLiteral("Give exactly one of --text and --text-file."),
                              helpCommand);
        if (hasText) inv.text = B(parser.value(text));
        inv.textFile = B(parser.value(textFile));
    }
    if (opts & OptNoGuard) inv.noGuard = parser.isSet(noGuard);
    if (opts & OptTpt) {
        for (const QCommandLineOption* required : {&pointer, &sprite, &movement})
            if (!parser.isSet(*required))
                return UsageError(parser,
                                  QStringLiteral("Missing --%1.").arg(required->names().first()),
                                  helpCommand);
        inv.pointer = B(parser.value(pointer));
        inv.sprite = B(parser.value(sprite));
        inv.movement = B(parser.value(movement));
    }
    result.run = true;
    return result;
}

}  // namespace qm::cli
