// Trade-side queries: the commission codes that fit an instrument, the
// instrument codes of every traded symbol, and the date after which closing
// prices must be fetched. Each runs one statement on the database object's
// connection: the instrument codes through a cursor that tells a failed
// read from the end of the rows, the others through sqlite3_exec. Only
// numbers enter the statement texts.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "globals.h"
#include "guard.h"
#include "talvexa_core.h"
#include "value_rules.h"

using talvexa::decimalInteger;
using talvexa::guarded;

namespace {

// A value's text read as a decimal integer (leading digits; out-of-range
// values saturate).
int64_t readInteger(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int64_t>(value);
}

int32_t readInteger32(const char* text) {
  const int64_t value = readInteger(text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A whole decimal number: an optional leading minus, then digits only, and
// within 64 bits. Anything else is refused.
bool readWholeDecimal(const char* text, int64_t* value) {
  const char* p = text;
  if (*p == '-') ++p;
  if (*p == 0) return false;
  for (const char* q = p; *q != 0; ++q) {
    if (*q < '0' || *q > '9') return false;
  }
  errno = 0;
  const long long parsed = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE) return false;
  *value = static_cast<int64_t>(parsed);
  return true;
}

// Runs a statement with a row callback; the engine's error text is freed unread.
int runQuery(const std::string& sql, sqlite3_callback callback, void* argument) {
  char* error = nullptr;
  const int rc = sqlite3_exec(g_pDataBase->connection(), sql.c_str(), callback, argument, &error);
  sqlite3_free(error);
  return rc;
}

struct CommissionCodes {
  int32_t* buy;
  int32_t* sell;
};

// The first row's codes go to the host; the query stops there. A NULL buy
// code writes nothing; a NULL sell code leaves the host's sell code as it was.
int CommissionCodeCallback(void* argument, int columnCount, char** values, char** /*names*/) noexcept {
  const CommissionCodes* codes = static_cast<const CommissionCodes*>(argument);
  if (columnCount >= 2 && values != nullptr && values[0] != nullptr) {
    *codes->buy = readInteger32(values[0]);
    if (values[1] != nullptr) *codes->sell = readInteger32(values[1]);
  }
  return 1;
}

// The instrument codes of the traded symbols that have a company, in
// symbol order, through a cursor of this call only.
class InstCodeQuery : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  int32_t SelectAll() {
    return Prepare(
        "SELECT DISTINCT InsCode FROM tblSaleBuyList INNER JOIN tblCompanies ON tblCompanies.Symbol == "
        "tblSaleBuyList.Symbol WHERE InsCode != 0 ORDER BY tblSaleBuyList.Symbol;");
  }

  // The next code, its text read as a decimal integer, into *code; a null
  // code pointer, or a NULL value, only counts the row. 0 for a row, else
  // the step's code (101 at the end); a value whose text cannot be made
  // (no memory) is a failure, not a NULL.
  int32_t FetchRec(int64_t* code) {
    return fetchRow([&](sqlite3_stmt* row) -> int32_t {
      // The type is asked first: a conversion that fails leaves the value NULL.
      if (code == nullptr || sqlite3_column_type(row, 0) == SQLITE_NULL) return 0;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
      if (text == nullptr) return SQLITE_NOMEM;
      *code = readInteger(text);
      return 0;
    });
  }
};

// Keeps the greatest non-NULL value of the rows.
int MaxValueCallback(void* argument, int columnCount, char** values, char** /*names*/) noexcept {
  double* answer = static_cast<double*>(argument);
  if (columnCount > 0 && values != nullptr && values[0] != nullptr) {
    const double value = talvexa::readNumber(values[0]);
    if (value > *answer) *answer = value;
  }
  return 0;
}

}  // namespace

