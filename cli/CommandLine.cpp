// quillmark-cli's command line: one table of commands, parsed with
// QCommandLineParser. Arguments travel as Latin-1 so every byte survives.

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Version.h"
#include "actions/listing/Search.h"
#include "cli/Invocation.h"
#include "cli/PreviewCommands.h"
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
    OptJson = 1u << 12,
    OptFormat = 1u << 13,
    OptKeepHeader = 1u << 14,
    OptFix = 1u << 15,
    OptBackup = 1u << 16,
    OptNewOutput = 1u << 17,  // a required --output that must not exist
    OptCompress = 1u << 18,
    OptDryRun = 1u << 19,
    OptAddress = 1u << 20,
    // export and import
    OptScriptFormat = 1u << 21,
    OptImport = 1u << 22,  // --relocate, --force, --report
    OptKeep = 1u << 23,
    OptTable = 1u << 24,  // --table FILE
    OptNoChecks = 1u << 25,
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
    const char* required;  // the options it cannot run without, as the usage line shows them
};

const Positional kImage{"IMAGE", "The ROM image file."};
const Positional kIndex{"INDEX", "A row of the listing, counted from 0."};

const CommandSpec kCommands[] = {
    {"info", Command::Info, "Print the Details window's ROM Info page.", {kImage}, OptJson, ""},
    {"list",
     Command::List,
     "One line per entry: index, location, pointer, sprite, movement, size, label.",
     {kImage},
     OptMode | OptJson | OptTable,
     ""},
    {"show",
     Command::Show,
     "Print an entry as the edit box shows it.",
     {kImage, kIndex},
     OptMode | OptCodesOnly | OptJson | OptTable,
     ""},
    {"decode",
     Command::Decode,
     "Decode the string at a file offset.",
     {kImage, {"OFFSET", "File offset: decimal, or hexadecimal after 0x or $."}},
     OptNoCodes | OptLog | OptTable,
     ""},
    {"details",
     Command::Details,
     "Print one page of the Details window for an entry.",
     {kImage, kIndex},
     OptMode | OptPage | OptJson,
     "--page PAGE"},
    {"search",
     Command::Search,
     "Find the next entry after a row whose text holds TEXT.",
     {kImage, {"TEXT", "The text to find, in any letter case."}},
     OptMode | OptAfter | OptAll | OptJson | OptTable,
     ""},
    {"dump",
     Command::Dump,
     "Write every string of the listing, one a line.",
     {kImage},
     OptMode | OptOutput | OptTable,
     ""},
    {"apply",
     Command::Apply,
     "Write a text over an entry's string, as Apply Changes does.",
     {kImage, kIndex},
     OptMode | OptText | OptTextFile | OptNoGuard | OptNoChecks | OptBackup | OptCompress |
         OptDryRun | OptTable,
     "(--text TEXT | --text-file FILE)"},
    {"edit-tpt",
     Command::EditTpt,
     "Change an entry's Text Pointer Table record.",
     {kImage, kIndex},
     OptMode | OptTpt | OptBackup,
     "--pointer HEX --sprite N --movement N"},
    {"expand",
     Command::Expand,
     "Expand the image to 0x4001FF bytes.",
     {kImage},
     OptMode | OptBackup,
     ""},
    {"add-header",
     Command::AddHeader,
     "Write a copy of an image with the 512-byte copier header added in front.",
     {{"IN", "The image without its copier header."},
      {"OUT", "The new image; a file that exists is refused."}},
     0,
     ""},
    {"patch",
     Command::Patch,
     "Write a BPS or IPS patch that makes MODIFIED of ORIGINAL.",
     {{"ORIGINAL", "The clean image."}, {"MODIFIED", "The edited image."}},
     OptNewOutput | OptFormat | OptKeepHeader,
     "--output FILE"},
    {"apply-patch",
     Command::ApplyPatch,
     "Write a copy of an image with a BPS or IPS patch applied; IMAGE is not changed.",
     {kImage, {"PATCH", "The patch, BPS or IPS (found from its first bytes)."}},
     OptNewOutput | OptKeepHeader,
     "--output OUT"},
    {"checksum",
     Command::Checksum,
     "Check the internal header's ROM size byte, checksum and complement.",
     {kImage},
     OptFix | OptBackup,
     ""},
    {"relocate",
     Command::Relocate,
     "Write a text into the expanded area's free space and repoint what reaches the string.",
     {kImage, kIndex},
     OptMode | OptText | OptTextFile | OptNoChecks | OptCompress | OptDryRun | OptBackup | OptTable,
     "(--text TEXT | --text-file FILE)"},
    {"refs",
     Command::Refs,
     "List the records and codes that point into an entry's string (or an address's).",
     {kImage, {"INDEX", "A row of the listing, counted from 0; or give --address instead."}},
     OptMode | OptAddress,
     ""},
    {"export",
     Command::Export,
     "Write the listing's script for translators, as PO or CSV.",
     {kImage},
     OptMode | OptScriptFormat | OptOutput | OptTable,
     ""},
    {"import",
     Command::Import,
     "Write a translated script's entries into the image.",
     {kImage, {"FILE", "The translated PO or CSV file."}},
     OptScriptFormat | OptImport | OptNoChecks | OptCompress | OptDryRun | OptBackup | OptTable,
     ""},
    {"recover",
     Command::Recover,
     "Settle an interrupted write's journal: put back the bytes the image had before.",
     {kImage},
     OptKeep,
     ""},
    {"table",
     Command::Table,
     "Write the built-in alphabet as a character table, a translation's starting point.",
     {},
     OptNewOutput,
     "--output FILE"},
};

