// Holdings now and at a date: the two cursors and the one-shot array.
#include "holdings.h"

#include "globals.h"
#include "guard.h"
#include "talvexa_core.h"
#include "value_rules.h"

using talvexa::guarded;

namespace {

// Shares held per symbol (types 1, 3 and 4 less type 2) with the last
// closing price. Columns: 0 Symbol, 1 Remain, 2 (unused), 3 ClosePrice,
// 4 MaxOfTDate, 5 (unused).
const char16_t kCurrentHoldingsQuery[] =
    u"WITH T1 AS (     SELECT Symbol,            total(Volume) AS SumVol,"
    u"            total(Volume * price) / total(Volume) AS AvgPrice,"
    u"            total(TotalCommision) AS SumOfCommision       FROM SaleBuyList"
    u"      WHERE (TradeType == 1 OR              TradeType == 3 OR              TradeType == 4)"
    u"      GROUP BY Symbol UNION ALL     SELECT Symbol,            - total(Volume) AS SumVol,"
    u"            0 AS AvgPrice,             0 AS SumOfCommision       FROM SaleBuyList"
    u"      WHERE (TradeType == 2)      GROUP BY Symbol ), TPrice AS (     SELECT tblPrices.Symbol,"
    u"            tblPrices.ClosePrice,            tblPrices_1.MaxOfTDate       FROM tblPrices"
    u"            INNER JOIN            (                SELECT tblPrices.Symbol,"
    u"                       Max(tblPrices.TDate) AS MaxOfTDate                  FROM tblPrices"
    u"                 GROUP BY tblPrices.Symbol            )"
    u"            AS tblPrices_1 ON (tblPrices.Symbol = tblPrices_1.Symbol) AND"
    u"                               (tblPrices.TDate = tblPrices_1.MaxOfTDate)  ) SELECT T1.Symbol,"
    u"        total(T1.SumVol) AS Remain,        max(T1.AvgPrice) AS AvgPrice,        TPrice.ClosePrice,"
    u"        TPrice.MaxOfTDate,"
    u"        total(T1.SumOfCommision) * total(T1.SumVol) / total(T1.SumVol) AS SumOfTotalCommision"
    u"   FROM T1        LEFT JOIN        TPrice ON T1.Symbol == TPrice.Symbol"
    u"  GROUP BY T1.Symbol, ClosePrice  HAVING ((Remain) != 0) ; ";

// The same as it stood on @TradeDate: trades and prices dated after it are
// left out.
const char16_t kHoldingsUpToQuery[] =
    u"WITH T1 AS (     SELECT Symbol,            total(Volume) AS SumVol,"
    u"            total(Volume * price) / total(Volume) AS AvgPrice,"
    u"            total(TotalCommision) AS SumOfCommision       FROM SaleBuyList"
    u"      WHERE (TradeType == 1 OR              TradeType == 3 OR              TradeType == 4) AND"
    u"             SaleBuyList.TradeDate <= @TradeDate      GROUP BY Symbol UNION ALL     SELECT Symbol,"
    u"            - total(Volume) AS SumVol,            0 AS AvgPrice,             0 AS SumOfCommision"
    u"       FROM SaleBuyList      WHERE (TradeType == 2) AND"
    u"             SaleBuyList.TradeDate <= @TradeDate      GROUP BY Symbol ), TPrice AS ("
    u"     SELECT tblPrices.Symbol,            tblPrices.ClosePrice,            tblPrices_1.MaxOfTDate"
    u"       FROM tblPrices            INNER JOIN            (                SELECT tblPrices.Symbol,"
    u"                       Max(tblPrices.TDate) AS MaxOfTDate                  FROM tblPrices"
    u"                 WHERE tblPrices.TDate <= @TradeDate                 GROUP BY tblPrices.Symbol"
    u"            )            AS tblPrices_1 ON (tblPrices.Symbol = tblPrices_1.Symbol) AND"
    u"                               (tblPrices.TDate = tblPrices_1.MaxOfTDate)  ) SELECT T1.Symbol,"
    u"        total(T1.SumVol) AS Remain,        max(T1.AvgPrice),        TPrice.ClosePrice,"
    u"        TPrice.MaxOfTDate,"
    u"        total(T1.SumOfCommision) * total(T1.SumVol) / total(T1.SumVol) AS SumOfTotalCommision"
    u"   FROM T1        LEFT JOIN        TPrice ON T1.Symbol == TPrice.Symbol"
    u"  GROUP BY T1.Symbol, ClosePrice  HAVING ((Remain) != 0) ; ";

// What FetchRec answers for a row when the host gave no record.
constexpr int32_t kRowWithoutRecord = 10;

// Fills a holding from a row of either query. `cost(symbol, &commission,
// &meanDate)` applies the average-cost rule to the row's symbol (null for a
// NULL symbol: every symbol together). When the rule fails the fetch stops
// with its code; the symbol and the shares held are written by then.
template <class Cost>
int32_t fillHolding(sqlite3_stmt* row, HoldingRec& rec, Cost&& cost) {
  const auto* symbol = static_cast<const char16_t*>(sqlite3_column_text16(row, 0));
  if (symbol != nullptr) talvexa::hostCopy(rec.Symbol, symbol);
  rec.Remain = sqlite3_column_int(row, 1);
  double commission = 0;
  double meanDate = 0;
  double costPrice = 0;
  try {
    costPrice = cost(symbol, &commission, &meanDate);
  } catch (const talvexa::TalvexError& failure) {
    return failure.code();
  }
  rec.CostPrice = costPrice;
  rec.Commission = commission;
  rec.AvgDate = meanDate;
  rec.ClosePrice = sqlite3_column_double(row, 3);
  rec.ClosePriceDate = sqlite3_column_double(row, 4);
  return 0;
}

}  // namespace

