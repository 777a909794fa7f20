#include "trade_history.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "sql_text.h"

namespace talvexa {

namespace {

// Every trade dated up to @LastDate, by symbol, date and ID (the order of
// the symbol-and-date index, so the engine sorts nothing). Columns 2 to 6
// are those the average-cost rule reads, 7 the trade's value and 8 what
// the reports need to know of the row, in bits: the report group of its
// type (bits 0 to 2), whether the rule replays it (3), and which of
// Symbol, Volume, TotalCommision and the value are NULL (4 to 7). The
// engine decides all of it, so that odd stored values count as in the
// reports' own queries; one column for all of it keeps the calls per row
// few.
constexpr char16_t kTradesQuery[] =
    u"SELECT ID, Symbol, TradeType, Volume, price, TotalCommision, TradeDate, Volume * price,"
    u" CASE WHEN TradeType == 1 OR TradeType == 3 OR TradeType == 4 THEN 1 WHEN TradeType == 2 THEN 2"
    u" WHEN TradeType == 5 THEN 5 WHEN TradeType == 6 THEN 6 ELSE 0 END"
    u" + 8 * ifnull(TradeType >= 1 AND TradeType <= 5, 0) + 16 * (Symbol IS NULL) + 32 * (Volume IS NULL)"
    u" + 64 * (TotalCommision IS NULL) + 128 * (Volume * price IS NULL)"
    u" FROM tblSaleBuyList WHERE TradeDate <= ";
constexpr int kKindBits = 7;
constexpr int kReplayedBit = 8;
constexpr int kNullSymbolBit = 16;
constexpr int kNullVolumeBit = 32;
constexpr int kNullCommissionBit = 64;
constexpr int kNullValueBit = 128;

// A column as a double, NULL as NaN.
double columnValue(sqlite3_stmt* row, int column) {
  return sqlite3_column_type(row, column) == SQLITE_NULL ? sqlNull() : sqlite3_column_double(row, column);
}

// The stored text of a column as the engine's BINARY collation compares it.
std::string_view columnKey(sqlite3_stmt* row, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return bytes != nullptr ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(row, column)))
                          : std::string_view();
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

int TradeHistory::readTrades(sqlite3* connection, double lastDate) {
  symbols.clear();
  SqlText sql(kTradesQuery);
  sql.param(u"@LastDate", lastDate);
  sql << u" ORDER BY Symbol, TradeDate, ID";
  Statement statement;
  if (const int rc = prepareBound(connection, sql, statement); rc != SQLITE_OK) return rc;
  sqlite3_stmt* row = statement.get();
  int rc;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    const int flags = sqlite3_column_int(row, 8);
    const bool isNull = (flags & kNullSymbolBit) != 0;
    const std::string_view key = isNull ? std::string_view() : columnKey(row, 1);
    if (symbols.empty() || symbols.back().isNull != isNull || symbols.back().key != key) {
      SymbolHistory& symbol = symbols.emplace_back();
      symbol.isNull = isNull;
      symbol.key.assign(key);
      if (!isNull) symbol.text = static_cast<const char16_t*>(sqlite3_column_text16(row, 1));
    }
    HistoryTrade trade;
    trade.row = readTradeRow(row);
    trade.kind = static_cast<TradeKind>(flags & kKindBits);
    trade.replayed = (flags & kReplayedBit) != 0;
    trade.volume = (flags & kNullVolumeBit) != 0 ? sqlNull() : sqlite3_column_double(row, 3);
    trade.value = (flags & kNullValueBit) != 0 ? sqlNull() : sqlite3_column_double(row, 7);
    trade.commission = (flags & kNullCommissionBit) != 0 ? sqlNull() : trade.row.commission;
    symbols.back().trades.push_back(trade);
  }
  return endOfRows(rc);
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

int TradeHistory::readPrices(sqlite3* connection, double firstDate, double lastDate, PriceRead read,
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
  if (const int rc = prepareBound(connection, sql, statement); rc != SQLITE_OK) return rc;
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
    return endOfRows(rc);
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
  if (rc != SQLITE_DONE) return rc;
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
  return SQLITE_OK;
}

}  // namespace talvexa
