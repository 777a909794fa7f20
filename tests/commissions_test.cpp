// Commission tables: the rates' number texts, the group-name rule, the index
// filter of the walk, and rates that are no SQL number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commissions.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

// Builds a valid record whose fixed values the tests build on; the last one, 0.005, is the Tax
// that several of them compare against. The const_cast only satisfies the field's type: the group
// text is a literal, so hand such a record to calls that read it, not to a fetch that would fill
// the name.
CommissionRec commission(int32_t index, const char16_t* group = u"G") {
  return {index, 1, const_cast<char16_t*>(group), 2, 0.003, 0.0003, 0.00008, 0.00009, 0.00007, 0.005};
}

class Commissions : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("DELETE FROM iCommissionList");  // start without the shipped rates
  }

  // Takes the records by value, so nothing the callee writes into them reaches the caller. An
  // empty list arrives as a count of 0.
  static int32_t insert(std::vector<CommissionRec> records) {
    CommissionRec* array = records.data();
    return InsertCommisionsRec(&array, static_cast<int32_t>(records.size()));
  }

  // The rows of one whole walk after a reset, the group names in `groups`.
  static std::vector<CommissionRec> walk(int32_t index, std::vector<std::string>* groups = nullptr) {
    EXPECT_EQ(ResetCommisionsStmt(), 0);
    std::vector<CommissionRec> rows;
    TextBuffer<64> group;
    CommissionRec rec{};
    // Every fetched row shares this local buffer, so the InsGrpName pointers in the returned rows
    // dangle once walk() returns. Names must be read through `groups`, which holds copies.
    rec.InsGrpName = group.data;
    int32_t rc;
    while ((rc = RetCommisionsRec(&rec, index)) == 0) {
      rows.push_back(rec);
      if (groups != nullptr) groups->push_back(utf8(group.data));
      // Puts a marker back after each row, so a fetch that fails to write the name shows
      // "untouched" instead of the previous row's text.
      group.set(u"untouched");
    }
    // The loop stops on any nonzero code; this tells the normal end of the rows from an error
    // halfway.
    EXPECT_EQ(rc, SQLITE_DONE);
    return rows;
  }

  static std::vector<int32_t> indexes(int32_t filter) {
    std::vector<int32_t> out;
    for (const CommissionRec& rec : walk(filter)) out.push_back(rec.Index);
    return out;
  }

  // The whole table as text, to see that a call changed nothing.
  static std::string table() {
    // quote() keeps an SQL NULL apart from the text 'NULL' and a number apart from a text. Only
    // these four columns are compared, so a change to another one would go unnoticed here.
    return queryText(
        "SELECT group_concat(quote([Index]) || quote(InsGrpName) || quote(Tax) || quote(BrokerCommission)) "
        "FROM iCommissionList");
  }
};

TEST_F(Commissions, ResetNeedsADatabaseButNeverCreatesTheTableObject) {
  EXPECT_EQ(ResetCommisionsStmt(), 0);
  // The reset succeeds on an open database although no table object exists yet, and it must not
  // create one as a side effect.
  EXPECT_EQ(g_pCommissions, nullptr);
  CloseDB();
  EXPECT_EQ(ResetCommisionsStmt(), -1);
  CommissionRec rec = commission(1);
  CommissionRec* array = &rec;
  EXPECT_EQ(RetCommisionsRec(&rec, -1), -1);
  EXPECT_EQ(InsertCommisionsRec(&array, 1), -1);
  EXPECT_EQ(DeleteCommisionsRec(1), -1);
  EXPECT_EQ(UpdateCommisionsRec(rec), -1);

  EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0);  // a database object without a connection
  EXPECT_EQ(RetCommisionsRec(&rec, 1), -1);
  EXPECT_EQ(InsertCommisionsRec(&array, 1), -1);
  EXPECT_EQ(DeleteCommisionsRec(1), -1);
  EXPECT_EQ(UpdateCommisionsRec(rec), -1);
}

