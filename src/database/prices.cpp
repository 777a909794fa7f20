// Closing prices: one price per symbol and day in tblPrices.
#include "prices.h"

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::kOutOfMemory;
using talvexa::SqlText;

int32_t CPrices::Prepare16(const char16_t* zSymbol) {
  if (m_db == nullptr || m_cursor != nullptr) return -1;
  SqlText sql(u"SELECT * FROM tblPrices");
  // A null, empty or one-character filter adds no WHERE clause: "A" walks the prices of every
  // symbol, while "AB" gives WHERE Symbol == ? with the text bound.
  if (talvexa::textLength(zSymbol) >= 2) {
    sql << u" WHERE Symbol == ";
    sql.text(zSymbol);
  }
  sql << u" ORDER BY TDate;";
  return prepareCursor(sql);
}

int32_t CPrices::FetchRec(ClosingPriceRec* pRec) {
  // The columns are read by position from SELECT *, so the table must keep the order Symbol,
  // TDate, ClosePrice.
  return fetchRow([&](sqlite3_stmt* row) {
    talvexa::copyColumnWhole(row, 0, pRec->Symbol);
    pRec->TDate = sqlite3_column_double(row, 1);
    pRec->ClosePrice = sqlite3_column_double(row, 2);
    return 0;
  });
}

int32_t CPrices::InsertRecs(ClosingPriceRec** paRec, int32_t nRec) {
  SqlText sql(u"INSERT OR REPLACE INTO tblPrices (Symbol, TDate, ClosePrice) VALUES ");
  // *paRec is the start of one contiguous array of records, not a list of pointers. A price of
  // 12.5 on day 45000 becomes the row (?, 45000.0000, 12.50).
  sql.valueRows(*paRec, nRec, [](SqlText& row, const ClosingPriceRec& rec) {
    row.textOrEmpty(rec.Symbol) << u", ";
    row.fixed(rec.TDate, 4) << u", ";
    row.fixed(rec.ClosePrice, 2);
  }) << u";";
  return runWrite(m_insert, sql);
}

int32_t CPrices::UpdateRec(const ClosingPriceRec& rec) {
  SqlText sql(u"UPDATE OR ROLLBACK tblPrices SET ClosePrice = ");
  // Values are bound by position, so they must be added in the order their parameters stand in the
  // text: price 1, date 2, symbol 3.
  sql.param(u"@ClosePrice", rec.ClosePrice) << u" WHERE TDate = ";
  sql.param(u"@TDate", rec.TDate) << u" AND Symbol = ";
  sql.textOrEmpty(rec.Symbol);
  return runWrite(m_update, sql);
}

int32_t CPrices::DeleteRec(const char16_t* zSymbol, double tdate) {
  SqlText sql(u"DELETE FROM tblPrices WHERE Symbol == ");
  sql.textOrEmpty(zSymbol) << u" AND TDate == ";
  sql.param(u"@TDate", tdate);
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetClosingPriceStmt(void) {
  return guarded<int32_t>(kOutOfMemory, [] { return talvexa::resetTableObject(g_pPrices); });
}

TALVEXA_API int32_t TALVEXA_CALL RetPricesRec(ClosingPriceRec* pRec, const char16_t* zSymbol) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    // Checked before the cursor moves, because FetchRec writes through the pointer
    // unconditionally.
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pPrices, [&](CPrices& table) { return table.Prepare16(zSymbol); },
        [&](CPrices& table) { return table.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL InsertClosingPriceRec(ClosingPriceRec** paRec, int32_t nRec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    // InsertRecs dereferences paRec even for a count of 0, so it must never be null; the array
    // itself may be null when there are no records to read.
    if (paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    return talvexa::withTableObject(g_pPrices, [&](CPrices& table) { return table.InsertRecs(paRec, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteClosingPriceRec(const char16_t* zSymbol, double tdate) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pPrices, [&](CPrices& table) { return table.DeleteRec(zSymbol, tdate); });
  });
}

// The record arrives by value, but its Symbol still points at the host's text, which must stay
// valid until UpdateRec has copied it into the statement.
TALVEXA_API int32_t TALVEXA_CALL UpdateClosingPriceRec(ClosingPriceRec rec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pPrices, [&](CPrices& table) { return table.UpdateRec(rec); });
  });
}
