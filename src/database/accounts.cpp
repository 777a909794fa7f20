// Accounts: the host's list of accounts in iAccounts.
#include "accounts.h"

#include <string>

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::kOutOfMemory;
using talvexa::SqlText;

int32_t CAccounts::Prepare16(const char16_t* zNameFilter) {
  if (m_db == nullptr || m_cursor != nullptr) return -1;
  if (talvexa::textLength(zNameFilter) < 2) return prepareCursor(SqlText(u"SELECT * FROM iAccounts"));
  // The whole pattern is one bound text: a quote in the filter is part of
  // the name searched for, while % and _ keep their LIKE meaning.
  SqlText sql(u"SELECT * FROM iAccounts WHERE Name LIKE ");
  sql.ownedText(u"%" + std::u16string(zNameFilter) + u"%") << u";";
  return prepareCursor(sql);
}

int32_t CAccounts::FetchRec(AccountRec* pRec) {
  return fetchRow([&](sqlite3_stmt* row) {
    pRec->ID = sqlite3_column_int(row, 0);
    talvexa::copyColumnWhole(row, 1, pRec->Name);
    talvexa::copyColumnWhole(row, 2, pRec->Description);
    return 0;
  });
}

int32_t CAccounts::InsertRecs(AccountRec** paRec, int32_t nRec) {
  SqlText sql(u"INSERT OR REPLACE INTO iAccounts (Name, Description) VALUES ");
  sql.valueRows(*paRec, nRec, [](SqlText& row, const AccountRec& rec) {
    row.textOrEmpty(rec.Name) << u", ";
    row.textOrEmpty(rec.Description);
  }) << u";";
  return runWrite(m_insert, sql);
}

int32_t CAccounts::UpdateRec(const AccountRec& rec) {
  SqlText sql(u"UPDATE OR ROLLBACK iAccounts SET Name = ");
  sql.textOrEmpty(rec.Name) << u", Description = ";
  sql.textOrEmpty(rec.Description) << u" WHERE ID = ";
  sql.param(u"@ID", rec.ID) << u";";
  return runWrite(m_update, sql);
}

int32_t CAccounts::DeleteRec(int32_t id) {
  SqlText sql(u"DELETE FROM iAccounts WHERE ID == ");
  sql.param(u"@ID", id);
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetAccountsStmt(void) {
  return guarded<int32_t>(kOutOfMemory, []() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    return talvexa::resetTableObject(g_pAccounts);
  });
}

TALVEXA_API int32_t TALVEXA_CALL RetAccountsRec(AccountRec* pRec, const char16_t* zNameFilter) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pAccounts, [&](CAccounts& table) { return table.Prepare16(zNameFilter); },
        [&](CAccounts& table) { return table.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL InsertAccountsRec(AccountRec** paRec, int32_t nRec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    if (paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    return talvexa::withTableObject(g_pAccounts, [&](CAccounts& table) { return table.InsertRecs(paRec, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteAccountsRec(int32_t id) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pAccounts, [&](CAccounts& table) { return table.DeleteRec(id); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateAccountsRec(AccountRec rec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pAccounts, [&](CAccounts& table) { return table.UpdateRec(rec); });
  });
}
