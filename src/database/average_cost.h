// The average-cost rule: a replay of stored trades of types 1 to 5 in date
// order that yields the average cost per share held, the commission carried
// by those shares and their volume-weighted mean trade date.
//
// The replay state is a plain value so that a report can carry one symbol's
// position forward (apply the rows of each new day to the state of the day
// before) instead of replaying from the first trade every time.
#pragma once

#include <cstdint>
#include <memory>

#include "sql_text.h"
#include "sqlite3.h"

namespace talvexa {

// A statement of one call, finalised when it goes out of scope.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// 32-bit sums and differences wrap as the host's 32-bit integers do.
inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The columns of a tblSaleBuyList row that the rule reads.
struct TradeRow {
  int32_t type;       // TradeType
  int32_t volume;     // Volume
  double price;       // price
  double commission;  // TotalCommision
  double date;        // TradeDate
};

// A TradeRow from a statement that selects the columns of tblSaleBuyList in
// their order up to TradeDate (ID, Symbol, then columns 2 to 6).
TradeRow readTradeRow(sqlite3_stmt* statement);

// One position under replay. Counts are 32-bit and wrap as such; every
// quotient is an IEEE double quotient, so a zero divisor gives an infinity
// or NaN and is no failure.
struct CostReplay {
  int32_t count = 0;        // shares held (below 0: a short position)
  double average = 0;       // average cost per share held
  double commission = 0;    // commission carried by the shares held
  double dateSum = 0;       // sum of volume x trade date of the shares held

  // Replays one trade. Type 6 and types outside 1..5 must not be given:
  // like types 1, 3 and 4 they would add shares.
  void apply(const TradeRow& row);
  // Volume-weighted mean trade date of the shares held (NaN when flat).
  double meanDate() const { return dateSum / static_cast<double>(count); }
};

// The rule's statement: the columns of tblSaleBuyList up to TradeDate (in
// their positions, all that the rule reads, all in the symbol-and-date
// index) for the trades of types 1 to 5 dated up to `bound` (inclusive), of
// `symbol` only when it is given, ordered by TradeDate, Symbol, ID. The
// symbol is a bound text.
SqlText costReplayQuery(const char16_t* symbol, double bound);

// Replays the trades of `symbol` (null: every symbol as one position) up
// to `bound` on `connection`. Throws TalvexError: code -1 without a
// connection, else the engine's code of a failed prepare or bind. A step
// that fails ends the replay as the end of the rows does.
CostReplay replayCostUpTo(sqlite3* connection, const char16_t* symbol, double bound);

}  // namespace talvexa
