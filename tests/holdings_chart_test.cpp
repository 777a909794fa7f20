// The daily holdings chart: one point per day, summed over that day's
// holdings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "talvexa_test.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Point {
  double date;
  int32_t remain;
  double cost;
  double market;
};

// A: 100 at 10 (commission 4) on day 10, 100 at 20 (6) on day 12, a sale
// of 50 on day 12.5. B: 10 at 5 (1) on day 11. C: a sale of 30 on day 11
// with nothing held (short, no price). Prices: A 11 on day 10 and 18 on
// day 12; B 6 on day 11.
class HoldingsChart : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
         " ('A', 1, 100, 10, 4, 10, 1), ('A', 1, 100, 20, 6, 12, 1), ('A', 2, 50, 25, 3, 12.5, 1),"
         " ('B', 1, 10, 5, 1, 11, 1), ('C', 2, 30, 7, 1, 11, 1);"
         "INSERT INTO tblPrices VALUES ('A', 10, 11), ('A', 12, 18), ('B', 11, 6);");
  }

  // Day 10: A 100 shares, 100*10 + 4, 100*11.
  // Day 11: A as on day 10; B 10*5 + 1, 10*6; C -30 shares at cost 0.
  // Day 12: A 200 shares at (1000 + 2000) / 200 = 15: 200*15 + 10, 200*18.
  const std::vector<Point> m_points = {
      {10, 100, 1004, 1100},
      {11, 80, 1004 + 51, 1100 + 60},
      {12, 180, 3010 + 51, 3600 + 60},
  };
};

void expectPoint(const ChartPointRec& p, const Point& e) {
  EXPECT_EQ(p.Date, e.date);
  EXPECT_EQ(p.SumRemain, e.remain);
  EXPECT_DOUBLE_EQ(p.CostValue, e.cost);
  EXPECT_DOUBLE_EQ(p.MarketValue, e.market);
}

TEST_F(HoldingsChart, RunsTheWholeDaysOfTheRangeUpToTheCapacity) {
  struct Case {
    const char* name;
    double start;
    double end;
    int32_t capacity;
    bool withArray;
    int32_t done;
    int32_t answer;
    size_t firstPoint;  // of m_points
  };
  const Case cases[] = {
      {"end 2.5 days after the start: days 0, 1 and 2", 10, 12.5, 10, true, 3, 0, 0},
      {"end equal to the start: one point", 11, 11, 10, true, 1, 0, 1},
      {"end before the start: no day", 12, 10, 10, true, 0, 0, 0},
      {"capacity equal to the days: one short, still 0", 10, 12.5, 2, true, 2, 0, 0},
      {"capacity below the days: cut short", 10, 12.5, 1, true, 1, -1, 0},
      {"capacity 0", 10, 12.5, 0, true, 0, -1, 0},
      {"a null array runs the days and writes nothing", 10, 12.5, 10, false, 3, 0, 0},
      {"an end that is not a number runs no day", 10, kNaN, 10, true, 0, -1, 0},
      {"an infinite range runs no day", 10, kInf, 10, true, 0, -1, 0},
      {"an end infinitely before the start runs no day", 10, -kInf, 10, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChartPointRec> points(12, ChartPointRec{-1, -1, -1, -1});
    int32_t count = c.capacity;
    EXPECT_EQ(TalvexUpToAllRecs(c.withArray ? points.data() : nullptr, c.start, c.end, &count), c.answer);
    EXPECT_EQ(count, c.done);
    for (size_t i = 0; i < points.size(); ++i) {
      if (c.withArray && static_cast<int32_t>(i) < c.done) {
        expectPoint(points[i], m_points[c.firstPoint + i]);
      } else {
        EXPECT_EQ(points[i].SumRemain, -1) << "point " << i << " written";
      }
    }
  }
}

TEST_F(HoldingsChart, AFractionalStartTakesEachDayAtTheStartPlusItsIndex) {
  // Days 10.5 and 11.5: A as on day 10 and B and C as on day 11 (day 12's
  // trades come later).
  std::vector<ChartPointRec> points(2);
  int32_t count = 2;
  ASSERT_EQ(TalvexUpToAllRecs(points.data(), 10.5, 11.5, &count), 0);
  ASSERT_EQ(count, 2);
  expectPoint(points[0], {10.5, 100, 1004, 1100});
  expectPoint(points[1], {11.5, 80, 1055, 1160});
}

TEST_F(HoldingsChart, ADaySumsEveryHoldingBeyondAHundredAndTwentyEight) {
  exec("DELETE FROM tblSaleBuyList; DELETE FROM tblPrices;");
  std::string trades = "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, "
                       "AccountID) VALUES ";
  std::string prices = "INSERT INTO tblPrices VALUES ";
  for (int s = 0; s < 130; ++s) {
    const std::string symbol = "'S" + std::to_string(s) + "'";
    trades += (s > 0 ? ", (" : "(") + symbol + ", 1, 2, 3, 0.5, 1, 1)";
    prices += (s > 0 ? ", (" : "(") + symbol + ", 1, 4)";
  }
  exec(trades + ";" + prices + ";");
  ChartPointRec point{};
  int32_t count = 1;
  ASSERT_EQ(TalvexUpToAllRecs(&point, 1, 1, &count), 0);
  ASSERT_EQ(count, 1);
  expectPoint(point, {1, 130 * 2, 130 * (2 * 3 + 0.5), 130 * 2 * 4});
}

TEST_F(HoldingsChart, ACountIsNeededAndADatabaseObjectForAnyDay) {
  ChartPointRec point{};
  EXPECT_EQ(TalvexUpToAllRecs(&point, 10, 12, nullptr), -1);
  CloseDB();
  int32_t count = 5;
  EXPECT_EQ(TalvexUpToAllRecs(&point, 10, 12, &count), -1);  // the first day fails
  EXPECT_EQ(count, 0);
  count = 5;
  EXPECT_EQ(TalvexUpToAllRecs(&point, 10, 10, &count), 0);  // 0 days done of 0
  EXPECT_EQ(count, 0);
}

}  // namespace
