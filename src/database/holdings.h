// Holdings reports: current holdings, holdings up to a date, the change
// between two dates and the chart sums.
#pragma once

#include <memory>

#include "database.h"
#include "talvexa_core.h"

namespace talvexa {
class ChartSumWalk;
}

// The date bound that stands for no upper limit.
constexpr double kNoUpperDate = 99999.9;

// The current holdings (g_pFinalTalvex): one row per symbol whose shares
// held are not 0, with the symbol's last closing price.
class CFinalTalvex : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Prepares the current-holdings query into the cursor slot: 0 when
  // prepared now, -1 when already prepared, else the engine's code.
  int32_t SelectAll();
  // Steps the cursor and fills the record (see FetchHolding).
  int32_t FetchRec(HoldingRec* rec);
  // The average-cost rule up to no upper limit. Throws TalvexError.
  double CalcFinalCostPrice(const char16_t* symbol, double* commission, double* meanDate);
};

// Holdings as they stood on a date (g_pFinalTalvexUpTo, and transient
// objects of one call). Its cursor slot also serves the change report.
class CFinalTalvexUpTo : public TalvexDataBase {
 public:
  // A report object on a borrowed connection handle, with empty slots.
  explicit CFinalTalvexUpTo(sqlite3* connection);
  ~CFinalTalvexUpTo() override;

  // Stores the date in m_fromDate on every call. With an empty cursor slot,
  // prepares the holdings-at-a-date query and binds @TradeDate to the date
  // (answers the bind's result); with a set slot answers -1 and binds
  // nothing, so the rows keep the date of the first call after a reset.
  int32_t SelectUpTo(double date);
  // Steps the cursor and fills the record; the cost figures follow
  // m_fromDate. A null record answers 10 for a row and reads nothing.
  int32_t FetchRec(HoldingRec* rec);
  // Steps the cursor past one row without reading it: 0 for a row, else
  // the step's code (101 at the end). Unlike a fetch without a record, whose
  // 10 is also the engine's I/O error, a failure cannot pass for a row.
  int32_t SkipRow();
  // The average-cost rule: returns the average cost per share held after
  // the trades dated up to `bound`; *commission receives the commission
  // the shares carry and *meanDate (when given) their mean trade date.
  // `symbol` null replays every symbol as one position. Throws TalvexError
  // (-1 without a connection, else the engine's code); nothing is written
  // then.
  double CalcFinalCostPrice(const char16_t* symbol, double* commission, double* meanDate, double bound);

  // The change between two dates. With an empty cursor slot, prepares the
  // change query and binds @FromDate and @ToDate (answers the second bind's
  // result); with a set slot answers -1 and binds nothing. Either way the
  // dates are stored, so the cost figures of the next fetch follow them.
  int32_t SelectChangeFromTo(double fromDate, double toDate);
  // Steps the cursor and fills the record; the cost figures follow
  // m_fromDate and m_toDate. The record must not be null.
  int32_t FetchChangeRec(ChangeFromToRec* rec);

  // The chart sums of the price dates from `fromDate` to `toDate`: reads
  // the trades and prices once and prepares the walk over the rows (with
  // `countOnly`, a walk that only tells which rows there are). 0, -1 when a
  // walk is already prepared, else the engine's code of a statement that
  // could not be prepared or bound; a failure while the rows are read is
  // answered by the walk's fetches.
  int32_t SelectChartSum(double fromDate, double toDate, bool countOnly);
  // The next row of that walk into the record: 0; 101 at the end (the walk
  // then starts again); the engine's code when the read failed; -1 without
  // a connection or a walk. A null record, or any record of a count walk,
  // passes a row over.
  int32_t FetchChartSumRec(ChartSumRec* rec);

  double m_fromDate = 0;  // the date of the report, or the start of a range
  double m_toDate = 0;    // the end of a range

 private:
  std::unique_ptr<talvexa::ChartSumWalk> m_chartSums;  // the walk of SelectChartSum
};
