// The change between two dates: one row per symbol with the shares held at
// each date, the buys, sales and payouts between them and the average cost
// at each date. The cursor shares the slot of the holdings-at-a-date walk.
#include "globals.h"
#include "guard.h"
#include "holdings.h"
#include "talvexa_core.h"
#include "value_rules.h"

namespace {

constexpr size_t kSymbolCapacity = 18;  // the host's Symbol buffer

// Per symbol: buys and sales up to @FromDate and up to @ToDate, payouts of
// types 5 and 6 dated from @FromDate to @ToDate (type 6 on a row of its own
// under a prefixed name), and the close price of the latest price date up
// to @ToDate. Columns: 0 Symbol, 1 IRemain, 2 ISumBuyValue, 3
// ISumSoledValue, 4 BuyVol, 5 BuyValue, 6 SoledVol, 7 SoledValue, 8 FRemain,
// 9 ClosePrice, 10 SumDPST5Vol, 11 DPS_T5Value, 12 SumDPST6Vol, 13
// DPS_T6Value.
const char16_t kChangeQuery[] =
    u"WITH T1 AS ( SELECT Symbol, total([Volume]) AS ISumBuyVol, total([Volume]*[price]+TotalCommision) "
    u"AS [IBuyValue], 0 AS ISumSoledVol, 0 AS ISoledValue, 0 AS FSumBuyVol, 0 AS FBuyValue, 0 AS FSumSoledVol, "
    u"0 AS FSoledValue, 0 AS SumDPST5Vol, 0 AS DPS_T5_Value, 0 AS SumDPST6Vol, 0 AS DPS_T6_Value FROM "
    u"tblSaleBuyList WHERE (TradeType == 1 OR  TradeType == 3 OR TradeType == 4) AND tblSaleBuyList.TradeDate "
    u"<= @FromDate GROUP BY Symbol UNION ALL SELECT Symbol, 0, 0, total([Volume]) AS ISumSoledVol, total([Volume]*[price]-TotalCommision) "
    u"AS [ISoledValue], 0, 0, 0, 0, 0, 0, 0, 0 FROM tblSaleBuyList WHERE (TradeType == 2) AND tblSaleBuyList.TradeDate "
    u"<= @FromDate GROUP BY Symbol UNION ALL SELECT Symbol, 0, 0, 0, 0, total([Volume]) AS FSumBuyVol, "
    u"total([Volume]*[price]+TotalCommision) AS [FBuyValue], 0, 0, 0, 0, 0, 0 FROM tblSaleBuyList WHERE "
    u"(TradeType == 1 OR  TradeType == 3 OR TradeType == 4) AND tblSaleBuyList.TradeDate <= @ToDate GROUP "
    u"BY Symbol UNION ALL SELECT Symbol, 0, 0, 0, 0, 0, 0, total([Volume]) AS FSumSoledVol, total([Volume]*[price]-TotalCommision) "
    u"AS [FSoledValue], 0, 0, 0, 0 FROM tblSaleBuyList WHERE (TradeType == 2) AND tblSaleBuyList.TradeDate "
    u"<= @ToDate GROUP BY Symbol UNION ALL SELECT  Symbol, 0, 0, 0, 0, 0, 0, 0, 0, total([Volume]) AS "
    u"SumDPST5Vol, total([Volume] * [price]) AS[DPS_T5_Value], 0, 0 FROM tblSaleBuyList WHERE(TradeType "
    u"== 5) AND tblSaleBuyList.TradeDate >= @FromDate AND tblSaleBuyList.TradeDate <= @ToDate GROUP BY "
    u"Symbol UNION ALL SELECT  PRINTF(\"\u0633\u0648\u062F %q\", Symbol) AS Symbol, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, total([Volume]) "
    u"AS SumDPST6Vol, total([Volume] * [price]) AS[DPS_T6_Value] FROM tblSaleBuyList WHERE(TradeType == "
    u"6) AND tblSaleBuyList.TradeDate >= @FromDate AND tblSaleBuyList.TradeDate <= @ToDate GROUP BY Symbol), "
    u"TPrice As (SELECT tblPrices.Symbol, tblPrices.ClosePrice, tblPrices_1.MaxOfTDate FROM tblPrices "
    u"INNER JOIN (SELECT [tblPrices].Symbol, Max([tblPrices].TDate) AS MaxOfTDate FROM tblPrices WHERE "
    u"tblPrices.TDate <= @ToDate GROUP BY [tblPrices].Symbol) AS tblPrices_1 ON (tblPrices.Symbol=tblPrices_1.Symbol) "
    u"AND (tblPrices.TDate=tblPrices_1.MaxOfTDate)) "
    u"\n"
    u"SELECT T1.Symbol, Sum(ISumBuyVol) - Sum(ISumSoledVol) AS IRemain, Sum(IBuyValue) AS "
    u"ISumBuyValue, Sum(ISoledValue) AS ISumSoledValue, Sum(FSumBuyVol) - Sum(ISumBuyVol) AS "
    u"BuyVol, Sum(FBuyValue) - Sum(IBuyValue) AS BuyValue, Sum(FSumSoledVol) - Sum(ISumSoledVol) "
    u"AS SoledVol, Sum(FSoledValue) - Sum(ISoledValue) AS SoledValue, Sum(FSumBuyVol) - "
    u"Sum(FSumSoledVol) AS FRemain, TPrice.ClosePrice, Sum(T1.SumDPST5Vol) AS SumDPST5Vol, "
    u"Sum(T1.DPS_T5_Value) AS DPS_T5Value, Sum(T1.SumDPST6Vol) AS SumDPST6Vol, "
    u"Sum(T1.DPS_T6_Value) AS DPS_T6Value FROM T1 LEFT JOIN TPrice ON TPrice.Symbol == T1.Symbol "
    u"GROUP BY T1.Symbol HAVING Sum(ISumBuyVol) - Sum(ISumSoledVol) != 0 OR Sum(FSumBuyVol) - "
    u"Sum(ISumBuyVol) != 0 OR Sum(FSumSoledVol) - Sum(ISumSoledVol) != 0 OR Sum(FSumBuyVol) - "
    u"Sum(FSumSoledVol) != 0 OR Sum(T1.SumDPST5Vol) != 0 OR Sum(T1.SumDPST6Vol) != 0 ORDER BY "
    u"T1.Symbol;";

}  // namespace

