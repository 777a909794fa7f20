// Cash transactions: the writes, the walk over the rows and the sums per
// account up to a date, which share one cursor.
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"
#include "talvexa_test.h"
#include "transactions.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::u16;
using talvexa::test::utf8;

// The text is held as a string of its own, so a row outlives the buffer it was read into. walk()
// fills the fields by position, so their order must match its braces.
struct Row {
  int32_t index;
  int32_t account;
  double date;
  double debtor;
  double creditor;
  std::string description;
};

using Sums = std::map<int32_t, std::pair<double, double>>;  // account -> (debtor, creditor)

class Transactions : public talvexa::test::DatabaseTest {
 protected:
  // The vector comes by value because the export takes the address of a writable record pointer.
  // Only the records are copied; their Description pointers still lead to the caller's texts,
  // which must live until the call returns.
  static int32_t insert(std::vector<TransactionRec> records) {
    TransactionRec* first = records.data();
    return InsertTransactionRec(&first, static_cast<int32_t>(records.size()));
  }

  // A record whose Description points at a text of this fixture.
  TransactionRec record(int32_t account, double date, double debtor, double creditor, const char* description) {
    m_texts.push_back(u16(description));
    // Index stays 0 because an insert lets the engine choose the key. A test that updates a row
    // must set Index itself.
    return TransactionRec{0, account, date, debtor, creditor, m_texts.back().data()};
  }

  // Every row through the export, from a reset to the end of the walk.
  static std::vector<Row> walk() {
    std::vector<Row> rows;
    // The cursor is shared with the sums, so a statement left half-way would otherwise be
    // continued here instead of a new walk starting.
    EXPECT_EQ(ResetTransectionStmt(), 0);
    for (;;) {
      // A fresh buffer for each row: a NULL column leaves the buffer alone, so "<null>" survives
      // as the mark of a NULL, and no text of the row before can show through.
      TextBuffer<64> description(u"<null>");
      TransactionRec r{};
      r.Description = description.data;
      const int32_t rc = RetTransactionRec(&r);
      if (rc != 0) {
        // Any other code fails the test, yet the loop still ends, so an error cannot make it run
        // forever.
        EXPECT_EQ(rc, SQLITE_DONE);
        break;
      }
      rows.push_back({r.Index, r.AccountID, r.Date, r.Debtor, r.Creditor, utf8(description.data)});
    }
    EXPECT_EQ(ResetTransectionStmt(), 0);
    return rows;
  }

  // Collects one entry per account. Only the first call after the reset makes use of the date; the
  // later ones step the statement already prepared. The closing reset lets the next caller choose
  // another date.
  static Sums sums(double upToDate) {
    Sums out;
    EXPECT_EQ(ResetTransectionStmt(), 0);
    for (;;) {
      TransactionRec r{};
      const int32_t rc = RetSumTransactions(&r, upToDate);
      if (rc != 0) {
        EXPECT_EQ(rc, SQLITE_DONE) << "date " << upToDate;
        break;
      }
      out[r.AccountID] = {r.Debtor, r.Creditor};
    }
    EXPECT_EQ(ResetTransectionStmt(), 0);
    return out;
  }

  // Two accounts over three days, and a third account that starts later.
  void addLedger() {
    // The totals over all days are 30 and 100 for account 1, 5 and 57 for account 2, 1 and 0 for
    // account 3. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(insert({record(1, 10, 0, 100, "deposit"), record(1, 20, 30, 0, "withdrawal"),
                      record(2, 10, 5, 50, "both"), record(2, 30, 0, 7, "late"), record(3, 40, 1, 0, "new")}),
              SQLITE_DONE);
  }

  // A deque, because push_back leaves its existing elements where they are. A growing vector would
  // move the strings, and a short text kept inside its string object would leave earlier records
  // with dangling pointers.
  std::deque<std::u16string> m_texts;  // records point into it
};

// A CTransaction that shows the text of its prepared cursor.
class TransactionProbe : public CTransaction {
 public:
  using CTransaction::CTransaction;
  std::string cursorText() const { return m_cursor != nullptr ? sqlite3_sql(m_cursor) : "<none>"; }
};

