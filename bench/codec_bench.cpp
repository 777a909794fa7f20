// The page codec's cost: the same work on a keyed and on a plain database,
// side by side, with the keyed/plain ratio of each workload at the end.
//
//   BulkInsert      100,000 trades inserted by one prepared INSERT in one transaction
//   FullWalk        every trade read in key order, on a fresh connection (cold page cache)
//   RandomReads     10,000 trades read by random ID, on a fresh connection
//   Vacuum          VACUUM of a copy of the 100,000-trade database
//   CreateIndex     an index on (Description, price) over the 100,000 trades, on a copy
//   SortPastCache   every trade in (price, Description) order: some 9 MB of rows, past
//                   the 2 MB page cache (the library's engine sorts in memory, so
//                   nothing is spilled to temporary files)
//   IntegrityCheck  PRAGMA integrity_check of the 100,000-trade database
//   PageTransform   one 4096-byte page through the codec's cipher (the kept keystream)
//                   against a memcpy of it, at an aligned page and at one 8 bytes past
//                   (where the engine's page cache puts its pages)
//   PageRc4         the same page by running RC4 from its key schedule, as a cipher
//                   that restarts its keystream for every page would
//
// Each workload opens its own connection with an empty page cache, so every
// page it reads or writes passes through the codec. Engine settings: page size 4096, journal
// mode DELETE, synchronous FULL, a page cache of 2000 KiB (the engine's
// defaults, the cache set on every connection), the library's schema.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cipher.h"
#include "globals.h"
#include "rc4.h"
#include "sqlite3.h"
#include "talvexa_core.h"

namespace {

constexpr int kTrades = 100000;
constexpr int kRandomReads = 10000;
const char kKey[] = "bench key";

// Median milliseconds of each workload: plain, keyed.
std::map<std::string, std::pair<double, double>> g_ratios;
// Median nanoseconds of a page memcpy and of a page transform, by the page's
// offset from an aligned address.
std::map<size_t, std::pair<double, double>> g_pageTimes;

const char* pathOf(bool keyed) { return keyed ? "keyed.db" : "plain.db"; }

void check(int rc, int expected, const char* what) {
  if (rc != expected) {
    std::fprintf(stderr, "%s: %d (%s)\n", what, rc, sqlite3_errmsg(g_pDataBase->connection()));
    std::exit(1);
  }
}

void exec(const char* sql) { check(sqlite3_exec(g_pDataBase->connection(), sql, nullptr, nullptr, nullptr), SQLITE_OK, sql); }

void open(const char* path, bool keyed) {
  if (OpenDb(path, keyed ? kKey : nullptr, keyed ? static_cast<int32_t>(sizeof kKey - 1) : 0, false) != 1) {
    std::fprintf(stderr, "cannot open %s\n", path);
    std::exit(1);
  }
  exec("PRAGMA cache_size = -2000");
}

void insertTrades(sqlite3* db) {
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, "begin");
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO tblSaleBuyList (ID, Symbol, TradeType, Volume, price, TotalCommision, "
                           "TradeDate, AccountID, Description) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)",
                           -1, &insert, nullptr),
        SQLITE_OK, "prepare insert");
  char symbol[16];
  char description[64];
  for (int i = 1; i <= kTrades; ++i) {
    std::snprintf(symbol, sizeof symbol, "SYM%03d", i % 400);
    std::snprintf(description, sizeof description, "trade number %d of the benchmark", i);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, symbol, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, 1 + i % 6);
    sqlite3_bind_int(insert, 4, 100 + i % 900);
    sqlite3_bind_double(insert, 5, 1000.0 + i % 5000);
    sqlite3_bind_double(insert, 6, 12.5);
    sqlite3_bind_double(insert, 7, 40000.0 + i / 50);
    sqlite3_bind_text(insert, 8, description, -1, SQLITE_TRANSIENT);
    check(sqlite3_step(insert), SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
}

// A fresh database with the schema under the key (or none).
void createEmpty(const char* path, bool keyed) {
  CloseDB();
  for (const char* suffix : {"", "-journal"}) std::filesystem::remove(std::string(path) + suffix);
  open(path, keyed);
  check(CreateStructure(), 0, "schema");
}