// checksum's output, for its --help.
const char* const kChecksumOutput =
    "Prints one line per field, its name, the value stored and the value it\n"
    "should be for the image, separated by tabs, then whether they match:\n"
    "  rom-size<TAB>0x0B<TAB>0x0C\n"
    "  checksum<TAB>0x1234<TAB>0xA0B1\n"
    "  complement<TAB>0xEDCB<TAB>0x5F4E\n"
    "  match<TAB>no\n"
    "The last line is 'match yes', 'match no' or, after --fix wrote them, 'match fixed'.\n"
    "The values shown are those before any fix. Exit status 0 when they match or\n"
    "were fixed, 1 when they do not match.";

QString Q(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string B(const QString& text) { return text.toLatin1().toStdString(); }

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString Name() { return QLatin1String(kProgramName); }

// "Usage: quillmark-cli show IMAGE INDEX [options]": the program's name, not
// the path it was started by, which QCommandLineParser would show.
QString UsageLine(const CommandSpec* command) {
    if (!command) return QStringLiteral("Usage: %1 [options] COMMAND [ARGS...]").arg(Name());
    QString line = QStringLiteral("Usage: %1 %2").arg(Name(), QLatin1String(command->name));
    for (const Positional& p : command->positionals)
        line += QLatin1Char(' ') + QLatin1String(p.name);
    if (*command->required) line += QLatin1Char(' ') + QLatin1String(command->required);
    return line + QStringLiteral(" [options]");
}

QString HelpText(const QCommandLineParser& parser, const CommandSpec* command) {
    const QString help = parser.helpText();
    return UsageLine(command) + help.mid(help.indexOf(QLatin1Char('\n')));
}

ParseResult UsageError(const CommandSpec* command, const QString& message) {
    const QString prefix = Name() + QStringLiteral(": ");
    QString text;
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

// Digits of a base up to INT32_MAX; at least one digit, nothing else.
bool ParseDigits(const std::string& text, size_t from, int base, int32_t* value) {
    if (from >= text.size()) return false;
    int64_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        if (v > INT32_MAX) return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

// Where the digits of a hexadecimal text begin: after one "0x" or "$".
size_t HexPrefixLength(const std::string& text) {
    if (!text.empty() && text[0] == '$') return 1;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 2;
    return 0;
}

// OFFSET: decimal, or hexadecimal after "0x" or "$". Bare hexadecimal would
// read "100" two ways, so a prefix is needed.
bool ParseOffset(const std::string& text, int32_t* value) {
    const size_t prefix = HexPrefixLength(text);
    return ParseDigits(text, prefix, prefix ? 16 : 10, value);
}

bool IsNegativeNumber(const QString& text) {
    if (text.size() < 2 || text[0] != QLatin1Char('-')) return false;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (!text[i].isDigit()) return false;
    return true;
}

QString NegativeRowMessage(const QString& what, const QString& value) {
    return QStringLiteral("Rows count from 0: %1 cannot be %2.").arg(what, value);
}

// A "-1" where a row or an offset goes reads as an option to the parser.
QString UnknownOptionMessage(const CommandSpec& command, const QStringList& unknown,
                             const QString& errorText) {
    for (const Positional& p : command.positionals) {
        if (std::strcmp(p.name, "TEXT") == 0)
            return errorText + QStringLiteral(" A TEXT that starts with '-' goes after '--'.");
        for (const QString& name : unknown) {
            if (!IsNegativeNumber(QLatin1Char('-') + name)) continue;
            if (std::strcmp(p.name, "INDEX") == 0)
                return NegativeRowMessage(QStringLiteral("INDEX"), QLatin1Char('-') + name);
            if (std::strcmp(p.name, "OFFSET") == 0)
                return QStringLiteral(
                           "OFFSET counts bytes from the start of the file: it cannot "
                           "be -%1.")
                    .arg(name);
        }
    }
    return errorText;
}

QString GlobalDescription() {
    QString text = QStringLiteral(
        "Quillmark's editor commands from a shell, on the same core as the editor.\n\n"
        "Commands:\n");
    for (const CommandSpec& command : kCommands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QLatin1String(command.name), -12)
                    .arg(QLatin1String(command.summary));
    text += Q(PreviewCommandSummaries());
    text += QStringLiteral(
        "\nRun 'quillmark-cli COMMAND --help' for a command's arguments.\n"
        "Exit status: 0 done, 1 refused, not found or failed, 2 usage error. A command that\n"
        "wrote the image exits 0 even when its output to standard output fails.");
    return text;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << Q(arg);
    if (arguments.isEmpty()) arguments << Name();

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
    if (!global.parse(arguments)) return UsageError(nullptr, global.errorText());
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

    const CommandSpec* command = nullptr;
    for (const CommandSpec& candidate : kCommands)
        if (rest.first() == QLatin1String(candidate.name)) command = &candidate;
    if (!command && IsPreviewCommand(B(rest.first()))) return ParsePreviewCommandLine(args);
    if (!command)
        return UsageError(nullptr, QStringLiteral("Unknown command '%1'.").arg(rest.first()));

    const QCommandLineOption mode(
        QStringLiteral("mode"),
        QStringLiteral("Listing: pointer, raw or expanded (default pointer)."), QStringLiteral("M"),
        QStringLiteral("pointer"));
    const QCommandLineOption codesOnly(QStringLiteral("codes-only"),
                                       QStringLiteral("Show all the string's bytes as one group."));
    const QCommandLineOption noCodes(QStringLiteral("no-codes"),
                                     QStringLiteral("Leave control codes out of the text."));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Also print the interpreter log."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON document, with the full texts."));
    const QCommandLineOption page(
        QStringLiteral("page"),
        QStringLiteral("Required: the page, misc, interpreter, raw or rom."),
        QStringLiteral("PAGE"));
    const QCommandLineOption after(
        QStringLiteral("after"),
        QStringLiteral("The row the search starts after (default 0; with --all, from row 0)."),
        QStringLiteral("INDEX"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Print every match."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Write to FILE instead of standard output."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption text(
        QStringLiteral("text"),
        QStringLiteral("Required unless --text-file is given: the new edit text."),
        QStringLiteral("TEXT"));
    const QCommandLineOption textFile(
        QStringLiteral("text-file"),
        QStringLiteral("Required unless --text is given: read the new edit text from FILE (one "
                       "final line end is dropped)."),
        QStringLiteral("FILE"));
    const QCommandLineOption noGuard(QStringLiteral("no-guard"),
                                     QStringLiteral("Allow a text larger than the old string."));
    const QCommandLineOption noChecks(
        QStringLiteral("no-checks"),
        QStringLiteral("Write a text even with a code whose group lacks its arguments, without "
                       "the string's final [02], or with text after its [02]."));
    const QCommandLineOption pointer(
        QStringLiteral("pointer"),
        QStringLiteral("Required: SNES address, at most 6 hexadecimal digits, as C52D48, "
                       "$C52D48 or 0xC52D48."),
        QStringLiteral("HEX"));
    const QCommandLineOption sprite(QStringLiteral("sprite"),
                                    QStringLiteral("Required: sprite number, 0 to 463."),
                                    QStringLiteral("N"));
    const QCommandLineOption movement(QStringLiteral("movement"),
                                      QStringLiteral("Required: movement number, 0 to 255."),
                                      QStringLiteral("N"));

    const QCommandLineOption compress(
        QStringLiteral("compress"),
        QStringLiteral("Write dictionary references where they make the string shorter."));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Check and report what would be written; write nothing."));
    const QCommandLineOption address(
        QStringLiteral("address"),
        QStringLiteral("In place of INDEX: the string at an SNES address, as C52D48, $C52D48 or "
                       "0xC52D48."),
        QStringLiteral("HEX"));
    const QCommandLineOption scriptFormat(
        QStringLiteral("format"),
        QStringLiteral("po or csv (default: csv for a .csv file name, else po)."),
        QStringLiteral("F"));
    const QCommandLineOption relocate(
        QStringLiteral("relocate"),
        QStringLiteral("Move a text that does not fit into free space (expanded images)."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Also write entries changed since the export."));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Write the report to FILE."),
                                    QStringLiteral("FILE"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(command->summary));
    if (command->command == Command::Checksum)
        parser.setApplicationDescription(QLatin1String(command->summary) + QStringLiteral("\n\n") +
                                         QLatin1String(kChecksumOutput));
    // "-1" is one unknown option, not three, so a negative row can be named.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    const unsigned opts = command->options;
    if (opts & OptMode) parser.addOption(mode);
    if (opts & OptCodesOnly) parser.addOption(codesOnly);
    if (opts & OptNoCodes) parser.addOption(noCodes);
    if (opts & OptLog) parser.addOption(logOption);
    if (opts & OptJson) parser.addOption(json);
    if (opts & OptPage) parser.addOption(page);
    if (opts & OptAfter) parser.addOption(after);
    if (opts & OptAll) parser.addOption(all);
    if (opts & OptOutput) parser.addOption(output);
    if (opts & OptText) parser.addOption(text);
    if (opts & OptTextFile) parser.addOption(textFile);
    if (opts & OptNoGuard) parser.addOption(noGuard);
    if (opts & OptNoChecks) parser.addOption(noChecks);
    if (opts & OptTpt) {
        parser.addOption(pointer);
        parser.addOption(sprite);
        parser.addOption(movement);
    }
    const QCommandLineOption newOutput(
        QStringLiteral("output"),
        QStringLiteral("Required: the file to write; a file that exists is refused."),
        QStringLiteral("FILE"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("The patch format, bps or ips (default bps)."),
                                    QStringLiteral("FORMAT"), QStringLiteral("bps"));
    const QCommandLineOption keepHeader(
        QStringLiteral("keep-header"),
        QStringLiteral("The patch describes the images with their 512-byte copier header "
                       "(without it by default, as patch users apply patches)."));
    const QCommandLineOption fix(QStringLiteral("fix"),
                                 QStringLiteral("Write the values they should be."));
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QStringLiteral("Copy IMAGE to IMAGE.bak first (replacing an older one); if the copy "
                       "cannot be made, nothing is written."));
    if (opts & OptNewOutput) parser.addOption(newOutput);
    if (opts & OptFormat) parser.addOption(format);
    if (opts & OptKeepHeader) parser.addOption(keepHeader);
    if (opts & OptFix) parser.addOption(fix);
    if (opts & OptBackup) parser.addOption(backupOption);
    if (opts & OptCompress) parser.addOption(compress);
    if (opts & OptDryRun) parser.addOption(dryRun);
    if (opts & OptAddress) parser.addOption(address);
    if (opts & OptScriptFormat) parser.addOption(scriptFormat);
    if (opts & OptImport)
        for (const QCommandLineOption* option : {&relocate, &force, &report})
            parser.addOption(*option);
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("Keep IMAGE as it is now and only remove the journal."));
    if (opts & OptKeep) parser.addOption(keep);
    const QCommandLineOption table(
        QStringLiteral("table"),
        QStringLiteral("Show and write texts through the character table FILE (.tbl), in UTF-8."),
        QStringLiteral("FILE"));
    if (opts & OptTable) parser.addOption(table);
    const QString name = QLatin1String(command->name);
    parser.addPositionalArgument(name, QStringLiteral("The command."), name);
    for (const Positional& p : command->positionals)
        parser.addPositionalArgument(QLatin1String(p.name), QLatin1String(p.description));

    if (!parser.parse(QStringList{arguments.first()} + rest)) {
        return UsageError(command, UnknownOptionMessage(*command, parser.unknownOptionNames(),
                                                        parser.errorText()));
    }
    if (parser.isSet(help)) {
        Print(stdout, HelpText(parser, command));
        return Done(kExitDone);
    }
    const QStringList positional = parser.positionalArguments().mid(1);
    qsizetype expected = static_cast<qsizetype>(command->positionals.size());
    // --address stands for INDEX.
    if (opts & OptAddress && parser.isSet(address)) {
        if (positional.size() == expected)
            return UsageError(command, QStringLiteral("Give INDEX or --address, not both."));
        --expected;
    }
    if (positional.size() < expected) {
        const Positional& missing = command->positionals.begin()[positional.size()];
        return UsageError(command, QStringLiteral("Missing %1.").arg(QLatin1String(missing.name)));
    }
    if (positional.size() > expected)
        return UsageError(command,
                          QStringLiteral("Unexpected argument '%1'.").arg(positional[expected]));

    ParseResult result;
    Invocation& inv = result.invocation;
    inv.command = command->command;
    if (expected > 0) inv.image = B(positional[0]);
    if (expected > 0 && inv.image.empty())
        return UsageError(command, QStringLiteral("The %1 path is empty.")
                                       .arg(QLatin1String(command->positionals.begin()[0].name)));

    for (qsizetype i = 1; i < expected; ++i) {
        const std::string value = B(positional[i]);
        const char* argName = command->positionals.begin()[i].name;
        if (std::strcmp(argName, "INDEX") == 0) {
            if (!ParseDigits(value, 0, 10, &inv.index))
                return UsageError(
                    command,
                    QStringLiteral("INDEX must be a whole number, not '%1'.").arg(positional[i]));
        } else if (std::strcmp(argName, "OFFSET") == 0) {
            if (!ParseOffset(value, &inv.offset))
                return UsageError(command,
                                  QStringLiteral("OFFSET must be decimal, or hexadecimal after 0x "
                                                 "or $ (0x51D12, $51D12), not '%1'.")
                                      .arg(positional[i]));
        } else if (std::strcmp(argName, "FILE") == 0) {
            inv.scriptFile = value;
            if (value.empty())
                return UsageError(command, QStringLiteral("The FILE path is empty."));
        } else if (std::strcmp(argName, "OUT") == 0) {
            inv.hasOutput = true;
            inv.output = value;
            if (value.empty()) return UsageError(command, QStringLiteral("The OUT path is empty."));
        } else if (std::strcmp(argName, "MODIFIED") == 0 || std::strcmp(argName, "PATCH") == 0) {
            inv.secondFile = value;
            if (value.empty())
                return UsageError(
                    command, QStringLiteral("The %1 path is empty.").arg(QLatin1String(argName)));
        } else {
            inv.text = value;
        }
    }
    if (inv.command == Command::Search && inv.text.size() > static_cast<size_t>(kSearchTextMax))
        return UsageError(command,
                          QStringLiteral("TEXT is longer than %1 characters.").arg(kSearchTextMax));

    if (opts & OptMode) {
        const QString m = parser.value(mode);
        if (m == QLatin1String("pointer"))
            inv.listingMode = ListingMode::PointerTable;
        else if (m == QLatin1String("raw"))
            inv.listingMode = ListingMode::RawText;
        else if (m == QLatin1String("expanded"))
            inv.listingMode = ListingMode::ExpandedRom;
        else
            return UsageError(command, QStringLiteral("Unknown listing mode '%1': use pointer, raw "
                                                      "or expanded.")
                                           .arg(m));
    }
    if (opts & OptCodesOnly && parser.isSet(codesOnly)) inv.display = DisplayMode::CodesOnly;
    if (opts & OptNoCodes) inv.noCodes = parser.isSet(noCodes);
    if (opts & OptLog) inv.log = parser.isSet(logOption);
    if (opts & OptJson) inv.json = parser.isSet(json);
    if (opts & OptPage) {
        if (!parser.isSet(page)) return UsageError(command, QStringLiteral("Missing --page."));
        inv.page = B(parser.value(page));
        if (inv.page != "misc" && inv.page != "interpreter" && inv.page != "raw" &&
            inv.page != "rom")
            return UsageError(command, QStringLiteral("Unknown page '%1': use misc, interpreter, "
                                                      "raw or rom.")
                                           .arg(parser.value(page)));
    }
    if (opts & OptAfter) {
        inv.hasAfter = parser.isSet(after);
        const QString value = parser.value(after);
        if (inv.hasAfter && IsNegativeNumber(value))
            return UsageError(command, NegativeRowMessage(QStringLiteral("--after"), value));
        if (inv.hasAfter && !ParseDigits(B(value), 0, 10, &inv.after))
            return UsageError(
                command, QStringLiteral("--after must be a whole number, not '%1'.").arg(value));
    }
    if (opts & OptAll) inv.all = parser.isSet(all);
    if (opts & OptOutput) {
        inv.hasOutput = parser.isSet(output);
        inv.output = B(parser.value(output));
        if (inv.hasOutput && inv.output.empty())
            return UsageError(command, QStringLiteral("The --output file name is empty."));
    }
    if (opts & OptText) {
        const bool hasText = parser.isSet(text);
        inv.hasTextFile = parser.isSet(textFile);
        if (hasText == inv.hasTextFile)
            return UsageError(command,
                              QStringLiteral("Give exactly one of --text and --text-file."));
        if (hasText) inv.text = B(parser.value(text));
        inv.textFile = B(parser.value(textFile));
    }
    if (opts & OptNoGuard) inv.noGuard = parser.isSet(noGuard);
    if (opts & OptNoChecks) inv.noChecks = parser.isSet(noChecks);
    if (opts & OptTpt) {
        for (const QCommandLineOption* required : {&pointer, &sprite, &movement})
            if (!parser.isSet(*required))
                return UsageError(command,
                                  QStringLiteral("Missing --%1.").arg(required->names().first()));
        // The six-character rule counts the digits, not a "$" or "0x" in front.
        const std::string typed = B(parser.value(pointer));
        inv.pointer = typed.substr(HexPrefixLength(typed));
        inv.sprite = B(parser.value(sprite));
        inv.movement = B(parser.value(movement));
    }
    if (opts & OptNewOutput) {
        inv.hasOutput = parser.isSet(newOutput);
        inv.output = B(parser.value(newOutput));
        if (!inv.hasOutput) return UsageError(command, QStringLiteral("Missing --output."));
        if (inv.output.empty())
            return UsageError(command, QStringLiteral("The --output file name is empty."));
    }
    if (opts & OptFormat && !ParsePatchFormat(B(parser.value(format)), &inv.patchFormat))
        return UsageError(
            command,
            QStringLiteral("Unknown patch format '%1': use bps or ips.").arg(parser.value(format)));
    if (opts & OptKeepHeader) inv.keepHeader = parser.isSet(keepHeader);
    if (opts & OptFix) inv.fix = parser.isSet(fix);
    if (opts & OptBackup) inv.backup = parser.isSet(backupOption);
    if (opts & OptCompress) inv.compress = parser.isSet(compress);
    if (opts & OptDryRun) inv.dryRun = parser.isSet(dryRun);
    if (opts & OptAddress && parser.isSet(address)) {
        const std::string typed = B(parser.value(address));
        const size_t prefix = HexPrefixLength(typed);
        inv.hasAddress = true;
        if (typed.size() - prefix > 6 || !ParseDigits(typed, prefix, 16, &inv.address))
            return UsageError(command,
                              QStringLiteral("--address must be an SNES address of at most "
                                             "6 hexadecimal digits, as C52D48, $C52D48 or "
                                             "0xC52D48, not '%1'.")
                                  .arg(parser.value(address)));
    }
    if (opts & OptScriptFormat && parser.isSet(scriptFormat)) {
        inv.format = B(parser.value(scriptFormat));
        if (inv.format != "po" && inv.format != "csv")
            return UsageError(command, QStringLiteral("Unknown format '%1': use po or csv.")
                                           .arg(parser.value(scriptFormat)));
    }
    if (opts & OptImport) {
        inv.relocate = parser.isSet(relocate);
        inv.force = parser.isSet(force);
        inv.hasReport = parser.isSet(report);
        inv.report = B(parser.value(report));
        if (inv.hasReport && inv.report.empty())
            return UsageError(command, QStringLiteral("The --report file name is empty."));
    }
    if (opts & OptKeep) inv.keep = parser.isSet(keep);
    if (opts & OptTable && parser.isSet(table)) {
        inv.hasTable = true;
        inv.table = B(parser.value(table));
        if (inv.table.empty())
            return UsageError(command, QStringLiteral("The --table file name is empty."));
    }
    result.run = true;
    return result;
}

}  // namespace qm::cli
