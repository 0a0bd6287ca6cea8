// The script files: 8-bit texts through UTF-8, PO through libgettextpo and
// gettext's own tools, CSV through libcsv, and the errors each names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/TempFiles.h"
#include "../common/Utf16.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptCsv.h"
#include "actions/script/ScriptFile.h"
#include "actions/script/ScriptPo.h"
#include "index/EntryTable.h"
#include "tools/ImageBuilder.h"

namespace qm {

// A script format in the case line, by name.
static void PrintTo(ScriptFormat format, std::ostream* os) {
    *os << (format == ScriptFormat::Po ? "Po" : "Csv");
}

}  // namespace qm

namespace qm::test {
namespace {

// What a command left behind. The status stays -1 when it could not be started or did not exit
// normally, so it cannot pass for success.
struct Tool {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs a command through the shell and waits for it. A program that is not installed shows up as
// the shell's own status 127 and its message, which the tests print when they fail.
Tool RunTool(const std::string& command) {
    Tool tool;
    // Joining the error stream to the output puts both into one pipe, so a tool's complaints end
    // up in the failure text.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return tool;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) tool.output.append(buffer, n);
    // Closed after reading to the end, since a tool could block on a full pipe. pclose returns a
    // wait status, which has to be unpacked to get the exit code.
    const int status = pclose(pipe);
    tool.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return tool;
}

// Flattens a script to one string so that two can be compared in one check with a readable
// difference. An entry becomes "raw $1|a|b|fuzzy" and a line end. Row and size are left out, so a
// format is not held to keeping them here.
std::string Texts(const Script& script) {
    std::string all;
    for (const ScriptEntry& e : script)
        all += e.id + "|" + e.original + "|" + e.translation + (e.fuzzy ? "|fuzzy" : "") +
               (e.plural ? "|plural" : "") + "\n";
    return all;
}

// Every byte an edit text can hold, and the characters files make hard.
ScriptEntry AwkwardEntry() {
    ScriptEntry e;
    e.id = "raw $C51B12";
    e.row = 0;
    e.size = 300;
    // Byte 0 is left out. The other 255 values include the quote, the backslash, both line-end
    // characters and the bytes from 80 up, which need two bytes each in UTF-8.
    for (int b = 1; b < 256; ++b) e.original += static_cast<char>(b);
    e.translation = "\"quoted\", a\\b\ttab\r\nnext line\n[00 03]\xE9\xFF[02]";
    return e;
}

// Adds to the awkward entry an untranslated text and one with blanks at both ends, whose
// translation is little more than a comma. A reader that trims cells or splits at a bare comma
// would change the last one.
Script AwkwardScript() {
    ScriptEntry plain;
    plain.id = "raw $C51B20";
    plain.row = 1;
    plain.size = 3;
    plain.original = "Hi[02]";
    ScriptEntry leading = plain;
    leading.id = "raw $C51B23";
    leading.original = "  spaces around  [02]";
    leading.translation = " , ";
    return {AwkwardEntry(), plain, leading};
}

// Two kinds of bad input are told apart. Malformed UTF-8 fails outright, while a well-formed
// character beyond U+00FF is dropped, the call still succeeds, and the first one dropped is
// reported with its column.
TEST(ScriptText, Utf8ToEightBit) {
    struct Case {
        const char* name;
        std::string utf8;
        bool valid;
        std::string eightBit;
        int32_t column;
        uint32_t codePoint;
    };
    // "a€b" with an emoji gives "ab" and names just the euro sign at column 2. The zero byte is
    // reported the same way with code point 0, so it is the column that tells whether anything was
    // dropped: 0 means nothing was. The malformed cases include U+D800 written as ED A0 80 and
    // U+110000 written as F4 90 80 80.
    const Case cases[] = {
        {"ascii", "Hi[02]", true, "Hi[02]", 0, 0},
        {"latin1", "caf\xC3\xA9 \xC3\xBF", true, "caf\xE9 \xFF", 0, 0},
        {"c1 control", "\xC2\x80", true, "\x80", 0, 0},
        {"euro",
         "a\xE2\x82\xAC"
         "b\xF0\x9F\x98\x80",
         true, "ab", 2, 0x20AC},
        {"zero", std::string("a\0b", 3), true, "ab", 2, 0},
        {"lone continuation", "a\x80", false, "", 0, 0},
        {"overlong", "\xC0\x80", false, "", 0, 0},
        {"overlong three", "\xE0\x80\x80", false, "", 0, 0},
        {"cut short", "\xE2\x82", false, "", 0, 0},
        {"surrogate", "\xED\xA0\x80", false, "", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, "", 0, 0},
        {"bad lead", "\xF8\x88\x80\x80\x80", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string out;
        ForeignCharacter foreign;
        EXPECT_EQ(Utf8ToEightBit(c.utf8, &out, &foreign), c.valid) << c.name;
        // After malformed input the outputs are not looked at, so a caller should not rely on them
        // either.
        if (!c.valid) continue;
        EXPECT_EQ(out, c.eightBit) << c.name;
        EXPECT_EQ(foreign.column, c.column) << c.name;
        EXPECT_EQ(foreign.codePoint, c.codePoint) << c.name;
    }
    // Round trip over the byte values 1 to 255: each becomes the character of the same number and
    // must come back as the byte it was.
    std::string all, back;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    ForeignCharacter foreign;
    ASSERT_TRUE(Utf8ToEightBit(EightBitToUtf8(all), &back, &foreign));
    EXPECT_EQ(back, all);
}

// An identifier has a prefix for its listing and then a place. Pointer-table ids use the file
// offset of the record in six digits, the other two the string's address. The import works out the
// listing from the prefix alone, so the two directions are tested together.
TEST(ScriptText, IdsNameTheirListing) {
    // One entry gives two different ids, since several records may share a string: its record lies
    // at 0F8BA3 and its text at $C51B12.
    TextEntry record{FileOffset(0xF8BA3), SnesAddress(0xC51B12), 1, 2};
    EXPECT_EQ(ScriptId(ListingMode::PointerTable, record), "tpt 0F8BA3");
    EXPECT_EQ(ScriptId(ListingMode::RawText, record), "raw $C51B12");
    EXPECT_EQ(
        ScriptId(ListingMode::ExpandedRom, TextEntry{FileOffset(0), SnesAddress(0xF00000), 0, 0}),
        "exp $F00000");
    EXPECT_EQ(ListingModeOfId("tpt 0F8BA3"), ListingMode::PointerTable);
    EXPECT_EQ(ListingModeOfId("raw $C51B12"), ListingMode::RawText);
    EXPECT_EQ(ListingModeOfId("exp $F00000"), ListingMode::ExpandedRom);
    // The prefix without a place is no identifier, and neither is an unknown prefix. Both give no
    // mode instead of a default one.
    EXPECT_EQ(ListingModeOfId("tpt "), std::nullopt);
    EXPECT_EQ(ListingModeOfId("row 5"), std::nullopt);
    // A script belongs to one listing. Two prefixes together are refused, and with the second
    // entry taken away the same script is accepted.
    Script mixed(2);
    mixed[0].id = "raw $C51B12";
    mixed[1].id = "tpt 0F8BA3";
    const ListingModeResult both = ListingModeOfScript(mixed);
    EXPECT_FALSE(both.ok);
    EXPECT_NE(both.message.find("mixes"), std::string::npos) << both.message;
    mixed.pop_back();
    const ListingModeResult raw = ListingModeOfScript(mixed);
    EXPECT_TRUE(raw.ok);
    EXPECT_EQ(raw.mode, ListingMode::RawText);
}

// Holds no state. It lets the tests below run once for PO and once for CSV.
class ScriptFileFormats : public ::testing::TestWithParam<ScriptFormat> {};

// Follows a script through the whole path: formatted to text, saved, read from disk and compared,
// so a loss at any of these steps shows.
TEST_P(ScriptFileFormats, KeepEveryByteOfEveryText) {
    TempDir dir;
    const std::string path = dir.File(GetParam() == ScriptFormat::Po ? "s.po" : "s.csv");
    const Script script = AwkwardScript();
    // A fixed date keeps the text the same from run to run. The header is passed for both formats,
    // so the call need not differ between them.
    const Valued<std::string> text =
        FormatScript(script, GetParam(), PoHeader{"test", "", "2024-01-01 00:00+0000"});
    ASSERT_TRUE(text.ok) << text.message;
    const Result saved = SaveScriptFile(path, text.value);
    ASSERT_TRUE(saved.ok) << saved.message;
    const ScriptRead back = ReadScriptFile(path, GetParam());
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(Texts(back.value), Texts(script));
}

// A FIFO with no writer once blocked the import for ever, /dev/zero filled
// memory until it ran out, and a folder given to the PO library leaked its
// message. Each is refused by name at once, and so is a file past 64 MiB.
TEST_P(ScriptFileFormats, RefusesWhatIsNotARegularFileOrTooLargeAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
    // opens first and checks afterwards would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big");
    // 64 MiB is 67108864 bytes. One byte more is the smallest size that must be refused.
    ASSERT_TRUE(WriteSparseFile(big, (int64_t{64} << 20) + 1));  // sparse: nothing to write
    // The wording for the folder is the system's own text for the error. The others are the
    // program's, so the whole message can be compared exactly.
    const std::pair<std::string, std::string> kCases[] = {
        {fifo, "it is a named pipe (FIFO), not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {dir.path(), "Is a directory"},
        {big, "the file is larger than 64 MiB"},
    };
    for (const auto& [path, says] : kCases) {
        SCOPED_TRACE(path);
        const ScriptRead read = ReadScriptFile(path, GetParam());
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, "Cannot read " + path + ": " + says);
        // A failed read must not hand over a partial script that a caller might import.
        EXPECT_TRUE(read.value.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Both, ScriptFileFormats,
                         ::testing::Values(ScriptFormat::Po, ScriptFormat::Csv),
                         [](const auto& info) {
                             return info.param == ScriptFormat::Po ? "Po" : "Csv";
                         });

// The ending decides, in capitals or not, and anything but .csv is taken as PO. In "x.csv/b" the
// dot belongs to the folder, so the file itself has no ending and is PO.
TEST(ScriptFile, FormatFollowsTheFileName) {
    EXPECT_EQ(ScriptFormatForPath("a/b.CSV"), ScriptFormat::Csv);
    EXPECT_EQ(ScriptFormatForPath("b.po"), ScriptFormat::Po);
    EXPECT_EQ(ScriptFormatForPath("x.csv/b"), ScriptFormat::Po);
    TempDir dir;
    // Saving into a folder that does not exist must fail with the path in the message, not create
    // the folders or pass silently.
    const Result saved = SaveScriptFile(dir.File("no/such/folder.po"), "x");
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.message.find("no/such/folder.po"), std::string::npos) << saved.message;
}

// A link at the script's name, or at the name a save once wrote first
// (NAME.part), is never written through: the image and any other file keep
// their bytes, and a name that is the image is refused.
TEST(ScriptFile, SaveNeverWritesThroughALink) {
    // Soft links are found by looking at the name itself, hard links just by comparing the files
    // they lead to, so both kinds are tried.
    enum class Link { Soft, Hard };
    struct Case {
        const char* name;
        const char* at;
        const char* to;
        Link kind;
        bool saved;
    };
    // Links at the .part name must do no harm and the save goes through. A link at the script's
    // own name is replaced when it leads to another file, but refused when it leads to the open
    // image, whichever kind it is.
    const Case kCases[] = {
        {"PartLinksToTheImage", "out.po.part", "image.smc", Link::Soft, true},
        {"PartLinksToAnotherFile", "out.po.part", "other.txt", Link::Soft, true},
        {"PartIsAHardLinkToTheImage", "out.po.part", "image.smc", Link::Hard, true},
        {"NameLinksToAnotherFile", "out.po", "other.txt", Link::Soft, true},
        {"NameLinksToTheImage", "out.po", "image.smc", Link::Soft, false},
        {"NameIsAHardLinkToTheImage", "out.po", "image.smc", Link::Hard, false},
    };
    // Two contents that cannot be mistaken for the script text, so a write that went through a
    // link would show in either file.
    const std::vector<uint8_t> bytes(0x8000, 0x5A), kept{'k', 'e', 'p', 't'};
    const std::string text = "msgid \"\"\nmsgstr \"\"\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto image = OpenBytes(dir, bytes);
        ASSERT_TRUE(image);
        ASSERT_TRUE(WriteBytes(dir.File("other.txt"), kept));
        const std::string at = dir.File(c.at);
        // A soft link stores its target as text, read relative to the folder the link is in, so
        // the bare name is enough. A hard link needs the full path of an existing file.
        ASSERT_EQ(c.kind == Link::Soft ? symlink(c.to, at.c_str())
                                       : link(dir.File(c.to).c_str(), at.c_str()),
                  0);
        // The open image is passed along so that the save can tell whether the name leads to it.
        const Result saved = SaveScriptFile(dir.File("out.po"), text, *image);
        EXPECT_EQ(saved.ok, c.saved) << saved.message;
        // Checked for the refused cases as well as the saved ones: in neither may the image or the
        // other file change.
        EXPECT_EQ(ReadBytes(image->Path()), bytes);
        EXPECT_EQ(ReadBytes(dir.File("other.txt")), kept);
        if (c.saved) {
            struct stat st;
            // lstat looks at the name and does not follow a link, where stat would report the
            // target as a regular file. The link count of 1 then shows that the new file shares
            // its bytes with no other name.
            ASSERT_EQ(lstat(dir.File("out.po").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            const std::vector<uint8_t> written = ReadBytes(dir.File("out.po"));
            EXPECT_EQ(std::string(written.begin(), written.end()), text);
        } else {
            EXPECT_NE(saved.message.find("is the open image"), std::string::npos) << saved.message;
        }
    }
}

// Cells as spreadsheets write them.
TEST(ScriptCsv, ReadsQuotedCells) {
    struct Case {
        const char* name;
        std::string csv;
        std::string expected;  // Texts() of the entries
    };
    // Columns are found by name, in any order and in capitals or not, while row and size may be
    // missing and others are ignored. A quoted cell keeps its commas and its line breaks as they
    // are, CR LF or LF. A doubled quote stands for one, so the cell \"\"\"\" is a single quote.
    // Blanks belong to the cell, quoted or not.
    const Case cases[] = {
        {"plain", "id,row,size,original,translation\nraw $1,0,3,Hi[02],Yo[02]\n",
         "raw $1|Hi[02]|Yo[02]\n"},
        {"quoted comma", "id,original,translation\r\n\"raw $1\",\"a, b\",\"c,d\"\r\n",
         "raw $1|a, b|c,d\n"},
        {"doubled quotes", "id,original,translation\nraw $1,\"say \"\"hi\"\"\",\"\"\"\"\n",
         "raw $1|say \"hi\"|\"\n"},
        {"line breaks in a cell", "id,original,translation\nraw $1,\"one\r\ntwo\",\"a\nb\"\n",
         "raw $1|one\r\ntwo|a\nb\n"},
        {"blanks kept", "id,original,translation\nraw $1, a ,\" b \"\n", "raw $1| a | b \n"},
        {"no final line end", "id,original,translation\nraw $1,a,b", "raw $1|a|b\n"},
        {"empty translation", "id,original,translation\nraw $1,a,\n", "raw $1|a|\n"},
        {"byte order mark", "\xEF\xBB\xBFid,original,translation\nraw $1,a,\xC3\xA9\n",
         "raw $1|a|\xE9\n"},
        {"columns reordered, one more",
         "Translation,Notes,ID,Original\n\"b\",\"x, y\",raw $1,\"a\"\n", "raw $1|a|b\n"},
        {"blank lines between rows", "id,original,translation\n\nraw $1,a,b\n\nraw $2,c,d\n",
         "raw $1|a|b\nraw $2|c|d\n"},
    };
    for (const Case& c : cases) {
        const Valued<Script> script = ParseCsv(c.csv);
        EXPECT_TRUE(script.ok) << c.name << ": " << script.message;
        EXPECT_EQ(Texts(script.value), c.expected) << c.name;
    }
}

// The messages count lines of the file, not rows, so that a translator can find the place in an
// editor. A problem with a whole row is given at the line where that row starts.
TEST(ScriptCsv, NamesTheLineOfAProblem) {
    struct Case {
        const char* name;
        std::string csv;
        const char* error;
    };
    const Case cases[] = {
        {"quote inside a plain cell", "id,original,translation\nraw $1,a,b\nraw $2,a\"b,c\n",
         "line 3: a quote inside a cell"},
        {"text after a closing quote", "id,original,translation\nraw $1,\"a\"b,c\n",
         "line 2: a quote inside a cell"},
        {"quote never closed", "id,original,translation\nraw $1,a,b\nraw $2,\"a\n\nb,c\n",
         "line 3: a quoted cell is never closed"},
        {"too few cells", "id,original,translation\nraw $1,\"two\nlines\",b\nraw $2,a\n",
         "line 4: 2 cells, but the header row has 3"},
        {"too many cells after a long cell", "id,original,translation\nraw $1,\"a\nb\nc\",d,e\n",
         "line 2: 4 cells, but the header row has 3"},
        {"no translation column", "id,original\nraw $1,a\n",
         "line 1: the header row must name the columns id, original and translation"},
        {"not UTF-8", "id,original,translation\nraw $1,a,\xE9t\xE9\n",
         "line 2: the text is not UTF-8"},
        {"empty file", "", "line 1: the file has no header row"},
        {"id twice", "id,original,translation\nraw $1,a,b\nraw $1,c,d\n",
         "The identifier \"raw $1\" appears more than once."},
    };
    for (const Case& c : cases) {
        const Valued<Script> script = ParseCsv(c.csv);
        EXPECT_FALSE(script.ok) << c.name;
        // Searching backwards from position 0 matches at the very start or not at all, so the
        // expected text is a prefix and the rest of the message may vary.
        EXPECT_EQ(script.message.rfind(c.error, 0), 0u) << c.name << ": " << script.message;
        EXPECT_TRUE(script.value.empty()) << c.name;
    }
}

// The dialects spreadsheets save: each case reads the same whole and fed a
// byte at a time, so a line end, a code unit or a surrogate pair split
// between pieces reads as it would whole.
TEST(ScriptCsv, ReadsTheDialectsSpreadsheetsSave) {
    struct Case {
        const char* name;
        std::string csv;
        std::string expected;  // Texts() of the entries, when read
        const char* error;     // the start of the message, when refused
    };
    // Written as a surrogate pair in UTF-16, so it tests joining two code units. It does not fit
    // into 8 bits and is therefore missing from the text expected below.
    const std::string smiley = "\xF0\x9F\x98\x80";  // beyond U+FFFF: a surrogate pair
    const Case cases[] = {
        {"semicolons", "id;row;size;original;translation\r\nraw $1;0;3;\"a; b\";c,d\r\n",
         "raw $1|a; b|c,d\n", ""},
        {"semicolons, a column name with a comma",
         "id;original;translation;\"notes, remarks\"\nraw $1;a,b;c;x\n", "raw $1|a,b|c\n", ""},
        {"tabs", "id\toriginal\ttranslation\nraw $1\ta, b\tc;d\n", "raw $1|a, b|c;d\n", ""},
        {"sep= line", "sep=;\r\nid;original;translation\r\nraw $1;a;b\r\n", "raw $1|a|b\n", ""},
        {"sep= after a byte order mark", "\xEF\xBB\xBFSEP=;\nid;original;translation\nraw $1;a;b\n",
         "raw $1|a|b\n", ""},
        {"sep=, keeps semicolons in cells", "sep=,\nid,original,translation\nraw $1,a;b,c\n",
         "raw $1|a;b|c\n", ""},
        {"sep= with a tab", "sep=\t\nid\toriginal\ttranslation\nraw $1\ta\tb\n", "raw $1|a|b\n",
         ""},
        {"sep= written \\t", "sep=\\t\nid\toriginal\ttranslation\nraw $1\ta\tb\n", "raw $1|a|b\n",
         ""},
        {"sep= saved again as a cell", "\"sep=;\";;\nid;original;translation\nraw $1;a;b\n",
         "raw $1|a|b\n", ""},
        {"UTF-16 LE", Utf16("id,original,translation\r\nraw $1,a,\xC3\xA9t\xC3\xA9\r\n", false),
         "raw $1|a|\xE9t\xE9\n", ""},
        {"UTF-16 BE, semicolons",
         Utf16("id;original;translation\nraw $1;\"x\ny\";\xC3\xA9" + smiley + "!\n", true),
         "raw $1|x\ny|\xE9!\n", ""},
        {"rows of empty cells skipped",
         ",,\nid,original,translation\nraw $1,a,b\n,,\n\"\",\"\",\"\"\n,,,,,\nraw $2,c,d\n,,\n",
         "raw $1|a|b\nraw $2|c|d\n", ""},
        {"blanks around an identifier", "id;original;translation\n  raw $1 ;a;b\n\traw $2\t;c;d\n",
         "raw $1|a|b\nraw $2|c|d\n", ""},
        {"pipes", "id|original|translation\nraw $1|a|b\n", "",
         "line 1: the header row is separated by '|', but a comma, semicolon or tab must "
         "separate the cells"},
        {"semicolons, no known column",
         "Kennung;Quelle;\xC3\x9C"
         "bersetzung\nraw $1;a;b\n",
         "",
         "line 1: the header row is separated by ';' but names none of the columns id, original "
         "and translation"},
        {"tabs, no known column", "key\tsource\ttarget\n", "",
         "line 1: the header row is separated by tabs but names none of the columns"},
        {"semicolons, a column missing", "id;original\nraw $1;a\n", "",
         "line 1: the header row must name the columns id, original and translation"},
        {"sep= that the header row does not use", "sep=;\nid,original,translation\n", "",
         "line 2: the header row is separated by ',', but the line before it says sep=;"},
        {"sep= naming another separator", "sep=|\nid|original|translation\n", "",
         "line 1: the first line says sep=|, but a comma, semicolon or tab must separate the "
         "cells"},
        {"line after a sep= line", "sep=;\nid;original;translation\nraw $1;a;b\nraw $2;a\n", "",
         "line 4: 2 cells, but the header row has 3"},
        {"line after blank lines before the header",
         "sep=;\n\n;;\nid;original;translation\nraw $1;a\"b;c\n", "",
         "line 5: a quote inside a cell"},
        {"line in UTF-16", Utf16("id,original,translation\nraw $1,\"a\nb\",c\nraw $2,a\n", false),
         "", "line 4: 2 cells, but the header row has 3"},
        {"lone low surrogate",
         Utf16("id,original,translation\n", false) + std::string("r\0\0\xDC", 4), "",
         "line 2: the text is not UTF-16"},
        {"high surrogate then a letter",
         Utf16("id,original,translation\nraw $1,a,b\n", true) + std::string("\xD8\x3D\0a", 4), "",
         "line 3: the text is not UTF-16"},
        {"odd byte at the end", Utf16("id,original,translation\nraw $1,a,b\n", false) + "x", "",
         "line 3: the text is not UTF-16"},
        {"UTF-16 without a byte order mark",
         Utf16("id,original,translation\nraw $1,a,b\n", false).substr(2), "",
         "line 1: the header row holds zero bytes, as UTF-16 without a byte order mark does"},
        {"one identifier, once with blanks", "id,original,translation\nraw $1,a,b\n raw $1,c,d\n",
         "", "The identifier \"raw $1\" appears more than once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Valued<Script> whole = ParseCsv(c.csv);
        // An empty error marks a case that should be read, so one table holds both the accepted
        // and the refused dialects.
        if (*c.error) {
            EXPECT_FALSE(whole.ok);
            EXPECT_EQ(whole.message.rfind(c.error, 0), 0u) << whole.message;
            EXPECT_TRUE(whole.value.empty());
        } else {
            EXPECT_TRUE(whole.ok) << whole.message;
            EXPECT_EQ(Texts(whole.value), c.expected);
        }
        // The pieces are views into the case's own text, one byte each, so the text has to outlive
        // the parse. Here it does, as the case table stays in scope.
        std::vector<std::string_view> bytes;
        for (size_t i = 0; i < c.csv.size(); ++i)
            bytes.push_back(std::string_view(c.csv).substr(i, 1));
        const Valued<Script> pieces = ParseCsvPieces(bytes);
        EXPECT_EQ(pieces.ok, whole.ok);
        // The message has to match too, which holds the line counting to the same result when a CR
        // and its LF arrive in separate pieces.
        EXPECT_EQ(pieces.message, whole.message);
        EXPECT_EQ(Texts(pieces.value), Texts(whole.value));
    }
}

// Every identifier the program exports is a cell that no spreadsheet reads
// as a formula, a number or a date: it starts with a letter.
TEST(ScriptCsv, ExportedIdentifiersAreTextToASpreadsheet) {
    TempDir dir;
    const std::string path = dir.File("image.smc");
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, build::ImageOptions{}, &error)) << error;
    Session session(test::OpenImage(path, RomImage::Access::ReadOnly, &error));
    ASSERT_TRUE(session.image) << error;
    Script script;
    for (const ListingMode mode : {ListingMode::PointerTable, ListingMode::RawText}) {
        LabelList labels;
        // Fills the session's entry table, which the next line turns into a script, so the order
        // of the two matters. Each pass replaces what the script is built from, and the entries
        // are gathered in one script.
        FillListing(session, mode, labels);
        const Script listed = BuildScript(session, mode, session.EntryTable.entries);
        script.insert(script.end(), listed.begin(), listed.end());
    }
    // Ids of the expanded area are made directly from its first and last address, so the third
    // prefix is covered without an expanded image.
    for (const int32_t address : {0xF00000, 0xFFFFFF}) {
        script.emplace_back();
        script.back().id = ScriptId(ListingMode::ExpandedRom,
                                    TextEntry{FileOffset(0), SnesAddress(address), 0, 0});
    }
    // Guards the loop below: with an empty or tiny listing it would pass without having looked at
    // much.
    ASSERT_GT(script.size(), 2000u);
    const std::string csv = FormatCsv(script);
    size_t rows = 0;
    // Starts behind the header row. The body leaves the position at the CR LF that ends the row,
    // and the step then moves past those two bytes to the next row.
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
        // Each id is followed by the row number: a cell of its own, unquoted.
        const std::string id = csv.substr(at, csv.find(',', at) - at);
        ASSERT_FALSE(id.empty());
        // The cast matters: isalpha takes an int in the range of unsigned char, and a plain char
        // from 80 up may be negative.
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(id[0]))) << id;
        // These are the characters that could start a formula or a sign, or that would force the
        // cell to be quoted.
        EXPECT_EQ(id.find_first_of("\"=+-@\t\r\n"), std::string::npos) << id;
        EXPECT_NE(id.find_first_not_of("0123456789"), std::string::npos) << id;
        EXPECT_EQ(id, script[rows].id);
        // Past the texts' own line breaks, which are quoted.
        size_t quotes = 0;
        // Walks to the end of the row by counting quotes. A line end belongs to a cell while the
        // count is odd. A doubled quote adds two and leaves the parity as it was, so it needs no
        // special case. The loop stops at such a line end and nowhere else, so the last row needs
        // one too.
        for (size_t end = at;; ++end) {
            if (csv[end] == '"') ++quotes;
            if (csv.compare(end, 2, "\r\n") == 0 && quotes % 2 == 0) {
                at = end;
                break;
            }
        }
        ++rows;
    }
    // Equal counts show that the walk met each entry once, with no row split or joined by a line
    // break inside a text.
    EXPECT_EQ(rows, script.size());
}

// The message names the first entry, in file order, whose id came before.
TEST(Script, FindRepeatedIdNamesTheFirstRepeat) {
    // With 1, 2, 2, 1 the third entry is the first to repeat an earlier one, so $2 is named
    // although $1 came first in the file. The last case does the same with a threefold id in the
    // middle.
    const struct {
        std::vector<const char*> ids;
        const char* repeated;  // "" when none is
    } cases[] = {
        {{}, ""},
        {{"raw $1", "raw $2", "raw $3"}, ""},
        {{"raw $1", "raw $2", "raw $1"}, "raw $1"},
        {{"raw $1", "raw $2", "raw $2", "raw $1"}, "raw $2"},
        {{"raw $9", "raw $1", "raw $1", "raw $1", "raw $9"}, "raw $1"},
    };
    for (const auto& c : cases) {
        Script script;
        for (const char* id : c.ids) {
            script.emplace_back();
            script.back().id = id;
        }
        // Without a repeat the message must be empty, not merely ignored.
        const std::string want = *c.repeated ? "The identifier \"" + std::string(c.repeated) +
                                                   "\" appears more than once."
                                             : "";
        const Result once = FindRepeatedId(script);
        EXPECT_EQ(once.ok, !*c.repeated) << c.ids.size();
        EXPECT_EQ(once.message, want) << c.ids.size();
    }
}

// A file is read a piece at a time: a row, a quoted cell over two lines, a
// problem and its line number read the same wherever a piece ends.
TEST(ScriptCsv, AFileReadsAsItsTextWherePiecesEnd) {
    TempDir dir;
    // One tail that reads well with a cell over two lines, one with a stray quote and one with a
    // quote that is never closed. Their ids end in letters, so they cannot repeat the numbered
    // ones of the filler rows.
    const std::string tails[] = {
        "raw $y,\"one\r\ntwo\",\"t\"\r\nraw $z,a,b\r\n",
        "raw $y,a,b\nraw $z,a\"b,c\n",
        "raw $y,\"a\n\nb,c\n",
    };
    for (const std::string& tail : tails) {
        // Eight positions, three bytes apart, move the tail against the end of the first 65536
        // bytes, so that this point falls at different places in it.
        for (size_t shift = 0; shift < 24; shift += 3) {
            std::string text = "\xEF\xBB\xBFid,original,translation\n";
            // Adds short rows until the middle of the tail, moved by the shift, is close to byte
            // 65536. A row is about 14 bytes long, so the place is not exact, and the shifts make
            // up for that.
            for (int i = 0; text.size() + tail.size() / 2 + shift < 65536; ++i)
                text += "raw $" + std::to_string(i) + ",a,b\n";
            text += tail;
            const std::string path = dir.File("pieces.csv");
            const Result saved = SaveScriptFile(path, text);
            ASSERT_TRUE(saved.ok) << saved.message;
            // The text parsed in one go is the measure. The file must give the same entries, or
            // the same message with the line number included.
            const Valued<Script> whole = ParseCsv(text);
            const Valued<Script> read = ReadCsv(path);
            EXPECT_EQ(read.ok, whole.ok) << shift;
            EXPECT_EQ(Texts(read.value), Texts(whole.value)) << shift;
            if (!whole.ok) {
                // Reading a file puts its path in front of the message and changes nothing else in
                // it.
                EXPECT_EQ(read.message, "Cannot read " + path + ": " + whole.message) << shift;
            }
        }
    }
}

// PO features that other tools produce and this program has to accept, though it need not write
// them itself.
TEST(ScriptPo, ReadsWhatGettextWrites) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string po;
        std::string expected;
    };
    const std::string header =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    // Split strings are joined, so "Hel" and "lo" give "Hello". An entry marked #~ is obsolete and
    // is skipped. A fuzzy entry is kept with its mark. From a plural entry the first form is taken
    // and the entry is marked, so the caller can decide about it. The Latin-1 file is converted by
    // the charset its header names and gives the same bytes back.
    const Case cases[] = {
        {"wrapped lines",
         header + "msgctxt \"raw $1\"\nmsgid \"\"\n\"Hel\"\n\"lo\"\nmsgstr \"Yo\"\n",
         "raw $1|Hello|Yo\n"},
        {"escapes", header + "msgctxt \"raw $1\"\nmsgid \"a\\tb\\n\\\"c\\\\\"\nmsgstr \"\"\n",
         "raw $1|a\tb\n\"c\\|\n"},
        {"fuzzy and obsolete",
         header + "#, fuzzy\nmsgctxt \"raw $1\"\nmsgid \"a\"\nmsgstr \"b\"\n\n"
                  "#~ msgctxt \"raw $2\"\n#~ msgid \"c\"\n#~ msgstr \"d\"\n",
         "raw $1|a|b|fuzzy\n"},
        {"plural forms",
         header + "msgctxt \"raw $1\"\nmsgid \"a\"\nmsgid_plural \"as\"\n"
                  "msgstr[0] \"b\"\nmsgstr[1] \"bs\"\n",
         "raw $1|a|b|plural\n"},
        {"latin-1 file",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
         "msgctxt \"raw $1\"\nmsgid \"caf\xE9\"\nmsgstr \"\xE9t\xE9\"\n",
         "raw $1|caf\xE9|\xE9t\xE9\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.po");
        // Written as raw bytes, since the Latin-1 case is not valid UTF-8 and has to reach the
        // disk unchanged.
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(c.po.begin(), c.po.end())));
        const ScriptRead script = ReadPo(path);
        EXPECT_TRUE(script.ok) << c.name << ": " << script.message;
        EXPECT_EQ(Texts(script.value), c.expected) << c.name;
    }
}