TEST_F(Transactions, WithoutDatabaseObjectEveryExportAnswersMinusOne) {
  CloseDB();
  EXPECT_EQ(ResetTransectionStmt(), 0);  // creates nothing
  TransactionRec r = record(1, 1, 1, 1, "x");
  TransactionRec* first = &r;
  EXPECT_EQ(RetTransactionRec(&r), -1);
  EXPECT_EQ(RetSumTransactions(&r, 0), -1);
  EXPECT_EQ(InsertTransactionRec(&first, 1), -1);
  EXPECT_EQ(DeleteTransactionRec(1), -1);
  EXPECT_EQ(UpdateTransactionRec(r), -1);
  // The refused calls must not leave a transaction object behind.
  EXPECT_EQ(g_pTransaction, nullptr);
}

TEST_F(Transactions, WithoutAConnectionEveryExportAnswersMinusOne) {
  ASSERT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);  // a database object without a connection
  TransactionRec r = record(1, 1, 1, 1, "x");
  TransactionRec* first = &r;
  EXPECT_EQ(RetTransactionRec(&r), -1);
  EXPECT_EQ(ResetTransectionStmt(), 0);
  // Date 0 takes the query without a date clause and date 10 the one with it, so both texts are
  // tried without a connection.
  EXPECT_EQ(RetSumTransactions(&r, 0), -1);
  EXPECT_EQ(RetSumTransactions(&r, 10), -1);
  EXPECT_EQ(InsertTransactionRec(&first, 1), -1);
  EXPECT_EQ(DeleteTransactionRec(1), -1);
  EXPECT_EQ(UpdateTransactionRec(r), -1);
}

TEST_F(Transactions, NullRecordsAnswerMinusOneAndPrepareNothing) {
  addLedger();
  TransactionRec* none = nullptr;
  EXPECT_EQ(InsertTransactionRec(nullptr, 1), -1);
  // Two levels can be null: the address of the array pointer, and the array pointer itself.
  EXPECT_EQ(InsertTransactionRec(&none, 1), -1);
  EXPECT_EQ(RetTransactionRec(nullptr), -1);
  // Had this call prepared the sums up to day 15, the walk below would
  // continue it instead of summing every day.
  EXPECT_EQ(RetSumTransactions(nullptr, 15), -1);
  TransactionRec r{};
  // Account 1 has its debtor amount of 30 on day 20. A statement prepared up to day 15 would give
  // 0 here, so 30 shows that every day was summed.
  ASSERT_EQ(RetSumTransactions(&r, 0), 0);
  EXPECT_EQ(r.AccountID, 1);
  EXPECT_DOUBLE_EQ(r.Debtor, 30);
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblTransaction"), 5);
}

TEST_F(Transactions, InsertRoundsWhereUpdateKeepsTheWholeValues) {
  // 10.125 is exact in binary: a tie, rounded away from zero.
  ASSERT_EQ(insert({record(7, 45000.123456, 10.125, 1234.5678, "x")}), SQLITE_DONE);
  const std::string stored = "SELECT [Date] || ' ' || Debtor || ' ' || Creditor FROM tblTransaction";
  // The insert keeps four fraction digits of the date and two of the amounts: 45000.123456 becomes
  // 45000.1235 and 1234.5678 becomes 1234.57.
  EXPECT_EQ(queryText(stored), "45000.1235 10.13 1234.57");

  const int32_t index = static_cast<int32_t>(queryInt("SELECT [Index] FROM tblTransaction"));
  TransactionRec whole = record(8, 45000.123456, 10.125, 1234.5678, "y");
  whole.Index = index;
  ASSERT_EQ(UpdateTransactionRec(whole), SQLITE_DONE);
  EXPECT_EQ(queryText(stored), "45000.123456 10.125 1234.5678");
  EXPECT_EQ(queryInt("SELECT AccountID FROM tblTransaction"), 8);
}

