// CreateStructure, UpdateStructure, UpdateTablesData and the script reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "globals.h"
#include "guard.h"
#include "schema_scripts.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::ScratchFolder;

class SchemaScripts : public ::testing::Test {
 protected:
  void openFresh() { ASSERT_EQ(OpenDb("s.db", nullptr, 0, false), 1); }
  static int64_t count(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(g_pDataBase->connection(), sql, -1, &s, nullptr);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  static void exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(g_pDataBase->connection(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  static std::string version() {
    char text[16] = "<none>";
    char* buffer = text;
    GetDBVersion(&buffer);
    return text;
  }
  ScratchFolder m_folder;
};

TEST_F(SchemaScripts, WithoutDatabaseEveryRunnerAnswersMinusOne) {
  EXPECT_EQ(CreateStructure(), -1);
  EXPECT_EQ(UpdateStructure("01"), -1);
  EXPECT_EQ(UpdateTablesData(), -1);
}

TEST_F(SchemaScripts, CreateBuildsEveryTableAndTheVersionRow) {
  openFresh();
  ASSERT_EQ(CreateStructure(), 0);
  for (const char* table : {"tblSaleBuyList", "SaleBuyList", "tblCompanies", "tblPrices", "tblTransaction",
                            "Transactions", "iAccounts", "iCommissionList", "iCommissionTable", "iCoGroups",
                            "iSubCoGroups", "iFlowTypes", "iPaperTypes", "ConfigSettings"}) {
    EXPECT_EQ(count((std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + table + "'").c_str()), 1)
        << table;
  }
  EXPECT_GT(count("SELECT count(*) FROM iFlowTypes"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM ConfigSettings WHERE Name = 'DBVer'"), 1);
}

TEST_F(SchemaScripts, DataScriptRunsAgainWithoutFailing) {
  openFresh();
  ASSERT_EQ(CreateStructure(), 0);
  const int64_t groups = count("SELECT count(*) FROM iCoGroups");
  EXPECT_EQ(UpdateTablesData(), 0);
  EXPECT_EQ(CreateStructure(), 0);  // the schema script's failures are not looked at
  EXPECT_EQ(count("SELECT count(*) FROM iCoGroups"), groups);
}

TEST_F(SchemaScripts, MissingDataScriptAnswersOneAndClosesAfterTheSchemaRan) {
  m_folder.removeFile("Talvex.Data.sql");
  openFresh();
  EXPECT_EQ(CreateStructure(), 1);
  EXPECT_EQ(g_pDataBase, nullptr);
  openFresh();
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'tblSaleBuyList'"), 1);
}

TEST_F(SchemaScripts, DataScriptKeepsTheVersionAndReplacesTheLookupRows) {
  openFresh();
  ASSERT_EQ(CreateStructure(), 0);
  EXPECT_EQ(version(), "01");  // a new database
  m_folder.writeFile("Talvex.NoData.02.sql", "UPDATE ConfigSettings SET Value = '02' WHERE Name = 'DBVer';");
  ASSERT_EQ(UpdateStructure("02"), 0);
  ASSERT_EQ(version(), "02");
  exec("UPDATE iFlowTypes SET FlowName = 'changed' WHERE FlowID = 1");
  EXPECT_EQ(UpdateTablesData(), 0);
  EXPECT_EQ(version(), "02");  // the version never moves back
  EXPECT_EQ(count("SELECT count(*) FROM iFlowTypes WHERE FlowName = 'changed'"), 0);  // shipped rows replaced
  EXPECT_EQ(count("SELECT count(*) FROM ConfigSettings WHERE Name = 'DBVer'"), 1);

  // Where the row is missing, the data script writes it.
  exec("DELETE FROM ConfigSettings");
  EXPECT_EQ(UpdateTablesData(), 0);
  EXPECT_EQ(version(), "01");
}

TEST_F(SchemaScripts, DataScriptWritesOneVersionRowWhereTheNameIsNoKey) {
  // A settings table made without a key on Name (the schema script keeps a
  // table that exists): running the data script again adds no second row.
  openFresh();
  exec("CREATE TABLE ConfigSettings (Name TEXT, Value TEXT)");
  ASSERT_EQ(CreateStructure(), 0);
  EXPECT_EQ(UpdateTablesData(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM ConfigSettings WHERE Name = 'DBVer'"), 1);
}

TEST_F(SchemaScripts, FailingSchemaScriptButGoodDataScriptAnswersZero) {
  m_folder.writeFile("Talvex.NoData.sql", "CREATE TABLE iFlowTypes(FlowID INTEGER PRIMARY KEY, FlowName TEXT);"
                                          "CREATE TABLE iFlowTypes(x);");
  m_folder.writeFile("Talvex.Data.sql", "INSERT INTO iFlowTypes VALUES (1, 'a');");
  openFresh();
  EXPECT_EQ(CreateStructure(), 0);
}

TEST_F(SchemaScripts, FailingDataScriptAnswersTheEngineCodeAndCloses) {
  m_folder.writeFile("Talvex.Data.sql", "INSERT INTO no_such_table VALUES (1);");
  openFresh();
  EXPECT_EQ(CreateStructure(), SQLITE_ERROR);
  EXPECT_EQ(g_pDataBase, nullptr);
}

TEST_F(SchemaScripts, UpdateStructureReadsTheVersionedScript) {
  openFresh();
  ASSERT_EQ(CreateStructure(), 0);
  m_folder.writeFile("Talvex.NoData.07.sql", "CREATE TABLE upgraded07(x);");
  EXPECT_EQ(UpdateStructure("07"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'upgraded07'"), 1);
  EXPECT_EQ(UpdateStructure("08"), 1);  // missing: 1, and the database stays open
  EXPECT_NE(g_pDataBase, nullptr);
  EXPECT_EQ(UpdateStructure("0799"), 1);  // only the first two characters count
  m_folder.writeFile("Talvex.NoData.09.sql", "CREATE TABLE broken(;");
  EXPECT_EQ(UpdateStructure("09"), SQLITE_ERROR);
  EXPECT_NE(g_pDataBase, nullptr);
}

TEST_F(SchemaScripts, UpdateRunnersKeepTheDatabaseOpenWhateverTheyAnswer) {
  m_folder.writeFile("Talvex.NoData.05.sql", "CREATE TABLE upgraded05(x);");
  // A database object without a connection: the engine refuses the script.
  ASSERT_EQ(OpenDb("missing.db", nullptr, 0, true), 0);
  EXPECT_EQ(UpdateStructure("05"), SQLITE_MISUSE);
  EXPECT_EQ(UpdateTablesData(), SQLITE_MISUSE);
  EXPECT_NE(g_pDataBase, nullptr);
  // A data script that cannot be read: 1, and the database stays open.
  openFresh();
  ASSERT_EQ(CreateStructure(), 0);
  m_folder.removeFile("Talvex.Data.sql");
  EXPECT_EQ(UpdateTablesData(), 1);
  ASSERT_NE(g_pDataBase, nullptr);
  EXPECT_EQ(count("SELECT count(*) FROM ConfigSettings WHERE Name = 'DBVer'"), 1);
}

TEST_F(SchemaScripts, ScriptThatCannotBeReadAnswersOne) {
  struct Case {
    const char* script;
    std::function<int32_t()> run;
    bool createFirst;  // the runner works on a built database
    bool staysOpen;    // else the library is closed, as for a missing file
    int64_t schemaRan;  // for a closed library: 1 when the schema script had run
  };
  const Case cases[] = {
      {"Talvex.NoData.sql", [] { return CreateStructure(); }, false, false, 0},
      {"Talvex.Data.sql", [] { return CreateStructure(); }, false, false, 1},
      {"Talvex.Data.sql", [] { return UpdateTablesData(); }, true, true, 0},
      {"Talvex.NoData.07.sql", [] { return UpdateStructure("07"); }, true, true, 0},
  };
  // A data script that succeeds on an empty file, so that a schema script
  // run as an empty text cannot hide behind the shipped data script's failure.
  const char* standaloneData = "CREATE TABLE marker(x);";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchFolder folder;  // fresh scripts and database for each case
    if (c.script == std::string("Talvex.NoData.sql")) folder.writeFile("Talvex.Data.sql", standaloneData);
    openFresh();
    if (c.createFirst) {
      ASSERT_EQ(CreateStructure(), 0);
    }
    // A directory in place of the script: it cannot be read on any platform.
    folder.removeFile(c.script);
    ASSERT_TRUE(std::filesystem::create_directory(folder.path() / c.script));
    EXPECT_EQ(c.run(), 1);
    if (c.staysOpen) {
      ASSERT_NE(g_pDataBase, nullptr);
      EXPECT_EQ(version(), "01");
      continue;
    }
    EXPECT_EQ(g_pDataBase, nullptr);
    openFresh();
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'tblSaleBuyList'"), c.schemaRan);
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'marker'"), 0);
    EXPECT_EQ(version(), "<none>");  // the data script wrote nothing
  }
}

TEST_F(SchemaScripts, MissingSchemaScriptAnswersOneAndClosesBeforeAnyScriptRan) {
  m_folder.removeFile("Talvex.NoData.sql");
  openFresh();
  EXPECT_EQ(CreateStructure(), 1);
  EXPECT_EQ(g_pDataBase, nullptr);
  openFresh();
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master"), 0);  // the data script did not run either
}

TEST_F(SchemaScripts, OneCharacterVersionEndsTheNameAfterIt) {
  openFresh();
  m_folder.writeFile("Talvex.NoData.7", "CREATE TABLE one_char(x);");
  EXPECT_EQ(UpdateStructure("7"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'one_char'"), 1);
  EXPECT_EQ(UpdateStructure(""), 1);
  EXPECT_EQ(UpdateStructure(nullptr), 1);
}

TEST_F(SchemaScripts, EmptyScriptRunsAndAnswersZero) {
  openFresh();
  m_folder.writeFile("Talvex.NoData.00.sql", "");
  EXPECT_EQ(UpdateStructure("00"), 0);
}

TEST_F(SchemaScripts, TextModeReadsCrlfAsLineFeedAndEndsAtCtrlZ) {
  std::string text = "prefix;";
  m_folder.writeFile("crlf.sql", "-- comment\r\nCREATE TABLE crlf(x);\r\n\r\nINSERT INTO crlf VALUES ('a\r\nb');\r\n");
  talvexa::ReadSqlCommandFile(text, "crlf.sql");
  EXPECT_EQ(text, "prefix;-- comment\nCREATE TABLE crlf(x);\n\nINSERT INTO crlf VALUES ('a\nb');\n");

  // A Ctrl-Z ends the text, as the text mode of the host's run-time reads it.
  std::string ended;
  m_folder.writeFile("ctrlz.sql", "CREATE TABLE z(x);\r\n\x1a\r\ngarbage");
  EXPECT_EQ(talvexa::ReadSqlCommandFile(ended, "ctrlz.sql"), "CREATE TABLE z(x);\n");

  openFresh();
  m_folder.writeFile("Talvex.NoData.03.sql", "CREATE TABLE z(x);\r\n\x1a");
  EXPECT_EQ(UpdateStructure("03"), 0);
  m_folder.writeFile("Talvex.NoData.02.sql", "CREATE TABLE crlf(x);\r\nINSERT INTO crlf VALUES ('a\r\nb');\r\n");
  EXPECT_EQ(UpdateStructure("02"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM crlf WHERE x = 'a' || char(10) || 'b'"), 1);
}

TEST_F(SchemaScripts, ReaderReadsLongFilesWholeAndRaisesOnMissingOnes) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "-- line " + std::to_string(i) + " of a long script\n";
  m_folder.writeFile("long.sql", content);
  std::string text;
  EXPECT_EQ(talvexa::ReadSqlCommandFile(text, "long.sql"), content);
  // A directory opens where the platform lets it and fails at the first read.
  ASSERT_TRUE(std::filesystem::create_directory(m_folder.path() / "folder.sql"));
  for (const char* unreadable : {"absent.sql", "folder.sql"}) {
    SCOPED_TRACE(unreadable);
    try {
      talvexa::ReadSqlCommandFile(text, unreadable);
      ADD_FAILURE() << "no exception";
    } catch (const talvexa::TalvexError& e) {
      EXPECT_EQ(e.code(), 1);
      EXPECT_STREQ(e.what(), "Can not open sql command file.");
    }
    EXPECT_EQ(text, content);  // the text is left as it was given
  }
}

}  // namespace