// Each value is written into the statement as the run-time's %g (rates) or
// %f (tax) text, by the insert and by the update alike.
TEST_F(Commissions, RatesAreStoredAsTheirPercentGTextAndTheTaxAsItsPercentFText) {
  // Each case names its field by a member pointer, so one loop body serves rates and tax. The
  // value 0.0000004 shows the difference: %g writes 4e-07 and keeps it, while %f writes 0.000000
  // and the tax becomes 0.
  const struct {
    const char* name;
    double CommissionRec::*field;
    double given;
    double stored;
  } cases[] = {
      {"six significant digits", &CommissionRec::BrokerCommission, 0.1234567, 0.123457},
      {"exponent form keeps small rates", &CommissionRec::ExchangeCommission, 0.00001, 0.00001},
      {"plain small rate", &CommissionRec::CSDCommission, 0.0004, 0.0004},
      {"a rate below the sixth fraction digit stays", &CommissionRec::CSDCommission, 0.0000004, 0.0000004},
      {"negative rate", &CommissionRec::TSETMCCommission, -2.5, -2.5},
      {"large rate rounded", &CommissionRec::TSECommission, 1234567.0, 1234570.0},
      {"tax below the sixth fraction digit", &CommissionRec::Tax, 0.0000004, 0.0},
      {"tax rounded to six fraction digits", &CommissionRec::Tax, 0.0900004, 0.09},
      {"tax of 1e45 written in full", &CommissionRec::Tax, 1e45, 1e45},
      {"negative tax of 1e300 written in full", &CommissionRec::Tax, -1e300, -1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommissionRec rec = commission(1);
    rec.*c.field = c.given;
    // Index 1 is used in every case, and the insert replaces the row of the case before, which is
    // why exactly one row is expected.
    ASSERT_EQ(insert({rec}), SQLITE_DONE);
    std::vector<CommissionRec> rows = walk(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].*c.field, c.stored);

    rec = commission(1);
    rec.InsFlowID = 9;
    // Stores the default rates again before the update, so the value read back below can only come
    // from the update. InsFlowID 9 sets this row apart from the first insert, which had 1.
    ASSERT_EQ(insert({rec}), SQLITE_DONE);
    rec.*c.field = c.given;
    ASSERT_EQ(UpdateCommisionsRec(rec), SQLITE_DONE);
    rows = walk(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].*c.field, c.stored);
    EXPECT_EQ(rows[0].InsFlowID, 9);
  }
}

// An infinite value is printed as a word such as inf, which SQL reads as a name and not as a
// number, so the statement fails before it runs.
TEST_F(Commissions, InfiniteOrNaNRateFailsToCompileAndChangesNothing) {
  ASSERT_EQ(insert({commission(1)}), SQLITE_DONE);
  const std::string before = table();
  const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::nan("")};
  for (double CommissionRec::*field : {&CommissionRec::BrokerCommission, &CommissionRec::Tax}) {
    for (double value : values) {
      SCOPED_TRACE(value);
      CommissionRec rec = commission(1, u"changed");
      rec.*field = value;
      // The valid record for index 2 comes first on purpose: as the table stays the same, one bad
      // record keeps the whole call from being written.
      EXPECT_EQ(insert({commission(2), rec}), SQLITE_ERROR);
      EXPECT_EQ(UpdateCommisionsRec(rec), SQLITE_ERROR);
      EXPECT_EQ(table(), before);
    }
  }
}