// gettext writes 07, 08, 0B and 0C as \a \b \v \f, which other PO readers
// take as two characters; they go out as private-use stand-ins, as 04 does,
// and come back as the bytes.
TEST(ScriptPo, BytesOtherReadersMisreadGoOutAsStandIns) {
    TempDir dir;
    const struct {
        char byte;
        const char* standIn;
    } cases[] = {{'\x04', "\xEE\x80\x84"},
                 {'\x07', "\xEE\x80\x87"},
                 {'\x08', "\xEE\x80\x88"},
                 {'\x0B', "\xEE\x80\x8B"},
                 {'\x0C', "\xEE\x80\x8C"}};
    for (const auto& c : cases) {
        ScriptEntry e;
        e.id = "raw $C51B12";
        e.size = 4;
        e.original = std::string("a") + c.byte + "b[02]";
        // The byte twice in a row checks that each one is replaced, not just the first.
        e.translation = std::string("x") + c.byte + c.byte + "y";
        const Valued<std::string> made =
            FormatPo({e}, PoHeader{"test", "", "2024-01-01 00:00+0000"});
        ASSERT_TRUE(made.ok) << made.message;
        const std::string& text = made.value;
        const int b = static_cast<unsigned char>(c.byte);
        EXPECT_NE(text.find(std::string("msgid \"a") + c.standIn + "b[02]\""), std::string::npos)
            << b << ": " << text;
        EXPECT_NE(text.find(std::string("msgstr \"x") + c.standIn + c.standIn + "y\""),
                  std::string::npos)
            << b << ": " << text;
        // The letter before the byte anchors the search. A lone \b could come from somewhere else
        // in the file, but a\bb can only be this text written with the escape.
        for (const char* escape : {"\\a", "\\b", "\\v", "\\f"})
            EXPECT_EQ(text.find(std::string("a") + escape + "b"), std::string::npos) << b;
        const std::string path = dir.File("standin.po");
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        const ScriptRead back = ReadPo(path);
        ASSERT_TRUE(back.ok) << back.message;
        EXPECT_EQ(Texts(back.value), Texts({e})) << b;
    }
}

