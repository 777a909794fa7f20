// The change between two dates: the cursor over one row per symbol.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::u16;
using talvexa::test::utf8;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kProfit = "\xD8\xB3\xD9\x88\xD8\xAF ";  // the payout rows' prefix and its blank

struct Expected {
  std::string symbol;
  int32_t iRemain;
  double costFrom;
  int32_t buyVol;
  double buyValue, commissionFrom;
  int32_t soldVol;
  double soldValue;
  int32_t fRemain;
  double commissionTo, costTo, closePrice;
  int32_t payout5Vol;
  double payout5Value;
  int32_t payout6Vol;
  double payout6Value;
};

struct HostChange {
  TextBuffer<18> symbol;
  ChangeFromToRec rec{};
  HostChange() { rec.Symbol = symbol.data; }
};

void expectChange(const ChangeFromToRec& r, const Expected& e) {
  EXPECT_EQ(r.IRemain, e.iRemain);
  EXPECT_EQ(r.BuyVol, e.buyVol);
  EXPECT_DOUBLE_EQ(r.BuyValue, e.buyValue);
  EXPECT_EQ(r.SoledVol, e.soldVol);
  EXPECT_DOUBLE_EQ(r.SoledValue, e.soldValue);
  EXPECT_EQ(r.FRemain, e.fRemain);
  EXPECT_DOUBLE_EQ(r.ClosePrice, e.closePrice);
  EXPECT_EQ(r.SumDPST5Vol, e.payout5Vol);
  EXPECT_DOUBLE_EQ(r.DPS_T5Value, e.payout5Value);
  EXPECT_EQ(r.SumDPST6Vol, e.payout6Vol);
  EXPECT_DOUBLE_EQ(r.DPS_T6Value, e.payout6Value);
  EXPECT_DOUBLE_EQ(r.CommissionFrom, e.commissionFrom);
  EXPECT_DOUBLE_EQ(r.CommissionTo, e.commissionTo);
  for (const auto& [actual, expected] : {std::pair{r.CostPriceFrom, e.costFrom}, std::pair{r.CostPriceTo, e.costTo}}) {
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
      EXPECT_DOUBLE_EQ(actual, expected);
    }
  }
}

// A: 100 bought at 10 (commission 4) and a type-5 payout of 100 at 1 on
// the start date 10, 50 bought at 20 (2) on day 15, 30 sold at 25 (3) on
// day 18, a type-6 payout of 120 at 0.5 on the end date 20. B'Q: 10 bought
// at 3 (0.3) on day 5, a type-6 payout of 10 at 2 on day 12. C: bought and
// sold out before the start. Trades without a symbol: 5 at 4 (1) on day 12.
// Prices of A: 21 on day 14, 24 on day 19, 30 on day 22 (after the end).
class ChangeReport : public talvexa::test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) VALUES"
         " ('A', 1, 100, 10, 4, 10, 1), ('A', 5, 100, 1, 0, 10, 1), ('A', 1, 50, 20, 2, 15, 1),"
         " ('A', 2, 30, 25, 3, 18, 1), ('A', 6, 120, 0.5, 0, 20, 1),"
         " ('B''Q', 1, 10, 3, 0.3, 5, 1), ('B''Q', 6, 10, 2, 0, 12, 1),"
         " ('C', 1, 10, 3, 1, 3, 1), ('C', 2, 10, 4, 1, 4, 1), (NULL, 1, 5, 4, 1, 12, 1);"
         "INSERT INTO tblPrices VALUES ('A', 14, 21), ('A', 19, 24), ('A', 22, 30);");
  }

  // Walks the report from a reset to 101 with the same dates.
  std::vector<std::pair<std::string, ChangeFromToRec>> walk(double from, double to) {
    EXPECT_EQ(ResetTalvexUpToStmt(), 0);
    std::vector<std::pair<std::string, ChangeFromToRec>> rows;
    for (;;) {
      HostChange h;
      const int32_t rc = TalvexChangeFromToRec(&h.rec, from, to);
      if (rc == SQLITE_DONE) break;
      EXPECT_EQ(rc, 0);
      if (rc != 0) break;
      rows.emplace_back(utf8(h.symbol.data), h.rec);
    }
    EXPECT_EQ(ResetTalvexUpToStmt(), 0);
    return rows;
  }

  // A up to day 10: 100 at 10 less the payout: (100*10 - 100*1) / 100 = 9,
  // commission 4. Up to day 20: (100*9 + 50*20) / 150, the commission 4 + 2
  // scaled by the sale to (6 / 150) * 120.
  const double m_costA20 = (100.0 * 9 + 50.0 * 20) / 150;
  const double m_commissionA20 = (6.0 / 150) * 120;
};

TEST_F(ChangeReport, ListsHoldingsBuysSalesAndPayoutsOfThePeriod) {
  // Buy values include their commission, sale values deduct it. The rows
  // without a symbol show the empty text and take their cost from the
  // values; the payout rows carry only their payouts.
  const std::vector<Expected> expected = {
      {"", 0, 21.0 / 5, 5, 21, 0, 0, 0, 5, 0, kNaN, 0, 0, 0, 0, 0},
      {"A", 100, 9, 50, 1002, 4, 30, 747, 120, m_commissionA20, m_costA20, 24, 100, 100, 0, 0},
      {"B'Q", 10, 3, 0, 0, 0.3, 0, 0, 10, 0.3, 3, 0, 0, 0, 0, 0},
      {kProfit + "A", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 60},
      {kProfit + "B''Q", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20},
  };
  const auto rows = walk(10, 20);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].symbol);
    EXPECT_EQ(rows[i].first, expected[i].symbol);
    expectChange(rows[i].second, expected[i]);
  }
}

