// Opening, closing, compacting and versioning the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::ScratchFolder;

class DatabaseLife : public ::testing::Test {
 protected:
  ScratchFolder m_folder;
};

// Closing twice shows that CloseDB needs no open database: with nothing open it still answers 1
// and leaves the pointer null.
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
  // The answer follows the object, not the connection: 0 here with the buffer untouched, against
  // -1 and "N/A" when no object exists.
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "before");
  // Last step on purpose: the failed call clears g_pDataBase, which the checks above rely on.
  EXPECT_EQ(CreateStructure(), SQLITE_MISUSE);  // and the library is closed
  EXPECT_EQ(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, ReadWriteOpenCreatesTheFile) {
  EXPECT_EQ(OpenDb("fresh.db", nullptr, 0, false), 1);
  EXPECT_TRUE(std::filesystem::exists("fresh.db"));
  EXPECT_EQ(CloseDB(), 1);
  // A read-only open creates nothing, so its success depends on the file the first open left.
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
  // OpenDb answering 1 is not enough, since a wrong key also opens and fails only at the first
  // read. Reading back the "01" stored through the first open shows that counts 0 and -5 both
  // ignore the key.
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "01");
}

TEST_F(DatabaseLife, VersionBeforeOpenIsNotAvailable) {
  char version[16] = "xxxxxxxxxx";
  char* buffer = version;
  // The filler is longer than "N/A", so the comparison also needs the terminator to be written.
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
  // A missing table is not an error: 0 alone does not tell the caller that a version was read,
  // only a changed buffer does.
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "kept");
  EXPECT_EQ(GetDBVersion(nullptr), 0);
}

TEST_F(DatabaseLife, VersionIsReadFromConfigSettings) {
  ASSERT_EQ(OpenDb("v.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  // The leading zero makes the value pass only as text; converted to a number it would come back
  // as 7.3.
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

// Opens walk.db with the schema and two trades, and leaves a walk of the
// trades unfinished: one row read, its statement still running.
void openWithUnfinishedWalk() {
  ASSERT_EQ(OpenDb("walk.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  // Two rows, so that one is still pending after the single read below and the statement stays
  // active.
  ASSERT_EQ(sqlite3_exec(g_pDataBase->connection(),
                         "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, "
                         "AccountID) VALUES ('AB', 1, 10, 5.0, 1.0, 100, 1), ('CD', 1, 20, 6.0, 1.0, 101, 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  char16_t symbol[18];
  char16_t description[128];
  SaleBuyRec rec{};
  rec.Symbol = symbol;
  rec.Description = description;
  ASSERT_EQ(RetSaleBuyRec(&rec), 0);
}

// Whether this process holds the named file open.
bool heldOpen(const std::filesystem::path& file) {
#ifdef _WIN32
  // The engine opens files without sharing delete access, so an open file
  // cannot be renamed.
  std::filesystem::path moved = file;
  moved += ".moved";
  std::error_code error;
  // The error_code overload turns a refused rename into a result instead of an exception. Any
  // failure counts as held open, so the file must exist; a successful rename is undone below.
  std::filesystem::rename(file, moved, error);
  if (error) return true;
  std::filesystem::rename(moved, file);
  return false;
#else
  // The links under /proc/self/fd hold absolute paths, so the relative name must be made absolute
  // before comparing.
  const std::filesystem::path wanted = std::filesystem::absolute(file);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A link that cannot be read gives an empty path, which matches nothing.
    if (std::filesystem::read_symlink(entry.path(), error) == wanted) return true;
  }
  return false;
#endif
}

TEST_F(DatabaseLife, VacuumFailsDuringAnUnfinishedWalkAndRunsAfterItsReset) {
  openWithUnfinishedWalk();
  // SQLite refuses VACUUM while a statement is running on the same connection.
  EXPECT_EQ(VacuumDB(), 0);
  // The walk is not disturbed: it goes on with the second row.
  char16_t symbol[18];
  char16_t description[128];
  SaleBuyRec rec{};
  rec.Symbol = symbol;
  rec.Description = description;
  // The position lives in the library, not in the record: a fresh record and fresh buffers still
  // receive the row after "AB".
  EXPECT_EQ(RetSaleBuyRec(&rec), 0);
  EXPECT_EQ(std::u16string(symbol), u"CD");
  EXPECT_EQ(ResetSaleBuyTableStmt(), 0);
  EXPECT_EQ(VacuumDB(), 1);
}

TEST_F(DatabaseLife, CloseReleasesTheFileDespiteAnUnfinishedWalk) {
  openWithUnfinishedWalk();
  // Shows that heldOpen can detect this file; otherwise the check after closing could pass without
  // meaning anything.
  ASSERT_TRUE(heldOpen("walk.db"));
  EXPECT_EQ(CloseDB(), 1);
  EXPECT_FALSE(heldOpen("walk.db"));
  EXPECT_EQ(g_pSaleBuyList, nullptr);
  EXPECT_EQ(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, CloseMakesANewOpenCreateANewObject) {
  ASSERT_EQ(OpenDb("a.db", nullptr, 0, false), 1);
  EXPECT_EQ(CloseDB(), 1);
  // The null between the two opens shows the object is new; comparing addresses would not, as
  // memory can be reused.
  EXPECT_EQ(g_pDataBase, nullptr);
  ASSERT_EQ(OpenDb("a.db", nullptr, 0, false), 1);
  EXPECT_NE(g_pDataBase, nullptr);
}

TEST_F(DatabaseLife, OpenWhileOpenClosesTheEarlierConnection) {
  ASSERT_EQ(OpenDb("first.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
  // No CloseDB before this open: were first.db still the one being read, the version below would
  // be "01" instead of "none".
  ASSERT_EQ(OpenDb("second.db", nullptr, 0, false), 1);
  char version[16] = "none";
  char* buffer = version;
  EXPECT_EQ(GetDBVersion(&buffer), 0);
  EXPECT_STREQ(version, "none");  // the second file has no schema yet
}

TEST_F(DatabaseLife, FreeMemOfNullDoesNothing) { FreeMem(nullptr); }

TEST(DatabaseLifeDeathTest, ExitEndsTheProcessWithStatusZero) {
  // EXPECT_EXIT runs the call in a child process, so the test run itself survives it.
  EXPECT_EXIT(Exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
