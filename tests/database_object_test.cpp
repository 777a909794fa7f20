// The database object's protocols: cursor preparation, the fetch step, the
// write protocol and statement finalisation, on a small table class.
#include <gtest/gtest.h>

#include "database.h"
#include "failing_allocator.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

// A minimal table class over a throw-away table, to drive the shared protocols.
class ProbeTable : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
  using TalvexDataBase::fetchRow;
  using TalvexDataBase::prepareCursor;
  using TalvexDataBase::runWrite;
  sqlite3_stmt* cursor() const { return m_cursor; }
  // Returned by reference, since runWrite needs the slot itself and the tests check what it holds
  // afterwards.
  sqlite3_stmt*& insertSlot() { return m_insert; }

  // The callback runs when there is a row to read, and its 0 becomes the answer of the fetch; on
  // any other answer the caller must not count on a new value in out.
  int32_t fetchValue(int* out) {
    return fetchRow([&](sqlite3_stmt* s) {
      *out = sqlite3_column_int(s, 0);
      return 0;
    });
  }
};

class DatabaseObject : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the statements below need its open connection.
    DatabaseTest::SetUp();
    exec("CREATE TABLE probe(v INTEGER); INSERT INTO probe VALUES (1), (2);");
  }
};

TEST_F(DatabaseObject, PrepareOnASetSlotAnswersMinusOneAndKeepsTheStatement) {
  ProbeTable table(connection());
  ASSERT_EQ(table.Prepare16(u"SELECT v FROM probe ORDER BY v"), 0);
  sqlite3_stmt* first = table.cursor();
  // The text is not valid SQL, so compiling it would give SQLITE_ERROR; -1 shows that the filled
  // slot was noticed first.
  EXPECT_EQ(table.Prepare16(u"this text is not looked at"), -1);
  EXPECT_EQ(table.Prepare("nor is this"), -1);
  EXPECT_EQ(table.cursor(), first);
}

TEST_F(DatabaseObject, FaultySqlAnswersTheEngineCodeAndLeavesTheSlotEmpty) {
  ProbeTable table(connection());
  EXPECT_EQ(table.Prepare16(u"SELEKT nothing"), SQLITE_ERROR);
  EXPECT_EQ(table.cursor(), nullptr);
  EXPECT_EQ(table.Prepare("SELECT v FROM no_such_table"), SQLITE_ERROR);
  EXPECT_EQ(table.cursor(), nullptr);
  EXPECT_EQ(table.Prepare("SELECT v FROM probe"), 0);  // the next call prepares again
}

