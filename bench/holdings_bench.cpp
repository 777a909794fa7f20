// Holdings workloads over a generated portfolio: 100,000 trades over 300
// symbols in three years, with a closing price for every symbol and day.
//
// BM_InsertTrades         100,000 trades written through InsertSaleBuyRec in arrays of 1,000 into an empty database.
// BM_OnePassOverTrades    one SELECT that reads every trade once: the yardstick the two reports are held to.
// BM_CurrentHoldingsWalk  CurrentTalvexRec from a reset to 101: every symbol held, each replaying its own trades.
// BM_HoldingsUpToMiddle   TalvexUpToRecs into an array at the middle date of the three years.
// BM_HoldingsUpToEnd      TalvexUpToRecs at the last day: one day of the daily chart done the plain way.
// BM_HoldingsQueryAlone   the current-holdings query stepped to its end, without the average-cost rule.
// BM_ReplayEverySymbol    the average-cost rule replayed once for each of the 300 symbols.
// BM_DailyChart           TalvexUpToAllRecs over the three years: 1,096 daily points.
// BM_ChartSumsCount       TalvexChartSumValuesAllRecs over the three years with a null array: the count.
// BM_ChartSumsArray       the same into an array of that count.
//
// Engine settings, written out on every connection the benchmark opens:
// page_size 4096, journal_mode DELETE, synchronous FULL, cache_size -2000
// (2 MiB), temp_store MEMORY (also the build's setting); the files lie in a
// fresh folder under the system's temporary directory; no key (plain pages).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "average_cost.h"
#include "globals.h"
#include "holdings.h"
#include "talvexa_core.h"

namespace {

constexpr int kTrades = 100000;
constexpr int kSymbols = 300;
constexpr int kDays = 3 * 365;
constexpr int kArray = 1000;
constexpr double kFirstDay = 45000;  // any origin does; day numbers as the host keeps them
constexpr double kMiddleDay = kFirstDay + kDays / 2;

const char kSettings[] =
    "PRAGMA page_size = 4096; PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;"
    " PRAGMA cache_size = -2000; PRAGMA temp_store = MEMORY;";

void fail(const char* what, long answer) {
  std::fprintf(stderr, "%s answered %ld\n", what, answer);
  std::exit(1);
}

void run(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(g_pDataBase->connection(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error != nullptr ? error : "");
    std::exit(1);
  }
}

std::string g_openFile;  // the file the library has open

// A fresh database file with the schema and the settings above, open in the library.
void openFresh(const char* name) {
  CloseDB();
  g_openFile = name;
  std::filesystem::remove(name);
  if (OpenDb(name, nullptr, 0, false) != 1) fail("OpenDb", 0);
  run(kSettings);
  if (const int32_t rc = CreateStructure(); rc != 0) fail("CreateStructure", rc);
}

// The generated portfolio: per symbol a walk of buys and sales that never
// sells more than is held, with a few payouts and added shares.
struct Portfolio {
  std::vector<std::u16string> symbols;
  std::vector<SaleBuyRec> trades;

