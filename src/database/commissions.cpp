// Commission tables: commission and tax rates per flow, group and trade type
// in iCommissionList.
#include "commissions.h"

#include <string>

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::kOutOfMemory;
using talvexa::SqlText;

namespace {

// A commission rate as stored: 6 significant digits, exponent form below
// 1e-4 and from 1e6 on, trailing zeros dropped (0.00001 -> 1e-05).
std::string rateText(double value) { return talvexa::formatNumber('g', 6, value); }

// The tax as stored: 6 fraction digits, plain decimal form (0.09 -> 0.090000).
std::string taxText(double value) { return talvexa::formatNumber('f', 6, value); }

// A text of decimal digits only, such as the index filter's.
bool isDecimalDigits(const char16_t* text) {
  for (; *text != 0; ++text) {
    if (*text < u'0' || *text > u'9') return false;
  }
  return true;
}

// The group name as stored: a null pointer keeps the text NULL, not an SQL
// null; an empty text stays empty.
SqlText& groupName(SqlText& sql, const char16_t* name) { return sql.text(name != nullptr ? name : u"NULL"); }

// The five commission rates and the tax of a record, separated by commas;
// with `assign`, each as "Column = value" for an UPDATE.
void rates(SqlText& sql, const CommissionRec& rec, bool assign) {
  static const char16_t* const kColumns[] = {u"BrokerCommission", u"ExchangeCommission", u"CSDCommission",
                                             u"TSETMCCommission", u"TSECommission"};
  const double values[] = {rec.BrokerCommission, rec.ExchangeCommission, rec.CSDCommission, rec.TSETMCCommission,
                           rec.TSECommission};
  for (size_t i = 0; i < 5; ++i) {
    if (assign) sql << kColumns[i] << u" = ";
    sql.number(rateText(values[i])) << u", ";
  }
  if (assign) sql << u"Tax = ";
  sql.number(taxText(rec.Tax));
}

}  // namespace

int32_t CCommissions::Prepare16(const char16_t* zIndexFilter) {
  if (m_db == nullptr || m_cursor != nullptr) return -1;
  SqlText sql(u"SELECT * FROM iCommissionList");
  if (zIndexFilter != nullptr && zIndexFilter[0] != 0) {
    sql << u" WHERE [Index] == ";
    // The filter is the decimal text of the host's index: written as that
    // number, so that it compares as a number whatever type the schema gave
    // [Index]. Any other text is bound, never written into the statement.
    if (isDecimalDigits(zIndexFilter)) {
      sql << zIndexFilter;
    } else {
      sql.text(zIndexFilter);
    }
    sql << u";";
  }
  return prepareCursor(sql);
}

int32_t CCommissions::FetchRec(CommissionRec* pRec) {
  return fetchRow([&](sqlite3_stmt* row) {
    pRec->Index = sqlite3_column_int(row, 0);
    pRec->InsFlowID = sqlite3_column_int(row, 1);
    talvexa::copyColumnWhole(row, 2, pRec->InsGrpName);
    pRec->InsTradeType = sqlite3_column_int(row, 3);
    pRec->BrokerCommission = sqlite3_column_double(row, 4);
    pRec->ExchangeCommission = sqlite3_column_double(row, 5);
    pRec->CSDCommission = sqlite3_column_double(row, 6);
    pRec->TSETMCCommission = sqlite3_column_double(row, 7);
    pRec->TSECommission = sqlite3_column_double(row, 8);
    pRec->Tax = sqlite3_column_double(row, 9);
    return 0;
  });
}

int32_t CCommissions::InsertRecs(CommissionRec** paRec, int32_t nRec) {
  SqlText sql(
      u"INSERT OR REPLACE INTO iCommissionList ([Index], InsFlowID, InsGrpName, InsTradeType, BrokerCommission, "
      u"ExchangeCommission, CSDCommission, TSETMCCommission, TSECommission, Tax) VALUES ");
  sql.valueRows(*paRec, nRec, [](SqlText& row, const CommissionRec& rec) {
    row.integer(rec.Index) << u", ";
    row.integer(rec.InsFlowID) << u", ";
    groupName(row, rec.InsGrpName) << u", ";
    row.integer(rec.InsTradeType) << u", ";
    rates(row, rec, false);
  }) << u";";
  return runWrite(m_insert, sql);
}

int32_t CCommissions::UpdateRec(const CommissionRec& rec) {
  SqlText sql(u"UPDATE OR ROLLBACK iCommissionList SET InsFlowID = ");
  sql.integer(rec.InsFlowID) << u", InsGrpName = ";
  groupName(sql, rec.InsGrpName) << u", InsTradeType = ";
  sql.integer(rec.InsTradeType) << u", ";
  rates(sql, rec, true);
  sql << u" WHERE [Index] = ";
  sql.param(u"@ID", rec.Index) << u";";
  return runWrite(m_update, sql);
}

int32_t CCommissions::DeleteRec(int32_t index) {
  SqlText sql(u"DELETE FROM iCommissionList WHERE [Index] == ");
  sql.param(u"@ID", index);
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetCommisionsStmt(void) {
  return guarded<int32_t>(kOutOfMemory, []() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    return talvexa::resetTableObject(g_pCommissions);
  });
}

TALVEXA_API int32_t TALVEXA_CALL RetCommisionsRec(CommissionRec* pRec, int32_t index) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    // A negative index asks for every row; 0 is a filter like any other.
    const std::u16string filter = index >= 0 ? talvexa::widen(talvexa::decimalInteger(index)) : std::u16string();
    const char16_t* zFilter = index >= 0 ? filter.c_str() : nullptr;
    return talvexa::cursorStep(
        g_pCommissions, [&](CCommissions& table) { return table.Prepare16(zFilter); },
        [&](CCommissions& table) { return table.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL InsertCommisionsRec(CommissionRec** paRec, int32_t nRec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    if (paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    return talvexa::withTableObject(g_pCommissions,
                                    [&](CCommissions& table) { return table.InsertRecs(paRec, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteCommisionsRec(int32_t index) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pCommissions, [&](CCommissions& table) { return table.DeleteRec(index); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateCommisionsRec(CommissionRec rec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pCommissions, [&](CCommissions& table) { return table.UpdateRec(rec); });
  });
}
