// The chart sums: for every price date of a range and every traded symbol,
// the buys, sales and payouts up to that date, the shares' market value on
// that day and the average cost up to it.
//
// The figures are those of one grouped query over every pair of symbol and
// price date, with the average-cost rule replayed for each row. Here the
// trades and prices are read once and each symbol's sums and replay state
// are carried from one price date to the next (see trade_history.h), so
// the report costs one pass over the trades instead of one per date.
//
// The query's shape, which every row here follows:
//   T1    per symbol and date, one row for each group of trades dated up to
//         the date: buys (types 1, 3, 4) with total(Volume),
//         total(Volume * price) and total(TotalCommision); sales (type 2)
//         with the same three; type-5 and type-6 payouts with
//         total(Volume) and total(Volume * price); 0 in the other columns.
//   TSum  the sums of those rows per date and symbol, and
//         sum((SumBuyVol - SumSoledVol) * ClosePrice) with that day's close
//         price, kept when any of its four volume sums is not 0 (a
//         group whose buys come to no shares still lists its sales).
// Type-6 payouts are summed on the row of their own symbol: under any other
// name they would not meet that symbol's price row and would be lost.
#include <algorithm>
#include <new>

#include "globals.h"
#include "guard.h"
#include "holdings.h"
#include "talvexa_core.h"
#include "trade_history.h"
#include "value_rules.h"

namespace talvexa {

namespace {

constexpr size_t kSymbolCapacity = 18;  // the host's Symbol buffer

// One group of T1 for one symbol: whether it has a row, and its totals.
struct TradeGroup {
  bool present = false;
  RunningSum volume;
  RunningSum value;
  RunningSum commission;

  void add(const HistoryTrade& trade) {
    present = true;
    volume.add(trade.volume);
    value.add(trade.value);
    commission.add(trade.commission);
  }
  // The group's column in TSum: its own total, or the 0 of another group.
  static double inSum(const TradeGroup& group, const RunningSum& column) {
    return group.present ? column.total() : 0.0;
  }
};

}  // namespace

// The walk over the rows of SelectChartSum.
class ChartSumWalk {
 public:
  explicit ChartSumWalk(bool countOnly) : m_countOnly(countOnly) {}

  // Reads the trades and prices of the range. A failure while reading is
  // kept: the walk then answers it for every row.
  HistoryRead read(sqlite3* connection, double fromDate, double toDate) {
    // A count needs the volumes and the price dates, not the values,
    // costs and prices.
    const auto trades = m_countOnly ? TradeHistory::TradeRead::Volumes : TradeHistory::TradeRead::Full;
    HistoryRead outcome = m_history.readTrades(connection, toDate, trades);
    if (outcome.ok()) {
      const auto read = m_countOnly ? TradeHistory::PriceRead::DatesOnly : TradeHistory::PriceRead::Prices;
      outcome = m_history.readPrices(connection, fromDate, toDate, read, &m_dates);
    }
    m_failure = outcome.rc;
    rewind();
    return outcome;
  }

  // The next row into `rec` (null, or a count walk: the row is passed
  // over): 0, or 101 at the end, after which the walk starts again; the
  // failure of the read, when it failed.
  int32_t fetch(ChartSumRec* rec) {
    if (m_failure != SQLITE_OK) return m_failure;
    return nextRow(m_countOnly ? nullptr : rec) ? 0 : end();
  }

 private:
  // One symbol carried from date to date.
  struct Carried {
    const SymbolHistory* history = nullptr;
    size_t nextTrade = 0;
    size_t nextPrice = 0;
    TradeGroup buys, sales, payouts5, payouts6;
    CostReplay replay;
  };

  int32_t end() {
    rewind();
    return SQLITE_DONE;
  }

  void rewind() {
    m_carried.clear();
    for (const SymbolHistory& symbol : m_history.symbols) {
      if (symbol.isNull) continue;  // a NULL symbol meets no price row
      m_carried.emplace_back().history = &symbol;
    }
    m_date = 0;
    m_symbol = 0;
  }

  // Moves to the next pair of date and symbol that has a row; false after
  // the last. Pairs are visited by date, then symbol, as the rows are listed.
  bool nextRow(ChartSumRec* rec) {
    while (m_date < m_dates.size()) {
      if (m_symbol == m_carried.size()) {
        m_symbol = 0;
        ++m_date;
        continue;
      }
      if (rowOf(m_carried[m_symbol++], m_dates[m_date], rec)) return true;
    }
    return false;
  }

