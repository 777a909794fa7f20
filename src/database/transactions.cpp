// Cash transactions: deposits and withdrawals per account in tblTransaction.
#include "transactions.h"

#include <cmath>
#include <string>

#include "globals.h"
#include "guard.h"
#include "sql_text.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::SqlText;

namespace {

constexpr const char* kSelectAll = "SELECT * FROM 'Transactions'";
constexpr const char* kSumsUpTo =
    "SELECT AccountID, Sum(Debtor) AS SumDebtor, sum(Creditor) AS SumCreditor FROM tblTransaction WHERE [Date] <= ";
constexpr const char* kSumsUpToEnd = " GROUP BY AccountID;";
constexpr const char* kSumsAll =
    "SELECT AccountID, Sum(Debtor) AS SumDebtor, sum(Creditor) AS SumCreditor FROM tblTransaction  GROUP BY AccountID;";

// The date of the sums query in the general form with 15 significant
// digits, whole for any double.
std::string generalDate(double date) { return talvexa::formatNumber('g', 15, date); }

}  // namespace

// Without a connection nothing is prepared: -1, and the fetch answers -1 too.
int32_t CTransaction::SelectAll() {
  if (m_db == nullptr) return -1;
  return Prepare(kSelectAll);
}

int32_t CTransaction::SelectSums(double upToDate) {
  if (m_db == nullptr || m_cursor != nullptr) return -1;
  // NaN is not greater than 0 either: it sums every date.
  const std::string sql =
      upToDate > 0.0 ? std::string(kSumsUpTo) + generalDate(upToDate) + kSumsUpToEnd : std::string(kSumsAll);
  return Prepare(sql.c_str());
}

int32_t CTransaction::FetchRec(TransactionRec* record) {
  return fetchRow([&](sqlite3_stmt* row) {
    record->Index = sqlite3_column_int(row, 0);
    record->AccountID = sqlite3_column_int(row, 1);
    record->Date = sqlite3_column_double(row, 2);
    talvexa::copyColumnWhole(row, 3, record->Description);
    record->Debtor = sqlite3_column_double(row, 4);
    record->Creditor = sqlite3_column_double(row, 5);
    return 0;
  });
}

int32_t CTransaction::FetchSum(TransactionRec* record) {
  return fetchRow([&](sqlite3_stmt* row) {
    record->AccountID = sqlite3_column_int(row, 0);
    record->Debtor = sqlite3_column_double(row, 1);
    record->Creditor = sqlite3_column_double(row, 2);
    return 0;
  });
}

int32_t CTransaction::InsertRecs(TransactionRec* const* records, int32_t count) {
  if (m_db == nullptr) return -1;
  // No records leave the statement without rows: the engine refuses it.
  SqlText sql(u"INSERT OR REPLACE INTO tblTransaction (AccountID, [Date], Description, Debtor, Creditor) VALUES ");
  sql.valueRows(*records, count, [](SqlText& row, const TransactionRec& r) {
    row.integer(r.AccountID) << u", ";
    row.fixed(r.Date, 4) << u", ";
    // A null pointer stores NULL, the empty text an empty text.
    row.text(r.Description) << u", ";
    row.fixed(r.Debtor, 2) << u", ";
    row.fixed(r.Creditor, 2);
  });
  sql << u";";
  return runWrite(m_insert, sql);
}

int32_t CTransaction::UpdateRec(const TransactionRec& record) {
  SqlText sql(u"UPDATE OR ROLLBACK tblTransaction SET Description = ");
  sql.textOrNullWhenEmpty(record.Description);
  sql << u", AccountID = ";
  sql.param(u"@AccountID", record.AccountID) << u", [Date] = ";
  sql.param(u"@Date", record.Date) << u", Debtor = ";
  sql.param(u"@Debtor", record.Debtor) << u", Creditor = ";
  sql.param(u"@Creditor", record.Creditor) << u" WHERE [Index] == ";
  sql.param(u"@Index", record.Index);
  return runWrite(m_update, sql);
}

int32_t CTransaction::DeleteRec(int32_t index) {
  SqlText sql(u"DELETE FROM tblTransaction WHERE [Index] == ");
  sql.integer(index);
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetTransectionStmt(void) {
  return guarded<int32_t>(-1, [] { return talvexa::resetTableObject(g_pTransaction); });
}

TALVEXA_API int32_t TALVEXA_CALL RetTransactionRec(TransactionRec* pRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pTransaction, [](CTransaction& t) { return t.SelectAll(); },
        [&](CTransaction& t) { return t.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL RetSumTransactions(TransactionRec* pRec, double upToDate) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::withTableObject(g_pTransaction, [&](CTransaction& t) {
      // A sums query that failed to prepare leaves the slot empty, and the
      // fetch answers -1.
      (void)t.SelectSums(upToDate);
      return t.FetchSum(pRec);
    });
  });
}

TALVEXA_API int32_t TALVEXA_CALL InsertTransactionRec(TransactionRec** paRec, int32_t nRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    // An empty array needs no records: its statement has no rows and is refused.
    if (paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    return talvexa::withTableObject(g_pTransaction, [&](CTransaction& t) { return t.InsertRecs(paRec, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteTransactionRec(int32_t index) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&] {
    return talvexa::withTableObject(g_pTransaction, [&](CTransaction& t) { return t.DeleteRec(index); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateTransactionRec(TransactionRec rec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&] {
    return talvexa::withTableObject(g_pTransaction, [&](CTransaction& t) { return t.UpdateRec(rec); });
  });
}
