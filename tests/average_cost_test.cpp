// The average-cost rule: trade histories replayed to the cost, commission
// and mean date of the shares held, compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "average_cost.h"
#include "guard.h"
#include "holdings.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::sameBits;
using talvexa::test::utf8;

struct Trade {
  int32_t id;  // 0: given by the engine
  const char16_t* symbol;
  int32_t type;
  int32_t volume;
  double price;
  double commission;
  double date;
};

struct History {
  const char* name;
  std::vector<Trade> trades;
  const char16_t* symbol;  // null: every symbol together
  double bound;
  double cost;
  double commission;
  double meanDate;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The histories. Every figure follows the rule's order of operations: a sale
// scales commission and date sum by (sum / count) * (count - v); a buy takes
// (count * avg + v * p) / (count + v); a payout while held takes
// (count * avg - v * p) / count; the mean date is date sum / count.
const History kHistories[] = {
    {"no trade: 0, 0 and 0/0", {}, u"A", kNoUpperDate, 0, 0, kNaN},
    {"the bound is inclusive",
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 1, 100, 20, 6, 10.0001}},
     u"A", 10, 10, 4, 10},
    {"two buys average",  // (100*10 + 100*20) / 200; 4 + 6; (1000 + 2000) / 200
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 3, 100, 20, 6, 20}},
     u"A", kNoUpperDate, 15, 10, 15},
    {"a sale keeps the average and the mean date",  // commission (10/200)*150, date sum (3000/200)*150
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 4, 100, 20, 6, 20}, {0, u"A", 2, 50, 30, 9, 30}},
     u"A", kNoUpperDate, 15, 7.5, 15},
    {"a sale divides before it multiplies",  // (1/5)*3 is 0.6000000000000001, 1*3/5 is 0.6
     {{0, u"A", 1, 5, 10, 1, 10}, {0, u"A", 2, 2, 10, 0, 20}},
     u"A", kNoUpperDate, 10, (1.0 / 5) * 3, ((50.0 / 5) * 3) / 3},
    {"a sale of every share",  // count 0: commission (4/100)*0, mean 0/0
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 2, 100, 12, 1, 20}},
     u"A", kNoUpperDate, 10, 0, kNaN},
    {"an oversale turns short",  // factor (10 - 12) = -2: commission (4/10)*-2, date sum (100/10)*-2
     {{0, u"A", 1, 10, 10, 4, 10}, {0, u"A", 2, 12, 10, 0, 20}},
     u"A", kNoUpperDate, 10, (4.0 / 10) * -2, ((100.0 / 10) * -2) / -2},
    {"a sale while short changes only the count",  // count -5, date sum still -20
     {{0, u"A", 1, 10, 10, 4, 10}, {0, u"A", 2, 12, 10, 0, 20}, {0, u"A", 2, 3, 10, 0, 25}},
     u"A", kNoUpperDate, 10, (4.0 / 10) * -2, -20.0 / -5},
    {"a buy that leaves the position short zeroes it",  // count -1: 0, 0, 0 / -1 = -0
     {{0, u"A", 1, 10, 10, 4, 10}, {0, u"A", 2, 12, 10, 0, 20}, {0, u"A", 1, 1, 12, 1, 30}},
     u"A", kNoUpperDate, 0, 0, 0.0 / -1},
    {"a short cover starts afresh",  // count -2 + 5 = 3: price 14, commission (1/5)*3, date sum 3*40
     {{0, u"A", 1, 10, 10, 4, 10}, {0, u"A", 2, 12, 10, 0, 20}, {0, u"A", 1, 5, 14, 1, 40}},
     u"A", kNoUpperDate, 14, (1.0 / 5) * 3, (3 * 40.0) / 3},
    {"a payout while held lowers the cost",  // (100*10 - 100*0.5) / 100
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 5, 100, 0.5, 3, 20}},
     u"A", kNoUpperDate, 9.5, 4, 10},
    {"a payout while flat is replayed as a buy",  // after selling out: (0*10 + 100*0.5) / 100, commission 0 + 1
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 2, 100, 10, 0, 15}, {0, u"A", 5, 100, 0.5, 1, 20}},
     u"A", kNoUpperDate, 0.5, 1, 20},
    {"type 6 never takes part",
     {{0, u"A", 1, 100, 10, 4, 10}, {0, u"A", 6, 100, 1, 1, 20}},
     u"A", kNoUpperDate, 10, 4, 10},
    {"one date replays in ID order",  // ID 2 (sell out) before ID 3 (buy 50 at 20), whatever the insert order
     {{1, u"A", 1, 100, 10, 4, 10}, {3, u"A", 1, 50, 20, 2, 20}, {2, u"A", 2, 100, 10, 0, 20}},
     u"A", kNoUpperDate, 20, 2, 20},
    {"no symbol: one position, ties by symbol then ID",  // A sells out (ID 3) before B buys (ID 2) on day 10
     {{1, u"A", 1, 100, 10, 4, 5}, {2, u"B", 1, 50, 20, 2, 10}, {3, u"A", 2, 100, 10, 0, 10}},
     nullptr, kNoUpperDate, 20, 2, 10},
    {"a symbol is only its own trades, quotes and all",
     {{0, u"O'B\"x", 1, 10, 3, 1, 10}, {0, u"OB", 1, 10, 99, 9, 99}, {0, u"O''B\"x", 1, 10, 77, 7, 77}},
     u"O'B\"x", kNoUpperDate, 3, 1, 10},
    {"counts are 32-bit: count - v wraps",  // 2e9 - (-2e9) wraps to -294967296 before the division
     {{0, u"A", 1, 2000000000, 1, 2, 10}, {0, u"A", 2, -2000000000, 1, 0, 20}},
     u"A", kNoUpperDate, 1, (2.0 / 2000000000) * -294967296, ((2e10 / 2000000000) * -294967296) / -294967296},
};

