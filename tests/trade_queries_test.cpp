// Trade-side queries: the commission codes of an instrument, the instrument
// codes of the traded symbols, and the last date with closing prices.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "talvexa_test.h"

namespace {

// The helpers insert rows with just the columns these queries need. Symbols are spliced into the
// SQL as they stand, so they must not contain a single quote.
class TradeQueries : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Leaves the table empty, so that only rows a test inserts itself can match.
    exec("DELETE FROM iCommissionTable;");
  }
  static void company(int64_t code, const std::string& symbol) {
    exec("INSERT INTO tblCompanies (InsCode, Symbol) VALUES (" + std::to_string(code) + ", '" + symbol + "');");
  }
  // std::to_string writes the double with the C locale's decimal separator, so fractional dates
  // have to be inserted before a comma locale is set.
  static void trade(const std::string& symbol, double date) {
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) "
         "VALUES ('" + symbol + "', 1, 10, 100, 0, " + std::to_string(date) + ", 1);");
  }
  // Both ends are included. The starting row is produced before the WHERE is tested, so from > to
  // would still insert one price; callers skip the call when they want none.
  static void prices(const std::string& symbol, int from, int to) {
    exec("WITH RECURSIVE d(t) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT t + 1 FROM d WHERE t < " +
         std::to_string(to) + ") INSERT INTO tblPrices (Symbol, TDate, ClosePrice) SELECT '" + symbol +
         "', t, 50 FROM d;");
  }
};

// Differs from every code and count the tests expect, so an output still holding it was not
// written.
constexpr int32_t kMarker = -77;

class CommissionCodes : public TradeQueries {
 protected:
  // No code occurs twice, so a returned pair identifies its row; the tens digit is the flow. A
  // NULL in a matching column accepts any value.
  void SetUp() override {
    TradeQueries::SetUp();
    // ID, flow, group, sub-group, paper type, buy code, sell code
    exec("INSERT INTO iCommissionTable VALUES "
         "(1, 1, NULL, NULL, NULL, 10, 11), "                                   // flow 1: catch-all only
         "(2, 2, NULL, NULL, NULL, 20, 21), (3, 2, 5, NULL, NULL, 22, 23), "    // flow 2: catch-all, group,
         "(4, 2, NULL, 6, 7, 24, 25), "                                         //   sub-group and paper type
         "(5, 6, 5, NULL, NULL, 62, 63), (6, 6, NULL, 6, 7, 64, 65), "          // flow 6: the same two of rank 3
         "(7, 6, 5, NULL, 7, 66, 67), "                                         //   and group with paper type
         "(8, 3, 9, NULL, NULL, 30, 31), "                                      // flow 3: no catch-all
         "(9, 4, 5, NULL, NULL, 40, NULL), (10, 5, 5, NULL, NULL, NULL, 51);"); // NULL sell, NULL buy
  }
};