TALVEXA_API int32_t TALVEXA_CALL GetCommissionBuySellCode(int32_t flowId, int32_t groupId, int32_t subGroupId,
                                                          int32_t paperTypeId, int32_t* pBuyCode,
                                                          int32_t* pSellCode) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (g_pDataBase == nullptr || pBuyCode == nullptr || pSellCode == nullptr) return -1;
    // Rank: 3 for the group, 2 for the sub-group, 1 for the paper type; a
    // row of rank 0 qualifies only as the flow's catch-all row.
    const std::string sql = "SELECT BuyCmmssnCode AS bi, SellCmmssnCode AS si, ifnull(InsGroupID == " +
                            decimalInteger(groupId) + ", 0) * 3 + ifnull(InsSubGrpID == " +
                            decimalInteger(subGroupId) + ", 0) * 2 + ifnull(InsPaperTypeID == " +
                            decimalInteger(paperTypeId) +
                            ", 0) AS Rank FROM iCommissionTable WHERE (InsFlowID == " + decimalInteger(flowId) +
                            ") AND (Rank > 0 OR (InsGroupID IS NULL AND InsSubGrpID IS NULL AND InsPaperTypeID IS "
                            "NULL)) ORDER BY Rank DESC;";
    if (g_pDataBase->connection() == nullptr) return -1;
    CommissionCodes codes{pBuyCode, pSellCode};
    const int rc = runQuery(sql, CommissionCodeCallback, &codes);
    return rc == SQLITE_ABORT ? 0 : rc;  // abort: the callback took the best row
  });
}

TALVEXA_API int32_t TALVEXA_CALL GetDistinctSaleBuyInstCode(int64_t* aInsCode, int32_t* pnInsCode) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    if (g_pDataBase == nullptr || pnInsCode == nullptr) return -1;
    if (g_pDataBase->connection() == nullptr) {
      *pnInsCode = 0;
      return 0;
    }
    InstCodeQuery query(g_pDataBase->connection());
    if (query.SelectAll() != SQLITE_OK) return -1;  // the count as it was
    // The library knows no capacity: the host gives room for every code.
    const talvexa::ArrayRead read = talvexa::readIntoArray(
        [](int32_t) { return true; },
        [&](int32_t i) { return query.FetchRec(aInsCode != nullptr ? &aInsCode[i] : nullptr); });
    read.answer(pnInsCode);
    return read.failure == 0 ? read.filled : -1;
  });
}

TALVEXA_API double TALVEXA_CALL GetMaxDateForClosingPrice(const char* zInsCode) {
  return guarded<double>(0.0, [&]() -> double {
    if (g_pDataBase == nullptr) return -1.0;
    // Per traded symbol: the date of its last stored price, or the day before
    // its first trade when it has no prices or they begin after that trade.
    std::string sql =
        "SELECT ifnull(nullif(ifnull(minTDateTbl.minPDate, maxTDateTbl.maxPDate), minTDateTbl.minPDate), "
        "ifnull(tmpTable.MinTradeDate, 0)) As MaxDate FROM (SELECT tblSaleBuyList.Symbol, "
        "MIN(tblSaleBuyList.TradeDate)-1 AS MinTradeDate,    tblCompanies.InsCode FROM tblSaleBuyList INNER JOIN "
        "tblCompanies ON tblSaleBuyList.Symbol    == tblCompanies.Symbol GROUP BY tblSaleBuyList.Symbol, "
        "tblCompanies.InsCode) AS tmpTable LEFT JOIN (SELECT Symbol, max(TDate) as maxPDate FROM tblPrices GROUP BY "
        "Symbol) AS maxTDateTbl    ON maxTDateTbl.Symbol == tmpTable.Symbol LEFT JOIN(SELECT Symbol, min(TDate) - 1 "
        "as minPDate FROM tblPrices GROUP BY Symbol) AS minTDateTbl    ON minTDateTbl.Symbol == tmpTable.Symbol AND "
        "minTDateTbl.minPDate > tmpTable.MinTradeDate ";
    if (zInsCode != nullptr) {
      int64_t code = 0;
      if (!readWholeDecimal(zInsCode, &code)) return 0.0;  // never enters the statement
      sql += " WHERE tmpTable.InsCode == " + decimalInteger(code);
    }
    sql += " ORDER BY MaxDate DESC";
    double answer = 0.0;
    if (g_pDataBase->connection() == nullptr) return answer;
    runQuery(sql, MaxValueCallback, &answer);
    return answer;
  });
}
