// The daily chart and the chart sums carry every symbol's sums and replay
// state from day to day; on random histories they must give what one
// holdings report per day and one replay per row give, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "over_time_reference.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::sameBits;
using talvexa::test::utf8;

constexpr double kBase = 1000;

// A small random generator of our own, the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint32_t below(uint32_t bound) {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(m_state >> 33) % bound;
  }
  // A value with a fraction that doubles do not hold exactly.
  double fraction(uint32_t whole) { return below(whole) + below(1000) / 1000.0 + 0.1; }

 private:
  uint64_t m_state;
};

class CarriedReports : public talvexa::test::DatabaseTest {
 protected:
  // Trades of several symbols (one with a quote, one without prices, and
  // some without a symbol) of all six types, sales that go short, dates
  // and prices with fractions, now and then some odd stored values; prices
  // on scattered dates, some NULL, and a price-only symbol that adds price
  // dates of its own.
  void fill(uint64_t seed) {
    exec("DELETE FROM tblSaleBuyList; DELETE FROM tblPrices; BEGIN;");
    Random random(seed);
    const char16_t* symbols[] = {u"A", u"B'Q", u"C", u"D", nullptr};
    sqlite3_stmt* trade = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection(),
                                 "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision,"
                                 " TradeDate, AccountID) VALUES (?, ?, ?, ?, ?, ?, 1)",
                                 -1, &trade, nullptr),
              SQLITE_OK);
    const int trades = 80 + static_cast<int>(random.below(80));
    for (int i = 0; i < trades; ++i) {
      const char16_t* symbol = symbols[random.below(seed % 3 == 0 ? 5 : 4)];
      const uint32_t pick = random.below(100);
      const int type = pick < 40 ? 1 : pick < 70 ? 2 : pick < 78 ? 3 : pick < 84 ? 4 : pick < 92 ? 5 : 6;
      if (symbol != nullptr) {
        sqlite3_bind_text16(trade, 1, symbol, -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(trade, 1);
      }
      sqlite3_bind_int(trade, 2, type);
      sqlite3_bind_int(trade, 3, static_cast<int>(random.below(400)));
      sqlite3_bind_double(trade, 4, random.fraction(90));
      sqlite3_bind_double(trade, 5, random.fraction(7));
      // Dates in quarters of a day, and some with fractions of their own.
      const double date = kBase + random.below(240) / 4.0 + (random.below(4) == 0 ? random.fraction(1) : 0);
      sqlite3_bind_double(trade, 6, date);
      ASSERT_EQ(sqlite3_step(trade), SQLITE_DONE);
      sqlite3_reset(trade);
    }
    sqlite3_finalize(trade);
    if (seed % 4 == 1) {
      // Odd stored values count as the reports' queries count them: a real
      // or text type, NULL type, volume, price or commission, a real volume.
      exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID)"
           " VALUES ('A', 1.5, 10, 3, 1, 1005, 1), ('A', '2x', 5, 2, 1, 1006, 1), ('C', NULL, 5, 2, 1, 1007, 1),"
           " ('C', 1, NULL, 2, 1, 1008, 1), ('A', 2, 7, NULL, NULL, 1009.5, 1), ('C', 1, 2.5, 4.1, 0.5, 1010, 1),"
           " ('A', 5, 3, 2, NULL, 1011, 1), ('C', 6, NULL, 1, 0, 1012, 1), ('A', 'x', 1, 1, 1, 'day', 1);");
    }

    sqlite3_stmt* price = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection(), "INSERT OR REPLACE INTO tblPrices VALUES (?, ?, ?)", -1, &price, nullptr),
              SQLITE_OK);
    for (const char16_t* symbol : {u"A", u"B'Q", u"C", u"Z"}) {
      for (int i = 0; i < 25; ++i) {
        sqlite3_bind_text16(price, 1, symbol, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(price, 2, kBase - 5 + random.below(80) + (random.below(3) == 0 ? 0.5 : 0));
        if (random.below(8) == 0) {
          sqlite3_bind_null(price, 3);
        } else {
          sqlite3_bind_double(price, 3, random.fraction(100));
        }
        ASSERT_EQ(sqlite3_step(price), SQLITE_DONE);
        sqlite3_reset(price);
      }
    }
    sqlite3_finalize(price);
    exec("COMMIT;");
  }

  // The daily chart of the range, point for point as one holdings report
  // per day gives it.
  static void expectChartAsReference(double start, double end) {
    SCOPED_TRACE("chart from " + std::to_string(start));
    const std::vector<ChartPointRec> expected = talvexa::test::referenceChart(start, end);
    std::vector<ChartPointRec> points(expected.size() + 2);
    int32_t count = static_cast<int32_t>(points.size());
    ASSERT_EQ(TalvexUpToAllRecs(points.data(), start, end, &count), 0);
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    for (size_t d = 0; d < expected.size(); ++d) {
      SCOPED_TRACE(d);
      EXPECT_TRUE(sameBits("date", points[d].Date, expected[d].Date));
      EXPECT_EQ(points[d].SumRemain, expected[d].SumRemain);
      EXPECT_TRUE(sameBits("cost value", points[d].CostValue, expected[d].CostValue));
      EXPECT_TRUE(sameBits("market value", points[d].MarketValue, expected[d].MarketValue));
    }
  }

  // The chart sums of the range, count and rows as the grouped query gives
  // them; answers the number of rows.
  static size_t expectChartSumsAsReference(double from, double to) {
    SCOPED_TRACE("chart sums from " + std::to_string(from));
    int32_t expectedCount = 0;
    const std::vector<talvexa::test::ReferenceChartSum> expected =
        talvexa::test::referenceChartSums(connection(), from, to, expectedCount);
    EXPECT_EQ(expectedCount, static_cast<int32_t>(expected.size()));

    int32_t count = -7;
    EXPECT_EQ(TalvexChartSumValuesAllRecs(nullptr, from, to, &count), 0);
    EXPECT_EQ(count, expectedCount);

    std::vector<talvexa::test::TextBuffer<18>> symbols(expected.size() + 1);
    std::vector<ChartSumRec> rows(expected.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Symbol = symbols[i].data;
    count = static_cast<int32_t>(rows.size());
    EXPECT_EQ(TalvexChartSumValuesAllRecs(rows.data(), from, to, &count), 0);
    EXPECT_EQ(count, expectedCount);
    if (count != static_cast<int32_t>(expected.size())) return expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
      const ChartSumRec& a = rows[i];
      const ChartSumRec& e = expected[i].rec;
      SCOPED_TRACE(utf8(expected[i].symbol) + " on " + std::to_string(e.TDate));
      EXPECT_EQ(symbols[i].str(), expected[i].symbol);
      EXPECT_TRUE(sameBits("TDate", a.TDate, e.TDate));
      EXPECT_EQ(a.SumBuyVol, e.SumBuyVol);
      EXPECT_TRUE(sameBits("SumBuyValue", a.SumBuyValue, e.SumBuyValue));
      EXPECT_TRUE(sameBits("SumTotalBuyCommision", a.SumTotalBuyCommision, e.SumTotalBuyCommision));
      EXPECT_TRUE(sameBits("CostPrice", a.CostPrice, e.CostPrice));
      EXPECT_TRUE(sameBits("Commission", a.Commission, e.Commission));
      EXPECT_EQ(a.SumSoledVol, e.SumSoledVol);
      EXPECT_TRUE(sameBits("SumSoledValue", a.SumSoledValue, e.SumSoledValue));
      EXPECT_TRUE(sameBits("SumTotalSelCommision", a.SumTotalSelCommision, e.SumTotalSelCommision));
      EXPECT_TRUE(sameBits("TotalRemainDayValue", a.TotalRemainDayValue, e.TotalRemainDayValue));
      EXPECT_EQ(a.SumDPST5Vol, e.SumDPST5Vol);
      EXPECT_TRUE(sameBits("SumDPS_T5Value", a.SumDPS_T5Value, e.SumDPS_T5Value));
      EXPECT_EQ(a.SumDPST6Vol, e.SumDPST6Vol);
      EXPECT_TRUE(sameBits("SumDPS_T6Value", a.SumDPS_T6Value, e.SumDPS_T6Value));
    }
    return expected.size();
  }
};

