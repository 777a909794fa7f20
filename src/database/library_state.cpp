#include "accounts.h"
#include "commissions.h"
#include "companies.h"
#include "globals.h"
#include "holdings.h"
#include "prices.h"
#include "statements.h"
#include "trades.h"
#include "transactions.h"

TalvexDataBase* g_pDataBase = nullptr;
CSaleBuyList* g_pSaleBuyList = nullptr;
CFinalTalvex* g_pFinalTalvex = nullptr;
CFinalTalvexUpTo* g_pFinalTalvexUpTo = nullptr;
CCompanies* g_pCompanies = nullptr;
CTransaction* g_pTransaction = nullptr;
CPrices* g_pPrices = nullptr;
CInvoice* g_pInvoice = nullptr;
CSummaryInvoice* g_pSummaryInvoice = nullptr;
CAccounts* g_pAccounts = nullptr;
CCommissions* g_pCommissions = nullptr;

namespace talvexa {

namespace {
template <class Table>
void destroy(Table*& global) {
  delete global;  // through its own class: finalises its statements only
  global = nullptr;
}
}  // namespace

void closeLibrary() {
  // Every statement is finalised before the connection closes, so the
  // connection closes at once and the file is released.
  destroy(g_pSaleBuyList);
  destroy(g_pFinalTalvex);
  destroy(g_pFinalTalvexUpTo);
  destroy(g_pCompanies);
  destroy(g_pTransaction);
  destroy(g_pPrices);
  destroy(g_pInvoice);
  destroy(g_pSummaryInvoice);
  destroy(g_pAccounts);
  destroy(g_pCommissions);
  destroy(g_pDataBase);
}

}  // namespace talvexa