// Milliseconds that `f()` takes.
template <class F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `work(keyed)` (which answers the milliseconds of its measured part)
// for the plain and the keyed database in every iteration, alternating
// which goes first, and reports the median time of each side and their
// ratio: both sides see the same machine load.
template <class Work>
void sideBySide(benchmark::State& state, const char* workload, Work&& work) {
  std::vector<double> times[2];
  int round = 0;
  for (auto _ : state) {
    double total = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool keyed = (turn + round) % 2 == 1;
      const double ms = work(keyed);
      times[keyed ? 1 : 0].push_back(ms);
      total += ms;
    }
    ++round;
    state.SetIterationTime(total / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double plain = median(times[0]), keyed = median(times[1]);
  state.counters["plain_ms"] = plain;
  state.counters["keyed_ms"] = keyed;
  state.counters["keyed/plain"] = plain > 0 ? keyed / plain : 0;
  g_ratios[workload] = {plain, keyed};
}

// The measured part of each workload, on one side; answers milliseconds.
double insertIntoEmpty(bool keyed) {
  // The empty database with its schema is made outside the measure.
  const std::string path = std::string("insert-") + pathOf(keyed);
  createEmpty(path.c_str(), keyed);
  return timed([] {
    insertTrades(g_pDataBase->connection());
    CloseDB();
  });
}

double walkAll(bool keyed) {
  return timed([keyed] {
    open(pathOf(keyed), keyed);
    sqlite3_stmt* walk = nullptr;
    check(sqlite3_prepare_v2(g_pDataBase->connection(), "SELECT * FROM tblSaleBuyList ORDER BY ID", -1, &walk,
                             nullptr),
          SQLITE_OK, "prepare walk");
    int64_t volume = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      volume += sqlite3_column_int(walk, 3);
      benchmark::DoNotOptimize(sqlite3_column_text(walk, 8));
    }
    sqlite3_finalize(walk);
    CloseDB();
    benchmark::DoNotOptimize(volume);
  });
}

double readAtRandom(bool keyed) {
  return timed([keyed] {
    std::mt19937 random(42);  // the same trades on both sides
    std::uniform_int_distribution<int> id(1, kTrades);
    open(pathOf(keyed), keyed);
    sqlite3_stmt* read = nullptr;
    check(sqlite3_prepare_v2(g_pDataBase->connection(), "SELECT Volume, Description FROM tblSaleBuyList WHERE ID = ?",
                             -1, &read, nullptr),
          SQLITE_OK, "prepare read");
    int64_t volume = 0;
    for (int i = 0; i < kRandomReads; ++i) {
      sqlite3_bind_int(read, 1, id(random));
      if (sqlite3_step(read) == SQLITE_ROW) volume += sqlite3_column_int(read, 0);
      sqlite3_reset(read);
    }
    sqlite3_finalize(read);
    CloseDB();
    benchmark::DoNotOptimize(volume);
  });
}

