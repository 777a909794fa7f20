// Trades: the cursor over SaleBuyList and the writes of tblSaleBuyList.
#include "trades.h"

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::SqlText;

namespace {
// Both capacities must not exceed the arrays in SaleBuyRec, since FetchRec hands them to the
// bounded copy as its only limit.
constexpr size_t kSymbolCapacity = 18;        // characters, terminator included
constexpr size_t kDescriptionCapacity = 128;  // characters, terminator included
}  // namespace

// FetchRec reads the columns by position, so the order of SaleBuyList's columns is part of the
// contract: ID first, Description ninth.
int32_t CSaleBuyList::SelectAll() { return Prepare("SELECT * FROM SaleBuyList"); }

int32_t CSaleBuyList::FetchRec(SaleBuyRec* rec) {
  if (rec == nullptr) return -1;
  return fetchRow([&](sqlite3_stmt* row) {
    rec->ID = sqlite3_column_int(row, 0);
    talvexa::copyColumnBounded(row, 1, rec->Symbol, kSymbolCapacity);
    rec->TradeType = sqlite3_column_int(row, 2);
    // The engine keeps only the low 32 bits of a larger integer here, so a stored 4294967297 reads
    // as 1; NULL reads as 0.
    rec->Volume = sqlite3_column_int(row, 3);
    rec->price = sqlite3_column_double(row, 4);
    rec->TotalCommision = sqlite3_column_double(row, 5);
    rec->TradeDate = sqlite3_column_double(row, 6);
    rec->AccountID = sqlite3_column_int(row, 7);
    talvexa::copyColumnBounded(row, 8, rec->Description, kDescriptionCapacity);
    return 0;
  });
}

// Builds one statement for the whole batch. The records' ID is not among the columns, so the
// host's value is ignored. The lambda must append its values in the order of the column list.
int32_t CSaleBuyList::InsertRecs(const SaleBuyRec* records, int32_t count) {
  SqlText sql(
      u"INSERT OR REPLACE INTO tblSaleBuyList "
      u"(Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID, Description) VALUES ");
  sql.valueRows(records, count, [](SqlText& row, const SaleBuyRec& rec) {
    row.textOrEmpty(rec.Symbol) << u", ";
    row.integer(rec.TradeType) << u", ";
    row.integer(rec.Volume) << u", ";
    // Amounts go in as text with two decimals and the date with four (a step of 0.0001 day is 8.64
    // seconds), whereas UpdateRec binds the doubles themselves.
    row.fixed(rec.price, 2) << u", ";
    row.fixed(rec.TotalCommision, 2) << u", ";
    row.fixed(rec.TradeDate, 4) << u", ";
    row.integer(rec.AccountID) << u", ";
    row.text(rec.Description);
  });
  sql << u";";
  // Without records the text ends in "VALUES ;", which does not compile; stepping the missing
  // statement is what yields 21 (SQLITE_MISUSE).
  return runWrite(m_insert, sql, {/*resetAfterStep=*/false, /*stepWithoutStatement=*/true});
}

// OR ROLLBACK means that a constraint violation undoes the whole open transaction, earlier writes
// included. An ID that matches no row changes nothing and is no engine error.
int32_t CSaleBuyList::UpdateRec(const SaleBuyRec& rec) {
  SqlText sql(u"UPDATE OR ROLLBACK tblSaleBuyList SET Symbol = ");
  sql.textOrEmpty(rec.Symbol) << u", Description = ";
  sql.textOrNullWhenEmpty(rec.Description) << u", TradeType = ";
  sql.param(u"@SaleBuy", rec.TradeType) << u", Volume = ";
  sql.param(u"@Volume", rec.Volume) << u", price = ";
  sql.param(u"@price", rec.price) << u", TotalCommision = ";
  sql.param(u"@TotalCommision", rec.TotalCommision) << u", TradeDate = ";
  sql.param(u"@TradeDate", rec.TradeDate) << u", AccountID = ";
  sql.param(u"@AccountID", rec.AccountID) << u" WHERE ID == ";
  sql.param(u"@ID", rec.ID);
  return runWrite(m_update, sql);
}

// Deleting an ID that is not stored also completes normally, so the answer does not tell whether a
// row was removed.
int32_t CSaleBuyList::DeleteRec(int32_t id) {
  SqlText sql(u"DELETE FROM tblSaleBuyList WHERE ID == ");
  sql.integer(id);
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetSaleBuyTableStmt(void) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [] { return talvexa::resetTableObject(g_pSaleBuyList); });
}

TALVEXA_API int32_t TALVEXA_CALL RetSaleBuyRec(SaleBuyRec* pRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    // Refused before cursorStep, so a null record does not move the cursor.
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pSaleBuyList, [](CSaleBuyList& table) { return table.SelectAll(); },
        [&](CSaleBuyList& table) { return table.FetchRec(pRec); });
  });
}

// paRec points to one pointer to nRec contiguous records, not to an array of record pointers.
TALVEXA_API int32_t TALVEXA_CALL InsertSaleBuyRec(SaleBuyRec** paRec, int32_t nRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    // A count of 0 or less reads no record (its statement answers 21).
    const SaleBuyRec* records = nullptr;
    if (nRec > 0) {
      if (paRec == nullptr || *paRec == nullptr) return -1;
      records = *paRec;
    }
    return talvexa::withTableObject(g_pSaleBuyList,
                                    [&](CSaleBuyList& table) { return table.InsertRecs(records, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteSaleBuyRec(int32_t id) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pSaleBuyList, [&](CSaleBuyList& table) { return table.DeleteRec(id); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateSaleBuyRec(SaleBuyRec rec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pSaleBuyList, [&](CSaleBuyList& table) { return table.UpdateRec(rec); });
  });
}
