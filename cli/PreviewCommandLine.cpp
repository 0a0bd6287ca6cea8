// preview, fit-check and font on the command line: their own options,
// parsed as the tool's table parses the other commands'.

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

#include "cli/PreviewCommands.h"

namespace qm::cli {
namespace {

// One row of the command table. It drives name lookup, the usage line, the help text and, through
// kind, which options and arguments the parser accepts.
struct Spec {
    const char* name;
    PreviewInvocation::Kind kind;
    const char* summary;
    const char* usage;  // after the command's name
};

// The order matters twice: PreviewCommandSummaries lists the commands in it, and
// ParsePreviewCommandLine falls back to the first row when no name matches.
const Spec kSpecs[] = {
    {"preview", PreviewInvocation::Kind::Preview,
     "Draw an entry's text as the game would, in the image's font, into a PNG.",
     "IMAGE INDEX --output FILE.png"},
    {"fit-check", PreviewInvocation::Kind::FitCheck,
     "List every line of the listing that runs past its window.", "IMAGE"},
    {"font", PreviewInvocation::Kind::Font,
     "Export a font to DIR/FONT.png and DIR/FONT-widths.tsv, or import it from them.",
     "IMAGE FONT (--export DIR | --import DIR)"},
};

// Describes the line that ProblemLine in cli/PreviewCommands.cpp builds, so the two must change
// together.
const char* const kFitCheckOutput =
    "Prints one line per line of text that runs past its window:\n"
    "  ROW<TAB>LINE<TAB>PIXELS<TAB>LIMIT\n"
    "(LINE counts from 1; LIMIT is the window's text width in pixels). Exit status 1\n"
    "when there is any. The layout is a model of the game's text engine.";

// Q and B are a pair: each byte becomes one character and comes back as the same byte. A path in
// UTF-8 therefore passes through the Qt parser unchanged, though its QString shows two characters
// for a two-byte letter.
QString Q(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string B(const QString& text) { return text.toLatin1().toStdString(); }

void Print(std::FILE* stream, const QString& text) {
    // Goes back through Latin-1 so that a user's argument quoted in an error is printed with the
    // bytes that were typed.
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString UsageLine(const Spec& spec) {
    return QStringLiteral("Usage: %1 %2 %3 [options]")
        .arg(QLatin1String(kProgramName), QLatin1String(spec.name), QLatin1String(spec.usage));
}

ParseResult UsageError(const Spec& spec, const QString& message) {
    // The multi-argument arg() fills all places in one pass, so a "%1" that the user typed and
    // that turns up in message is not expanded again. Chained arg() calls would replace it.
    Print(stderr, QStringLiteral("%1: %2\n%3\nTry '%1 %4 --help' for more.\n")
                      .arg(QLatin1String(kProgramName), message, UsageLine(spec),
                           QLatin1String(spec.name)));
    ParseResult result;
    result.exitCode = kExitUsage;
    return result;
}

// Decimal, or hexadecimal after 0x or $; at most max.
bool ParseNumber(const std::string& text, int max, int* value) {
    size_t from = 0;
    int base = 10;
    if (!text.empty() && text[0] == '$') from = 1, base = 16;
    // Needs at least one digit after the prefix. A bare "0x" stays decimal and is refused at the
    // x, while a bare "$" is refused by the length check below, as is an empty text.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        from = 2, base = 16;
    if (from >= text.size()) return false;
    int64_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // Signs and spaces are not digits, so "-1" is refused and the result is never negative.
        if (digit < 0) return false;
        v = v * base + digit;
        // Checked after each digit, so v is at most max before it is multiplied and a long run of
        // digits can't overflow int64_t. "0x0E" goes 0, then 0 * 16 + 14 = 14. The caller's value
        // is written only on success, which lets defaults survive a refusal.
        if (v > max) return false;
    }
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

bool IsPreviewCommand(const std::string& name) {
    for (const Spec& spec : kSpecs)
        if (name == spec.name) return true;
    return false;
}

std::string PreviewCommandSummaries() {
    std::string text;
    // The width of -12 pads the name on the right, so "font" is followed by eight spaces and the
    // summaries line up.
    for (const Spec& spec : kSpecs)
        text += B(QStringLiteral("  %1%2\n")
                      .arg(QLatin1String(spec.name), -12)
                      .arg(QLatin1String(spec.summary)));
    return text;
}

// Expects args[0] to be the program and args[1] the command. It registers the options of that one
// command, lets Qt split the arguments, then checks the values itself. The result's run is set
// only at the very end of each path, after every check has passed.
ParseResult ParsePreviewCommandLine(const std::vector<std::string>& args) {
    const Spec* spec = &kSpecs[0];
    for (const Spec& candidate : kSpecs)
        if (args.size() > 1 && args[1] == candidate.name) spec = &candidate;
    // The command name is left out, or it would count as a positional argument. The program name
    // stays, because QCommandLineParser::parse skips the first element.
    QStringList arguments;
    for (size_t i = 0; i < args.size(); ++i)
        if (i != 1) arguments << Q(args[i]);

    QCommandLineParser parser;
    // Makes -table FILE mean --table FILE; by default Qt would read it as a cluster of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QString description = QLatin1String(spec->summary);
    if (spec->kind == PreviewInvocation::Kind::FitCheck)
        description += QLatin1Char('\n') + QLatin1String(kFitCheckOutput);
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Display this help."));
    const QCommandLineOption mode(
        QStringLiteral("mode"),
        QStringLiteral("Listing: pointer, raw or expanded (default pointer)."), QStringLiteral("M"),
        QStringLiteral("pointer"));
    const QCommandLineOption window(
        QStringLiteral("window"),
        QStringLiteral("The window table's window the text starts in (default 1, the dialogue "
                       "window)."),
        QStringLiteral("ID"));
    const QCommandLineOption placeholder(
        QStringLiteral("placeholder"),
        QStringLiteral("Pixels drawn for text that codes insert (default 48)."),
        QStringLiteral("N"));
    const QCommandLineOption table(
        QStringLiteral("table"),
        QStringLiteral("The character table the listing's texts go through."),
        QStringLiteral("FILE"));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Required: the PNG picture to write."),
                                    QStringLiteral("FILE.png"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON document."));
    const QCommandLineOption exportDir(
        QStringLiteral("export"), QStringLiteral("Write DIR/FONT.png and DIR/FONT-widths.tsv."),
        QStringLiteral("DIR"));
    const QCommandLineOption importDir(
        QStringLiteral("import"),
        QStringLiteral("Read DIR/FONT.png and DIR/FONT-widths.tsv and write the font in place."),
        QStringLiteral("DIR"));
    const QCommandLineOption backup(QStringLiteral("backup"),
                                    QStringLiteral("Copy IMAGE to IMAGE.bak before writing."));
    parser.addOption(help);
    // Options are registered per command, so parse() itself refuses one that belongs to another,
    // such as --json with font. The queries further down must keep to the same split, since Qt
    // warns when asked about an option that was not added.
    const bool isFont = spec->kind == PreviewInvocation::Kind::Font;
    if (isFont) {
        parser.addOption(exportDir);
        parser.addOption(importDir);
        parser.addOption(backup);
        parser.addPositionalArgument(QStringLiteral("IMAGE"),
                                     QStringLiteral("The ROM image file."));
        parser.addPositionalArgument(QStringLiteral("FONT"),
                                     QStringLiteral("main, saturn, battle, tiny or large."));
    } else {
        parser.addOption(mode);
        parser.addOption(window);
        parser.addOption(placeholder);
        parser.addOption(table);
        parser.addOption(json);
        parser.addPositionalArgument(QStringLiteral("IMAGE"),
                                     QStringLiteral("The ROM image file."));
        if (spec->kind == PreviewInvocation::Kind::Preview) {
            parser.addOption(output);
            parser.addPositionalArgument(QStringLiteral("INDEX"),
                                         QStringLiteral("A row of the listing, counted from 0."));
        }
    }
    // Uses parse() and not process(), which would print its own errors and end the program.
    if (!parser.parse(arguments)) return UsageError(*spec, parser.errorText());
    // Comes before the arguments are counted, so that "font --help" works without IMAGE and FONT.
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        // Qt's help begins with its own usage line, which lacks the command's name. The text from
        // the first line end on is kept and UsageLine takes that line's place.
        Print(stdout, UsageLine(*spec) + text.mid(text.indexOf(QLatin1Char('\n'))));
        return ParseResult{};
    }
    ParseResult result;
    result.invocation.command = Command::Preview;
    PreviewInvocation& inv = result.invocation.preview;
    inv.kind = spec->kind;
    const QStringList positionals = parser.positionalArguments();
    // fit-check takes IMAGE alone; preview adds INDEX and font adds FONT.
    const int wanted = spec->kind == PreviewInvocation::Kind::FitCheck ? 1 : 2;
    if (positionals.size() != wanted)
        return UsageError(*spec, positionals.size() < wanted
                                     ? QStringLiteral("Missing arguments.")
                                     : QStringLiteral("Too many arguments."));
    inv.image = B(positionals[0]);
    result.invocation.image = inv.image;  // the tool's checks of IMAGE see it
    if (isFont) {
        if (!FontIdFromName(B(positionals[1]), &inv.font))
            return UsageError(*spec, QStringLiteral("Unknown font '%1': use %2.")
                                         .arg(positionals[1], Q(FontNameList())));
        // Equal answers mean both or neither was given, and both cases are refused.
        if (parser.isSet(exportDir) == parser.isSet(importDir))
            return UsageError(*spec, QStringLiteral("Give one of --export DIR and --import DIR."));
        inv.exportFont = parser.isSet(exportDir);
        inv.folder = B(parser.value(inv.exportFont ? exportDir : importDir));
        inv.backup = parser.isSet(backup);
        result.run = true;
        return result;
    }
    if (spec->kind == PreviewInvocation::Kind::Preview) {
        int index = 0;
        // Checks only the form and the int range; "$10" is row 16. Whether the listing has such a
        // row is left to CheckRow, once the listing is filled.
        if (!ParseNumber(B(positionals[1]), INT32_MAX, &index))
            return UsageError(*spec, QStringLiteral("INDEX must be a row number, counted from 0."));
        inv.index = index;
        // Qt has no required options, so this must be checked by hand.
        if (!parser.isSet(output)) return UsageError(*spec, QStringLiteral("Missing --output."));
        inv.output = B(parser.value(output));
    }
    // Yields "pointer" when --mode is absent, through the default given with the option.
    const QString m = parser.value(mode);
    if (m == QLatin1String("pointer"))
        inv.listingMode = ListingMode::PointerTable;
    else if (m == QLatin1String("raw"))
        inv.listingMode = ListingMode::RawText;
    else if (m == QLatin1String("expanded"))
        inv.listingMode = ListingMode::ExpandedRom;
    else
        return UsageError(
            *spec,
            QStringLiteral("Unknown listing mode '%1': use pointer, raw or expanded.").arg(m));
    // Without --window the field keeps its own default. The limit here is only a bound on the
    // number; LoadAndFill compares it with the image's window table.
    if (parser.isSet(window) && !ParseNumber(B(parser.value(window)), 0xFFFF, &inv.window))
        return UsageError(*spec, QStringLiteral("--window must be a window number, as 1 or 0x0E."));
    if (parser.isSet(placeholder) &&
        !ParseNumber(B(parser.value(placeholder)), 4096, &inv.placeholderWidth))
        return UsageError(*spec, QStringLiteral("--placeholder must be 0 to 4096 pixels."));
    // Kept apart from the path so that an empty --table value can be told from no --table at all.
    inv.hasTable = parser.isSet(table);
    inv.table = B(parser.value(table));
    inv.json = parser.isSet(json);
    result.run = true;
    return result;
}

}  // namespace qm::cli