// The header is UTF-8: a file name in another encoding (Latin-1 "café.smc")
// once failed the whole export.
TEST(ScriptPo, HeaderCarriesOnlyUtf8) {
    TempDir dir;
    // The lone E9 is no UTF-8 and goes out as a question mark. The same letter encoded properly
    // stays as it is, so names are not reduced to ASCII.
    const struct {
        std::string project, written;
    } cases[] = {{"caf\xE9.smc (raw listing)", "caf?.smc (raw listing)"},
                 {"caf\xC3\xA9.smc (raw listing)", "caf\xC3\xA9.smc (raw listing)"}};
    ScriptEntry e;
    e.id = "raw $C51B12";
    e.original = "Hi[02]";
    for (const auto& c : cases) {
        const Valued<std::string> made =
            FormatPo({e}, PoHeader{c.project, "", "2024-01-01 00:00+0000"});
        ASSERT_TRUE(made.ok) << made.message;
        const std::string& text = made.value;
        // Searches for the header line as it stands in the file, with its quotes and the \n
        // written out as two characters.
        EXPECT_NE(text.find("\"Project-Id-Version: " + c.written + "\\n\""), std::string::npos)
            << text;
        const std::string path = dir.File("header.po");
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        const ScriptRead back = ReadPo(path);
        EXPECT_TRUE(back.ok) << back.message;
    }
}