TEST_F(DatabaseObject, WalkEndsWith101AndStartsAgainAtTheFirstRow) {
  ProbeTable table(connection());
  int value = 0;
  EXPECT_EQ(table.fetchValue(&value), -1);  // nothing prepared
  ASSERT_EQ(table.Prepare("SELECT v FROM probe ORDER BY v"), 0);
  EXPECT_EQ(table.fetchValue(&value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(table.fetchValue(&value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(table.fetchValue(&value), SQLITE_DONE);
  // No new Prepare is needed after SQLITE_DONE: the kept cursor gives 1, 2, done, then 1 again.
  EXPECT_EQ(table.fetchValue(&value), 0);
  EXPECT_EQ(value, 1);
}

TEST_F(DatabaseObject, FinalizeStatementsEmptiesEverySlot) {
  ProbeTable table(connection());
  EXPECT_EQ(table.FinalizeStatements(), 0);  // four empty slots
  ASSERT_EQ(table.Prepare("SELECT v FROM probe"), 0);
  EXPECT_EQ(table.FinalizeStatements(), 0);
  EXPECT_EQ(table.cursor(), nullptr);
}

TEST_F(DatabaseObject, WriteProtocolAnswersTheStepAndEmptiesItsSlot) {
  ProbeTable table(connection());
  talvexa::SqlText insert(u"INSERT INTO probe VALUES (");
  insert.integer(3) << u")";
  // An insert yields no row, so success here is SQLITE_DONE and not 0.
  EXPECT_EQ(table.runWrite(table.insertSlot(), insert), SQLITE_DONE);
  EXPECT_EQ(table.insertSlot(), nullptr);
  // Two rows from SetUp and the 3 just written.
  EXPECT_EQ(queryInt("SELECT count(*) FROM probe"), 3);

  talvexa::SqlText broken(u"INSERT INTO probe VALUES ");
  EXPECT_EQ(table.runWrite(table.insertSlot(), broken), SQLITE_ERROR);
  // The same text cannot compile this time either, but with these options the answer is
  // SQLITE_MISUSE, the code the engine gives for stepping a null statement.
  EXPECT_EQ(table.runWrite(table.insertSlot(), broken, {false, true}), SQLITE_MISUSE);
  EXPECT_EQ(table.insertSlot(), nullptr);

  ProbeTable closed(nullptr);
  // The builder already ran once above and is used again, so -1 comes from the null connection and
  // not from the text.
  EXPECT_EQ(closed.runWrite(closed.insertSlot(), insert), -1);
  int value = 0;
  EXPECT_EQ(closed.fetchValue(&value), -1);
}

TEST_F(DatabaseObject, BoundCursorKeepsItsTextsAfterTheBuilderIsGone) {
  ProbeTable table(connection());
  exec("CREATE TABLE names(n TEXT); INSERT INTO names VALUES ('a''b'), ('c');");
  {
    // The builder and the filter both end with this block, before the first fetch, so a statement
    // that merely pointed at their memory would read freed text.
    talvexa::SqlText sql(u"SELECT count(*) FROM names WHERE n == ");
    std::u16string filter = u"a'b";
    sql.text(filter.c_str());
    ASSERT_EQ(table.prepareCursor(sql), 0);
  }
  int value = 0;
  EXPECT_EQ(table.fetchValue(&value), 0);
  // The doubled quote in the SQL literal stores a'b, which matches one of the two names; a lost
  // filter would compare with NULL and count 0.
  EXPECT_EQ(value, 1);
}

TEST_F(DatabaseObject, TextThatCannotBeBoundIsNeitherWrittenNorWalked) {
  // A bound text is copied; when memory for the copy runs out, the statement
  // must not run with the value missing. 1000 characters are a copy of 2000
  // bytes, more than the connection's own small blocks hold.
  const std::u16string text(1000, u'x');
  talvexa::test::FailingAllocator allocator;
  ASSERT_EQ(OpenDb("test.db", nullptr, 0, false), 1);
  exec("CREATE TABLE texts(t TEXT)");
  // The object takes the connection when it is built, so it must come after OpenDb.
  ProbeTable table(connection());

  talvexa::SqlText insert(u"INSERT INTO texts VALUES (");
  insert.text(text.c_str()) << u")";
  allocator.armSize(2000);
  EXPECT_EQ(table.runWrite(table.insertSlot(), insert), SQLITE_NOMEM);
  allocator.disarm();
  // Proves that the armed allocation was really met.
  ASSERT_TRUE(allocator.failed());
  EXPECT_EQ(table.insertSlot(), nullptr);
  EXPECT_EQ(queryInt("SELECT count(*) FROM texts"), 0);

  // A cursor whose filter could not be bound is not kept for the next call.
  talvexa::SqlText select(u"SELECT count(*) FROM probe WHERE v > 0 AND ");
  // An unbound parameter reads as NULL, so without the text this condition would be false and the
  // walk would quietly count 0.
  select.text(text.c_str()) << u" IS NOT NULL";
  allocator.armSize(2000);
  EXPECT_EQ(table.prepareCursor(select), SQLITE_NOMEM);
  allocator.disarm();
  ASSERT_TRUE(allocator.failed());
  EXPECT_EQ(table.cursor(), nullptr);
  // The slot was left empty, so the same builder prepares again instead of answering -1.
  ASSERT_EQ(table.prepareCursor(select), 0);
  int value = 0;
  EXPECT_EQ(table.fetchValue(&value), 0);
  EXPECT_EQ(value, 2);
}

TEST_F(DatabaseObject, DestroyingATableObjectLeavesTheConnectionOpen) {
  auto* table = new ProbeTable(connection());
  ASSERT_EQ(table->Prepare("SELECT v FROM probe"), 0);
  int value = 0;
  // One fetch out of two rows leaves the statement in mid-walk when the object is deleted.
  ASSERT_EQ(table->fetchValue(&value), 0);
  delete table;  // finalises its unfinished walk
  EXPECT_EQ(queryInt("SELECT count(*) FROM probe"), 2);
  // Given a null statement, the engine returns the connection's first one; null means that none is
  // left.
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);
}

}  // namespace
