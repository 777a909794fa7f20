#include "trade_history.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "sql_text.h"

namespace talvexa {

namespace {

// The symbols of the trades dated up to ?1, in the engine's order of Symbol
// (NULL first), from the symbol-and-date index.
constexpr char kSymbolsQuery[] = "SELECT DISTINCT Symbol FROM tblSaleBuyList WHERE TradeDate <= ?1 ORDER BY Symbol";

// One symbol's trades dated up to ?2, by date and ID, from the index alone.
// Columns 2 to 6 are those the average-cost rule reads, 7 the trade's
// value as the engine computes it.
constexpr char kTradesQuery[] =
    "SELECT ID, Symbol, TradeType, Volume, price, TotalCommision, TradeDate, Volume * price"
    " FROM tblSaleBuyList WHERE Symbol IS ?1 AND TradeDate <= ?2 ORDER BY TradeDate, ID";

// A column as a double, NULL as NaN (NULL reads as 0.0: only then is the
// type asked for).
double columnValue(sqlite3_stmt* row, int column) {
  const double value = sqlite3_column_double(row, column);
  return value == 0 && sqlite3_column_type(row, column) == SQLITE_NULL ? sqlNull() : value;
}

// The stored text of a column as the engine's BINARY collation compares it.
std::string_view columnKey(sqlite3_stmt* row, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return bytes != nullptr ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(row, column)))
                          : std::string_view();
}

// The report group of a trade's type and whether the average-cost rule
// replays it, as the reports' queries compare TradeType: an integer or a
// real by its value; a text or blob is above every number (so it is below
// none of 1 to 5); NULL compares to nothing.
void classify(sqlite3_stmt* row, HistoryTrade& trade) {
  double type;
  switch (sqlite3_column_type(row, 2)) {
    case SQLITE_INTEGER: {
      const int64_t whole = sqlite3_column_int64(row, 2);
      type = whole >= 0 && whole <= 6 ? static_cast<double>(whole) : -1;
      break;
    }
    case SQLITE_FLOAT:
      type = sqlite3_column_double(row, 2);
      break;
    default:
      trade.kind = TradeKind::Other;
      trade.replayed = false;
      return;
  }
  trade.replayed = type >= 1 && type <= 5;
  if (type == 1 || type == 3 || type == 4) {
    trade.kind = TradeKind::Buy;
  } else if (type == 2) {
    trade.kind = TradeKind::Sale;
  } else if (type == 5) {
    trade.kind = TradeKind::Payout5;
  } else if (type == 6) {
    trade.kind = TradeKind::Payout6;
  } else {
    trade.kind = TradeKind::Other;
  }
}

int prepareBound(sqlite3* connection, const SqlText& sql, Statement& statement) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare16_v2(connection, sql.c_str(), -1, &raw, nullptr);
  statement.reset(raw);
  if (rc != SQLITE_OK) return rc;
  return sql.bindAll(raw);
}

// The end of a read: SQLITE_OK after the last row, else the engine's code.
int endOfRows(int rc) { return rc == SQLITE_DONE ? SQLITE_OK : rc; }

}  // namespace

double sqlNull() { return std::numeric_limits<double>::quiet_NaN(); }

double columnDouble(double value) { return isSqlNull(value) ? 0.0 : value; }

int32_t columnInt(double value) {
  // The engine's conversion of a double to a 64-bit integer (saturating),
  // then the 32-bit cut of sqlite3_column_int.
  if (isSqlNull(value)) return 0;
  int64_t whole;
  if (value <= static_cast<double>(std::numeric_limits<int64_t>::min())) {
    whole = std::numeric_limits<int64_t>::min();
  } else if (value >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
    whole = std::numeric_limits<int64_t>::max();
  } else {
    whole = static_cast<int64_t>(value);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

HistoryRead TradeHistory::readTrades(sqlite3* connection, double lastDate, TradeRead read) {
  symbols.clear();
  Statement list;
  Statement trades;
  {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(connection, kSymbolsQuery, -1, &raw, nullptr);
    list.reset(raw);
    if (rc != SQLITE_OK) return HistoryRead::preparing(rc);
    if ((rc = sqlite3_bind_double(raw, 1, lastDate)) != SQLITE_OK) return HistoryRead::preparing(rc);
    rc = sqlite3_prepare_v2(connection, kTradesQuery, -1, &raw, nullptr);
    trades.reset(raw);
    if (rc != SQLITE_OK) return HistoryRead::preparing(rc);
    if ((rc = sqlite3_bind_double(raw, 2, lastDate)) != SQLITE_OK) return HistoryRead::preparing(rc);
  }
  int rc;
  while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
    SymbolHistory& symbol = symbols.emplace_back();
    symbol.isNull = sqlite3_column_type(list.get(), 0) == SQLITE_NULL;
    symbol.key.assign(columnKey(list.get(), 0));
    if (!symbol.isNull) {
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(list.get(), 0));
      if (text == nullptr) return HistoryRead::reading(SQLITE_NOMEM);  // the text could not be made
      symbol.text = text;
    }
    if (const int bound = symbol.isNull ? sqlite3_bind_null(trades.get(), 1)
                                        : sqlite3_bind_text(trades.get(), 1, symbol.key.data(),
                                                            static_cast<int>(symbol.key.size()), SQLITE_STATIC);
        bound != SQLITE_OK) {
      return HistoryRead::reading(bound);
    }
    sqlite3_stmt* row = trades.get();
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
      HistoryTrade trade{};
      classify(row, trade);
      trade.volume = columnValue(row, 3);
      if (read == TradeRead::Volumes) {
        trade.row.date = sqlite3_column_double(row, 6);
      } else {
        trade.row = readTradeRow(row);
        trade.value = columnValue(row, 7);
        trade.commission = trade.row.commission == 0 ? columnValue(row, 5) : trade.row.commission;
      }
      symbol.trades.push_back(trade);
    }
    sqlite3_reset(row);
    if (rc != SQLITE_DONE) return HistoryRead::reading(rc);
  }
  return HistoryRead::reading(endOfRows(rc));
}

