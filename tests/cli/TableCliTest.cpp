// Character tables through quillmark-cli: the table command, --table on the
// commands that show and take text, and a translated PO file with accents
// imported through one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/TempFiles.h"
#include "CliRunner.h"
#include "actions/Session.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "rom/RomImage.h"
#include "text/CharTable.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// Spelled as UTF-8 escapes so the value does not hang on the source file's encoding. A hex escape
// runs on through any hex digit after it, so a letter from a to f typed straight after one would
// be swallowed; the t in the import test is not a hex digit and is fine.
const std::string kE = "\xC3\xA9";  // é, drawn over "a" (91)

// Each test gets its own temporary directory with a freshly built image and a small table. The
// tests run the tool as a separate process, then check its output and the image file's bytes. The
// core library is used only to find out which entries exist and where they lie, and to edit the PO
// file.
class TableCli : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests may take the image and the
    // table as present.
    void SetUp() override {
        image = dir.File("base.smc");
        std::string error;
        ASSERT_TRUE(build::WriteImage(image, build::ImageOptions{}, &error)) << error;
        table = dir.File("fr.tbl");
        ASSERT_TRUE(WriteBytes(table, Bytes("# French\n91=" + kE + "\nAB=\xC3\xA8\n*00\n")));
    }
    static std::vector<uint8_t> Bytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // The pointer table listing's entries as the core lists them.
    Script Listed() {
        OpenRomResult open = OpenRom(image, RomImage::Access::ReadOnly);
        EXPECT_TRUE(open.ok) << open.message;
        // ASSERT macros need a function returning void, so the failure is recorded above and the
        // empty script returned here, before the image is moved into a session.
        if (!open.ok) return {};
        Session session(std::move(open.image));
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        ReplayShownDecodes(session, 0);
        return BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    }
    // Reads the file from disk on each call, so it sees what the last run of the tool wrote. An
    // offset past the end of the file makes substr throw.
    std::string BytesAt(int32_t pointer, size_t count) {
        const std::string all = Slurp(image);
        return all.substr(static_cast<size_t>(SnesToFileOffset(pointer)), count);
    }
    // The first listed entry whose string holds at least size bytes.
    ScriptEntry Roomy(int32_t size) {
        // Cut entries are passed over, however large. The tests ask for 4 bytes because the
        // longest text they write, three letters and [02], takes exactly that.
        for (const ScriptEntry& entry : Listed())
            if (entry.size >= size && !entry.cut) return entry;
        ADD_FAILURE() << "no string of " << size << " bytes";
        return {};
    }

    TempDir dir;
    std::string image, table;
};

TEST_F(TableCli, TableCommandWritesTheBuiltInAlphabetOnce) {
    const std::string out = dir.File("start.tbl");
    const CliRun run = RunCli({"table", "--output", out}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Slurp(out), BuiltInTableText());
    EXPECT_TRUE(ParseCharTable(Slurp(out), "start.tbl").ok);
    // A table being written is not overwritten.
    ASSERT_TRUE(WriteBytes(out, Bytes("50=x\n")));
    // The second run must fail and leave the one-line table as it was, which shows that the tool
    // did not put the built-in text back.
    EXPECT_EQ(RunCli({"table", "--output", out}, dir.path()).exitCode, 1);
    EXPECT_EQ(Slurp(out), "50=x\n");
}

TEST_F(TableCli, BadTableStopsEveryCommandWithItsLine) {
    const std::string bad = dir.File("bad.tbl");
    ASSERT_TRUE(WriteBytes(bad, Bytes("91=x\n91=y\n")));
    const std::string before = Slurp(image);
    // The table is good syntax on each line but gives byte 91 twice. Of the three commands apply
    // is the one that writes, so the image comparison after the loop matters most for it.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show", image, "0"}, {"list", image}, {"apply", image, "0", "--text", "x[02]"}}) {
        std::vector<std::string> withTable = args;
        withTable.insert(withTable.end(), {"--table", bad});
        const CliRun run = RunCli(withTable, dir.path());
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.err, Err("bad.tbl, line 2: byte 91 is given twice (lines 1 and 2)"))
            << args[0];
    }
    EXPECT_EQ(Slurp(image), before);
}

