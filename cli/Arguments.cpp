/*
 * Turns the text of a command line into the fields of an Invocation. Positional readers each take
 * one value, while the functions in opt pair Qt options with a reader that queries the parser once
 * the line is parsed. Readers find their options by position in the group, so the order inside a
 * group is part of the contract. Each reader returns a Result, and a failed one carries the
 * sentence for the user; by then a field may already hold the refused value. Several readers leave
 * their field alone when the option is absent, so its starting value acts as the default.
 */
#include "cli/Arguments.h"

#include <cstdint>

#include "actions/listing/Search.h"
#include "actions/patch/Patch.h"
#include "rom/GameData.h"

namespace qm::cli {

// Each character becomes one byte, so the length limits applied to the result count characters.
std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

namespace {

// Digits of a base up to INT32_MAX; at least one digit, nothing else.
bool ParseDigits(const std::string& text, size_t from, int base, int32_t* value) {
    // Also refuses a bare prefix: for "0x" the digits would begin at 2, which is the size of the
    // text.
    if (from >= text.size()) return false;
    // 64 bits hold any step: v is at most INT32_MAX before it, so even v * 16 + 15 cannot
    // overflow.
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
        // Checked after each digit, so a text of any length stops in time. "2147483648" reaches
        // 214748364 * 10 + 8, one more than INT32_MAX, and is refused.
        if (v > INT32_MAX) return false;
    }
    *value = static_cast<int32_t>(v);
    // The target is written on success only, so a refused text leaves the caller's field as it
    // was.
    return true;
}

// Where the digits of a hexadecimal text begin: after one "0x" or "$".
size_t HexPrefixLength(const std::string& text) {
    // One prefix is taken and no more: "$0x12" gives 1, and ParseDigits then fails on the "x".
    // "$51D12" gives 1, "0x51D12" gives 2 and "51D12" gives 0.
    if (!text.empty() && text[0] == '$') return 1;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 2;
    return 0;
}

}  // namespace

// Tells "-3" from other bad input, so that the user can be told where rows begin. A lone "-" and
// "-3x" are not negative numbers here and get the general message.
bool IsNegativeNumber(const QString& text) {
    if (text.size() < 2 || text[0] != QLatin1Char('-')) return false;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (!text[i].isDigit()) return false;
    return true;
}

// The value is passed with its sign: "--after" and "-3" give "Rows count from 0: --after cannot be
// -3."
std::string NegativeRowMessage(const std::string& what, const std::string& value) {
    return "Rows count from 0: " + what + " cannot be " + value + ".";
}

Result ReadIndex(const Positional& self, const std::string& value, Invocation& inv) {
    // Decimal without a prefix or sign, so "0x10", "+5" and an empty text are refused.
    if (ParseDigits(value, 0, 10, &inv.index)) return Result::Done();
    return Result::Failed(std::string(self.name) + " must be a whole number, not '" + value + "'.");
}

// OFFSET: decimal, or hexadecimal after "0x" or "$". Bare hexadecimal would
// read "100" two ways, so a prefix is needed.
Result ReadOffset(const Positional& self, const std::string& value, Invocation& inv) {
    const size_t prefix = HexPrefixLength(value);
    // A prefix of any length selects base 16. "0x51D12" is read from its third character and gives
    // 335122, while "51D12" is read as decimal and fails at the "D".
    if (ParseDigits(value, prefix, prefix ? 16 : 10, &inv.offset)) return Result::Done();
    return Result::Failed(std::string(self.name) +
                          " must be decimal, or hexadecimal after 0x or $ (0x51D12, $51D12), "
                          "not '" +
                          value + "'.");
}

// A text of exactly kSearchTextMax characters still passes. The text is stored before the check,
// so the field is filled even when the result is a failure.
Result ReadSearchText(const Positional& self, const std::string& value, Invocation& inv) {
    inv.text = value;
    if (value.size() <= static_cast<size_t>(kSearchTextMax)) return Result::Done();
    return Result::Failed(std::string(self.name) + " is longer than " +
                          std::to_string(kSearchTextMax) + " characters.");
}