namespace {

// Adds a list of ascending dates to the distinct dates so far.
void mergeDates(std::vector<double>& dates, const std::vector<double>& more) {
  if (more.empty()) return;
  std::vector<double> merged;
  merged.reserve(dates.size() + more.size());
  std::set_union(dates.begin(), dates.end(), more.begin(), more.end(), std::back_inserter(merged));
  dates.swap(merged);
}

}  // namespace

HistoryRead TradeHistory::readPrices(sqlite3* connection, double firstDate, double lastDate, PriceRead read,
                                     std::vector<double>* priceDates) {
  for (SymbolHistory& symbol : symbols) symbol.prices.clear();
  if (priceDates != nullptr) priceDates->clear();
  SqlText sql(read == PriceRead::Prices ? u"SELECT Symbol, TDate, ClosePrice FROM tblPrices WHERE "
                                        : u"SELECT TDate FROM tblPrices WHERE ");
  sql.param(u"@FirstDate", firstDate);
  sql << u" <= TDate AND TDate <= ";
  sql.param(u"@LastDate", lastDate);
  // Dates alone come from the key, by symbol and date; prices from the
  // table as it lies, without a look-up in it for every row of the key.
  if (read == PriceRead::DatesOnly) sql << u" ORDER BY Symbol, TDate";
  Statement statement;
  if (const int rc = prepareBound(connection, sql, statement); rc != SQLITE_OK) return HistoryRead::preparing(rc);
  sqlite3_stmt* row = statement.get();
  int rc;

  if (read == PriceRead::DatesOnly) {
    // Each symbol's dates ascend: a date below the one before starts the
    // next symbol's.
    std::vector<double> run;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
      const double date = sqlite3_column_double(row, 0);
      if (!run.empty() && date <= run.back()) {
        if (date == run.back()) continue;
        if (priceDates != nullptr) mergeDates(*priceDates, run);
        run.clear();
      }
      run.push_back(date);
    }
    if (priceDates != nullptr) mergeDates(*priceDates, run);
    return HistoryRead::reading(endOfRows(rc));
  }

  // The prices of every stored symbol, by symbol; those of symbols without
  // trades count only for their dates.
  std::unordered_map<std::string, std::vector<PricePoint>> bySymbol;
  std::vector<PricePoint>* current = nullptr;
  std::string lastKey;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    const std::string_view key = columnKey(row, 0);
    if (current == nullptr || key != lastKey) {
      lastKey.assign(key);
      current = &bySymbol[lastKey];
    }
    current->push_back({sqlite3_column_double(row, 1), columnValue(row, 2)});
  }
  if (rc != SQLITE_DONE) return HistoryRead::reading(rc);
  const auto byDate = [](const PricePoint& a, const PricePoint& b) { return a.date < b.date; };
  for (auto& [key, prices] : bySymbol) {
    if (!std::is_sorted(prices.begin(), prices.end(), byDate)) std::sort(prices.begin(), prices.end(), byDate);
  }
  for (SymbolHistory& symbol : symbols) {
    if (symbol.isNull) continue;
    const auto found = bySymbol.find(symbol.key);
    if (found != bySymbol.end()) symbol.prices.swap(found->second);
  }
  if (priceDates != nullptr) {
    std::vector<double> dates;
    const auto addDates = [&](const std::vector<PricePoint>& prices) {
      dates.clear();
      for (const PricePoint& price : prices) dates.push_back(price.date);
      mergeDates(*priceDates, dates);
    };
    for (const SymbolHistory& symbol : symbols) addDates(symbol.prices);
    for (const auto& [key, prices] : bySymbol) addDates(prices);  // the symbols without trades
  }
  return {};
}

}  // namespace talvexa
