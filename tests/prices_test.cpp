// Closing prices: the symbol-filtered walk in TDate order, the insert's
// rounding against the update's exact values, and exact-date matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "globals.h"
#include "prices.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

struct Price {
  std::string symbol;
  double date;
  double close;
  // The doubles are compared exactly, so an expected row must hold the very value stored, rounding
  // included.
  bool operator==(const Price& o) const { return symbol == o.symbol && date == o.date && close == o.close; }
};

// Lets a failed comparison print its rows. The stream's default of six significant digits shows
// 10.56789 and 10.5679 alike, so two rows can differ and still print the same.
std::ostream& operator<<(std::ostream& out, const Price& p) {
  return out << "{" << p.symbol << ", " << p.date << ", " << p.close << "}";
}

class Prices : public talvexa::test::DatabaseTest {
 protected:
  // Inserts the records in one call and answers its result.
  static int32_t insert(std::vector<ClosingPriceRec> records) {
    // The insert takes the address of a pointer to the array, so the vector's data pointer needs a
    // variable of its own.
    ClosingPriceRec* array = records.data();
    return InsertClosingPriceRec(&array, static_cast<int32_t>(records.size()));
  }
  static int32_t insert(const char16_t* symbol, double date, double close) {
    return insert({{const_cast<char16_t*>(symbol), date, close}});
  }

  // One whole walk after a reset, with the filter given to every call.
  static std::vector<Price> walk(const char16_t* filter) {
    // Without the reset the first call would go on with a walk already begun, and its filter would
    // be ignored.
    EXPECT_EQ(ResetClosingPriceStmt(), 0);
    std::vector<Price> rows;
    TextBuffer<64> symbol;
    // One record and one buffer serve the whole walk; each row is copied into rows before the next
    // call overwrites them.
    ClosingPriceRec rec{symbol.data, 0, 0};
    int32_t rc;
    while ((rc = RetPricesRec(&rec, filter)) == 0) rows.push_back({utf8(symbol.data), rec.TDate, rec.ClosePrice});
    // The loop ends on any result but 0, so this check tells the normal end of the rows from an
    // engine error that would otherwise look like a short list.
    EXPECT_EQ(rc, SQLITE_DONE);
    return rows;
  }
};

TEST_F(Prices, ResetNeverCreatesTheTableObjectAndEveryOtherCallNeedsADatabase) {
  EXPECT_EQ(ResetClosingPriceStmt(), 0);
  // With a database open, a reset that finds no table object still succeeds and leaves the pointer
  // null.
  EXPECT_EQ(g_pPrices, nullptr);
  CloseDB();
  EXPECT_EQ(ResetClosingPriceStmt(), 0);
  ClosingPriceRec rec{nullptr, 1, 1};
  ClosingPriceRec* array = &rec;
  EXPECT_EQ(RetPricesRec(&rec, nullptr), -1);
  EXPECT_EQ(InsertClosingPriceRec(&array, 1), -1);
  EXPECT_EQ(DeleteClosingPriceRec(u"AB", 1), -1);
  EXPECT_EQ(UpdateClosingPriceRec(rec), -1);
  // The refused calls above return before they create a table object, so the pointer is still
  // null.
  EXPECT_EQ(g_pPrices, nullptr);

  // A database object without a connection: no crash, -1 from every call.
  EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0);
  EXPECT_EQ(RetPricesRec(&rec, u"AB"), -1);
  EXPECT_EQ(InsertClosingPriceRec(&array, 1), -1);
  EXPECT_EQ(DeleteClosingPriceRec(u"AB", 1), -1);
  EXPECT_EQ(UpdateClosingPriceRec(rec), -1);
}

TEST_F(Prices, FilterOfTwoCharactersOrMoreSelectsExactlyThatSymbolInDateOrder) {
  // The dates go in as 30, 20, 25, 10, so the ascending order expected below can't come from the
  // order of insertion.
  ASSERT_EQ(insert({{const_cast<char16_t*>(u"AB"), 30, 3},
                    {const_cast<char16_t*>(u"A"), 20, 2},
                    {const_cast<char16_t*>(u"ABC"), 25, 4},
                    {const_cast<char16_t*>(u"AB"), 10, 1}}),
            SQLITE_DONE);
  const std::vector<Price> all = {{"AB", 10, 1}, {"A", 20, 2}, {"ABC", 25, 4}, {"AB", 30, 3}};
  const struct {
    const char16_t* filter;
    std::vector<Price> rows;
  } cases[] = {
      {nullptr, all},
      {u"", all},
      {u"A", all},  // one character filters nothing, though the symbol A exists
      {u"AB", {{"AB", 10, 1}, {"AB", 30, 3}}},
      {u"ABC", {{"ABC", 25, 4}}},
      {u"ab", {}},  // equality, not a pattern
      {u"B%", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walk(c.filter), c.rows) << "filter " << (c.filter ? utf8(c.filter) : "<null>");
  }
}

