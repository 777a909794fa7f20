// Holdings now and at a date: the two cursors and the one-shot array.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "globals.h"
#include "holdings.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

struct Expected {
  int32_t remain;
  double cost;
  double commission;
  double meanDate;
  double closePrice;
  double closeDate;
};
using Report = std::map<std::string, Expected>;

// A host record with its own symbol buffer and marked figures.
struct HostHolding {
  TextBuffer<32> symbol;
  HoldingRec rec{};
  HostHolding() {
    rec.Symbol = symbol.data;
    rec.AvgDate = rec.CostPrice = rec.ClosePrice = rec.ClosePriceDate = rec.Commission = -777;
    rec.Remain = -777;
  }
};

void expectHolding(const HoldingRec& rec, const Expected& e) {
  EXPECT_EQ(rec.Remain, e.remain);
  EXPECT_DOUBLE_EQ(rec.CostPrice, e.cost);
  EXPECT_DOUBLE_EQ(rec.Commission, e.commission);
  EXPECT_DOUBLE_EQ(rec.AvgDate, e.meanDate);
  EXPECT_EQ(rec.ClosePrice, e.closePrice);
  EXPECT_EQ(rec.ClosePriceDate, e.closeDate);
}

// Walks a cursor to its end and checks every row against the report.
template <class Fetch>
void expectWalk(Fetch fetch, const Report& report) {
  std::map<std::string, int> seen;
  for (;;) {
    HostHolding h;
    const int32_t rc = fetch(&h.rec);
    if (rc == SQLITE_DONE) break;
    ASSERT_EQ(rc, 0);
    const std::string symbol = utf8(h.symbol.data);
    SCOPED_TRACE(symbol);
    EXPECT_EQ(++seen[symbol], 1) << "listed twice";
    const auto found = report.find(symbol);
    ASSERT_NE(found, report.end()) << "not a holding";
    expectHolding(h.rec, found->second);
  }
  EXPECT_EQ(seen.size(), report.size());
}

// A: two buys and a part sale; B: a buy and an oversale (short); C: bought
// and sold out; D: held without a closing price.
class Holdings : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
         " ('A', 1, 100, 10, 4, 10, 1), ('A', 1, 100, 20, 6, 20, 1), ('A', 2, 50, 25, 3, 30, 1),"
         " ('B', 1, 10, 5, 1, 12, 1), ('B', 2, 30, 6, 1, 22, 1),"
         " ('C', 1, 10, 3, 1, 5, 1), ('C', 2, 10, 4, 1, 6, 1),"
         " ('D', 1, 5, 2, 0.5, 5, 1), ('D', 6, 5, 1, 0, 7, 1);"
         "INSERT INTO tblPrices VALUES ('A', 10, 11), ('A', 25, 18), ('A', 35, 22), ('B', 12, 5.5), ('C', 5, 3);");
  }

  // Now. A: (100*10 + 100*20)/200 = 15, commission (10/200)*150 = 7.5, mean
  // (3000/200)*150 / 150 = 15. B: 10 - 30 = -20 shares, cost 5, commission
  // (1/10)*-20 = -2, mean (120/10)*-20 / -20 = 12. D: 5 at 2, no price.
  const Report m_now = {{"A", {150, 15, 7.5, 15, 22, 35}},
                        {"B", {-20, 5, -2, 12, 5.5, 12}},
                        {"D", {5, 2, 0.5, 5, 0, 0}}};
  // Day 25: A before its sale (200 shares, commission 4 + 6), price of day 25.
  const Report m_day25 = {{"A", {200, 15, 10, 15, 18, 25}},
                          {"B", {-20, 5, -2, 12, 5.5, 12}},
                          {"D", {5, 2, 0.5, 5, 0, 0}}};
  // Day 15: A's first buy and B's buy only; A's price of day 10.
  const Report m_day15 = {{"A", {100, 10, 4, 10, 11, 10}},
                          {"B", {10, 5, 1, 12, 5.5, 12}},
                          {"D", {5, 2, 0.5, 5, 0, 0}}};
};