// A message must say what is wrong and in which file. Much of the wording comes from the PO
// library, so the checks look for a part of it and not for the whole text.
TEST(ScriptPo, NamesTheProblem) {
    TempDir dir;
    const std::string header =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    struct Case {
        const char* name;
        std::string po;
        const char* error;  // found in the message
    };
    const Case cases[] = {
        {"syntax", header + "msgctxt \"raw $1\"\nmsgid \"a\"\nmsgstr b\n",
         "line 6: keyword \"b\" unknown"},
        {"no msgctxt", header + "msgid \"a\"\nmsgstr \"b\"\n", "has no msgctxt"},
        {"id twice",
         header +
             "msgctxt \"raw $1\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"raw $1\"\nmsgid \"b\"\n"
             "msgstr \"\"\n",
         "\"raw $1\" appears more than once"},
        {"not UTF-8", header + "msgctxt \"raw $1\"\nmsgid \"a\"\nmsgstr \"\xE9t\xE9\"\n", "line"},
        {"unknown charset",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=NO-SUCH-SET\\n\"\n\n"
         "msgctxt \"raw $1\"\nmsgid \"a\"\nmsgstr \"\"\n",
         "NO-SUCH-SET"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.po");
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(c.po.begin(), c.po.end())));
        const ScriptRead script = ReadPo(path);
        const std::string& error = script.message;
        EXPECT_FALSE(script.ok) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        // The path is asked for in each case, whether the error was found by the library or by the
        // program's own checks on ids and contexts.
        EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    }
    // A file that is not there fails with the system's reason, like any other read error.
    const ScriptRead missing = ReadPo(dir.File("missing.po"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("No such file"), std::string::npos) << missing.message;
}