TEST_F(TableCli, ShowAndSearchSpeakTheTablesLetters) {
    // This table changes byte 91 alone, so the output with it can be worked out from the plain
    // output by swapping one letter. The fixture's table has further lines and would not allow
    // that.
    const std::string letters = dir.File("e.tbl");
    ASSERT_TRUE(WriteBytes(letters, Bytes("91=" + kE + "\n")));
    const CliRun plain = RunCli({"show", image, "0"}, dir.path());
    const CliRun through = RunCli({"show", image, "0", "--table", letters}, dir.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(through.exitCode, 0) << through.err;
    // Every "a" outside groups (groups hold upper-case digits only) is é.
    std::string expected;
    for (char c : plain.out) expected += c == 'a' ? kE : std::string(1, c);
    EXPECT_EQ(through.out, expected);
    // Without an "a" in the shown text the comparison above would pass while proving nothing.
    EXPECT_NE(through.out.find(kE), std::string::npos);

    // --json keeps the letters: é, not its two bytes as Latin-1.
    const CliRun json = RunCli({"show", image, "0", "--json", "--table", letters}, dir.path());
    EXPECT_NE(json.out.find(kE), std::string::npos) << json.out;
    // C3 83 is the UTF-8 form of U+00C3, which is what the first byte of é turns into when it is
    // read as Latin-1 and encoded again.
    EXPECT_EQ(json.out.find("\xC3\x83"), std::string::npos);
    // The listing's rows are written without QJsonDocument, and the same way.
    const CliRun list = RunCli({"list", image, "--json", "--table", letters}, dir.path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(kE), std::string::npos);
    EXPECT_EQ(list.out.find("\xC3\x83"), std::string::npos);

    const CliRun found = RunCli({"search", image, kE, "--table", letters}, dir.path());
    EXPECT_EQ(found.exitCode, 0) << found.err;
    // The same search without the table must fail, so the hit above is owed to the table.
    const CliRun none = RunCli({"search", image, kE}, dir.path());
    EXPECT_EQ(none.exitCode, 1);
}

TEST_F(TableCli, ApplyWritesTheTablesBytesAndRefusesTakenLetters) {
    const ScriptEntry entry = Roomy(4);
    const std::string before = Slurp(image);
    const std::string index = std::to_string(entry.row);
    const CliRun run = RunCli(
        {"apply", image, index, "--text", kE + "\xC3\xA8[02]", "--table", table}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One byte for each letter, 91 for é and AB for è, then the group [02] as the byte 02.
    EXPECT_EQ(BytesAt(entry.pointer, 3), "\x91\xAB\x02");

    // "a" is é's byte now: a typed Latin a cannot be written, nor a ñ.
    const std::string written = Slurp(image);
    const CliRun refused =
        RunCli({"apply", image, index, "--text", "a\xC3\xB1[02]", "--table", table}, dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("With the character table fr.tbl, the game cannot show:"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("'a' (U+0061) at line 1, column 1"), std::string::npos);
    EXPECT_NE(refused.err.find("(U+00F1) at line 1, column 2"), std::string::npos);
    // Compared with the image after the first apply, not the one from SetUp: a refused text must
    // leave the earlier edit in place.
    EXPECT_EQ(Slurp(image), written);
}

TEST_F(TableCli, AccentedPoImportsAsTheTablesBytes) {
    const std::string po = dir.File("fr.po");
    const CliRun exported = RunCli({"export", image, "--output", po, "--table", table}, dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::string text = Slurp(po);
    EXPECT_NE(text.find("X-Character-Table: fr.tbl"), std::string::npos);
    EXPECT_NE(text.find(kE), std::string::npos);

    // The translator's PO editor: one translation with accents.
    ScriptRead read = ReadScriptFile(po, ScriptFormat::Po, true);
    ASSERT_TRUE(read.ok) << read.message;
    Script& script = read.value;
    EXPECT_EQ(read.characterTable, "fr.tbl");
    const ScriptEntry target = Roomy(4);
    // The entry from the image's listing and the one read from the PO file are matched by id.
    for (ScriptEntry& entry : script)
        if (entry.id == target.id) entry.translation = "\xC3\xA8t" + kE + "[02]";
    // The header is built anew for the rewritten file, so the table's name has to be set again;
    // the warning checked at the end quotes it.
    PoHeader header;
    header.characterTable = "fr.tbl";
    const Valued<std::string> translated = FormatScript(script, ScriptFormat::Po, header);
    ASSERT_TRUE(translated.ok) << translated.message;
    const Result saved = SaveScriptFile(po, translated.value);
    ASSERT_TRUE(saved.ok) << saved.message;

    const CliRun imported = RunCli({"import", image, po, "--table", table}, dir.path());
    ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    // With the table named in the file in use, the import has nothing to warn about.
    EXPECT_EQ(imported.err, "");
    // The letter t has no line in fr.tbl and keeps its built-in byte A4, so è, t, é and [02]
    // become AB, A4, 91 and 02.
    EXPECT_EQ(BytesAt(target.pointer, 4), "\xAB\xA4\x91\x02");

    // The same file without the table: a warning, and its entry now differs.
    const CliRun untabled = RunCli({"import", image, po, "--dry-run"}, dir.path());
    EXPECT_NE(untabled.err.find("Warning: The file was exported with the character table fr.tbl, "
                                "and no character table is in use now"),
              std::string::npos)
        << untabled.err;
}

}  // namespace
}  // namespace qm::test