int32_t CFinalTalvexUpTo::SelectChangeFromTo(double fromDate, double toDate) {
  const int32_t prepared = Prepare16(kChangeQuery);
  if (prepared != SQLITE_OK && prepared != -1) return prepared;
  m_fromDate = fromDate;
  m_toDate = toDate;
  if (prepared == -1) return -1;  // a walk goes on with the dates it was bound to
  sqlite3_bind_double(m_cursor, 1, fromDate);
  return sqlite3_bind_double(m_cursor, 2, toDate);
}

int32_t CFinalTalvexUpTo::FetchChangeRec(ChangeFromToRec* rec) {
  return fetchRow([&](sqlite3_stmt* row) -> int32_t {
    const auto* symbol = static_cast<const char16_t*>(sqlite3_column_text16(row, 0));
    talvexa::boundedCopy(rec->Symbol, kSymbolCapacity, symbol != nullptr ? symbol : u"");
    rec->IRemain = sqlite3_column_int(row, 1);
    rec->BuyVol = sqlite3_column_int(row, 4);
    rec->BuyValue = sqlite3_column_double(row, 5);
    // The rule up to `bound` for the row's symbol; a row without a symbol
    // takes its value per share and no commission.
    const auto costUpTo = [&](double bound, double value, int32_t volume, double& cost, double& commission) {
      if (symbol == nullptr) {
        cost = value / static_cast<double>(volume);
        commission = 0.0;
        return;
      }
      double carried = 0;
      cost = CalcFinalCostPrice(symbol, &carried, nullptr, bound);
      commission = carried;
    };
    try {
      costUpTo(m_fromDate, rec->BuyValue, rec->BuyVol, rec->CostPriceFrom, rec->CommissionFrom);
      rec->SoledVol = sqlite3_column_int(row, 6);
      rec->SoledValue = sqlite3_column_double(row, 7);
      rec->FRemain = sqlite3_column_int(row, 8);
      costUpTo(m_toDate, rec->SoledValue, rec->SoledVol, rec->CostPriceTo, rec->CommissionTo);
    } catch (const talvexa::TalvexError& failure) {
      return failure.code();  // the record stays partly filled, the row consumed
    }
    rec->ClosePrice = sqlite3_column_double(row, 9);
    rec->SumDPST5Vol = sqlite3_column_int(row, 10);
    rec->DPS_T5Value = sqlite3_column_double(row, 11);
    rec->SumDPST6Vol = sqlite3_column_int(row, 12);
    rec->DPS_T6Value = sqlite3_column_double(row, 13);
    return 0;
  });
}

TALVEXA_API int32_t TALVEXA_CALL TalvexChangeFromToRec(ChangeFromToRec* pRec, double fromDate, double toDate) {
  return talvexa::guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pFinalTalvexUpTo, [&](CFinalTalvexUpTo& table) { return table.SelectChangeFromTo(fromDate, toDate); },
        [&](CFinalTalvexUpTo& table) { return table.FetchChangeRec(pRec); });
  });
}
