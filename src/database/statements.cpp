// Account statements of a period: every deposit, withdrawal, buy and sale
// with its label (CInvoice), and the seven summary rows (CSummaryInvoice).
// Both fill a TransactionRec per row and bind the period as @FromDate and
// @ToDate when they prepare their query.
#include "statements.h"

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;

namespace talvexa {

// Deposits, withdrawals, buys and sales of the period, by date and then
// priority; a transaction with both amounts gives a deposit and a withdrawal.
const char16_t kInvoiceQuery[] =
    u"SELECT Date, 0, Creditor,  'واريز وجه: ' || ifnull(Description, ''), 1 AS Priority FROM "
    u"tblTransaction  WHERE  Creditor != 0 AND @FromDate <= Date AND Date <= @ToDate UNION ALL "
    u"SELECT Date, Debtor, 0,  'برداشت وجه: ' || ifnull(Description, ''), 4 AS Priority FROM "
    u"tblTransaction  WHERE Debtor != 0 AND @FromDate <= Date AND Date <= @ToDate UNION ALL "
    u"SELECT TradeDate, Volume * price + TotalCommision,  0, 'خريد ' || CAST(Volume AS TEXT)  || "
    u"' سهم از ' || Symbol || ' به قيمت ' || price, 3 AS Priority FROM tblSaleBuyList  WHERE "
    u"TradeType = 1 AND @FromDate <= TradeDate AND TradeDate <= @ToDate UNION ALL SELECT "
    u"TradeDate, 0, Volume * price - TotalCommision, 'فروش ' || CAST(Volume AS TEXT)  || "
    u"' سهم از ' || Symbol || ' به قيمت ' || price, 2 AS Priority FROM tblSaleBuyList  WHERE "
    u"TradeType = 2 AND @FromDate <= TradeDate AND TradeDate <= @ToDate ORDER BY Date, Priority";

// Seven rows, each always present: deposits, shares bought, commission of
// buys, shares sold, commission of sales, withdrawals, payouts received.
const char16_t kSummaryInvoiceQuery[] =
    u"SELECT Max(Date) AS maxDate, sum(Debtor) AS SumDeptor, sum(Creditor) AS SumCreditor, "
    u"'مبالغ واريز شده به حساب' AS Description, 1 AS Priority FROM tblTransaction WHERE Creditor "
    u"!= 0 AND @FromDate <= Date  AND Date <= @ToDate UNION ALL SELECT Max(TradeDate) AS maxDate, "
    u"sum(Volume * price), 0, 'سهام خريدارى شده' AS Description, 2 AS Priority FROM "
    u"tblSaleBuyList WHERE (TradeType = 1 OR TradeType = 3 OR TradeType = 4) AND @FromDate <= "
    u"TradeDate AND TradeDate <= @ToDate UNION ALL SELECT Max(TradeDate) AS maxDate, "
    u"sum(TotalCommision), 0, 'كارمزد سهام خريدارى شده' , 3 AS Priority FROM tblSaleBuyList WHERE "
    u"TradeType = 1 AND @FromDate <= TradeDate AND TradeDate <= @ToDate UNION ALL SELECT "
    u"Max(TradeDate) AS maxDate, 0, sum(Volume * price), 'سهام فروخته شده' , 4 AS Priority FROM "
    u"tblSaleBuyList WHERE TradeType = 2 AND @FromDate <= TradeDate AND TradeDate <= @ToDate "
    u"UNION ALL SELECT Max(TradeDate) AS maxDate, sum(TotalCommision), 0, "
    u"'كارمزد سهام فروخته شده' , 5 AS Priority FROM tblSaleBuyList WHERE TradeType = 2 AND "
    u"@FromDate <= TradeDate AND TradeDate <= @ToDate UNION ALL SELECT Max(Date) AS maxDate, "
    u"sum(Debtor), sum(Creditor), 'مبالغ برداشت شده از حساب' AS Description , 6 AS Priority FROM "
    u"tblTransaction WHERE Debtor != 0 AND @FromDate <= Date AND Date <= @ToDate UNION ALL SELECT "
    u"Max(TradeDate) AS maxDate, 0, sum(Volume * price), 'سود سهام دریافت شده' AS Description, 7 "
    u"AS Priority FROM tblSaleBuyList WHERE (TradeType = 5 OR TradeType = 6) AND @FromDate <= "
    u"TradeDate AND TradeDate <= @ToDate  ORDER BY Priority, Description ";

}  // namespace talvexa

int32_t PeriodStatement::selectPeriod(const char16_t* query, double fromDate, double toDate) {
  // Without a connection nothing is prepared: -1, and the fetch answers -1 too.
  if (m_db == nullptr || m_cursor != nullptr) return -1;
  const int32_t rc = TalvexDataBase::Prepare16(query);
  if (rc != SQLITE_OK) return rc;
  (void)sqlite3_bind_double(m_cursor, 1, fromDate);
  return sqlite3_bind_double(m_cursor, 2, toDate);
}

int32_t PeriodStatement::FetchRec(TransactionRec* record) {
  return fetchRow([&](sqlite3_stmt* row) {
    // A NULL amount or date reads as 0.0; a NULL label leaves the buffer.
    record->Date = sqlite3_column_double(row, 0);
    record->Debtor = sqlite3_column_double(row, 1);
    record->Creditor = sqlite3_column_double(row, 2);
    talvexa::copyColumnBounded(row, 3, record->Description, talvexa::kStatementDescriptionLength);
    return 0;
  });
}

namespace {

// One call of RetInvoiceRec or RetSummaryInvoiceRec.
template <class Table>
int32_t statementStep(Table*& global, TransactionRec* record, double fromDate, double toDate) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (record == nullptr) return -1;
    return talvexa::cursorStep(
        global, [&](Table& t) { return t.SelectRange(fromDate, toDate); },
        [&](Table& t) { return t.FetchRec(record); });
  });
}

}  // namespace

TALVEXA_API int32_t TALVEXA_CALL ResetInvoiceStmt(void) {
  return guarded<int32_t>(-1, [] { return talvexa::resetTableObject(g_pInvoice); });
}

TALVEXA_API int32_t TALVEXA_CALL RetInvoiceRec(TransactionRec* pRec, double fromDate, double toDate) {
  return statementStep(g_pInvoice, pRec, fromDate, toDate);
}

TALVEXA_API int32_t TALVEXA_CALL ResetSummaryInvoiceStmt(void) {
  return guarded<int32_t>(-1, [] { return talvexa::resetTableObject(g_pSummaryInvoice); });
}

TALVEXA_API int32_t TALVEXA_CALL RetSummaryInvoiceRec(TransactionRec* pRec, double fromDate, double toDate) {
  return statementStep(g_pSummaryInvoice, pRec, fromDate, toDate);
}