class AverageCost : public talvexa::test::DatabaseTest {
 protected:
  void insertTrades(const std::vector<Trade>& trades) {
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection(),
                                 "INSERT INTO tblSaleBuyList (ID, Symbol, TradeType, Volume, price, TotalCommision,"
                                 " TradeDate, AccountID) VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const Trade& t : trades) {
      if (t.id != 0) sqlite3_bind_int(insert, 1, t.id); else sqlite3_bind_null(insert, 1);
      sqlite3_bind_text16(insert, 2, t.symbol, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, t.type);
      sqlite3_bind_int(insert, 4, t.volume);
      sqlite3_bind_double(insert, 5, t.price);
      sqlite3_bind_double(insert, 6, t.commission);
      sqlite3_bind_double(insert, 7, t.date);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
};

TEST_F(AverageCost, HistoriesGiveTheirCostCommissionAndMeanDate) {
  for (const History& h : kHistories) {
    SCOPED_TRACE(h.name);
    exec("DELETE FROM tblSaleBuyList;");
    insertTrades(h.trades);
    CFinalTalvexUpTo upTo(connection());
    double commission = -1;
    double meanDate = -1;
    const double cost = upTo.CalcFinalCostPrice(h.symbol, &commission, &meanDate, h.bound);
    EXPECT_TRUE(sameBits("cost", cost, h.cost));
    EXPECT_TRUE(sameBits("commission", commission, h.commission));
    EXPECT_TRUE(sameBits("mean date", meanDate, h.meanDate));
    if (h.bound == kNoUpperDate) {  // the current-holdings form gives the same figures
      CFinalTalvex current(connection());
      double currentCommission = -1;
      EXPECT_TRUE(sameBits("current cost", current.CalcFinalCostPrice(h.symbol, &currentCommission, nullptr), h.cost));
      EXPECT_TRUE(sameBits("current commission", currentCommission, h.commission));
    }
  }
}

TEST_F(AverageCost, ReplayStateCarriedForwardMatchesOneReplay) {
  // Applying the later rows to the state of an earlier bound is the same
  // replay as one from the start.
  insertTrades({{0, u"A", 1, 10, 10, 4, 10}, {0, u"A", 2, 12, 10, 0, 20}, {0, u"A", 1, 5, 14, 1, 40}});
  talvexa::CostReplay carried = talvexa::replayCostUpTo(connection(), u"A", 20);
  carried.apply({1, 5, 14, 1, 40});
  const talvexa::CostReplay whole = talvexa::replayCostUpTo(connection(), u"A", kNoUpperDate);
  EXPECT_EQ(carried.count, whole.count);
  EXPECT_TRUE(sameBits("average", carried.average, whole.average));
  EXPECT_TRUE(sameBits("commission", carried.commission, whole.commission));
  EXPECT_TRUE(sameBits("date sum", carried.dateSum, whole.dateSum));
}

TEST_F(AverageCost, FailuresCarryTheirCodeAndWriteNothing) {
  double commission = 123;
  double meanDate = 456;
  CFinalTalvexUpTo closed(nullptr);
  try {
    closed.CalcFinalCostPrice(u"A", &commission, &meanDate, 10);
    ADD_FAILURE() << "no failure without a connection";
  } catch (const talvexa::TalvexError& e) {
    EXPECT_EQ(e.code(), -1);
    EXPECT_STREQ(e.what(), "Database file is not open!");
  }
  exec("DROP VIEW SaleBuyList; DROP TABLE tblSaleBuyList;");
  CFinalTalvexUpTo upTo(connection());
  try {
    upTo.CalcFinalCostPrice(u"A", &commission, &meanDate, 10);
    ADD_FAILURE() << "no failure without the trades table";
  } catch (const talvexa::TalvexError& e) {
    EXPECT_EQ(e.code(), SQLITE_ERROR);
    EXPECT_STREQ(e.what(), "Can not prepare a command query from CalcFinalCostPrice!");
  }
  EXPECT_EQ(commission, 123);
  EXPECT_EQ(meanDate, 456);
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);  // nothing left prepared
}