  // Brings the symbol to `date` and fills its row; false when it has none.
  static bool rowOf(Carried& s, double date, ChartSumRec* rec) {
    const std::vector<HistoryTrade>& trades = s.history->trades;
    for (; s.nextTrade < trades.size() && trades[s.nextTrade].row.date <= date; ++s.nextTrade) {
      const HistoryTrade& trade = trades[s.nextTrade];
      switch (trade.kind) {
        case TradeKind::Buy: s.buys.add(trade); break;
        case TradeKind::Sale: s.sales.add(trade); break;
        case TradeKind::Payout5: s.payouts5.add(trade); break;
        case TradeKind::Payout6: s.payouts6.add(trade); break;
        case TradeKind::Other: break;
      }
      if (trade.replayed) s.replay.apply(trade.row);
    }
    if (!s.buys.present && !s.sales.present && !s.payouts5.present && !s.payouts6.present) return false;

    // That day's close price of the symbol, NULL when it has none.
    const std::vector<PricePoint>& prices = s.history->prices;
    while (s.nextPrice < prices.size() && prices[s.nextPrice].date < date) ++s.nextPrice;
    const double close =
        s.nextPrice < prices.size() && prices[s.nextPrice].date == date ? prices[s.nextPrice].close : sqlNull();

    const double buyVolume = TradeGroup::inSum(s.buys, s.buys.volume);
    const double saleVolume = TradeGroup::inSum(s.sales, s.sales.volume);
    const double payout5Volume = TradeGroup::inSum(s.payouts5, s.payouts5.volume);
    const double payout6Volume = TradeGroup::inSum(s.payouts6, s.payouts6.volume);
    const auto nonZero = [](double v) { return !isSqlNull(v) && v != 0; };
    if (!nonZero(buyVolume) && !nonZero(saleVolume) && !nonZero(payout5Volume) && !nonZero(payout6Volume)) {
      return false;
    }
    if (rec == nullptr) return true;

    // (SumBuyVol - SumSoledVol) * ClosePrice of each T1 row, summed: the
    // buy row has no sales, the sale row no buys, a payout row neither.
    RunningSum remainValue;
    if (s.buys.present) remainValue.add((s.buys.volume.total() - 0.0) * close);
    if (s.sales.present) remainValue.add((0.0 - s.sales.volume.total()) * close);
    if (s.payouts5.present) remainValue.add(0.0 * close);
    if (s.payouts6.present) remainValue.add(0.0 * close);

    boundedCopy(rec->Symbol, kSymbolCapacity, s.history->text.c_str());
    rec->TDate = date;
    rec->SumBuyVol = columnInt(buyVolume);
    rec->SumBuyValue = columnDouble(TradeGroup::inSum(s.buys, s.buys.value));
    rec->CostPrice = s.replay.average;
    rec->Commission = s.replay.commission;
    rec->SumTotalBuyCommision = columnDouble(TradeGroup::inSum(s.buys, s.buys.commission));
    rec->SumSoledVol = columnInt(saleVolume);
    rec->SumSoledValue = columnDouble(TradeGroup::inSum(s.sales, s.sales.value));
    rec->SumTotalSelCommision = columnDouble(TradeGroup::inSum(s.sales, s.sales.commission));
    rec->TotalRemainDayValue = remainValue.terms == 0 ? 0.0 : columnDouble(remainValue.sum);
    rec->SumDPST5Vol = columnInt(payout5Volume);
    rec->SumDPS_T5Value = columnDouble(TradeGroup::inSum(s.payouts5, s.payouts5.value));
    rec->SumDPST6Vol = columnInt(payout6Volume);
    rec->SumDPS_T6Value = columnDouble(TradeGroup::inSum(s.payouts6, s.payouts6.value));
    return true;
  }

  bool m_countOnly;       // the read keeps only what tells which rows there are
  int m_failure = SQLITE_OK;  // the engine's code of a read that failed
  TradeHistory m_history;
  std::vector<double> m_dates;  // the distinct price dates of the range
  std::vector<Carried> m_carried;
  size_t m_date = 0;
  size_t m_symbol = 0;
};

}  // namespace talvexa

CFinalTalvexUpTo::CFinalTalvexUpTo(sqlite3* connection) : TalvexDataBase(connection) {}
CFinalTalvexUpTo::~CFinalTalvexUpTo() = default;

int32_t CFinalTalvexUpTo::SelectChartSum(double fromDate, double toDate, bool countOnly) {
  if (m_chartSums != nullptr) return -1;
  auto walk = std::make_unique<talvexa::ChartSumWalk>(countOnly);
  const talvexa::HistoryRead read = walk->read(m_db, fromDate, toDate);
  if (read.unprepared) return read.rc;
  m_fromDate = fromDate;
  m_toDate = toDate;
  m_chartSums = std::move(walk);
  return 0;
}

int32_t CFinalTalvexUpTo::FetchChartSumRec(ChartSumRec* rec) {
  if (m_db == nullptr || m_chartSums == nullptr) return -1;
  return m_chartSums->fetch(rec);
}

TALVEXA_API int32_t TALVEXA_CALL TalvexChartSumValuesAllRecs(ChartSumRec* aRec, double fromDate, double toDate,
                                                             int32_t* pnRec) {
  return talvexa::guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (g_pDataBase == nullptr || pnRec == nullptr) return -1;
    // A report object for this call only.
    CFinalTalvexUpTo report(g_pDataBase->connection());
    const int32_t selected = report.SelectChartSum(fromDate, toDate, aRec == nullptr);
    if (selected != 0) return selected;
    // A null array counts the rows, passing each over.
    return talvexa::readIntoArray(talvexa::roomOf(aRec, *pnRec), [&](int32_t i) {
             return report.FetchChartSumRec(aRec != nullptr ? &aRec[i] : nullptr);
           })
        .answer(pnRec);
  });
}
