// The chart sums: per price date and traded symbol, the sums up to that
// date, the day's market value and the average cost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

struct Expected {
  const char* symbol;
  double date;
  int32_t buyVol;
  double buyValue, buyCommission, cost, commission;
  int32_t soldVol;
  double soldValue, soldCommission, remainValue;
  int32_t payout5Vol;
  double payout5Value;
  int32_t payout6Vol;
  double payout6Value;
};

// A: 100 bought at 10 (commission 4) on day 10, 40 sold at 12 (2) on day
// 11, a type-5 payout of 60 at 1 on day 11.5, a type-6 payout of 60 at 0.5
// on day 12. B: 10 bought at 5 (1) on day 9. C trades only after the range.
// Prices: A 11, 12, 13 on days 10, 11, 12; B 6 on day 11; Z, never traded,
// on day 13, which makes day 13 a price date.
class ChartSums : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
         " ('A', 1, 100, 10, 4, 10, 1), ('A', 2, 40, 12, 2, 11, 1), ('A', 5, 60, 1, 0, 11.5, 1),"
         " ('A', 6, 60, 0.5, 0, 12, 1), ('B', 1, 10, 5, 1, 9, 1), ('C', 1, 10, 5, 1, 20, 1);"
         "INSERT INTO tblPrices VALUES ('A', 10, 11), ('A', 11, 12), ('A', 12, 13), ('B', 11, 6), ('Z', 13, 1);");
  }

  // A after its sale: 60 shares carry (4 / 100) * 60 = 2.4; the payout
  // takes the cost to (60*10 - 60*1) / 60 = 9. The day's value is (bought
  // less sold) times that day's price, 0 without one.
  const std::vector<Expected> m_rows = {
      {"A", 10, 100, 1000, 4, 10, 4, 0, 0, 0, 100 * 11, 0, 0, 0, 0},
      {"B", 10, 10, 50, 1, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"A", 11, 100, 1000, 4, 10, 2.4, 40, 480, 2, 100 * 12 - 40 * 12, 0, 0, 0, 0},
      {"B", 11, 10, 50, 1, 5, 1, 0, 0, 0, 10 * 6, 0, 0, 0, 0},
      {"A", 12, 100, 1000, 4, 9, 2.4, 40, 480, 2, 100 * 13 - 40 * 13, 60, 60, 60, 30},
      {"B", 12, 10, 50, 1, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"A", 13, 100, 1000, 4, 9, 2.4, 40, 480, 2, 0, 60, 60, 60, 30},
      {"B", 13, 10, 50, 1, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0},
  };
};

// Host records with their own symbol buffers, marked.
struct HostRows {
  std::vector<TextBuffer<18>> symbols;
  std::vector<ChartSumRec> rows;
  explicit HostRows(size_t n) : symbols(n), rows(n) {
    for (size_t i = 0; i < n; ++i) {
      rows[i].Symbol = symbols[i].data;
      rows[i].SumBuyVol = -1;
    }
  }
};

void expectRow(const ChartSumRec& r, const Expected& e) {
  EXPECT_EQ(r.TDate, e.date);
  EXPECT_EQ(r.SumBuyVol, e.buyVol);
  EXPECT_DOUBLE_EQ(r.SumBuyValue, e.buyValue);
  EXPECT_DOUBLE_EQ(r.SumTotalBuyCommision, e.buyCommission);
  EXPECT_DOUBLE_EQ(r.CostPrice, e.cost);
  EXPECT_DOUBLE_EQ(r.Commission, e.commission);
  EXPECT_EQ(r.SumSoledVol, e.soldVol);
  EXPECT_DOUBLE_EQ(r.SumSoledValue, e.soldValue);
  EXPECT_DOUBLE_EQ(r.SumTotalSelCommision, e.soldCommission);
  EXPECT_DOUBLE_EQ(r.TotalRemainDayValue, e.remainValue);
  EXPECT_EQ(r.SumDPST5Vol, e.payout5Vol);
  EXPECT_DOUBLE_EQ(r.SumDPS_T5Value, e.payout5Value);
  EXPECT_EQ(r.SumDPST6Vol, e.payout6Vol);
  EXPECT_DOUBLE_EQ(r.SumDPS_T6Value, e.payout6Value);
}

TEST_F(ChartSums, CountAndArrayListEverySymbolOnEveryPriceDate) {
  struct Case {
    const char* name;
    int32_t capacity;
    int32_t filled;
  };
  const Case cases[] = {
      {"room for all", 10, 8},
      {"a capacity below the count fills that many, in order", 3, 3},
      {"capacity 0", 0, 0},
      {"capacity below 0", -1, 0},
  };
  int32_t count = -7;
  ASSERT_EQ(TalvexChartSumValuesAllRecs(nullptr, 10, 13, &count), 0);
  EXPECT_EQ(count, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRows host(10);
    count = c.capacity;
    ASSERT_EQ(TalvexChartSumValuesAllRecs(host.rows.data(), 10, 13, &count), 0);
    ASSERT_EQ(count, c.filled);
    for (size_t i = 0; i < host.rows.size(); ++i) {
      if (static_cast<int32_t>(i) < c.filled) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8(host.symbols[i].data), m_rows[i].symbol);
        expectRow(host.rows[i], m_rows[i]);
      } else {
        EXPECT_EQ(host.rows[i].SumBuyVol, -1) << "row " << i << " written";
      }
    }
  }
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);  // nothing left of the calls
}