// A copy of the 100,000-trade database, made outside the measure, for the
// workloads that change the file: every round starts from the same file.
std::string freshCopy(bool keyed) {
  const std::string copy = std::string("work-") + pathOf(keyed);
  std::filesystem::copy_file(pathOf(keyed), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

// Runs `sql` on a fresh connection to `path`; the open and the close are
// outside the measure.
double statementOn(const std::string& path, bool keyed, const char* sql) {
  open(path.c_str(), keyed);
  const double ms = timed([sql] { exec(sql); });
  CloseDB();
  return ms;
}

double vacuum(bool keyed) { return statementOn(freshCopy(keyed), keyed, "VACUUM"); }

double createIndex(bool keyed) {
  return statementOn(freshCopy(keyed), keyed, "CREATE INDEX benchIndex ON tblSaleBuyList (Description, price)");
}

double sortPastCache(bool keyed) {
  open(pathOf(keyed), keyed);
  sqlite3_stmt* sort = nullptr;
  check(sqlite3_prepare_v2(g_pDataBase->connection(),
                           "SELECT ID, Symbol, Volume, price, Description FROM tblSaleBuyList ORDER BY price, Description",
                           -1, &sort, nullptr),
        SQLITE_OK, "prepare sort");
  const double ms = timed([sort] {
    int64_t volume = 0;
    while (sqlite3_step(sort) == SQLITE_ROW) volume += sqlite3_column_int(sort, 2);
    benchmark::DoNotOptimize(volume);
  });
  sqlite3_finalize(sort);
  CloseDB();
  return ms;
}

double integrityCheck(bool keyed) {
  open(pathOf(keyed), keyed);
  sqlite3_stmt* verdict = nullptr;
  check(sqlite3_prepare_v2(g_pDataBase->connection(), "PRAGMA integrity_check", -1, &verdict, nullptr), SQLITE_OK,
        "prepare integrity_check");
  std::string answer;
  const double ms = timed([verdict, &answer] {
    check(sqlite3_step(verdict), SQLITE_ROW, "integrity_check");
    answer = reinterpret_cast<const char*>(sqlite3_column_text(verdict, 0));
  });
  sqlite3_finalize(verdict);
  CloseDB();
  if (answer != "ok") {
    std::fprintf(stderr, "integrity_check: %s\n", answer.c_str());
    std::exit(1);
  }
  return ms;
}

void BulkInsert(benchmark::State& state) { sideBySide(state, "BulkInsert", insertIntoEmpty); }
void FullWalk(benchmark::State& state) { sideBySide(state, "FullWalk", walkAll); }
void RandomReads(benchmark::State& state) { sideBySide(state, "RandomReads", readAtRandom); }
void Vacuum(benchmark::State& state) { sideBySide(state, "Vacuum", vacuum); }
void CreateIndex(benchmark::State& state) { sideBySide(state, "CreateIndex", createIndex); }
void SortPastCache(benchmark::State& state) { sideBySide(state, "SortPastCache", sortPastCache); }
void IntegrityCheck(benchmark::State& state) { sideBySide(state, "IntegrityCheck", integrityCheck); }

// Nanoseconds a page of one batch, with the pages `batch` times through `f`.
template <class F>
double nsPerPage(int batch, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < batch; ++i) f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / batch;
}

// Median nanoseconds of a 4096-byte page transform and of a memcpy of the
// page, batch after batch in turns, with the page range(0) bytes past an
// aligned address (the copy's target at the same offset).
void PageTransform(benchmark::State& state) {
  constexpr int kPage = 4096, kBatch = 1000;
  const size_t offset = static_cast<size_t>(state.range(0));
  const CodecKey key = codecDeriveKey(kKey, -1);
  std::vector<unsigned char> source(kPage + 64, 0x33), target(kPage + 64);
  // Vectors from operator new are 16-byte aligned on the platforms measured.
  unsigned char* page = source.data() + offset;
  unsigned char* copy = target.data() + offset;
  codecEncrypt(key, page, kPage, kPage);  // the keystream is made once, outside the measure
  std::vector<double> times[2];
  for (auto _ : state) {
    times[0].push_back(nsPerPage(kBatch, [&] {
      std::memcpy(copy, page, kPage);
      benchmark::ClobberMemory();
    }));
    times[1].push_back(nsPerPage(kBatch, [&] {
      codecEncrypt(key, page, kPage, kPage);
      benchmark::ClobberMemory();
    }));
    state.SetIterationTime((times[0].back() + times[1].back()) * kBatch / 1e9);
  }
  codecDestroyKey(key);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double copyNs = median(times[0]), transformNs = median(times[1]);
  state.counters["memcpy_ns"] = copyNs;
  state.counters["transform_ns"] = transformNs;
  state.counters["transform/memcpy"] = transformNs / copyNs;
  g_pageTimes[offset] = {copyNs, transformNs};
}

void PageRc4(benchmark::State& state) {
  const uint8_t rc4Key[16] = {0xe5, 0xe9, 0xfa, 0x1b};
  const talvexa::codec::Rc4 schedule(rc4Key, sizeof rc4Key);
  std::vector<uint8_t> page(4096, 0x33), stream(4096);
  for (auto _ : state) {
    talvexa::codec::Rc4 cipher(schedule);
    cipher.keystream(stream.data(), stream.size());
    for (size_t i = 0; i < page.size(); ++i) page[i] ^= stream[i];
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * 4096);
}

BENCHMARK(PageTransform)->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(PageRc4);
BENCHMARK(BulkInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(FullWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(RandomReads)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(Vacuum)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);
BENCHMARK(CreateIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);
BENCHMARK(SortPastCache)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);
BENCHMARK(IntegrityCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);

void printRatios() {
  if (!g_pageTimes.empty()) {
    std::printf("\n%-14s %10s %12s %17s\n", "page offset", "memcpy ns", "transform ns", "transform/memcpy");
    for (const auto& [offset, times] : g_pageTimes) {
      std::printf("%-14zu %10.1f %12.1f %17.2f\n", offset, times.first, times.second, times.second / times.first);
    }
  }
  std::printf("\n%-14s %10s %10s %12s\n", "workload", "plain ms", "keyed ms", "keyed/plain");
  for (const auto& [workload, times] : g_ratios) {
    std::printf("%-14s %10.2f %10.2f %12.3f\n", workload.c_str(), times.first, times.second,
                times.first > 0 ? times.second / times.first : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A scratch folder with the shipped scripts; the two read databases are
  // built once, with the same trades.
  std::string folder = (std::filesystem::temp_directory_path() / "talvexa-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
    std::filesystem::copy_file(std::filesystem::path(TALVEXA_SQL_DIR) / name, std::filesystem::path(folder) / name);
  }
  std::filesystem::current_path(folder);
  for (const bool keyed : {false, true}) {
    createEmpty(pathOf(keyed), keyed);
    insertTrades(g_pDataBase->connection());
    CloseDB();
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printRatios();
  benchmark::Shutdown();

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
