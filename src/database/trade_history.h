// The stored trades and closing prices of a date range, read once and
// grouped by symbol, for the reports that follow the holdings day by day.
//
// Those reports give, for each day, what the holdings queries and the
// average-cost rule would give on that day. Instead of asking the engine
// again for every day, they walk each symbol's trades in date order and
// carry the sums and the replay state from one day to the next. For the
// figures to be the same bit for bit, what decides which rows count and
// what they add is decided as the engine decides it (the date filter, the
// products and the symbols' equality by the engine itself, the trade-type
// tests by its rules of comparison, NULL skipped by the sums), and the
// running sums add in the order in which the queries' aggregates meet the
// rows when they read the symbol-and-date index: each symbol's trades by
// date, then ID.
//
// Values are kept the way the engine keeps them: a double, with NaN
// standing for SQL NULL (the engine stores no NaN; a NaN result becomes
// NULL there as well).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "average_cost.h"
#include "sqlite3.h"

namespace talvexa {

// SQL NULL among the doubles of these reports.
double sqlNull();
inline bool isSqlNull(double value) { return value != value; }

// What sqlite3_column_double and sqlite3_column_int read from such a value.
double columnDouble(double value);
int32_t columnInt(double value);

// A running total() or sum() of one column: NULL terms are skipped, the
// others added in order.
struct RunningSum {
  double sum = 0;
  int64_t terms = 0;  // terms that were not NULL
  void add(double term) {
    if (isSqlNull(term)) return;
    sum += term;
    ++terms;
  }
  // total(): 0.0 without terms (a NaN sum reads as NULL).
  double total() const { return isSqlNull(sum) ? sqlNull() : sum; }
};

// The trade-type groups of the reports.
enum class TradeKind : int8_t {
  Other = 0,
  Buy = 1,     // types 1, 3 and 4: shares added
  Sale = 2,    // type 2
  Payout5 = 5, // type 5
  Payout6 = 6, // type 6
};

// One stored trade.
struct HistoryTrade {
  TradeRow row;        // the columns the average-cost rule reads
  TradeKind kind;
  bool replayed;       // a type from 1 to 5: it takes part in the rule
  double volume;       // Volume (NULL as NaN)
  double value;        // Volume * price as the engine computes it
  double commission;   // TotalCommision
};

// One closing price.
struct PricePoint {
  double date;   // TDate
  double close;  // ClosePrice (NULL as NaN)
};

// The trades of one symbol, and its prices.
struct SymbolHistory {
  bool isNull = false;          // the trades whose Symbol is NULL
  std::string key;              // the stored text, as the engine compares it
  std::u16string text;          // the same as the host receives it
  std::vector<HistoryTrade> trades;  // by TradeDate, then ID
  std::vector<PricePoint> prices;    // by TDate
};

// How a read of the history ended: SQLITE_OK, or the engine's code of the
// failure and whether it came from a statement that could not be prepared
// or bound, before any of its rows was read.
struct HistoryRead {
  int rc = SQLITE_OK;
  bool unprepared = false;

  bool ok() const { return rc == SQLITE_OK; }
  static HistoryRead preparing(int rc) { return {rc, rc != SQLITE_OK}; }
  static HistoryRead reading(int rc) { return {rc, false}; }
};

// The symbols in the engine's order of Symbol (the NULL group first).
struct TradeHistory {
  std::vector<SymbolHistory> symbols;

  // What readTrades keeps of each trade.
  enum class TradeRead {
    Full,     // all of it
    Volumes,  // the date, the report group and the volume: enough to know which rows a report lists
  };
  // Reads the trades dated up to `lastDate` (a trade without a numeric
  // date never counts).
  HistoryRead readTrades(sqlite3* connection, double lastDate, TradeRead read);
  // What readPrices keeps.
  enum class PriceRead { Prices, DatesOnly };
  // Reads the prices of the symbols read, dated from `firstDate` (minus
  // infinity: no lower bound) up to `lastDate`, unless `read` asks for the
  // dates only; `priceDates`, when given, receives the distinct price dates
  // of every symbol (traded or not) in ascending order.
  HistoryRead readPrices(sqlite3* connection, double firstDate, double lastDate, PriceRead read,
                         std::vector<double>* priceDates = nullptr);
};

}  // namespace talvexa