TEST_F(Prices, FilterCountsOnlyOnTheFirstCallAfterAResetAndTheEndStartsAgain) {
  ASSERT_EQ(insert({{const_cast<char16_t*>(u"AB"), 1, 1},
                    {const_cast<char16_t*>(u"AB"), 2, 2},
                    {const_cast<char16_t*>(u"CD"), 3, 3}}),
            SQLITE_DONE);
  TextBuffer<16> symbol;
  ClosingPriceRec rec{symbol.data, 0, 0};
  ASSERT_EQ(RetPricesRec(&rec, u"AB"), 0);
  EXPECT_EQ(rec.TDate, 1);
  ASSERT_EQ(RetPricesRec(&rec, u"CD"), 0);  // still the AB walk
  EXPECT_EQ(symbol.str(), u"AB");
  EXPECT_EQ(rec.TDate, 2);
  // The end is reported after the two AB rows: the null filter of this call doesn't widen the walk
  // to the CD row.
  EXPECT_EQ(RetPricesRec(&rec, nullptr), SQLITE_DONE);
  // Reaching the end restarts the walk but keeps its filter, so date 1 of AB comes back although
  // CD is asked for. It takes a reset, as in walk() below, for CD to count.
  ASSERT_EQ(RetPricesRec(&rec, u"CD"), 0);  // the first row again
  EXPECT_EQ(rec.TDate, 1);
  EXPECT_EQ(walk(u"CD"), (std::vector<Price>{{"CD", 3, 3}}));
}

TEST_F(Prices, InsertRoundsWhileUpdateAndDeleteMatchTheStoredDateExactly) {
  ASSERT_EQ(insert(u"AB", 10.56789, 12.346), SQLITE_DONE);
  std::vector<Price> rows = walk(u"AB");
  ASSERT_EQ(rows.size(), 1u);
  // The insert rounds the date to four decimals and the price to two: 10.56789 becomes 10.5679 and
  // 12.346 becomes 12.35. The comparison allows for the last bits, which rounding may set
  // differently from the literal.
  EXPECT_DOUBLE_EQ(rows[0].date, 10.5679);
  EXPECT_DOUBLE_EQ(rows[0].close, 12.35);
  // Later calls use the date as read back and not the literal 10.5679, because they must match the
  // stored double exactly.
  const double stored = rows[0].date;

  // The unrounded date finds no row: 101 and nothing changes.
  ClosingPriceRec rec{const_cast<char16_t*>(u"AB"), 10.56789, 99.0};
  // The result is SQLITE_DONE whether or not a row matched, so a caller can't learn from it that
  // nothing changed; the walk afterwards shows it.
  EXPECT_EQ(UpdateClosingPriceRec(rec), SQLITE_DONE);
  EXPECT_EQ(DeleteClosingPriceRec(u"AB", 10.56789), SQLITE_DONE);
  EXPECT_EQ(walk(u"AB"), rows);

  // The stored date does; the update's price is not rounded.
  rec.TDate = stored;
  rec.ClosePrice = 12.3456;
  EXPECT_EQ(UpdateClosingPriceRec(rec), SQLITE_DONE);
  EXPECT_EQ(walk(u"AB"), (std::vector<Price>{{"AB", stored, 12.3456}}));
  EXPECT_EQ(DeleteClosingPriceRec(u"AB", stored), SQLITE_DONE);
  EXPECT_TRUE(walk(nullptr).empty());
}

TEST_F(Prices, InsertReplacesTheSameSymbolAndDayAndRefusesAnEmptyArray) {
  ASSERT_EQ(insert(u"AB", 5, 1), SQLITE_DONE);
  ASSERT_EQ(insert(u"AB", 5, 2), SQLITE_DONE);
  EXPECT_EQ(walk(nullptr), (std::vector<Price>{{"AB", 5, 2}}));
  EXPECT_EQ(insert(std::vector<ClosingPriceRec>{}), SQLITE_ERROR);
  // The refused empty insert left the row from before in place.
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblPrices"), 1);
}

