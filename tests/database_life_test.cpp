// Opening, closing, compacting and versioning the database.
#include <gtest/gtest.h>

#include <filesystem>

#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::ScratchFolder;

class DatabaseLife : public ::testing::Test {
 protected:
  ScratchFolder m_folder;
};

TEST_F(DatabaseLife, CloseWithNothingOpenAnswersOne) {
  EXPECT_EQ(CloseDB(), 1);
  EXPECT_EQ(CloseDB(), 1);
  EXPECT_EQ(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, ReadOnlyOpenOfAMissingFileFails) {
  EXPECT_EQ(OpenDb("missing.db", nullptr, 0, true), 0);
  EXPECT_FALSE(std::filesystem::exists("missing.db"));
  // The object stays without a connection until a good open.
  ASSERT_NE(g_pDataBase, nullptr);
  EXPECT_EQ(g_pDataBase->connection(), nullptr);
  EXPECT_EQ(VacuumDB(), 0);
  char version[16] = "before";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "before");
  EXPECT_EQ(CreateStructure(), SQLITE_MISUSE);  // and the library is closed
  EXPECT_EQ(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, ReadWriteOpenCreatesTheFile) {
  EXPECT_EQ(OpenDb("fresh.db", nullptr, 0, false), 1);
  EXPECT_TRUE(std::filesystem::exists("fresh.db"));
  EXPECT_EQ(CloseDB(), 1);
  EXPECT_EQ(OpenDb("fresh.db", nullptr, 0, true), 1);
}

TEST_F(DatabaseLife, NullPathFails) { EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0); }

TEST_F(DatabaseLife, KeyPointerWithCountZeroOrLessOpensPlain) {
  const char key[] = "secret";
  EXPECT_EQ(OpenDb("plain.db", key, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  EXPECT_EQ(OpenDb("plain.db", key, -5, false), 1);
  char version[16] = "";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "01");
}

TEST_F(DatabaseLife, VersionBeforeOpenIsNotAvailable) {
  char version[16] = "xxxxxxxxxx";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), -1);
  EXPECT_STREQ(version, "N/A");
  EXPECT_EQ(GetDBVersion(nullptr), -1);  // no buffer: nothing written, no crash
  char* none = nullptr;
  EXPECT_EQ(GetDBVersion(&none), -1);
}

TEST_F(DatabaseLife, VersionWithoutSettingsTableLeavesTheBuffer) {
  ASSERT_EQ(OpenDb("bare.db", nullptr, 0, false), 1);
  char version[16] = "kept";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "kept");
  EXPECT_EQ(GetDBVersion(nullptr), 0);
}

TEST_F(DatabaseLife, VersionIsReadFromConfigSettings) {
  ASSERT_EQ(OpenDb("v.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  sqlite3_exec(g_pDataBase->connection(), "UPDATE ConfigSettings SET Value = '07.3' WHERE Name = 'DBVer'",
               nullptr, nullptr, nullptr);
  char version[16] = "";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "07.3");
}

TEST_F(DatabaseLife, VacuumRunsOnAnOpenDatabase) {
  EXPECT_EQ(VacuumDB(), 0);  // nothing open
  ASSERT_EQ(OpenDb("vac.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  EXPECT_EQ(VacuumDB(), 1);
}

TEST_F(DatabaseLife, CloseMakesANewOpenCreateANewObject) {
  ASSERT_EQ(OpenDb("a.db", nullptr, 0, false), 1);
  EXPECT_EQ(CloseDB(), 1);
  EXPECT_EQ(g_pDataBase, nullptr);
  ASSERT_EQ(OpenDb("a.db", nullptr, 0, false), 1);
  EXPECT_NE(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, OpenWhileOpenClosesTheEarlierConnection) {
  ASSERT_EQ(OpenDb("first.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  ASSERT_EQ(OpenDb("second.db", nullptr, 0, false), 1);
  char version[16] = "none";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "none");  // the second file has no schema yet
}

TEST_F(DatabaseLife, FreeMemOfNullDoesNothing) { FreeMem(nullptr); }

TEST(DatabaseLifeDeathTest, ExitEndsTheProcessWithStatusZero) {
  EXPECT_EXIT(Exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