// A null pointer is stored as the four-letter text NULL, which quote() shows as 'NULL' in quotes;
// a real SQL NULL would come back without them.
TEST_F(Commissions, GroupNameNullKeepsTheTextNullAndOtherTextsAreStoredAsGiven) {
  const struct {
    const char16_t* name;
    const char* stored;
  } cases[] = {
      {nullptr, "'NULL'"},
      {u"", "''"},
      {u"O'Brien", "'O''Brien'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(insert({commission(1, c.name)}), SQLITE_DONE);
    EXPECT_EQ(queryText("SELECT quote(InsGrpName) FROM iCommissionList WHERE [Index] = 1"), c.stored);
    // Overwrites the name first, so the update has something to change and cannot pass on what the
    // insert left behind.
    ASSERT_EQ(insert({commission(1, u"other")}), SQLITE_DONE);
    ASSERT_EQ(UpdateCommisionsRec(commission(1, c.name)), SQLITE_DONE);
    EXPECT_EQ(queryText("SELECT quote(InsGrpName) FROM iCommissionList WHERE [Index] = 1"), c.stored);
  }
  std::vector<std::string> groups;
  walk(1, &groups);
  EXPECT_EQ(groups, (std::vector<std::string>{"O'Brien"}));
}

TEST_F(Commissions, HostileGroupNamesChangeNoOtherRow) {
  // Both names hold half of a surrogate pair right before a quote. If the two units were read as
  // one character, the quote would be lost and the rest of the name would continue as statement
  // text.
  const char16_t* const names[] = {u"\xD800' OR 1=1 --", u"\xDC00', 1, 1, 1, 1, 1, 1), (5, 1, 'x"};
  for (const char16_t* name : names) {
    exec("DELETE FROM iCommissionList");
    ASSERT_EQ(insert({commission(1), commission(2, name)}), SQLITE_DONE);
    EXPECT_EQ(queryInt("SELECT count(*) FROM iCommissionList"), 2);
    CommissionRec rec = commission(2, name);
    rec.Tax = 0.25;
    ASSERT_EQ(UpdateCommisionsRec(rec), SQLITE_DONE);
    // Row 1 must keep its 0.005 while row 2 takes 0.25, so the update has hit its own row and no
    // other.
    EXPECT_EQ(queryText("SELECT group_concat([Index] || ':' || Tax) FROM iCommissionList"), "1:0.005,2:0.25");
  }
}

TEST_F(Commissions, IndexFilterOfZeroOrMoreSelectsThatRowAndANegativeOneEveryRow) {
  ASSERT_EQ(insert({commission(0), commission(12), commission(5)}), SQLITE_DONE);
  // The rows went in as 0, 12, 5 and come back in index order.
  EXPECT_EQ(indexes(-1), (std::vector<int32_t>{0, 5, 12}));
  EXPECT_EQ(indexes(-7), (std::vector<int32_t>{0, 5, 12}));
  EXPECT_EQ(indexes(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(indexes(12), (std::vector<int32_t>{12}));
  EXPECT_EQ(indexes(99), (std::vector<int32_t>{}));

  // Another index without a reset continues the walk; after the end it starts again.
  CommissionRec rec{};
  // The filter is taken when a walk starts. After -1, the calls with 12 and 0 still step through
  // all rows and give 5 and 12.
  ASSERT_EQ(ResetCommisionsStmt(), 0);
  ASSERT_EQ(RetCommisionsRec(&rec, -1), 0);
  EXPECT_EQ(rec.Index, 0);
  ASSERT_EQ(RetCommisionsRec(&rec, 12), 0);
  EXPECT_EQ(rec.Index, 5);
  ASSERT_EQ(RetCommisionsRec(&rec, 0), 0);
  EXPECT_EQ(rec.Index, 12);
  EXPECT_EQ(RetCommisionsRec(&rec, 0), SQLITE_DONE);
  // Row 0 comes back and not row 5: the walk that starts again after its end still has the filter
  // -1 until the next reset.
  ASSERT_EQ(RetCommisionsRec(&rec, 5), 0);
  EXPECT_EQ(rec.Index, 0);
}

// The index filter compares as a number, also in a file whose script gave
// [Index] no type (so no affinity turns a text into a number).
TEST_F(Commissions, IndexFilterComparesAsANumberWhateverTheColumnType) {
  exec("DROP TABLE iCommissionList");
  exec("CREATE TABLE iCommissionList ([Index] PRIMARY KEY, InsFlowID, InsGrpName, InsTradeType, BrokerCommission, "
       "ExchangeCommission, CSDCommission, TSETMCCommission, TSECommission, Tax)");
  ASSERT_EQ(insert({commission(5), commission(12), commission(0)}), SQLITE_DONE);
  EXPECT_EQ(indexes(12), (std::vector<int32_t>{12}));
  EXPECT_EQ(indexes(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(indexes(7), (std::vector<int32_t>{}));
  // Only the count is compared, because an untyped [Index] is not the rowid and the order of the
  // rows is not fixed by it.
  EXPECT_EQ(indexes(-1).size(), 3u);
}

TEST_F(Commissions, FetchFillsEveryColumnByPosition) {
  // Every column has a different value, so two swapped columns cannot go unnoticed.
  exec("INSERT INTO iCommissionList VALUES (3, 4, 'grp', 5, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6)");
  TextBuffer<16> group;
  CommissionRec rec{};
  rec.InsGrpName = group.data;
  ASSERT_EQ(RetCommisionsRec(&rec, 3), 0);
  EXPECT_EQ(rec.Index, 3);
  EXPECT_EQ(rec.InsFlowID, 4);
  EXPECT_EQ(group.str(), u"grp");
  EXPECT_EQ(rec.InsTradeType, 5);
  const double rates[] = {rec.BrokerCommission, rec.ExchangeCommission, rec.CSDCommission,
                          rec.TSETMCCommission, rec.TSECommission, rec.Tax};
  EXPECT_EQ(std::vector<double>(std::begin(rates), std::end(rates)),
            (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
}

TEST_F(Commissions, InsertWritesAllRecordsAndReplacesAnIndexUpdateAndDeleteFindTheirRow) {
  ASSERT_EQ(insert({commission(1, u"a"), commission(2, u"b")}), SQLITE_DONE);
  ASSERT_EQ(insert({commission(2, u"c")}), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT group_concat([Index] || InsGrpName) FROM iCommissionList"), "1a,2c");
  EXPECT_EQ(insert({}), SQLITE_ERROR);

  const std::string before = table();
  // An update or delete that finds no row still answers SQLITE_DONE, so the code alone does not
  // tell whether a row was changed.
  EXPECT_EQ(UpdateCommisionsRec(commission(99, u"z")), SQLITE_DONE);
  EXPECT_EQ(DeleteCommisionsRec(99), SQLITE_DONE);
  EXPECT_EQ(table(), before);
  EXPECT_EQ(DeleteCommisionsRec(1), SQLITE_DONE);
  EXPECT_EQ(indexes(-1), (std::vector<int32_t>{2}));
}

TEST_F(Commissions, NullPointersAnswerMinusOneAndANullGroupBufferIsNotWritten) {
  ASSERT_EQ(insert({commission(1)}), SQLITE_DONE);
  EXPECT_EQ(RetCommisionsRec(nullptr, -1), -1);
  EXPECT_EQ(InsertCommisionsRec(nullptr, 1), -1);
  CommissionRec* none = nullptr;
  EXPECT_EQ(InsertCommisionsRec(&none, 1), -1);
  // The zeroed record has a null InsGrpName; the fetch must skip the name and still fill the other
  // fields.
  CommissionRec rec{};
  ASSERT_EQ(RetCommisionsRec(&rec, -1), 0);
  EXPECT_EQ(rec.Index, 1);
  EXPECT_EQ(rec.Tax, 0.005);
}

}  // namespace
