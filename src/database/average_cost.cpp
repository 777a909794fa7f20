#include "average_cost.h"

#include "guard.h"
#include "holdings.h"

namespace talvexa {

TradeRow readTradeRow(sqlite3_stmt* statement) {
  TradeRow row;
  row.type = sqlite3_column_int(statement, 2);
  row.date = sqlite3_column_double(statement, 6);
  row.volume = sqlite3_column_int(statement, 3);
  row.price = sqlite3_column_double(statement, 4);
  row.commission = sqlite3_column_double(statement, 5);
  return row;
}

// The order of every operation below is part of the rule: the results are
// compared bit for bit with the figures that stored files were made with.
void CostReplay::apply(const TradeRow& row) {
  const double v = static_cast<double>(row.volume);
  const double p = row.price;
  const double c = row.commission;
  if (row.type == 2) {
    // A sale scales what the shares carry by (count - v) / count, the
    // division first; a sale while flat or short changes only the count.
    if (count > 0) {
      const double held = static_cast<double>(count);
      const double left = static_cast<double>(sub32(count, row.volume));
      commission = (commission / held) * left;
      dateSum = (dateSum / held) * left;
    }
    count = sub32(count, row.volume);
  } else if (row.type == 5 && count > 0) {
    // A payout on the shares held lowers their cost.
    const double held = static_cast<double>(count);
    average = (held * average - v * p) / held;
  } else if (count >= 0) {
    // A buy (or a payout while flat or short, taken as one).
    const int32_t n = add32(count, row.volume);
    average = (static_cast<double>(count) * average + v * p) / static_cast<double>(n);
    dateSum = dateSum + v * row.date;
    commission = commission + c;
    count = n;
  } else {
    // A buy while short: still short, nothing is carried; covered, the
    // position starts afresh with the shares left over.
    count = add32(count, row.volume);
    if (count < 0) {
      average = 0;
      commission = 0;
      dateSum = 0;
    } else {
      const double left = static_cast<double>(count);
      average = p;
      commission = (c / v) * left;
      dateSum = left * row.date;
    }
  }
}

SqlText costReplayQuery(const char16_t* symbol, double bound) {
  SqlText sql(u"SELECT ID, Symbol, TradeType, Volume, price, TotalCommision, TradeDate FROM tblSaleBuyList"
               u" WHERE TradeType >= 1 AND TradeType <= 5 AND TradeDate <= ");
  sql.param(u"@TradeDate", bound);
  if (symbol != nullptr) {
    sql << u" AND Symbol == ";
    sql.text(symbol);
  }
  sql << u" ORDER BY TradeDate, Symbol, ID";
  return sql;
}

CostReplay replayCostUpTo(sqlite3* connection, const char16_t* symbol, double bound) {
  if (connection == nullptr) throw TalvexError(-1, "Database file is not open!");
  const SqlText sql = costReplayQuery(symbol, bound);
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare16_v2(connection, sql.c_str(), -1, &raw, nullptr);
  Statement statement(raw);
  if (prepared != SQLITE_OK) {
    (void)sqlite3_errmsg(connection);
    throw TalvexError(prepared, "Can not prepare a command query from CalcFinalCostPrice!");
  }
  const int bindRc = sql.bindAll(statement.get());
  if (bindRc != SQLITE_OK) {
    (void)sqlite3_errmsg(connection);
    throw TalvexError(bindRc, "Can not bind a parameter to query from CalcFinalCostPrice!");
  }
  CostReplay replay;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) replay.apply(readTradeRow(statement.get()));
  return replay;
}

}  // namespace talvexa

double CFinalTalvexUpTo::CalcFinalCostPrice(const char16_t* symbol, double* commission, double* meanDate,
                                            double bound) {
  const talvexa::CostReplay replay = talvexa::replayCostUpTo(m_db, symbol, bound);
  if (commission != nullptr) *commission = replay.commission;
  if (meanDate != nullptr) *meanDate = replay.meanDate();
  return replay.average;
}

double CFinalTalvex::CalcFinalCostPrice(const char16_t* symbol, double* commission, double* meanDate) {
  // A transient report object on this object's connection; it owns nothing,
  // so ending it finalises no statement of ours and closes nothing.
  CFinalTalvexUpTo upTo(m_db);
  return upTo.CalcFinalCostPrice(symbol, commission, meanDate, kNoUpperDate);
}