// FONT: one of the font table's names.
Result ReadFont(const Positional&, const std::string& value, Invocation& inv) {
    if (FontIdFromName(value, &inv.font)) return Result::Done();
    return Result::Failed("Unknown font '" + value + "': use " + FontNameList() + ".");
}

namespace {

// A null pointer gives an empty QString. An empty value name is what makes QCommandLineOption take
// no value.
QString Text(const char* text) { return text ? QString::fromLatin1(text) : QString(); }

// An option without valueName is a flag.
QCommandLineOption Option(const char* name, const char* description,
                          const char* valueName = nullptr, const char* defaultValue = nullptr) {
    return QCommandLineOption(Text(name), Text(description), Text(valueName), Text(defaultValue));
}

// For an option that was not given this is its default value, or an empty text when it has none.
// Readers that must tell the two cases apart ask isSet.
std::string Value(const QCommandLineParser& parser, const QCommandLineOption& option) {
    return ToBytes(parser.value(option));
}

// The field is a template argument, so each flag gets a plain function of its own that fits an
// OptionGroup. The field is written either way: an absent flag sets it to false.
template <bool Invocation::*field>
Result ReadFlag(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    inv.*field = parser.isSet(self.options.first());
    return Result::Done();
}

// Builds the group for one bool: Flag<&Invocation::json> pairs its option with ReadFlag for that
// same field, so the two cannot drift apart.
template <bool Invocation::*field>
OptionGroup Flag(const char* name, const char* description) {
    return {{Option(name, description)}, ReadFlag<field>};
}

// An optional file name, which may not be empty when given.
template <bool Invocation::*given, std::string Invocation::*field>
Result ReadFileName(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    // Absent, the option passes with an empty name, and the given field says so. Given as
    // "--report=", it is refused, because a later step could not tell it from a real name.
    inv.*given = parser.isSet(self.options.first());
    inv.*field = Value(parser, self.options.first());
    if (!(inv.*given) || !(inv.*field).empty()) return Result::Done();
    return Result::Failed("The --" + ToBytes(self.options.first().names().first()) +
                          " file name is empty.");
}

// Without --mode the parser returns the option's default "pointer", so absence needs no branch
// here. The words are matched exactly, in lower case.
Result ReadMode(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    const std::string mode = Value(parser, self.options.first());
    if (mode == "pointer")
        inv.listingMode = ListingMode::PointerTable;
    else if (mode == "raw")
        inv.listingMode = ListingMode::RawText;
    else if (mode == "expanded")
        inv.listingMode = ListingMode::ExpandedRom;
    else
        return Result::Failed("Unknown listing mode '" + mode + "': use pointer, raw or expanded.");
    return Result::Done();
}

// Sets the display mode only when the flag is given; otherwise the field's starting value stands.
Result ReadCodesOnly(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    if (parser.isSet(self.options.first())) inv.display = DisplayMode::CodesOnly;
    return Result::Done();
}

Result ReadPage(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    // Asked first because the option has no default: a missing --page would otherwise be reported
    // as an unknown page with an empty name.
    if (!parser.isSet(self.options.first())) return Result::Failed("Missing --page.");
    inv.page = Value(parser, self.options.first());
    if (inv.page == "misc" || inv.page == "interpreter" || inv.page == "raw" || inv.page == "rom")
        return Result::Done();
    return Result::Failed("Unknown page '" + inv.page + "': use misc, interpreter, raw or rom.");
}

Result ReadAfter(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    // Kept apart from the number, so that "--after 0" can be told from no --after at all.
    inv.hasAfter = parser.isSet(self.options.first());
    if (!inv.hasAfter) return Result::Done();
    const QString value = parser.value(self.options.first());
    // Comes before ParseDigits, which would refuse the minus sign too, but with the less helpful
    // message.
    if (IsNegativeNumber(value))
        return Result::Failed(NegativeRowMessage("--after", ToBytes(value)));
    if (!ParseDigits(ToBytes(value), 0, 10, &inv.after))
        return Result::Failed("--after must be a whole number, not '" + ToBytes(value) + "'.");
    return Result::Done();
}

Result ReadNewText(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    const QCommandLineOption& text = self.options.at(0);
    const QCommandLineOption& textFile = self.options.at(1);
    const bool hasText = parser.isSet(text);
    inv.hasTextFile = parser.isSet(textFile);
    // Equal means both or neither. Because isSet is compared and not the text, an empty --text
    // still counts as given.
    if (hasText == inv.hasTextFile)
        return Result::Failed("Give exactly one of --text and --text-file.");
    if (hasText) inv.text = Value(parser, text);
    inv.textFile = Value(parser, textFile);
    return Result::Done();
}

// Requires all three options and reports the first one missing, in the group's order. The values
// stay text; their ranges are not checked here.
Result ReadTptRecord(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    for (const QCommandLineOption& required : self.options)
        if (!parser.isSet(required))
            return Result::Failed("Missing --" + ToBytes(required.names().first()) + ".");
    // The six-character rule counts the digits, not a "$" or "0x" in front.
    const std::string typed = Value(parser, self.options.at(0));
    // "0xC52D48" and "$C52D48" both become "C52D48".
    inv.pointer = typed.substr(HexPrefixLength(typed));
    inv.sprite = Value(parser, self.options.at(1));
    inv.movement = Value(parser, self.options.at(2));
    return Result::Done();
}

// Unlike ReadFileName, this insists on the option. Whether the file already exists is not looked
// at here.
Result ReadNewOutput(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    inv.hasOutput = parser.isSet(self.options.first());
    inv.output = Value(parser, self.options.first());
    if (!inv.hasOutput) return Result::Failed("Missing --output.");
    if (inv.output.empty()) return Result::Failed("The --output file name is empty.");
    return Result::Done();
}

Result ReadPatchFormat(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    const std::string name = Value(parser, self.options.first());
    // Without --format the parser supplies the option's default "bps", which takes the same path
    // as a typed name.
    if (ParsePatchFormat(name, &inv.patchFormat)) return Result::Done();
    return Result::Failed("Unknown patch format '" + name + "': use bps or ips.");
}

Result ReadAddress(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    if (!parser.isSet(self.options.first())) return Result::Done();
    const std::string typed = Value(parser, self.options.first());
    const size_t prefix = HexPrefixLength(typed);
    inv.hasAddress = true;
    // The digits are hexadecimal with or without a prefix, so "100" means 256 here. The limit
    // counts digits, not the value: "0x00C52D48" has eight and is refused. A prefix is never
    // longer than the text, so the subtraction cannot wrap, and an empty text fails in
    // ParseDigits.
    if (typed.size() - prefix <= 6 && ParseDigits(typed, prefix, 16, &inv.address))
        return Result::Done();
    return Result::Failed(
        "--address must be an SNES address of at most 6 hexadecimal digits, as C52D48, "
        "$C52D48 or 0xC52D48, not '" +
        typed + "'.");
}

Result ReadScriptFormat(const OptionGroup& self, const QCommandLineParser& parser,
                        Invocation& inv) {
    // The format stays as it was when the option is absent, which leaves the choice by file name
    // open.
    if (!parser.isSet(self.options.first())) return Result::Done();
    inv.format = Value(parser, self.options.first());
    if (inv.format == "po" || inv.format == "csv") return Result::Done();
    return Result::Failed("Unknown format '" + inv.format + "': use po or csv.");
}

// A number up to max: decimal, or hexadecimal after "0x" or "$".
bool ReadNumber(const std::string& typed, int32_t max, int32_t* value) {
    const size_t prefix = HexPrefixLength(typed);
    int32_t v = 0;
    // The number goes through a local first, so that one above max never reaches the caller's
    // field. There is no lower check because ParseDigits takes no sign.
    if (!ParseDigits(typed, prefix, prefix ? 16 : 10, &v) || v > max) return false;
    *value = v;
    return true;
}

// The window table's size is the image's: the runner checks the window is in it.
Result ReadWindow(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    if (!parser.isSet(self.options.first())) return Result::Done();
    // "0x0E" gives 14, while "0E" is read as decimal and refused.
    if (ReadNumber(Value(parser, self.options.first()), 0xFFFF, &inv.window)) return Result::Done();
    return Result::Failed("--window must be a window number, as 1 or 0x0E.");
}

Result ReadPlaceholder(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    if (!parser.isSet(self.options.first())) return Result::Done();
    // Both ends are allowed: 0 and 4096 pass, 4097 fails and leaves the width unchanged.
    if (ReadNumber(Value(parser, self.options.first()), 4096, &inv.placeholderWidth))
        return Result::Done();
    return Result::Failed("--placeholder must be 0 to 4096 pixels.");
}

Result ReadFontFolder(const OptionGroup& self, const QCommandLineParser& parser, Invocation& inv) {
    const QCommandLineOption& exportTo = self.options.at(0);
    const QCommandLineOption& importFrom = self.options.at(1);
    inv.importFont = parser.isSet(importFrom);
    // Equal means both or neither, so past this point importFont alone tells the direction and one
    // folder field is enough.
    if (parser.isSet(exportTo) == inv.importFont)
        return Result::Failed("Give one of --export DIR and --import DIR.");
    inv.fontFolder = Value(parser, inv.importFont ? importFrom : exportTo);
    return Result::Done();
}

}  // namespace