TEST_F(ChangeReport, AStartAfterTheEndGivesNegativeMovementsAndNoPayouts) {
  const auto rows = walk(20, 10);
  ASSERT_EQ(rows.size(), 3u);  // no payout rows
  EXPECT_EQ(rows[1].first, "A");
  expectChange(rows[1].second, {"A", 120, m_costA20, -50, -1002, m_commissionA20, -30, -747, 100, 4, 9, 0, 0, 0, 0, 0});
}

TEST_F(ChangeReport, ANewDateMidWalkMovesOnlyTheCostFigures) {
  HostChange first;
  ASSERT_EQ(TalvexChangeFromToRec(&first.rec, 10, 20), 0);  // the row without a symbol
  HostChange second;
  ASSERT_EQ(TalvexChangeFromToRec(&second.rec, 20, 10), 0);
  EXPECT_EQ(utf8(second.symbol.data), "A");
  // The rows of days 10 to 20, the cost figures of 20 (from) and 10 (to).
  expectChange(second.rec, {"A", 100, m_costA20, 50, 1002, m_commissionA20, 30, 747, 120, 4, 9, 24, 100, 100, 0, 0});
}

TEST_F(ChangeReport, SharesItsCursorWithTheHoldingsAtADate) {
  // Whichever walk prepared the cursor, the other steps it and reads its
  // columns by position; the cost figures follow the dates of the call.
  TextBuffer<32> holdingSymbol;
  HoldingRec holding{};
  holding.Symbol = holdingSymbol.data;
  ASSERT_EQ(ResetTalvexUpToStmt(), 0);
  ASSERT_EQ(TalvexUpToRec(&holding, 20), 0);  // the holding without a symbol
  HostChange change;
  ASSERT_EQ(TalvexChangeFromToRec(&change.rec, 10, 20), 0);
  EXPECT_EQ(utf8(change.symbol.data), "A");
  // Remain, the date of the last price and the carried commission; the
  // holdings row has no further columns.
  expectChange(change.rec, {"A", 120, 9, 19, 6, 4, 0, 0, 0, m_commissionA20, m_costA20, 0, 0, 0, 0, 0});

  ASSERT_EQ(ResetTalvexUpToStmt(), 0);
  ASSERT_EQ(TalvexChangeFromToRec(&change.rec, 10, 20), 0);  // the row without a symbol
  ASSERT_EQ(TalvexUpToRec(&holding, 20), 0);
  EXPECT_EQ(utf8(holdingSymbol.data), "A");
  EXPECT_EQ(holding.Remain, 100);                    // IRemain
  EXPECT_DOUBLE_EQ(holding.CostPrice, m_costA20);    // up to the date of the call
  EXPECT_DOUBLE_EQ(holding.Commission, m_commissionA20);
  EXPECT_EQ(holding.ClosePrice, 0.0);                // ISumSoledValue
  EXPECT_EQ(holding.ClosePriceDate, 50.0);           // BuyVol
  EXPECT_EQ(ResetTalvexUpToStmt(), 0);
}

TEST_F(ChangeReport, ANullSymbolPointerIsSkippedAndTheRestFilled) {
  ChangeFromToRec rec{};
  ASSERT_EQ(TalvexChangeFromToRec(&rec, 10, 20), 0);
  ASSERT_EQ(TalvexChangeFromToRec(&rec, 10, 20), 0);
  EXPECT_EQ(rec.Symbol, nullptr);
  expectChange(rec, {"A", 100, 9, 50, 1002, 4, 30, 747, 120, m_commissionA20, m_costA20, 24, 100, 100, 0, 0});
}

TEST_F(ChangeReport, ANullRecordOrNoDatabaseObjectRunsNothing) {
  EXPECT_EQ(TalvexChangeFromToRec(nullptr, 10, 20), -1);
  EXPECT_EQ(g_pFinalTalvexUpTo, nullptr);
  HostChange h;
  ASSERT_EQ(TalvexChangeFromToRec(&h.rec, 10, 20), 0);
  EXPECT_EQ(h.symbol.str(), u"");  // the first row: nothing was consumed before
  EXPECT_EQ(TalvexChangeFromToRec(nullptr, 10, 20), -1);
  ASSERT_EQ(TalvexChangeFromToRec(&h.rec, 10, 20), 0);
  EXPECT_EQ(h.symbol.str(), u"A");
  CloseDB();
  EXPECT_EQ(TalvexChangeFromToRec(&h.rec, 10, 20), -1);
}

TEST_F(ChangeReport, AMissingTableFailsThePreparationUntilItIsBack) {
  exec("ALTER TABLE tblPrices RENAME TO tblPricesAway;");
  HostChange h;
  EXPECT_EQ(TalvexChangeFromToRec(&h.rec, 10, 20), SQLITE_ERROR);
  exec("ALTER TABLE tblPricesAway RENAME TO tblPrices;");
  EXPECT_EQ(TalvexChangeFromToRec(&h.rec, 10, 20), 0);  // prepared again
}

}  // namespace
