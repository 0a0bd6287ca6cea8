// Script files and imports through a character table: texts kept in UTF-8
// with their line breaks, the warning about the table a file was exported
// with, and the refusals of letters the table cannot write.

#include <gtest/gtest.h>

#include <string>

#include "Fixture.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "text/CharTable.h"

namespace qm::test {
namespace {

std::shared_ptr<const CharTable> French() {
    return ParseCharTable("*00\n99=\xC3\xA9\nAB=\xC3\xB1", "fr.tbl").table;
}

struct WarningCase {
    const char* name;
    ScriptFormat format;
    const char* exported;  // the file's X-Character-Table
    bool table;            // fr.tbl in use
    const char* warning;
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class TableWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(TableWarning, NamesBothTables) {
    const WarningCase& c = GetParam();
    const auto table = French();
    EXPECT_EQ(CharacterTableWarning(c.format, c.exported, c.table ? table.get() : nullptr),
              c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TableWarning,
    ::testing::Values(
        WarningCase{"SameTable", ScriptFormat::Po, "fr.tbl", true, ""},
        WarningCase{"NeitherHasOne", ScriptFormat::Po, "", false, ""},
        WarningCase{"AnotherTable", ScriptFormat::Po, "de.tbl", true,
                    "The file was exported with the character table de.tbl, and fr.tbl is in "
                    "use now: its letters may stand for other bytes."},
        WarningCase{"ExportedWithout", ScriptFormat::Po, "", true,
                    "The file was exported without a character table, and fr.tbl is in use "
                    "now: its letters may stand for other bytes."},
        WarningCase{"ImportedWithout", ScriptFormat::Po, "fr.tbl", false,
                    "The file was exported with the character table fr.tbl, and no character "
                    "table is in use now: its letters may stand for other bytes."},
        WarningCase{"CsvRecordsNone", ScriptFormat::Csv, "", true, ""}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// A UTF-8 text with line breaks comes back from either format as it went.
TEST(TableScriptFile, Utf8TextsAndLineBreaksRoundTrip) {
    ScriptEntry entry;
    entry.id = "tpt 0F8BA3";
    entry.row = 0;
    entry.size = 9;
    entry.utf8 = true;
    entry.original = "H\xC3\xA9\r\n[1C 02 05]\xC3\xB1[02]";
    entry.translation = "\xC3\xA9t\xC3\xA9\r\n[02]";
    TempDir dir;
    for (ScriptFormat format : {ScriptFormat::Po, ScriptFormat::Csv}) {
        PoHeader header;
        header.characterTable = "fr.tbl";
        const Valued<std::string> made = FormatScript({entry}, format, header);
        ASSERT_TRUE(made.ok) << made.message;
        const std::string& text = made.value;
        EXPECT_NE(text.find("H\xC3\xA9"), std::string::npos);  // the letter itself
        if (format == ScriptFormat::Po) {
            EXPECT_NE(text.find("X-Character-Table: fr.tbl\\n"), std::string::npos);
            EXPECT_NE(text.find("msgid \"\"\n\"H\xC3\xA9\\n\"\n"), std::string::npos) << text;
        }
        const std::string path = dir.File(format == ScriptFormat::Po ? "s.po" : "s.csv");
        const Result saved = SaveScriptFile(path, text);
        ASSERT_TRUE(saved.ok) << saved.message;
        const ScriptRead kept = ReadScriptFile(path, format, true);
        ASSERT_TRUE(kept.ok) << kept.message;
        const Script& read = kept.value;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].original, entry.original);
        EXPECT_EQ(read[0].translation, entry.translation);
        EXPECT_EQ(read[0].foreignColumn, 0);
        EXPECT_EQ(kept.characterTable, format == ScriptFormat::Po ? "fr.tbl" : "");
        // Read as 8-bit text, as without a table, the letters are not the table's.
        const ScriptRead eightBit = ReadScriptFile(path, format);
        ASSERT_TRUE(eightBit.ok) << eightBit.message;
        EXPECT_NE(eightBit.value[0].translation, entry.translation);
    }
}

// A translation checked and encoded through the table: its letters are its
// bytes, and what it cannot write is refused by its character and column.
TEST(TableImport, EncodesLettersAndRefusesWhatTheTableCannotWrite) {
    Fixture fixture;
    const std::vector<uint8_t> hi = {0x78, 0x99, 0x02};  // "Hé" through the table
    for (int record = 0; record < 4; ++record) {
        fixture.Put(kFirstString + 8 * record, hi);
        fixture.Record(record, FileOffsetToSnes(kFirstString + 8 * record), 1, 1);
    }
    TempDir dir;
    auto session = fixture.OpenListed(dir);
    const auto table = French();
    session->Table = table;
    const Script now =
        BuildScript(*session, ListingMode::PointerTable, session->EntryTable.entries);
    ASSERT_EQ(now.size(), 4u);
    ASSERT_EQ(now[0].original, "H\xC3\xA9[02]");
    Script file = now;
    for (ScriptEntry& entry : file) entry.utf8 = true;
    file[0].translation = "\xC3\xB1\xC3\xA9[02]";  // ñé
    file[1].translation = "\xC3\xA9\r\n[02]";      // é and a line break
    file[2].translation = "H\xC3\xBC[02]";         // ü: no entry
    file[3].translation = "Hi[02]";                // i: é took its byte
    ImportOptions options;
    SetImportEncoding(options, table.get(), nullptr);
    const ImportPlan plan = PlanImport(file, now, session->image->Size(), options);
    ASSERT_EQ(plan.entries.size(), 4u);
    EXPECT_EQ(plan.entries[0].outcome, ImportOutcome::InPlace);
    EXPECT_EQ(plan.BytesOf(plan.entries[0]), (std::vector<uint8_t>{0xAB, 0x99, 0x02}));
    EXPECT_EQ(plan.entries[1].outcome, ImportOutcome::InPlace);
    EXPECT_EQ(plan.BytesOf(plan.entries[1]), (std::vector<uint8_t>{0x99, 0x00, 0x02}));
    EXPECT_EQ(ImportReason(plan, plan.entries[2]), "refused: character '\xC3\xBC' at column 2");
    EXPECT_EQ(ImportReason(plan, plan.entries[3]), "refused: character 'i' at column 2");
}

}  // namespace
}  // namespace qm::test