int32_t CFinalTalvex::SelectAll() { return Prepare16(kCurrentHoldingsQuery); }

int32_t CFinalTalvex::FetchRec(HoldingRec* rec) {
  if (rec == nullptr) return -1;
  return fetchRow([&](sqlite3_stmt* row) {
    return fillHolding(row, *rec, [&](const char16_t* symbol, double* commission, double* meanDate) {
      return CalcFinalCostPrice(symbol, commission, meanDate);
    });
  });
}

int32_t CFinalTalvexUpTo::SelectUpTo(double date) {
  m_fromDate = date;
  const int32_t rc = Prepare16(kHoldingsUpToQuery);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_bind_double(m_cursor, 1, date);  // every @TradeDate is parameter 1
}

int32_t CFinalTalvexUpTo::SkipRow() {
  return fetchRow([](sqlite3_stmt*) { return 0; });
}

int32_t CFinalTalvexUpTo::FetchRec(HoldingRec* rec) {
  return fetchRow([&](sqlite3_stmt* row) -> int32_t {
    if (rec == nullptr) return kRowWithoutRecord;  // the row is consumed all the same
    return fillHolding(row, *rec, [&](const char16_t* symbol, double* commission, double* meanDate) {
      return CalcFinalCostPrice(symbol, commission, meanDate, m_fromDate);
    });
  });
}

TALVEXA_API int32_t TALVEXA_CALL ResetCurrentTalvexStmt(void) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [] { return talvexa::resetTableObject(g_pFinalTalvex); });
}

TALVEXA_API int32_t TALVEXA_CALL CurrentTalvexRec(HoldingRec* pRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pFinalTalvex, [](CFinalTalvex& table) { return table.SelectAll(); },
        [&](CFinalTalvex& table) { return table.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL ResetTalvexUpToStmt(void) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [] { return talvexa::resetTableObject(g_pFinalTalvexUpTo); });
}

TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRec(HoldingRec* pRec, double date) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    return talvexa::cursorStep(
        g_pFinalTalvexUpTo, [&](CFinalTalvexUpTo& table) { return table.SelectUpTo(date); },
        [&](CFinalTalvexUpTo& table) { return table.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRecs(HoldingRec* aRec, double date, int32_t* pnRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pnRec == nullptr || g_pDataBase == nullptr) return -1;
    // A report object for this call only; it finalises its statement when
    // it goes out of scope, on every path.
    CFinalTalvexUpTo report(g_pDataBase->connection());
    const int32_t prepared = report.SelectUpTo(date);
    if (prepared != SQLITE_OK) return prepared;
    // A null array counts the rows, passing each over.
    return talvexa::readIntoArray(talvexa::roomOf(aRec, *pnRec), [&](int32_t i) {
             return aRec != nullptr ? report.FetchRec(&aRec[i]) : report.SkipRow();
           })
        .answer(pnRec);
  });
}
