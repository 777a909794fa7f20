// The daily holdings chart: for each day of a range, the holdings as they
// stood on that day summed over every holding: shares held, their cost
// value and their market value.
//
// Each point is the holdings-at-a-date report of that day, summed: per
// symbol, the shares bought (types 1, 3, 4) less the shares sold (type 2)
// up to the day, kept when not 0; the average-cost rule up to the day; and
// the close price of the symbol's latest price date up to the day. Here the
// trades and prices are read once and every symbol's sums and replay state
// are carried from one day to the next (see trade_history.h), so a chart of
// many days costs about one pass over the trades.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "globals.h"
#include "guard.h"
#include "holdings.h"
#include "talvexa_core.h"
#include "trade_history.h"

namespace talvexa {

namespace {

// The whole days of a range: end - start truncated toward zero, cut to the
// 32-bit range. A range that is not a number or infinitely long runs no day.
struct DayRange {
  int64_t days;
  bool runs;
};

DayRange dayRange(double start, double end) {
  const double span = end - start;
  if (std::isnan(span) || span == std::numeric_limits<double>::infinity()) {
    return {std::numeric_limits<int64_t>::max(), false};  // never reached: the answer is -1
  }
  if (span == -std::numeric_limits<double>::infinity()) return {-1, false};
  const double whole = std::trunc(span);
  const double low = std::numeric_limits<int32_t>::min();
  const double high = std::numeric_limits<int32_t>::max();
  return {static_cast<int64_t>(std::clamp(whole, low, high)), true};
}

// The holdings of every symbol, carried from day to day.
class HoldingsChart {
 public:
  // Reads the trades and prices up to the last day of the chart.
  int read(sqlite3* connection, double lastDay) {
    const HistoryRead trades = m_history.readTrades(connection, lastDay, TradeHistory::TradeRead::Full);
    if (!trades.ok()) return trades.rc;
    const double noLowerBound = -std::numeric_limits<double>::infinity();
    const HistoryRead prices =
        m_history.readPrices(connection, noLowerBound, lastDay, TradeHistory::PriceRead::Prices);
    if (!prices.ok()) return prices.rc;
    m_carried.resize(m_history.symbols.size());
    for (size_t i = 0; i < m_carried.size(); ++i) m_carried[i].history = &m_history.symbols[i];
    if (!m_history.symbols.empty() && m_history.symbols.front().isNull) orderEveryTrade();
    return SQLITE_OK;
  }

  // The point of `day`; days come in ascending order.
  ChartPointRec pointOf(double day) {
    ChartPointRec point{};
    point.Date = day;
    // The holdings without a symbol take the rule over every symbol as
    // one position, trades by date, symbol, ID.
    for (; m_nextOfEvery < m_everyTrade.size() && m_everyTrade[m_nextOfEvery]->row.date <= day; ++m_nextOfEvery) {
      m_everyReplay.apply(m_everyTrade[m_nextOfEvery]->row);
    }
    for (Carried& s : m_carried) {
      advance(s, day);
      // Shares held: total() over the buy row's total(Volume) and the
      // sale row's - total(Volume); listed when not 0.
      if (!s.bought && !s.sold) continue;
      RunningSum remain;
      if (s.bought) remain.add(s.buys.total());
      if (s.sold) remain.add(-s.sales.total());
      const double held = remain.total();
      if (isSqlNull(held) || held == 0) continue;
      const CostReplay& cost = s.history->isNull ? m_everyReplay : s.replay;
      const int32_t shares = columnInt(held);
      const double sharesHeld = static_cast<double>(shares);
      point.SumRemain = add32(point.SumRemain, shares);
      point.CostValue += sharesHeld * cost.average + cost.commission;
      point.MarketValue += sharesHeld * columnDouble(s.close);
    }
    return point;
  }

 private:
  struct Carried {
    const SymbolHistory* history = nullptr;
    size_t nextTrade = 0;
    size_t nextPrice = 0;
    bool bought = false;
    bool sold = false;
    RunningSum buys;   // total(Volume) of the buys
    RunningSum sales;  // total(Volume) of the sales
    CostReplay replay;
    double close = sqlNull();  // the close price of the latest price date reached
  };

  static void advance(Carried& s, double day) {
    const std::vector<HistoryTrade>& trades = s.history->trades;
    for (; s.nextTrade < trades.size() && trades[s.nextTrade].row.date <= day; ++s.nextTrade) {
      const HistoryTrade& trade = trades[s.nextTrade];
      if (trade.kind == TradeKind::Buy) {
        s.bought = true;
        s.buys.add(trade.volume);
      } else if (trade.kind == TradeKind::Sale) {
        s.sold = true;
        s.sales.add(trade.volume);
      }
      if (trade.replayed) s.replay.apply(trade.row);
    }
    const std::vector<PricePoint>& prices = s.history->prices;
    for (; s.nextPrice < prices.size() && prices[s.nextPrice].date <= day; ++s.nextPrice) {
      s.close = prices[s.nextPrice].close;
    }
  }

  // Every replayed trade by date, then symbol, then ID: each symbol's list
  // is in date and ID order and the symbols are in order, so a stable sort
  // by date gives that order.
  void orderEveryTrade() {
    for (const SymbolHistory& symbol : m_history.symbols) {
      for (const HistoryTrade& trade : symbol.trades) {
        if (trade.replayed) m_everyTrade.push_back(&trade);
      }
    }
    std::stable_sort(m_everyTrade.begin(), m_everyTrade.end(),
                     [](const HistoryTrade* a, const HistoryTrade* b) { return a->row.date < b->row.date; });
  }

  TradeHistory m_history;
  std::vector<Carried> m_carried;
  std::vector<const HistoryTrade*> m_everyTrade;  // only when some trades have no symbol
  size_t m_nextOfEvery = 0;
  CostReplay m_everyReplay;
};

}  // namespace

}  // namespace talvexa

TALVEXA_API int32_t TALVEXA_CALL TalvexUpToAllRecs(ChartPointRec* aRec, double startDate, double endDate,
                                                   int32_t* pnRec) {
  return talvexa::guarded<int32_t>(-1, [&]() -> int32_t {
    if (pnRec == nullptr) return -1;
    const talvexa::DayRange range = talvexa::dayRange(startDate, endDate);
    // Day d runs while d <= days and d < the capacity.
    const int64_t lastDay = std::min<int64_t>(range.days, static_cast<int64_t>(*pnRec) - 1);
    int64_t done = 0;
    if (range.runs && lastDay >= 0 && g_pDataBase != nullptr) {
      talvexa::HoldingsChart chart;
      int rc;
      try {
        rc = chart.read(g_pDataBase->connection(), startDate + static_cast<double>(lastDay));
      } catch (const std::bad_alloc&) {
        rc = SQLITE_NOMEM;
      }
      // A failed read fails the first day, as the day's report would.
      if (rc == SQLITE_OK) {
        for (; done <= lastDay; ++done) {
          const ChartPointRec point = chart.pointOf(startDate + static_cast<double>(done));
          if (aRec != nullptr) aRec[done] = point;
        }
      }
    }
    *pnRec = static_cast<int32_t>(done);
    return done >= range.days ? 0 : -1;
  });
}