TEST_F(Holdings, WithoutADatabaseObjectTheReportsAnswerMinusOne) {
  CloseDB();
  HostHolding h;
  int32_t count = 4;
  EXPECT_EQ(ResetCurrentTalvexStmt(), 0);
  EXPECT_EQ(ResetTalvexUpToStmt(), 0);
  EXPECT_EQ(CurrentTalvexRec(&h.rec), -1);
  EXPECT_EQ(TalvexUpToRec(&h.rec, 10), -1);
  EXPECT_EQ(TalvexUpToRecs(&h.rec, 10, &count), -1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(g_pFinalTalvex, nullptr);
  EXPECT_EQ(g_pFinalTalvexUpTo, nullptr);
}

TEST_F(Holdings, CurrentHoldingsListShortPositionsAndZeroForNoPrice) {
  EXPECT_EQ(CurrentTalvexRec(nullptr), -1);  // consumes no row
  expectWalk([](HoldingRec* r) { return CurrentTalvexRec(r); }, m_now);
  expectWalk([](HoldingRec* r) { return CurrentTalvexRec(r); }, m_now);  // after 101 it starts again
  EXPECT_EQ(ResetCurrentTalvexStmt(), 0);
}

TEST_F(Holdings, HoldingsUpToADateFollowTheFirstDateAfterAReset) {
  expectWalk([](HoldingRec* r) { return TalvexUpToRec(r, 25); }, m_day25);
  ASSERT_EQ(ResetTalvexUpToStmt(), 0);
  expectWalk([](HoldingRec* r) { return TalvexUpToRec(r, 15); }, m_day15);
  ASSERT_EQ(ResetTalvexUpToStmt(), 0);

  // A new date in the middle of a walk: the rows (and so the shares held
  // and the prices) still follow day 15, the cost figures follow day 25.
  HostHolding first;
  ASSERT_EQ(TalvexUpToRec(&first.rec, 15), 0);
  int rows = 1;
  for (;;) {
    HostHolding h;
    const int32_t rc = TalvexUpToRec(&h.rec, 25);
    if (rc == SQLITE_DONE) break;
    ASSERT_EQ(rc, 0);
    ++rows;
    const std::string symbol = utf8(h.symbol.data);
    SCOPED_TRACE(symbol);
    const Expected& rowsOf15 = m_day15.at(symbol);
    const Expected& costOf25 = m_day25.at(symbol);
    expectHolding(h.rec, {rowsOf15.remain, costOf25.cost, costOf25.commission, costOf25.meanDate,
                          rowsOf15.closePrice, rowsOf15.closeDate});
  }
  EXPECT_EQ(rows, 3);
}

TEST_F(Holdings, NullRecordConsumesARowOfTheDatedWalk) {
  EXPECT_EQ(TalvexUpToRec(nullptr, 25), 10);
  HostHolding h;
  EXPECT_EQ(TalvexUpToRec(&h.rec, 25), 0);
  EXPECT_EQ(TalvexUpToRec(&h.rec, 25), 0);
  EXPECT_EQ(TalvexUpToRec(&h.rec, 25), SQLITE_DONE);
}

TEST_F(Holdings, ArrayDeliversUpToItsCapacity) {
  struct Case {
    const char* name;
    bool withArray;
    int32_t capacity;
    int32_t delivered;
  };
  const Case cases[] = {
      {"a null array counts every row", false, 0, 3},
      {"capacity 0", true, 0, 0},
      {"capacity below 0", true, -2, 0},
      {"capacity below the row count", true, 2, 2},
      {"capacity above the row count", true, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HostHolding> array(5);
    std::vector<HoldingRec> records;
    for (HostHolding& h : array) records.push_back(h.rec);
    int32_t count = c.capacity;
    EXPECT_EQ(TalvexUpToRecs(c.withArray ? records.data() : nullptr, 25, &count), 0);
    EXPECT_EQ(count, c.delivered);
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string symbol = utf8(array[i].symbol.data);
      if (c.withArray && static_cast<int32_t>(i) < c.delivered) {
        SCOPED_TRACE(symbol);
        ASSERT_EQ(m_day25.count(symbol), 1u);
        expectHolding(records[i], m_day25.at(symbol));
      } else {
        EXPECT_EQ(symbol, "untouched");
        EXPECT_EQ(records[i].Remain, -777);
      }
    }
    EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);  // the call's report object is gone
  }
  HostHolding h;
  EXPECT_EQ(TalvexUpToRecs(&h.rec, 25, nullptr), -1);
  EXPECT_EQ(h.rec.Remain, -777);
}

TEST_F(Holdings, AFailingCostRuleStopsTheFetchWithTheEngineCode) {
  // The reports read SaleBuyList, the rule reads tblSaleBuyList: with the
  // view made a table and the table gone, only the rule fails.
  exec("DROP VIEW SaleBuyList; CREATE TABLE SaleBuyList AS SELECT * FROM tblSaleBuyList;"
       "DROP TABLE tblSaleBuyList;");
  HostHolding h;
  EXPECT_EQ(CurrentTalvexRec(&h.rec), SQLITE_ERROR);
  EXPECT_NE(h.symbol.str(), u"untouched");  // the symbol and the shares held come first
  EXPECT_NE(h.rec.Remain, -777);
  EXPECT_EQ(h.rec.CostPrice, -777);
  EXPECT_EQ(h.rec.Commission, -777);
  EXPECT_EQ(h.rec.ClosePrice, -777);
  EXPECT_EQ(TalvexUpToRec(&h.rec, 25), SQLITE_ERROR);
  HostHolding array[3];
  HoldingRec records[3] = {array[0].rec, array[1].rec, array[2].rec};
  int32_t count = 3;
  EXPECT_EQ(TalvexUpToRecs(records, 25, &count), SQLITE_ERROR);  // the failure ends the array
  EXPECT_EQ(count, 0);
  EXPECT_EQ(records[0].CostPrice, -777);
}

TEST_F(Holdings, ARowWithoutASymbolLeavesTheBufferAndReplaysEverySymbol) {
  exec("DELETE FROM tblSaleBuyList; DELETE FROM tblPrices;"
       "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
       " (NULL, 1, 10, 4, 1, 10, 1), ('E', 1, 30, 8, 3, 20, 1);");
  // The NULL row's cost is that of every trade as one position:
  // (10*4 + 30*8) / 40 = 7, commission 1 + 3, mean (100 + 600) / 40; its
  // host buffer keeps its marker.
  expectWalk([](HoldingRec* r) { return CurrentTalvexRec(r); },
             {{"untouched", {10, 7, 4, 700.0 / 40, 0, 0}}, {"E", {30, 8, 3, 20, 0, 0}}});
}

}  // namespace