TEST_F(ChartSums, ASymbolIsListedOnADateWhenAnyOfItsVolumeSumsIsNotZero) {
  // D: a buy of no shares and a sale of 20; E: a sale of no shares and a
  // type-5 payout of 10; all on day 9, so both are listed on every price
  // date after A and B, whatever group of their trades comes first.
  exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
       " ('D', 1, 0, 5, 1, 9, 1), ('D', 2, 20, 6, 1, 9, 1), ('E', 2, 0, 6, 1, 9, 1), ('E', 5, 10, 1, 0, 9, 1);");
  int32_t count = -7;
  ASSERT_EQ(TalvexChartSumValuesAllRecs(nullptr, 10, 13, &count), 0);
  EXPECT_EQ(count, 16);
  HostRows host(16);
  count = 16;
  ASSERT_EQ(TalvexChartSumValuesAllRecs(host.rows.data(), 10, 13, &count), 0);
  ASSERT_EQ(count, 16);
  for (size_t day = 0; day < 4; ++day) {
    SCOPED_TRACE(day);
    const ChartSumRec& d = host.rows[day * 4 + 2];
    const ChartSumRec& e = host.rows[day * 4 + 3];
    EXPECT_EQ(utf8(host.symbols[day * 4 + 2].data), "D");
    EXPECT_EQ(d.TDate, 10.0 + static_cast<double>(day));
    EXPECT_EQ(d.SumBuyVol, 0);
    EXPECT_EQ(d.SumSoledVol, 20);
    EXPECT_EQ(utf8(host.symbols[day * 4 + 3].data), "E");
    EXPECT_EQ(e.SumSoledVol, 0);
    EXPECT_EQ(e.SumDPST5Vol, 10);
    EXPECT_EQ(e.SumDPS_T5Value, 10.0);
  }
}

TEST_F(ChartSums, ANullSymbolPointerIsSkippedAndTheRestFilled) {
  ChartSumRec rec{};
  int32_t count = 1;
  ASSERT_EQ(TalvexChartSumValuesAllRecs(&rec, 10, 13, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rec.Symbol, nullptr);
  expectRow(rec, m_rows[0]);
}

TEST_F(ChartSums, RangesWithoutPriceDatesGiveNoRows) {
  for (const auto& [from, to] : {std::pair{14.0, 19.0}, std::pair{13.0, 10.0}}) {
    SCOPED_TRACE(from);
    int32_t count = -7;
    ASSERT_EQ(TalvexChartSumValuesAllRecs(nullptr, from, to, &count), 0);
    EXPECT_EQ(count, 0);
    HostRows host(2);
    count = 2;
    ASSERT_EQ(TalvexChartSumValuesAllRecs(host.rows.data(), from, to, &count), 0);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(ChartSums, WithoutACountOrADatabaseObjectNothingRuns) {
  ChartSumRec rec{};
  EXPECT_EQ(TalvexChartSumValuesAllRecs(&rec, 10, 13, nullptr), -1);
  EXPECT_EQ(TalvexChartSumValuesAllRecs(nullptr, 10, 13, nullptr), -1);
  CloseDB();
  int32_t count = 4;
  EXPECT_EQ(TalvexChartSumValuesAllRecs(nullptr, 10, 13, &count), -1);
  EXPECT_EQ(count, 4);
}

// A symbol's trades are added in the order they happened, by date, then ID,
// whatever order they were stored in: 0.2 + 0.3 + 0.1 is 0.6, where the
// same three in another order would give 0.6000000000000001 (a query whose
// plan meets them through an index on the trade type does).
using ChartSumOrder = talvexa::test::DatabaseTest;

TEST_F(ChartSumOrder, EachSymbolsTradesAreAddedByDateThenID) {
  struct Case {
    const char* name;
    const char* trades;  // (Symbol, TradeType, Volume, price, TradeDate)
    double ChartSumRec::*sum;
  };
  const Case cases[] = {
      {"sales stored in date order", "('A',2,1,0.2,1),('A',2,1,0.3,2),('A',2,1,0.1,3)", &ChartSumRec::SumSoledValue},
      {"sales stored out of date order", "('A',2,1,0.1,3),('A',2,1,0.2,1),('A',2,1,0.3,2)",
       &ChartSumRec::SumSoledValue},
      {"sales of one date, by ID", "('A',2,1,0.2,1),('A',2,1,0.3,1),('A',2,1,0.1,1)", &ChartSumRec::SumSoledValue},
      {"type-5 payouts stored out of date order", "('A',5,1,0.1,3),('A',5,1,0.2,1),('A',5,1,0.3,2)",
       &ChartSumRec::SumDPS_T5Value},
      {"type-6 payouts stored out of date order", "('A',6,1,0.1,3),('A',6,1,0.2,1),('A',6,1,0.3,2)",
       &ChartSumRec::SumDPS_T6Value},
  };
  const double inOrder = (0.2 + 0.3) + 0.1;
  ASSERT_NE(inOrder, (0.1 + 0.2) + 0.3);  // the fixture tells the orders apart
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM tblSaleBuyList; DELETE FROM tblPrices; INSERT INTO tblPrices VALUES ('A', 5, 1);");
    exec(std::string("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TradeDate) VALUES ") + c.trades +
         ";");
    ChartSumRec rec{};
    int32_t count = 1;
    ASSERT_EQ(TalvexChartSumValuesAllRecs(&rec, 0, 10, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(talvexa::test::sameBits("sum", rec.*c.sum, inOrder));
  }
}

TEST_F(ChartSums, AMissingTableAnswersTheEngineCodeAndLeavesTheCount) {
  exec("DROP TABLE tblPrices;");
  int32_t count = 4;
  EXPECT_EQ(TalvexChartSumValuesAllRecs(nullptr, 10, 13, &count), SQLITE_ERROR);
  EXPECT_EQ(count, 4);
}

}  // namespace