TEST_F(CarriedReports, TheChartIsTheSumOfOneHoldingsReportPerDay) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    fill(seed);
    expectChartAsReference(kBase - 3.75 + static_cast<double>(seed % 4) * 0.3, kBase + 65.5);
  }
}

TEST_F(CarriedReports, TheChartSumsAreTheGroupedQueryWithOneReplayPerRow) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    fill(seed);
    const size_t rows = expectChartSumsAsReference(kBase + 2.5, kBase + 55 + static_cast<double>(seed % 3));
    EXPECT_GT(rows, 20u);  // the history gives something to compare
  }
}

// Small histories of what random ones seldom hold, each against the same
// prices: A on days 1, 2 and 3 (NULL on day 3), B on day 2, '' on day 1, a
// on day 2, Z (never traded) on day 4, Q only on day 9.
TEST_F(CarriedReports, SmallHistoriesOfEveryKindGiveWhatTheQueriesGive) {
  struct Case {
    const char* name;
    const char* trades;  // (Symbol, TradeType, Volume, price, TotalCommision, TradeDate)
  };
  const Case cases[] = {
      {"trades of one date in ID order", "('A',1,100,10,1,1),('A',2,50,12,1,1),('A',1,30,11,1,1),('A',5,10,1,1,1),"
                                         "('A',2,200,9,1,1)"},
      {"short, still short, then covered", "('A',2,100,10,1,1),('A',1,50,12,1,2),('A',1,80,11,1,3),('A',5,10,1,1,3)"},
      {"payouts while flat and while short", "('A',5,10,2,1,1),('A',2,30,3,1,2),('A',5,5,1,1,2),('A',1,40,4,1,3)"},
      {"type-6 payouts only, and beside a buy", "('A',6,100,10,1,1),('B',1,10,3,1,1),('B',6,10,0.5,0,2)"},
      {"trades without a symbol", "(NULL,1,100,10,1,1),('A',1,50,12,1,2),(NULL,2,30,11,1,3),(NULL,5,3,1,0,3)"},
      {"a symbol without prices in the range", "('Q',1,100,10,1,1),('A',1,50,12,1,2)"},
      {"the empty symbol and symbols that differ in case", "('',1,10,3,1,1),('a',1,10,3,1,1),('A',1,5,4,1,2)"},
      {"dates as text", "('A',1,100,10,1,'x'),('A',1,50,12,1,2),('A',1,7,12,1,'2'),('A',2,7,12,1,'1.5')"},
      {"NULL and text volumes, NULL prices", "('A',1,NULL,10,1,1),('A',1,'abc',3,1,1),('A',1,10,NULL,1,1),"
                                             "('A',1,5,4,1,2),('A',2,5,NULL,NULL,2)"},
      {"real volumes", "('A',1,10.7,3,1,1),('A',2,5.5,4,1,2)"},
      {"volumes beyond 32 bits", "('A',1,2000000000,3,1,1),('A',1,2000000000,4,1,2),('A',2,5000000000,1,1,3)"},
      {"types as text, real, blob and beyond 32 bits", "('A','1',10,3,1,1),('A',1.0,10,3,1,1),('A',x'01',10,3,1,1),"
                                                        "('A',4294967297,10,3,1,1),('A',2.0,5,4,1,2)"},
      {"values that overflow to infinity", "('A',1,10,1e308,1,1),('A',1,10,1e308,1,2),('A',2,5,4,1,2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM tblSaleBuyList; DELETE FROM tblPrices;");
    exec(std::string("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate) VALUES ") +
         c.trades + ";");
    exec("INSERT INTO tblPrices VALUES ('A',1,11),('A',2,12),('A',3,NULL),('B',2,5),('Z',4,1),('',1,3),('a',2,7),"
         "('Q',9,1);");
    expectChartAsReference(0, 5);
    expectChartAsReference(0.5, 4.7);
    expectChartSumsAsReference(0, 10);
    expectChartSumsAsReference(1.5, 3);
  }
}

TEST(ChartSumQuery, DiffersFromTheGivenTextOnlyByTheTypeSixName) {
  const std::u16string query = talvexa::test::kChartSumQuery;
  const std::u16string given = u"PRINTF(\"\u0633\u0648\u062F %q\", t1.Symbol)";
  EXPECT_EQ(query.size(), 2533 - given.size() + std::u16string(u"t1.Symbol").size());
  EXPECT_EQ(std::count(query.begin(), query.end(), u'\t'), 5);
  EXPECT_EQ(query.back(), u' ');
  EXPECT_EQ(std::u16string(talvexa::test::kChartSumCountTail).size(), 36u);
  EXPECT_EQ(std::u16string(talvexa::test::kChartSumRowTail).size(), 43u);
}

}  // namespace
