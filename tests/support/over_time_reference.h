// The over-time reports built the straightforward way, as references for
// the library's carried-forward ones: the daily chart from one holdings
// report per day, and the chart sums from their grouped query with the
// average-cost rule replayed from the first trade for every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "holdings.h"
#include "sqlite3.h"
#include "talvexa_core.h"
#include "value_rules.h"

namespace talvexa::test {

// The chart sums' query: every traded symbol paired with every price date
// of @FromDate..@ToDate (TPrice), the symbol's buys, sales and payouts up
// to each date (T1), and their sums per date and symbol (TSum). The type-6
// part of T1 names its rows by the plain symbol, like the other three
// parts: TSum joins T1 to TPrice on the symbol, so a row under any other
// name (a prefixed "profit" name, say) would never meet its symbol's price
// row and its payouts would be lost from SumDPST6Vol and SumDPS_T6Value.
// 2515 characters with five tabs, ending with one blank.
//
// TSum's HAVING names SumBuyVol, SumSoledVol, SumDPST5Vol and SumDPST6Vol,
// which the engine takes as T1's columns rather than TSum's sums: it tests
// the first T1 row of each group (buys, then sales, then payouts). The
// library keeps a group when any of its four sums is not 0, so the two
// differ where that first row's volume is 0 and a later one's is not (a
// buy of no shares beside a sale, say); the histories compared with this
// query hold none such.
inline const char16_t kChartSumQuery[] =
    u"WITH TPrice AS ( SELECT crossTbl.*, tblPrices.ClosePrice FROM (SELECT tds.TDate, sbs.Symbol FROM "
    u"(SELECT DISTINCT Symbol FROM tblSaleBuyList) AS sbs INNER JOIN (SELECT DISTINCT TDate FROM tblPrices "
    u"WHERE @FromDate <= tblPrices.TDate AND tblPrices.TDate <= @ToDate) AS tds ) AS crossTbl LEFT JOIN "
    u"tblPrices ON crossTbl.Symbol == tblPrices.Symbol AND crossTbl.TDate == tblPrices.TDate), T1 AS ( "
    u" SELECT t1.Symbol, TPrice.TDate, total(Volume) AS SumBuyVol, total(Volume * price) AS SumBuyValue, "
    u"total(TotalCommision) AS TotalBuyCommision, \t\t0 AS SumSoledVol, 0 AS SumSoledValue, 0 AS TotalSelCommision, "
    u"0 AS SumDPST5Vol, 0 AS DPS_T5_Value, 0 AS SumDPST6Vol, 0 AS DPS_T6_Value  FROM tblSaleBuyList t1 "
    u"INNER JOIN TPrice ON t1.Symbol == TPrice.Symbol AND t1.TradeDate <= TPrice.TDate  WHERE (TradeType "
    u"== 1 OR TradeType == 3 OR TradeType == 4) GROUP BY t1.Symbol, TPrice.TDate UNION ALL  SELECT t1.Symbol, "
    u"TPrice.TDate, 0, 0, 0, total(Volume) AS SumSoledVol, total(Volume * price) AS SumSoledValue, total(TotalCommision) "
    u"AS TotalSelCommision, 0, 0, 0, 0  FROM tblSaleBuyList t1 INNER JOIN TPrice ON t1.Symbol == TPrice.Symbol "
    u"AND t1.TradeDate <= TPrice.TDate  WHERE (TradeType == 2) GROUP BY t1.Symbol, TPrice.TDate UNION "
    u"ALL  SELECT t1.Symbol, TPrice.TDate, 0, 0, 0, 0, 0, 0, total(Volume) AS SumDPST5Vol, total(Volume "
    u"* price) AS DPS_T5_Value, 0, 0  FROM tblSaleBuyList t1 INNER JOIN TPrice ON t1.Symbol == TPrice.Symbol "
    u"AND t1.TradeDate <= TPrice.TDate  WHERE (TradeType == 5) GROUP BY t1.Symbol, TPrice.TDate UNION "
    u"ALL  SELECT t1.Symbol AS Symbol, TPrice.TDate, 0, 0, 0, 0, 0, 0, 0, 0, total(Volume) AS SumDPST6Vol, "
    u"total(Volume * price) AS DPS_T6_Value  FROM tblSaleBuyList t1 INNER JOIN TPrice ON t1.Symbol == "
    u"TPrice.Symbol AND t1.TradeDate <= TPrice.TDate  WHERE (TradeType == 6) GROUP BY t1.Symbol, TPrice.TDate), "
    u"TSum AS (  SELECT T1.Symbol, T1.TDate, sum(SumBuyVol) AS SumBuyVol, sum(SumBuyValue) AS SumBuyValue, "
    u"sum(TotalBuyCommision) AS SumTotalBuyCommision, \t sum(SumSoledVol) AS SumSoledVol, sum(SumSoledValue) "
    u"AS SumSoledValue, sum(TotalSelCommision) AS SumTotalSelCommision, \t sum((SumBuyVol - SumSoledVol) "
    u"* TPrice.ClosePrice) AS TotalRemainDayValue, sum(T1.SumDPST5Vol) AS SumDPST5Vol, \t sum(T1.DPS_T5_Value) "
    u"AS SumDPS_T5Value, sum(T1.SumDPST6Vol) AS SumDPST6Vol, sum(T1.DPS_T6_Value) AS SumDPS_T6Value  FROM "
    u"T1 INNER JOIN TPrice ON TPrice.Symbol == T1.Symbol AND T1.TDate == TPrice.TDate   GROUP BY T1.TDate, "
    u"T1.Symbol HAVING SumBuyVol != 0 OR SumSoledVol != 0 OR SumDPST5Vol != 0 OR SumDPST6Vol != 0) ";
inline const char16_t kChartSumCountTail[] = u"SELECT count(TSum.TDate) FROM TSum; ";
inline const char16_t kChartSumRowTail[] = u"SELECT * FROM TSum ORDER BY TDate, Symbol; ";

// One chart point per day from start to end, each from TalvexUpToRecs on
// that day with room for every holding.
inline std::vector<ChartPointRec> referenceChart(double start, double end) {
  std::vector<ChartPointRec> points;
  const auto days = static_cast<int32_t>(end - start);
  for (int32_t d = 0; d <= days; ++d) {
    const double day = start + static_cast<double>(d);
    int32_t count = 0;
    EXPECT_EQ(TalvexUpToRecs(nullptr, day, &count), 0);
    std::vector<HoldingRec> holdings(static_cast<size_t>(count) + 1);  // Symbol pointers null
    count = static_cast<int32_t>(holdings.size());
    EXPECT_EQ(TalvexUpToRecs(holdings.data(), day, &count), 0);
    ChartPointRec point{};
    point.Date = day;
    for (int32_t i = 0; i < count; ++i) {
      const HoldingRec& h = holdings[static_cast<size_t>(i)];
      point.SumRemain += h.Remain;
      point.CostValue += h.Remain * h.CostPrice + h.Commission;
      point.MarketValue += h.Remain * h.ClosePrice;
    }
    points.push_back(point);
  }
  return points;
}

// A chart-sum row with the symbol it names.
struct ReferenceChartSum {
  std::u16string symbol;
  ChartSumRec rec;
};

// The chart sums of the range: the query's rows, each with the rule
// replayed from the first trade up to its date; `count` receives what the
// count tail answers.
//
// Both sides add each symbol's trades by date, then ID. The library does
// so whatever the engine's plan. The query's total()s meet the trades in
// the order of the plan the engine takes, and a sum of fractions follows
// that order in its last bits. With automatic indexes off, every part of T1
// searches the symbol-and-date index and meets the trades by date, then
// ID, so the reference turns them off for its query and the comparison
// holds bit for bit. The engine's default plan builds an automatic index on
// TradeType for the sales and payouts and meets their trades in the order
// of that index: three sales of 1 share at 0.2, 0.3 and 0.1 on days 1 to 3
// then sum to 0.6000000000000001, where the library, in the order of the
// trades, gives 0.6.
inline std::vector<ReferenceChartSum> referenceChartSums(sqlite3* connection, double from, double to,
                                                         int32_t& count) {
  EXPECT_EQ(sqlite3_exec(connection, "PRAGMA automatic_index = OFF;", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto run = [&](const char16_t* tail, auto&& row) {
    const std::u16string sql = std::u16string(kChartSumQuery) + tail;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare16_v2(connection, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection);
    sqlite3_bind_double(statement, 1, from);
    sqlite3_bind_double(statement, 2, to);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    EXPECT_EQ(rc, SQLITE_DONE);
    sqlite3_finalize(statement);
  };
  count = -1;
  run(kChartSumCountTail, [&](sqlite3_stmt* s) { count = sqlite3_column_int(s, 0); });
  std::vector<ReferenceChartSum> rows;
  CFinalTalvexUpTo rule(connection);
  run(kChartSumRowTail, [&](sqlite3_stmt* s) {
    ReferenceChartSum r{};
    const auto* symbol = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
    if (symbol != nullptr) r.symbol = symbol;
    ChartSumRec& rec = r.rec;
    rec.TDate = sqlite3_column_double(s, 1);
    rec.SumBuyVol = sqlite3_column_int(s, 2);
    rec.SumBuyValue = sqlite3_column_double(s, 3);
    rec.CostPrice = rule.CalcFinalCostPrice(symbol, &rec.Commission, nullptr, rec.TDate);
    rec.SumTotalBuyCommision = sqlite3_column_double(s, 4);
    rec.SumSoledVol = sqlite3_column_int(s, 5);
    rec.SumSoledValue = sqlite3_column_double(s, 6);
    rec.SumTotalSelCommision = sqlite3_column_double(s, 7);
    rec.TotalRemainDayValue = sqlite3_column_double(s, 8);
    rec.SumDPST5Vol = sqlite3_column_int(s, 9);
    rec.SumDPS_T5Value = sqlite3_column_double(s, 10);
    rec.SumDPST6Vol = sqlite3_column_int(s, 11);
    rec.SumDPS_T6Value = sqlite3_column_double(s, 12);
    rows.push_back(r);
  });
  EXPECT_EQ(sqlite3_exec(connection, "PRAGMA automatic_index = ON;", nullptr, nullptr, nullptr), SQLITE_OK);
  return rows;
}

}  // namespace talvexa::test