TEST_F(Prices, NullSymbolIsTheEmptySymbol) {
  ASSERT_EQ(insert(nullptr, 1, 1), SQLITE_DONE);
  ASSERT_EQ(insert(u"AB", 1, 1), SQLITE_DONE);
  // The empty symbol sorts ahead of AB, so it is the first row of the result, and quote() would
  // show NULL instead of '' had a NULL been stored.
  EXPECT_EQ(queryText("SELECT quote(Symbol) FROM tblPrices ORDER BY Symbol"), "''");
  // The update and the delete below read a null symbol as the empty one too, so they reach this
  // row and leave AB of the same date alone.
  EXPECT_EQ(UpdateClosingPriceRec({nullptr, 1, 7}), SQLITE_DONE);
  EXPECT_EQ(queryDouble("SELECT ClosePrice FROM tblPrices WHERE Symbol = ''"), 7);
  EXPECT_EQ(DeleteClosingPriceRec(nullptr, 1), SQLITE_DONE);
  EXPECT_EQ(walk(nullptr), (std::vector<Price>{{"AB", 1, 1}}));
}

TEST_F(Prices, HostileSymbolsAreTextsThatTouchNoOtherRow) {
  const char16_t* const symbols[] = {u"O'Neil", u"\xD800' OR 1=1 --", u"\xDC00'); DELETE FROM tblPrices; --"};
  for (const char16_t* symbol : symbols) {
    SCOPED_TRACE(utf8(symbol));
    // AB and CD are the neighbours that must survive; they are inserted anew in each round because
    // the table is emptied at its end.
    ASSERT_EQ(insert({{const_cast<char16_t*>(u"AB"), 1, 1}, {const_cast<char16_t*>(u"CD"), 2, 2}}), SQLITE_DONE);
    ASSERT_EQ(insert(symbol, 3, 3), SQLITE_DONE);
    EXPECT_EQ(queryInt("SELECT count(*) FROM tblPrices"), 3);
    const std::vector<Price> own = walk(symbol);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].date, 3);
    // Dates 1 and 2 belong to AB and CD, not to this symbol, so this update and the next delete
    // must match nothing. Were the symbol read as SQL, its OR 1=1 could reach those rows.
    EXPECT_EQ(UpdateClosingPriceRec({const_cast<char16_t*>(symbol), 1, 9}), SQLITE_DONE);
    EXPECT_EQ(DeleteClosingPriceRec(symbol, 2), SQLITE_DONE);
    // Date 3 is the symbol's own row, so this delete does find one and leaves the two neighbours.
    EXPECT_EQ(DeleteClosingPriceRec(symbol, 3), SQLITE_DONE);
    EXPECT_EQ(walk(nullptr), (std::vector<Price>{{"AB", 1, 1}, {"CD", 2, 2}}));
    exec("DELETE FROM tblPrices");
  }
  ASSERT_EQ(insert(u"O'Neil", 1, 1), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT Symbol FROM tblPrices"), "O'Neil");
}

TEST_F(Prices, NullPointersAnswerMinusOneAndANullSymbolBufferIsNotWritten) {
  ASSERT_EQ(insert(u"AB", 4, 5), SQLITE_DONE);
  EXPECT_EQ(RetPricesRec(nullptr, nullptr), -1);
  EXPECT_EQ(InsertClosingPriceRec(nullptr, 1), -1);
  ClosingPriceRec* none = nullptr;
  EXPECT_EQ(InsertClosingPriceRec(&none, 1), -1);

  // A null symbol pointer doesn't make the read fail: the row still counts, and its date and price
  // are filled in.
  ClosingPriceRec rec{nullptr, 0, 0};
  ASSERT_EQ(RetPricesRec(&rec, nullptr), 0);
  EXPECT_EQ(rec.TDate, 4);
  EXPECT_EQ(rec.ClosePrice, 5);
}

TEST_F(Prices, EngineErrorsPassThrough) {
  // With the table gone each call below fails in the engine, and its SQLITE_ERROR comes back as it
  // is, distinct from the -1 for a missing database or pointer.
  exec("DROP TABLE tblPrices");
  ClosingPriceRec rec{nullptr, 1, 1};
  EXPECT_EQ(RetPricesRec(&rec, nullptr), SQLITE_ERROR);
  EXPECT_EQ(RetPricesRec(&rec, nullptr), SQLITE_ERROR);  // nothing was left prepared
  EXPECT_EQ(insert(u"AB", 1, 1), SQLITE_ERROR);
  EXPECT_EQ(UpdateClosingPriceRec(rec), SQLITE_ERROR);
  EXPECT_EQ(DeleteClosingPriceRec(u"AB", 1), SQLITE_ERROR);
}

}  // namespace