namespace opt {

// The last argument is the default that the parser returns when --mode is absent. ReadMode relies
// on it, as an empty mode would be refused.
OptionGroup Mode() {
    return {
        {Option("mode", "Listing: pointer, raw or expanded (default pointer).", "M", "pointer")},
        ReadMode};
}
OptionGroup CodesOnly() {
    return {{Option("codes-only", "Show all the string's bytes as one group.")}, ReadCodesOnly};
}
OptionGroup NoCodes() {
    return Flag<&Invocation::noCodes>("no-codes", "Leave control codes out of the text.");
}
OptionGroup Log() { return Flag<&Invocation::log>("log", "Also print the interpreter log."); }
OptionGroup Json() {
    return Flag<&Invocation::json>("json", "Print one JSON document, with the full texts.");
}
OptionGroup Page() {
    return {{Option("page", "Required: the page, misc, interpreter, raw or rom.", "PAGE")},
            ReadPage};
}
OptionGroup After() {
    // No default is passed to the option, since ReadAfter has to notice when it is absent.
    return {{Option("after", "The row the search starts after (default 0; with --all, from row 0).",
                    "INDEX")},
            ReadAfter};
}
OptionGroup All() { return Flag<&Invocation::all>("all", "Print every match."); }
// Output, NewOutput and PngOutput share the option name "output", and a QCommandLineParser refuses
// a second option of the same name, so a command can use only one of them.
OptionGroup Output() {
    return {{Option("output", "Write to FILE instead of standard output.", "FILE")},
            ReadFileName<&Invocation::hasOutput, &Invocation::output>};
}
OptionGroup NewText() {
    // ReadNewText takes these by index: the text at 0, the file at 1.
    return {{Option("text", "Required unless --text-file is given: the new edit text.", "TEXT"),
             Option("text-file",
                    "Required unless --text is given: read the new edit text from FILE (one "
                    "final line end is dropped).",
                    "FILE")},
            ReadNewText};
}
OptionGroup NoGuard() {
    return Flag<&Invocation::noGuard>("no-guard", "Allow a text larger than the old string.");
}
OptionGroup NoChecks() {
    return Flag<&Invocation::noChecks>(
        "no-checks",
        "Write a text even with a code whose group lacks its arguments, without the string's "
        "final [02], or with text after its [02].");
}
OptionGroup TptRecord() {
    // The order pointer, sprite, movement is the one ReadTptRecord indexes by. Swapping two
    // entries would put their values into each other's fields without any error.
    return {{Option("pointer",
                    "Required: SNES address, at most 6 hexadecimal digits, as C52D48, $C52D48 "
                    "or 0xC52D48.",
                    "HEX"),
             Option("sprite", "Required: sprite number, 0 to 463.", "N"),
             Option("movement", "Required: movement number, 0 to 255.", "N")},
            ReadTptRecord};
}
OptionGroup NewOutput() {
    return {
        {Option("output", "Required: the file to write; a file that exists is refused.", "FILE")},
        ReadNewOutput};
}
OptionGroup PatchFormat() {
    // The default has to be a name that ParsePatchFormat accepts, because it is parsed like a
    // typed one.
    return {{Option("format", "The patch format, bps or ips (default bps).", "FORMAT", "bps")},
            ReadPatchFormat};
}
OptionGroup KeepHeader() {
    return Flag<&Invocation::keepHeader>(
        "keep-header",
        "The patch describes the images with their 512-byte copier header (without it by "
        "default, as patch users apply patches).");
}
OptionGroup Fix() { return Flag<&Invocation::fix>("fix", "Write the values they should be."); }
OptionGroup Backup() {
    return Flag<&Invocation::backup>("backup",
                                     "Copy IMAGE to IMAGE.bak first (replacing an older one); if "
                                     "the copy cannot be made, nothing is written.");
}
OptionGroup Compress() {
    return Flag<&Invocation::compress>(
        "compress", "Write dictionary references where they make the string shorter.");
}
OptionGroup DryRun() {
    return Flag<&Invocation::dryRun>("dry-run",
                                     "Check and report what would be written; write nothing.");
}
OptionGroup Address() {
    return {{Option("address",
                    "In place of INDEX: the string at an SNES address, as C52D48, $C52D48 or "
                    "0xC52D48.",
                    "HEX")},
            ReadAddress};
}
OptionGroup ScriptFormat() {
    // Shares the name "format" with PatchFormat, so the two cannot serve one command. It has no
    // default value on purpose of ReadScriptFormat, which treats absence as its own case.
    return {{Option("format", "po or csv (default: csv for a .csv file name, else po).", "F")},
            ReadScriptFormat};
}
OptionGroup Relocate() {
    return Flag<&Invocation::relocate>(
        "relocate", "Move a text that does not fit into free space (expanded images).");
}
OptionGroup Force() {
    return Flag<&Invocation::force>("force", "Also write entries changed since the export.");
}
OptionGroup Report() {
    return {{Option("report", "Write the report to FILE.", "FILE")},
            ReadFileName<&Invocation::hasReport, &Invocation::report>};
}
OptionGroup Keep() {
    return Flag<&Invocation::keep>("keep", "Keep IMAGE as it is now and only remove the journal.");
}
OptionGroup Table() {
    return {
        {Option("table", "Show and write texts through the character table FILE (.tbl), in UTF-8.",
                "FILE")},
        ReadFileName<&Invocation::hasTable, &Invocation::table>};
}
OptionGroup Window() {
    // The default is stated in the help only. ReadWindow leaves inv.window untouched when the
    // option is absent, so the field's starting value has to agree with this text.
    return {{Option("window",
                    "The window of the window table the text starts in, as 1 or 0x0E (default 1, "
                    "the dialogue window).",
                    "ID")},
            ReadWindow};
}
OptionGroup Placeholder() {
    // As with the window, the 48 in the help has to match the starting value of
    // inv.placeholderWidth.
    return {{Option("placeholder", "Pixels drawn for text that codes insert (default 48).", "N")},
            ReadPlaceholder};
}
OptionGroup PngOutput() {
    // The reader checks for a file name but not for its ending.
    return {{Option("output", "Required: the PNG picture to write.", "FILE.png")}, ReadNewOutput};
}
OptionGroup FontFolder() {
    // Export stands at 0 and import at 1, as ReadFontFolder expects. Swapped, an export would be
    // taken for an import, which writes into IMAGE.
    return {{Option("export",
                    "Required unless --import is given: write DIR/FONT.png and "
                    "DIR/FONT-widths.tsv.",
                    "DIR"),
             Option("import",
                    "Required unless --export is given: read DIR/FONT.png and "
                    "DIR/FONT-widths.tsv and write the font into IMAGE.",
                    "DIR")},
            ReadFontFolder};
}

}  // namespace opt

}  // namespace qm::cli