// An exported listing of a generated image, with every entry translated.
struct Exported {
    // Holds the translations filled in by the export below, so it matches the translated text and
    // not the template.
    Script script;
    std::string template_;   // the PO text as exported
    std::string translated;  // the same with every msgstr filled
};

// Writes an image, lists its pointer table and formats the script twice. Failures are recorded
// with ADD_FAILURE because the fatal ASSERT macros need a function that returns nothing. The
// caller's own size check then catches an empty result.
Exported ExportGenerated(const TempDir& dir) {
    Exported out;
    const std::string path = dir.File("image.smc");
    std::string error;
    if (!build::WriteImage(path, build::ImageOptions{}, &error)) ADD_FAILURE() << error;
    Session session(test::OpenImage(path, RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    if (!image) {
        ADD_FAILURE() << error;
        return out;
    }
    LabelList labels;
    // Has to run before the script is built, since it fills the entry table that BuildScript is
    // given.
    FillListing(session, ListingMode::PointerTable, labels);
    out.script = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    const PoHeader header{"image.smc pointer table listing", "", ""};
    // Formatted before the loop below fills the translations. After it the same script can no
    // longer give the template.
    Valued<std::string> made = FormatPo(out.script, header);
    if (!made.ok) ADD_FAILURE() << made.message;
    out.template_ = std::move(made.value);
    // The row number makes each translation different even where texts repeat, so translations
    // swapped between entries would show up later.
    for (ScriptEntry& e : out.script)
        e.translation = "T" + std::to_string(e.row) + " " + e.original;
    made = FormatPo(out.script, header);
    if (!made.ok) ADD_FAILURE() << made.message;
    out.translated = std::move(made.value);
    return out;
}

// Lets gettext's own checker judge the export: the plain template, the fully translated text and
// the awkward script with nearly all byte values.
TEST(ScriptPo, ExportPassesMsgfmtCheck) {
    TempDir dir;
    const Exported exported = ExportGenerated(dir);
    ASSERT_GT(exported.script.size(), 1000u);
    // Three samples of what the export must contain: the comment with the row, its sprite part and
    // a context in the pointer table's form. msgfmt accepts files without them, so they are asked
    // for here.
    EXPECT_NE(exported.template_.find("#. row 0, "), std::string::npos);
    EXPECT_NE(exported.template_.find(", sprite "), std::string::npos);
    EXPECT_NE(exported.template_.find("msgctxt \"tpt 0F8B"), std::string::npos);
    const Valued<std::string> made = FormatPo(AwkwardScript(), PoHeader{"test", "", ""});
    ASSERT_TRUE(made.ok) << made.message;
    const std::string& awkward = made.value;
    // Pointers spare copying the large texts. The strings they point to live until the end of the
    // test.
    for (const std::string* text :
         std::vector<const std::string*>{&exported.template_, &exported.translated, &awkward}) {
        const std::string path = dir.File("check.po");
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(text->begin(), text->end())));
        // The compiled output is thrown away, as just the verdict counts.
        const Tool check = RunTool("msgfmt --check -o /dev/null " + path);
        EXPECT_EQ(check.status, 0) << check.output;
        // The exit status may be 0 even when something was printed, so the output is searched as
        // well. Warnings that do not speak of an error are let through.
        EXPECT_EQ(check.output.find("error"), std::string::npos) << check.output;
    }
}