TEST_F(Transactions, InsertWritesEveryRecordAndRefusesAnEmptyArray) {
  addLedger();
  const std::vector<Row> rows = walk();
  ASSERT_EQ(rows.size(), 5u);
  // The third record inserted, the first one of account 2, is expected as the third row of the
  // walk.
  EXPECT_EQ(rows[2].account, 2);
  EXPECT_DOUBLE_EQ(rows[2].date, 10);
  EXPECT_DOUBLE_EQ(rows[2].debtor, 5);
  EXPECT_DOUBLE_EQ(rows[2].creditor, 50);
  EXPECT_EQ(rows[2].description, "both");
  EXPECT_LT(rows[0].index, rows[1].index);  // the engine gave the keys

  TransactionRec r = record(1, 1, 1, 1, "x");
  TransactionRec* first = &r;
  EXPECT_EQ(InsertTransactionRec(&first, 0), SQLITE_ERROR);
  EXPECT_EQ(InsertTransactionRec(&first, -3), SQLITE_ERROR);
  TransactionRec* none = nullptr;  // an empty array may come without one
  // With a count of 0 the answer is the same as for a valid pointer, not the -1 a null array gets
  // when there is a record to read.
  EXPECT_EQ(InsertTransactionRec(&none, 0), SQLITE_ERROR);
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblTransaction"), 5);
}

// An empty text is where the two writes differ: the insert stores it as an empty text, the update
// turns it into NULL.
struct DescriptionCase {
  const char* name;
  const char16_t* text;     // null: a null pointer
  const char* afterInsert;  // "<null>" for SQL NULL
  const char* afterUpdate;
};

TEST_F(Transactions, DescriptionNullAndEmptyOnInsertAndUpdate) {
  const DescriptionCase cases[] = {
      {"null pointer", nullptr, "<null>", "<null>"},
      {"empty text", u"", "", "<null>"},
      {"quote", u"it's", "it's", "it's"},
      {"quotes only", u"''", "''", "''"},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With one row at a time in the table, the queries below need no WHERE clause.
    exec("DELETE FROM tblTransaction");
    // Description is a pointer to writable characters, so the constant text of the case is copied
    // first.
    std::u16string copy = c.text != nullptr ? c.text : u"";
    TransactionRec r{0, 1, 5, 1, 2, c.text != nullptr ? copy.data() : nullptr};
    ASSERT_EQ(insert({r}), SQLITE_DONE);
    EXPECT_EQ(queryText("SELECT Description FROM tblTransaction"), c.afterInsert);

    // Without this marker an update that did nothing would pass wherever insert and update store
    // the same value, as with the null pointer.
    exec("UPDATE tblTransaction SET Description = 'before'");
    r.Index = static_cast<int32_t>(queryInt("SELECT [Index] FROM tblTransaction"));
    ASSERT_EQ(UpdateTransactionRec(r), SQLITE_DONE);
    EXPECT_EQ(queryText("SELECT Description FROM tblTransaction"), c.afterUpdate);
  }
}

TEST_F(Transactions, HostileDescriptionChangesNoOtherColumnOrRow) {
  addLedger();
  // A lone high surrogate before a quote: were the text written into the
  // statement, the engine would swallow the quote and run the rest as SQL.
  std::u16string hostile = u"\xD800', Debtor = 999, AccountID = 9 --";
  // Index 1 is the first ledger row, and the other fields repeat what it already holds, so only
  // its Description should change.
  TransactionRec r{1, 1, 10, 0, 100, hostile.data()};
  ASSERT_EQ(UpdateTransactionRec(r), SQLITE_DONE);
  ASSERT_EQ(insert({r}), SQLITE_DONE);
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblTransaction WHERE Debtor == 999 OR AccountID == 9"), 0);
  // Five ledger rows and one new one: the insert ignores the Index of 1 in the record and does not
  // replace that row.
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblTransaction"), 6);
}