  Portfolio() {
    for (int s = 0; s < kSymbols; ++s) {
      char name[16];
      std::snprintf(name, sizeof name, "SYM%03d", s);
      symbols.emplace_back(name, name + std::string(name).size());
    }
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed](uint32_t bound) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<uint32_t>(seed >> 33) % bound;
    };
    std::vector<int32_t> held(kSymbols, 0);
    trades.reserve(kTrades);
    for (int i = 0; i < kTrades; ++i) {
      const int s = static_cast<int>(next(kSymbols));
      const double day = kFirstDay + static_cast<double>(static_cast<int64_t>(i) * kDays / kTrades);
      const uint32_t pick = next(100);
      SaleBuyRec t{};
      t.Symbol = symbols[static_cast<size_t>(s)].data();
      t.TradeDate = day;
      t.AccountID = 1 + s % 3;
      t.price = 1000 + next(9000);
      if (pick < 35 && held[static_cast<size_t>(s)] > 0) {
        t.TradeType = 2;
        t.Volume = 1 + static_cast<int32_t>(next(static_cast<uint32_t>(held[static_cast<size_t>(s)])));
        held[static_cast<size_t>(s)] -= t.Volume;
      } else if (pick < 39) {
        t.TradeType = 5;
        t.Volume = held[static_cast<size_t>(s)] > 0 ? held[static_cast<size_t>(s)] : 100;
        t.price = 10 + next(200);
      } else if (pick < 42) {
        t.TradeType = 6;
        t.Volume = 100;
        t.price = 10 + next(200);
      } else {
        t.TradeType = pick < 45 ? 3 : 1;
        t.Volume = 10 + static_cast<int32_t>(next(2000));
        held[static_cast<size_t>(s)] += t.Volume;
      }
      t.TotalCommision = t.Volume * t.price * 0.0037;
      trades.push_back(t);
    }
  }

  // InsertSaleBuyRec in arrays of kArray records.
  void insertTrades() {
    for (int first = 0; first < kTrades; first += kArray) {
      SaleBuyRec* array = &trades[static_cast<size_t>(first)];
      if (const int32_t rc = InsertSaleBuyRec(&array, kArray); rc != SQLITE_DONE) fail("InsertSaleBuyRec", rc);
    }
  }

  // A closing price for every symbol and day, in one transaction.
  void insertPrices() {
    run("BEGIN;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(g_pDataBase->connection(), "INSERT INTO tblPrices VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (int s = 0; s < kSymbols; ++s) {
      for (int d = 0; d < kDays; ++d) {
        const std::u16string& symbol = symbols[static_cast<size_t>(s)];
        sqlite3_bind_text16(insert, 1, symbol.data(), static_cast<int>(symbol.size() * 2), SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, kFirstDay + d);
        sqlite3_bind_double(insert, 3, 1000 + (s * 37 + d * 11) % 9000);
        if (sqlite3_step(insert) != SQLITE_DONE) fail("price insert", 0);
        sqlite3_reset(insert);
      }
    }
    sqlite3_finalize(insert);
    run("COMMIT;");
  }
};

Portfolio& portfolio() {
  static Portfolio p;
  return p;
}

// The portfolio database, built once and opened by the report workloads.
void openPortfolio() {
  static bool built = false;
  if (!built) {
    openFresh("portfolio.db");
    portfolio().insertPrices();
    portfolio().insertTrades();
    built = true;
    return;
  }
  if (g_openFile == "portfolio.db") return;
  CloseDB();
  g_openFile = "portfolio.db";
  if (OpenDb("portfolio.db", nullptr, 0, false) != 1) fail("OpenDb", 0);
  run(kSettings);
}

void peakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_InsertTrades(benchmark::State& state) {
  Portfolio& p = portfolio();
  for (auto _ : state) {
    state.PauseTiming();
    openFresh("insert.db");
    state.ResumeTiming();
    p.insertTrades();
  }
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
  CloseDB();
  g_openFile.clear();
}
BENCHMARK(BM_InsertTrades)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OnePassOverTrades(benchmark::State& state) {
  openPortfolio();
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(g_pDataBase->connection(),
                     "SELECT total(Volume * price), total(TotalCommision), total(TradeDate) FROM tblSaleBuyList", -1,
                     &scan, nullptr);
  for (auto _ : state) {
    sqlite3_step(scan);
    benchmark::DoNotOptimize(sqlite3_column_double(scan, 0));
    sqlite3_reset(scan);
  }
  sqlite3_finalize(scan);
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_OnePassOverTrades)->Unit(benchmark::kMillisecond);

void BM_CurrentHoldingsWalk(benchmark::State& state) {
  openPortfolio();
  char16_t symbol[32];
  int64_t rows = 0;
  for (auto _ : state) {
    ResetCurrentTalvexStmt();
    HoldingRec h{};
    h.Symbol = symbol;
    int32_t rc;
    while ((rc = CurrentTalvexRec(&h)) == 0) ++rows;
    if (rc != SQLITE_DONE) fail("CurrentTalvexRec", rc);
    ResetCurrentTalvexStmt();
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_CurrentHoldingsWalk)->Unit(benchmark::kMillisecond);

void BM_HoldingsUpToMiddle(benchmark::State& state) {
  openPortfolio();
  std::vector<std::u16string> symbols(kSymbols, std::u16string(32, u'\0'));
  std::vector<HoldingRec> rows(kSymbols);
  int32_t count = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Symbol = symbols[i].data();
    count = kSymbols;
    if (const int32_t rc = TalvexUpToRecs(rows.data(), kMiddleDay, &count); rc != 0) fail("TalvexUpToRecs", rc);
  }
  state.counters["rows"] = count;
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_HoldingsUpToMiddle)->Unit(benchmark::kMillisecond);

void BM_HoldingsUpToEnd(benchmark::State& state) {
  openPortfolio();
  std::vector<HoldingRec> rows(kSymbols);
  int32_t count = 0;
  for (auto _ : state) {
    count = kSymbols;
    if (const int32_t rc = TalvexUpToRecs(rows.data(), kFirstDay + kDays, &count); rc != 0) fail("TalvexUpToRecs", rc);
  }
  state.counters["rows"] = count;
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_HoldingsUpToEnd)->Unit(benchmark::kMillisecond);