// Translators' programs rewrite PO files: they wrap lines anew, sort entries, merge them into a
// template or change the charset. The script read back must not depend on any of that.
TEST(ScriptPo, FilesGettextsToolsRewroteReadAsWritten) {
    TempDir dir;
    const Exported exported = ExportGenerated(dir);
    const std::string pot = dir.File("template.pot");
    const std::string po = dir.File("translated.po");
    ASSERT_TRUE(WriteBytes(
        pot, std::vector<uint8_t>(exported.template_.begin(), exported.template_.end())));
    ASSERT_TRUE(WriteBytes(
        po, std::vector<uint8_t>(exported.translated.begin(), exported.translated.end())));
    struct Case {
        const char* name;
        std::string command;  // writes out.po
    };
    // The first command wraps at 30 columns, so most texts are split over lines. msgmerge takes
    // the translated file first and the template second. The last changes the charset, so reading
    // has to convert back.
    const Case cases[] = {
        {"msgcat rewrapped and sorted", "msgcat --width=30 --sort-output -o OUT " + po},
        {"msgmerge onto the template", "msgmerge --quiet --no-wrap -o OUT " + po + " " + pot},
        {"msgconv to latin-1", "msgconv --to-code=ISO-8859-1 -o OUT " + po},
    };
    for (const Case& c : cases) {
        const std::string out = dir.File("out.po");
        std::string command = c.command;
        // Replaces the first OUT in the command. It comes before the input paths in all three, so
        // a folder name that happens to contain these letters is not touched.
        command.replace(command.find("OUT"), 3, out);
        const Tool tool = RunTool(command);
        ASSERT_EQ(tool.status, 0) << c.name << ": " << tool.output;
        ScriptRead read = ReadPo(out);
        ASSERT_TRUE(read.ok) << c.name << ": " << read.message;
        Script& back = read.value;
        // A copy, because the sorted case reorders it while the later ones need the listing's own
        // order again.
        Script expected = exported.script;
        // Sorting is switched on by the word in the case's name, so renaming that case would
        // change what is compared. The other two commands must keep the order of the file, and for
        // them a changed order is a failure.
        if (std::string(c.name).find("sorted") != std::string::npos) {
            std::sort(expected.begin(), expected.end(),
                      [](const ScriptEntry& a, const ScriptEntry& b) {
                          return a.id != b.id ? a.id < b.id : a.original < b.original;
                      });
            // The same rule as for the expected script: by id, then by original. With both sides
            // ordered alike, the comparison no longer depends on how msgcat sorts.
            std::sort(back.begin(), back.end(), [](const ScriptEntry& a, const ScriptEntry& b) {
                return a.id != b.id ? a.id < b.id : a.original < b.original;
            });
        }
        EXPECT_EQ(Texts(back), Texts(expected)) << c.name;
    }
}

}  // namespace
}  // namespace qm::test