TEST_F(Transactions, UpdateAndDeleteOfAMissingIndexChangeNothing) {
  addLedger();
  const std::vector<Row> before = walk();
  TransactionRec r = record(5, 5, 5, 5, "none");
  r.Index = 999;
  // SQLITE_DONE says that the statement ran to its end, not that a row matched.
  EXPECT_EQ(UpdateTransactionRec(r), SQLITE_DONE);
  EXPECT_EQ(DeleteTransactionRec(999), SQLITE_DONE);
  EXPECT_EQ(walk().size(), before.size());
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblTransaction WHERE AccountID == 5"), 0);

  EXPECT_EQ(DeleteTransactionRec(before[1].index), SQLITE_DONE);
  const std::vector<Row> after = walk();
  ASSERT_EQ(after.size(), before.size() - 1);
  // Deleting the second row moves the third up to its place in the walk, with its key unchanged.
  EXPECT_EQ(after[1].index, before[2].index);
}

TEST_F(Transactions, WalkStartsAgainAfterTheEndAndLeavesBuffersOfNullTexts) {
  TransactionRec nullText = record(1, 1, 0, 1, "");
  nullText.Description = nullptr;
  ASSERT_EQ(insert({nullText, record(2, 2, 0, 2, "second")}), SQLITE_DONE);

  TextBuffer<32> buffer;
  TransactionRec r{};
  r.Description = buffer.data;
  ASSERT_EQ(RetTransactionRec(&r), 0);
  EXPECT_EQ(r.AccountID, 1);
  EXPECT_EQ(buffer.str(), u"untouched");  // NULL column
  ASSERT_EQ(RetTransactionRec(&r), 0);
  EXPECT_EQ(buffer.str(), u"second");
  EXPECT_EQ(RetTransactionRec(&r), SQLITE_DONE);
  // No reset is needed after the end: the next call begins again at the first row.
  ASSERT_EQ(RetTransactionRec(&r), 0);
  EXPECT_EQ(r.AccountID, 1);

  // A null Description pointer is never written through.
  r.Description = nullptr;
  // This is the row whose text is "second", so there is a text to copy and the null pointer is
  // really put to the test.
  ASSERT_EQ(RetTransactionRec(&r), 0);
  EXPECT_EQ(r.AccountID, 2);
  EXPECT_DOUBLE_EQ(r.Creditor, 2);
}

struct SumsCase {
  const char* name;
  double upToDate;
  Sums expected;
};

TEST_F(Transactions, SumsPerAccountUpToADate) {
  addLedger();
  const Sums all = {{1, {30, 100}}, {2, {5, 57}}, {3, {1, 0}}};
  // Up to day 25.5, account 1 has 0 + 30 and 100 + 0, while the day 30 row of account 2 is left
  // out. A date before every row gives no groups at all, so the first fetch already ends. Zero,
  // negative dates and NaN drop the limit; the smallest positive double still counts as a date and
  // matches nothing.
  const SumsCase cases[] = {
      {"before every row", 5, {}},
      {"first day", 10, {{1, {0, 100}}, {2, {5, 50}}}},
      {"between days", 25.5, {{1, {30, 100}}, {2, {5, 50}}}},
      {"last day", 40, all},
      {"zero sums all", 0, all},
      {"negative sums all", -20, all},
      {"NaN sums all", std::numeric_limits<double>::quiet_NaN(), all},
      {"huge date", 1e300, all},
      {"huge date with 15 digits", 1.23456789012345e300, all},
      {"infinitesimal date", std::numeric_limits<double>::denorm_min(), {}},
  };
  for (const SumsCase& c : cases) {
    // The sums are compared exactly, which works because the ledger holds small whole amounts that
    // add up without rounding.
    EXPECT_EQ(sums(c.upToDate), c.expected) << c.name;
  }
}