// The engine's plan of a statement text with its parameters bound.
std::string planOf(sqlite3* connection, const std::u16string& sql, const talvexa::SqlText* bound) {
  const std::u16string explain = u"EXPLAIN QUERY PLAN " + sql;
  sqlite3_stmt* plan = nullptr;
  EXPECT_EQ(sqlite3_prepare16_v2(connection, explain.c_str(), -1, &plan, nullptr), SQLITE_OK);
  if (bound != nullptr) bound->bindAll(plan);
  std::string details;
  while (sqlite3_step(plan) == SQLITE_ROW) {
    details += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    details += "\n";
  }
  sqlite3_finalize(plan);
  return details;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AverageCost, OneSymbolsReplayReadsOnlyItsRowsFromTheIndex) {
  const talvexa::SqlText query = talvexa::costReplayQuery(u"A", 10);
  const std::string details = planOf(connection(), query.str(), &query);
  EXPECT_NE(details.find("USING COVERING INDEX idxSaleBuyBySymbolDate (Symbol=? AND TradeDate<?)"), std::string::npos)
      << details;
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;  // no sort: the index gives the order
}

TEST_F(AverageCost, HoldingsQueriesGroupTheTradesInTheOrderOfTheIndex) {
  // Both parts of each holdings query (buys and sales) walk the index in
  // symbol order (no sort) and test the trade type there.
  HoldingRec h{};
  ASSERT_EQ(CurrentTalvexRec(&h), SQLITE_DONE);
  ASSERT_EQ(TalvexUpToRec(&h, 10), SQLITE_DONE);
  int queries = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(connection(), nullptr); s != nullptr; s = sqlite3_next_stmt(connection(), s)) {
    const std::string text = sqlite3_sql(s);
    SCOPED_TRACE(text.substr(0, 60));
    const std::string details = planOf(connection(), talvexa::test::u16(text), nullptr);
    EXPECT_EQ(occurrences(details, "SCAN TABLE tblSaleBuyList USING INDEX idxSaleBuyBySymbolDate"), 2u) << details;
    EXPECT_EQ(occurrences(details, "tblSaleBuyList"), 2u) << details;
    ++queries;
  }
  EXPECT_EQ(queries, 2);
}

TEST_F(AverageCost, TheSchemaScriptReplacesTheOlderNarrowerIndex) {
  exec("DROP INDEX idxSaleBuyBySymbolDate;"
       "CREATE INDEX idxSaleBuySymbolDate ON tblSaleBuyList (Symbol, TradeDate, ID);");
  ASSERT_EQ(CreateStructure(), 0);
  EXPECT_EQ(queryText("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tblSaleBuyList'"),
            "idxSaleBuyBySymbolDate");
}

}  // namespace