void BM_HoldingsQueryAlone(benchmark::State& state) {
  openPortfolio();
  // The query as the report prepares it, taken from the report's cursor.
  ResetCurrentTalvexStmt();
  HoldingRec h{};
  if (CurrentTalvexRec(&h) != 0) fail("CurrentTalvexRec", 0);
  const std::string text = sqlite3_sql(sqlite3_next_stmt(g_pDataBase->connection(), nullptr));
  ResetCurrentTalvexStmt();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(g_pDataBase->connection(), text.c_str(), -1, &query, nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(query) == SQLITE_ROW) ++rows;
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_HoldingsQueryAlone)->Unit(benchmark::kMillisecond);

void BM_ReplayEverySymbol(benchmark::State& state) {
  openPortfolio();
  for (auto _ : state) {
    for (const std::u16string& symbol : portfolio().symbols) {
      benchmark::DoNotOptimize(talvexa::replayCostUpTo(g_pDataBase->connection(), symbol.c_str(), kNoUpperDate));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_ReplayEverySymbol)->Unit(benchmark::kMillisecond);

void BM_DailyChart(benchmark::State& state) {
  openPortfolio();
  std::vector<ChartPointRec> points(kDays + 1);
  int32_t count = 0;
  for (auto _ : state) {
    count = static_cast<int32_t>(points.size());
    if (const int32_t rc = TalvexUpToAllRecs(points.data(), kFirstDay, kFirstDay + kDays, &count); rc != 0) {
      fail("TalvexUpToAllRecs", rc);
    }
  }
  state.counters["points"] = count;
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_DailyChart)->Unit(benchmark::kMillisecond);

int32_t chartSumCount() {
  int32_t count = 0;
  if (const int32_t rc = TalvexChartSumValuesAllRecs(nullptr, kFirstDay, kFirstDay + kDays, &count); rc != 0) {
    fail("TalvexChartSumValuesAllRecs", rc);
  }
  return count;
}

void BM_ChartSumsCount(benchmark::State& state) {
  openPortfolio();
  int32_t count = 0;
  for (auto _ : state) count = chartSumCount();
  state.counters["rows"] = count;
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_ChartSumsCount)->Unit(benchmark::kMillisecond);

void BM_ChartSumsArray(benchmark::State& state) {
  openPortfolio();
  const int32_t rows = chartSumCount();
  std::vector<ChartSumRec> array(static_cast<size_t>(rows));
  std::vector<char16_t> symbols(array.size() * 18);
  for (size_t i = 0; i < array.size(); ++i) array[i].Symbol = &symbols[i * 18];
  int32_t count = 0;
  for (auto _ : state) {
    count = rows;
    if (const int32_t rc = TalvexChartSumValuesAllRecs(array.data(), kFirstDay, kFirstDay + kDays, &count); rc != 0) {
      fail("TalvexChartSumValuesAllRecs", rc);
    }
  }
  state.counters["rows"] = count;
  state.SetItemsProcessed(state.iterations() * kTrades);
  peakMemory(state);
}
BENCHMARK(BM_ChartSumsArray)->Unit(benchmark::kMillisecond);

// Prints the engine's plan for one symbol's replay: it must search the
// symbol-and-date index alone and need no sort.
void printReplayPlan() {
  openPortfolio();
  const talvexa::SqlText query = talvexa::costReplayQuery(u"SYM001", kMiddleDay);
  const std::u16string explain = u"EXPLAIN QUERY PLAN " + query.str();
  sqlite3_stmt* plan = nullptr;
  if (sqlite3_prepare16_v2(g_pDataBase->connection(), explain.c_str(), -1, &plan, nullptr) != SQLITE_OK) {
    fail("EXPLAIN QUERY PLAN", 0);
  }
  query.bindAll(plan);
  while (sqlite3_step(plan) == SQLITE_ROW) {
    std::fprintf(stderr, "average-cost plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
  }
  sqlite3_finalize(plan);
}

// A scratch folder holding the shipped scripts, the current directory while
// the benchmarks run, removed at the end.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvexa-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", 0);
    path = pattern;
    for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
      std::filesystem::copy_file(std::filesystem::path(TALVEXA_SQL_DIR) / name, path / name);
    }
    std::filesystem::current_path(path);
  }
  ~Scratch() {
    CloseDB();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Scratch scratch;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  printReplayPlan();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
