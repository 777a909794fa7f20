// The library's process-wide state: the database object and the table
// objects of the record families. All are null when the library is loaded
// and set back to null by CloseDB. One host thread at a time.
#pragma once

#include <cstdint>

#include "database.h"

class CSaleBuyList;
class CFinalTalvex;
class CFinalTalvexUpTo;
class CCompanies;
class CTransaction;
class CPrices;
class CInvoice;
class CSummaryInvoice;
class CAccounts;
class CCommissions;

extern TalvexDataBase* g_pDataBase;
extern CSaleBuyList* g_pSaleBuyList;
extern CFinalTalvex* g_pFinalTalvex;
extern CFinalTalvexUpTo* g_pFinalTalvexUpTo;
extern CCompanies* g_pCompanies;
extern CTransaction* g_pTransaction;
extern CPrices* g_pPrices;
extern CInvoice* g_pInvoice;
extern CSummaryInvoice* g_pSummaryInvoice;
extern CAccounts* g_pAccounts;
extern CCommissions* g_pCommissions;

namespace talvexa {

// The family's table object, created on the database object's connection
// when it does not exist yet. Call only while g_pDataBase is set.
template <class Table>
Table& tableObject(Table*& global) {
  if (global == nullptr) global = new Table(g_pDataBase->connection());
  return *global;
}

// The common Reset...Stmt: finalise the table object's four slots; 0 when
// the object does not exist.
template <class Table>
int32_t resetTableObject(Table* global) {
  return global != nullptr ? global->FinalizeStatements() : 0;
}

// The shape of every export that works through a family's table object:
// -1 while no database object exists; otherwise the table object is created
// when missing and `work(table)` answers.
template <class Table, class Work>
int32_t withTableObject(Table*& global, Work&& work) {
  if (g_pDataBase == nullptr) return -1;
  return work(tableObject(global));
}

// One step of a Ret... walk: prepare the family's SELECT (0: prepared now,
// -1: already prepared, both go on), then fetch one row; any other answer
// of the preparation is returned and no row is read.
template <class Table, class Select, class Fetch>
int32_t cursorStep(Table*& global, Select&& select, Fetch&& fetch) {
  return withTableObject(global, [&](Table& table) -> int32_t {
    const int32_t rc = select(table);
    if (rc != 0 && rc != -1) return rc;
    return fetch(table);
  });
}

// Deletes every table object (in the fixed order of CloseDB) and then the
// database object, closing the connection; all globals end null.
void closeLibrary();

}  // namespace talvexa