// Where two rows tie, either pair passes, because the test does not pin down which one wins. For
// flow 6 the request 5/6/7 matches rows 5, 6 and 7, and only the higher rank of row 7 makes 66/67
// the single answer.
TEST_F(CommissionCodes, TakesTheBestRankedRowOfTheFlow) {
  struct Case {
    const char* what;
    int32_t flow, group, subGroup, paper;
    std::vector<std::pair<int32_t, int32_t>> allowed;  // the (buy, sell) pairs that may be taken
  };
  const Case cases[] = {
      {"only the catch-all row", 1, 1, 1, 1, {{10, 11}}},
      {"no other row matches", 2, 8, 8, 8, {{20, 21}}},
      {"group alone and sub-group with paper type tie at 3", 2, 5, 6, 7, {{22, 23}, {24, 25}}},
      {"group with paper type (4) before both", 6, 5, 6, 7, {{66, 67}}},
      {"no qualifying row", 3, 1, 1, 1, {{kMarker, kMarker}}},
      {"a flow without rows", 99, 5, 6, 7, {{kMarker, kMarker}}},
      {"a NULL sell code leaves the sell code", 4, 5, 0, 0, {{40, kMarker}}},
      {"a NULL buy code writes nothing", 5, 5, 0, 0, {{kMarker, kMarker}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t buy = kMarker, sell = kMarker;
    // The call returns 0 even when no row qualifies, so a caller learns of a missing code only
    // from the untouched outputs.
    EXPECT_EQ(GetCommissionBuySellCode(c.flow, c.group, c.subGroup, c.paper, &buy, &sell), 0);
    bool allowed = false;
    for (const auto& [b, s] : c.allowed) allowed = allowed || (buy == b && sell == s);
    EXPECT_TRUE(allowed) << buy << "/" << sell;
  }
}

// The outputs are set once and checked at the end, so one check covers all the failing calls. The
// steps run from bad arguments through a missing table and a failed open to a closed database,
// each state building on the one before.
TEST_F(CommissionCodes, FailuresLeaveTheOutputs) {
  int32_t buy = kMarker, sell = kMarker;
  EXPECT_EQ(GetCommissionBuySellCode(1, 0, 0, 0, nullptr, &sell), -1);
  EXPECT_EQ(GetCommissionBuySellCode(1, 0, 0, 0, &buy, nullptr), -1);
  exec("DROP TABLE iCommissionTable;");
  EXPECT_EQ(GetCommissionBuySellCode(1, 0, 0, 0, &buy, &sell), SQLITE_ERROR);
  EXPECT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);
  EXPECT_EQ(GetCommissionBuySellCode(1, 0, 0, 0, &buy, &sell), -1);
  CloseDB();
  EXPECT_EQ(GetCommissionBuySellCode(1, 0, 0, 0, &buy, &sell), -1);
  EXPECT_EQ(buy, kMarker);
  EXPECT_EQ(sell, kMarker);
}

// The expected order 33, 11 tells symbol order apart from both code order and the order of the
// trades, which would each put 11 first.
TEST_F(TradeQueries, DistinctCodesOfTradedSymbolsWithACompany) {
  company(33, "A");
  company(0, "B");   // code 0: left out
  company(11, "D");
  company(44, "E");  // never traded
  for (const char* symbol : {"D", "A", "B", "C", "D", "A"}) trade(symbol, 100);  // C has no company

  int32_t count = kMarker;
  EXPECT_EQ(GetDistinctSaleBuyInstCode(nullptr, &count), 2);  // counting only
  EXPECT_EQ(count, 2);

  // One slot more than the two codes needed: the marker left in it shows that nothing is written
  // past the count.
  std::vector<int64_t> codes(3, kMarker);
  count = kMarker;
  EXPECT_EQ(GetDistinctSaleBuyInstCode(codes.data(), &count), 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(codes, (std::vector<int64_t>{33, 11, kMarker}));  // in symbol order
}

TEST_F(TradeQueries, DistinctCodesWithoutCountOrDatabase) {
  company(33, "A");
  trade("A", 100);
  int64_t code = kMarker;
  EXPECT_EQ(GetDistinctSaleBuyInstCode(&code, nullptr), -1);
  EXPECT_EQ(code, kMarker);

  int32_t count = kMarker;
  EXPECT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);
  // A failed open and a closed database differ here: the first is a valid answer of zero codes and
  // writes the count, the second returns -1 and leaves it. That is why the marker is put back in
  // between.
  EXPECT_EQ(GetDistinctSaleBuyInstCode(&code, &count), 0);  // no connection: none
  EXPECT_EQ(count, 0);
  count = kMarker;
  CloseDB();
  EXPECT_EQ(GetDistinctSaleBuyInstCode(&code, &count), -1);
  EXPECT_EQ(count, kMarker);
  EXPECT_EQ(code, kMarker);
}

// The third case is the telling one: prices reach 120, but with none on the first trade's day 100
// the answer is still 100 - 1 = 99. In the last case the latest price date is -2 and the result is
// held at 0.
TEST_F(TradeQueries, LastPriceDateOfOneSymbol) {
  struct Case {
    const char* what;
    double firstTrade;
    int pricesFrom, pricesTo;  // none when from > to
    double expected;
  };
  const Case cases[] = {
      {"no prices: the day before the first trade", 100, 1, 0, 99},
      {"prices from the first trade on: the last price", 100, 100, 120, 120},
      {"prices beginning after the first trade", 100, 105, 120, 99},
      {"a first trade on day 1 gives day 0", 1, 1, 0, 0.0},
      {"dates below 0 give 0", -5, -5, -2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM tblCompanies; DELETE FROM tblSaleBuyList; DELETE FROM tblPrices;");
    company(1234, "A");
    trade("A", c.firstTrade);
    // A later trade shows that the first one counts: taking this one would give 129 instead of 99
    // in the case without prices.
    trade("A", c.firstTrade + 30);
    if (c.pricesFrom <= c.pricesTo) prices("A", c.pricesFrom, c.pricesTo);
    EXPECT_EQ(GetMaxDateForClosingPrice("1234"), c.expected);
    // With a single company in the table, asking for all codes must agree with asking for its own.
    EXPECT_EQ(GetMaxDateForClosingPrice(nullptr), c.expected);
  }
}

// A has no prices, so it gives 100 - 1 = 99; B has them from its first trade on and gives 210; C
// has no trade and gives 0. Without a code the largest of the three is returned. The code -2 shows
// that a leading minus is accepted.
TEST_F(TradeQueries, LastPriceDateByCode) {
  company(1, "A");
  trade("A", 100);
  company(-2, "B");
  trade("B", 200);
  prices("B", 200, 210);
  company(3, "C");  // never traded
  EXPECT_EQ(GetMaxDateForClosingPrice(nullptr), 210);  // the largest of all
  EXPECT_EQ(GetMaxDateForClosingPrice("1"), 99);
  EXPECT_EQ(GetMaxDateForClosingPrice("-2"), 210);
  EXPECT_EQ(GetMaxDateForClosingPrice("3"), 0.0);

  // A text that is not a whole decimal number never reaches the statement.
  for (const char* text : {"", "-", "1 ", " 1", "+1", "0x1", "1.0", "1 OR 1=1", "1; DELETE FROM tblCompanies",
                           "99999999999999999999"}) {
    // The last text is all digits but exceeds the 64-bit range, so it is refused like the
    // malformed ones.
    SCOPED_TRACE(text);
    EXPECT_EQ(GetMaxDateForClosingPrice(text), 0.0);
  }
  // All three companies are still there, so the DELETE inside one of the texts did not run.
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblCompanies"), 3);
}

// The return value tells the two states apart: 0 after a failed open, -1 once the database is
// closed.
TEST_F(TradeQueries, LastPriceDateWithoutConnectionOrDatabase) {
  company(1, "A");
  trade("A", 100);
  EXPECT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);
  EXPECT_EQ(GetMaxDateForClosingPrice(nullptr), 0.0);
  CloseDB();
  EXPECT_EQ(GetMaxDateForClosingPrice(nullptr), -1.0);
  EXPECT_EQ(GetMaxDateForClosingPrice("1"), -1.0);
}

// A host may set a C locale whose decimal separator is a comma; the
// engine's texts of the dates still carry points and must read whole.
TEST_F(TradeQueries, LastPriceDateKeepsItsFractionUnderACommaLocale) {
  company(1, "A");
  trade("A", 100.5);  // the day before: 99.5
  company(2, "B");
  trade("B", 50);
  prices("B", 50, 60);
  // prices() takes whole days only, so the last of them is moved from 60 to 60.25 afterwards.
  exec("UPDATE tblPrices SET TDate = 60.25 WHERE TDate = 60;");
  // Set only after the rows are in, since trade() formats its dates under the current locale.
  const talvexa::test::CommaLocale comma;
  if (!comma.reason().empty()) GTEST_SKIP() << comma.reason();
  // Parsing that stopped at the point would give 99 here and 60 for the second code.
  EXPECT_EQ(GetMaxDateForClosingPrice("1"), 99.5);
  EXPECT_EQ(GetMaxDateForClosingPrice("2"), 60.25);
  EXPECT_EQ(GetMaxDateForClosingPrice(nullptr), 99.5);
}

}  // namespace