TEST_F(Transactions, SumsQueryTextCarriesTheDateWithFifteenDigits) {
  const std::string head =
      "SELECT AccountID, Sum(Debtor) AS SumDebtor, sum(Creditor) AS SumCreditor FROM tblTransaction";
  // Trailing zeros are dropped, so 45000.123456789012345 ends at its ninth fraction digit.
  // 123456789012345 just fits in 15 digits; 1e15 would need 16 and goes to exponent form. Without
  // a date the space on either side of the missing clause stays, hence the two spaces before GROUP
  // BY.
  const std::pair<double, std::string> cases[] = {
      {43831.5, " WHERE [Date] <= 43831.5 GROUP BY AccountID;"},
      {45000.123456789012345, " WHERE [Date] <= 45000.123456789 GROUP BY AccountID;"},
      {0.1, " WHERE [Date] <= 0.1 GROUP BY AccountID;"},
      {123456789012345, " WHERE [Date] <= 123456789012345 GROUP BY AccountID;"},
      {1e15, " WHERE [Date] <= 1e+15 GROUP BY AccountID;"},
      {1e300, " WHERE [Date] <= 1e+300 GROUP BY AccountID;"},
      {-std::numeric_limits<double>::max(), "  GROUP BY AccountID;"},
      {0, "  GROUP BY AccountID;"},
  };
  for (const auto& [date, tail] : cases) {
    // A new object for each date, since one that holds a prepared cursor refuses to prepare
    // another.
    TransactionProbe probe(connection());
    ASSERT_EQ(probe.SelectSums(date), 0) << date;
    EXPECT_EQ(probe.cursorText(), head + tail);
    EXPECT_EQ(probe.SelectSums(1), -1);  // prepared: the new date is not used
    EXPECT_EQ(probe.cursorText(), head + tail);
  }
  // The largest double has a three-digit exponent and needs all 15 digits.
  TransactionProbe probe(connection());
  ASSERT_EQ(probe.SelectSums(std::numeric_limits<double>::max()), 0);
  EXPECT_EQ(probe.cursorText(), head + " WHERE [Date] <= 1.79769313486232e+308 GROUP BY AccountID;");
}

TEST_F(Transactions, SumsKeepTheFirstDateUntilAResetAndLeaveOtherFields) {
  addLedger();
  TextBuffer<16> buffer(u"mine");
  // Index, Date and the buffer carry marks of their own, so the checks at the end can tell that
  // the sums write none of them.
  TransactionRec r{-4, 0, 77.5, 0, 0, buffer.data};
  ASSERT_EQ(RetSumTransactions(&r, 15), 0);
  EXPECT_EQ(r.AccountID, 1);
  ASSERT_EQ(RetSumTransactions(&r, 100), 0);  // still up to day 15
  EXPECT_EQ(r.AccountID, 2);
  // Up to day 100 this would be 57, with the 7 of day 30 added; 50 shows that the second date was
  // not used.
  EXPECT_DOUBLE_EQ(r.Creditor, 50);
  EXPECT_EQ(RetSumTransactions(&r, 100), SQLITE_DONE);  // account 3 is after day 15
  ASSERT_EQ(RetSumTransactions(&r, 100), 0);
  EXPECT_EQ(r.AccountID, 1);
  EXPECT_EQ(r.Index, -4);
  EXPECT_DOUBLE_EQ(r.Date, 77.5);
  EXPECT_EQ(buffer.str(), u"mine");

  ASSERT_EQ(ResetTransectionStmt(), 0);
  EXPECT_EQ(sums(100).size(), 3u);
}

TEST_F(Transactions, SwitchingCursorsWithoutAResetContinuesTheEarlierStatement) {
  addLedger();
  TextBuffer<16> buffer;
  TransactionRec r{};
  r.Description = buffer.data;
  ASSERT_EQ(RetSumTransactions(&r, 0), 0);
  // The row walk steps the three-column sums statement: the columns it
  // reads past the third are absent, read as zero and a NULL text.
  ASSERT_EQ(RetTransactionRec(&r), 0);
  // The first column of the sums is AccountID, so the second group, account 2, lands in Index.
  EXPECT_EQ(r.Index, 2);
  EXPECT_EQ(buffer.str(), u"untouched");
  // The sums call above had left 30 in this field, so the 0 was written by the row walk and is not
  // just the initial value.
  EXPECT_DOUBLE_EQ(r.Debtor, 0);
}

}  // namespace
