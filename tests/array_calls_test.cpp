// The calls that fill a host array and a count, when the file cannot be
// read although its schema is known: another connection holds it locked,
// it was opened under other key bytes, or the disk fails a read. Each
// answers the engine's code
// (GetDistinctSaleBuyInstCode, whose answer is the count, -1) and counts
// only the entries it filled; a query that cannot be prepared leaves the
// count as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_vfs.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;

constexpr int32_t kCapacity = 6;  // the host's arrays, and the count handed in
constexpr int32_t kMarker = -777;

const std::string kKey = "array key";
const std::string kOtherKey = "other array key";

// What a call gave the host.
struct Outcome {
  int32_t answer;
  int32_t count;
  bool touched;  // some entry of the array was written
};

// Host arrays of every record kind, marked so that a write shows.
struct HostArrays {
  std::vector<TextBuffer<64>> texts{kCapacity};
  std::vector<HoldingRec> holdings{kCapacity};
  std::vector<ChartSumRec> sums{kCapacity};
  std::vector<ChartPointRec> points{kCapacity};
  std::vector<int64_t> codes = std::vector<int64_t>(kCapacity, kMarker);
  std::vector<LookupRec> entries{kCapacity};
  std::vector<SubCoGroupRec> subGroups{kCapacity};

  HostArrays() {
    for (int32_t i = 0; i < kCapacity; ++i) {
      char16_t* text = texts[static_cast<size_t>(i)].data;
      holdings[static_cast<size_t>(i)] = {text, kMarker, kMarker, kMarker, kMarker, kMarker, kMarker};
      sums[static_cast<size_t>(i)].Symbol = text;
      sums[static_cast<size_t>(i)].SumBuyVol = kMarker;
      points[static_cast<size_t>(i)].SumRemain = kMarker;
      entries[static_cast<size_t>(i)] = {kMarker, text};
      subGroups[static_cast<size_t>(i)] = {kMarker, kMarker, text};
    }
  }

  bool touched() const {
    for (size_t i = 0; i < kCapacity; ++i) {
      if (texts[i].str() != u"untouched" || holdings[i].Remain != kMarker || holdings[i].CostPrice != kMarker ||
          sums[i].SumBuyVol != kMarker || points[i].SumRemain != kMarker || codes[i] != kMarker ||
          entries[i].ID != kMarker || subGroups[i].SubGroupID != kMarker || subGroups[i].GroupID != kMarker) {
        return true;
      }
    }
    return false;
  }
};

struct ArrayCall {
  const char* name;
  std::function<int32_t(HostArrays&, int32_t*)> call;
  bool answerIsTheCount;  // GetDistinctSaleBuyInstCode: its answer is the count, -1 for a failure

  Outcome run() const {
    HostArrays host;
    int32_t count = kCapacity;
    const int32_t answer = call(host, &count);
    return {answer, count, host.touched()};
  }
  // What the call answers for a failure of the engine with that code.
  int32_t failure(int32_t engineCode) const { return answerIsTheCount ? -1 : engineCode; }
};

const ArrayCall kCalls[] = {
    {"TalvexUpToRecs", [](HostArrays& h, int32_t* n) { return TalvexUpToRecs(h.holdings.data(), 20, n); }, false},
    {"TalvexUpToRecs, counting", [](HostArrays&, int32_t* n) { return TalvexUpToRecs(nullptr, 20, n); }, false},
    {"TalvexChartSumValuesAllRecs",
     [](HostArrays& h, int32_t* n) { return TalvexChartSumValuesAllRecs(h.sums.data(), 10, 12, n); }, false},
    {"TalvexChartSumValuesAllRecs, counting",
     [](HostArrays&, int32_t* n) { return TalvexChartSumValuesAllRecs(nullptr, 10, 12, n); }, false},
    {"GetDistinctSaleBuyInstCode", [](HostArrays& h, int32_t* n) { return GetDistinctSaleBuyInstCode(h.codes.data(), n); },
     true},
    {"GetDistinctSaleBuyInstCode, counting",
     [](HostArrays&, int32_t* n) { return GetDistinctSaleBuyInstCode(nullptr, n); }, true},
    {"RetCoGroups", [](HostArrays& h, int32_t* n) { return RetCoGroups(h.entries.data(), n); }, false},
    {"RetSubCoGroups", [](HostArrays& h, int32_t* n) { return RetSubCoGroups(h.subGroups.data(), n); }, false},
    {"RetFlowTypes", [](HostArrays& h, int32_t* n) { return RetFlowTypes(h.entries.data(), n); }, false},
    {"RetPaperTypes", [](HostArrays& h, int32_t* n) { return RetPaperTypes(h.entries.data(), n); }, false},
};

// The daily chart keeps a rule of its own: -1 when it did not reach the
// end date, and the days done.
Outcome dailyChart() {
  HostArrays host;
  int32_t count = kCapacity;
  const int32_t answer = TalvexUpToAllRecs(host.points.data(), 10, 12, &count);
  return {answer, count, host.touched()};
}

// A second connection of the engine on the same file holding an exclusive
// lock for its life, as another process would.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const char* path) {
    EXPECT_EQ(sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
  }
  ~ExclusiveLock() {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  sqlite3* m_db = nullptr;
};

sqlite3* connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

int32_t openWith(const char* path, const std::string& key) {
  return OpenDb(path, key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()), false);
}

class ArrayCalls : public ::testing::Test {
 protected:
  void TearDown() override { CloseDB(); }

  // Builds `path` under the key bytes (none when empty) with rows for every
  // call: two holdings with instrument codes and prices on days 10 and 11,
  // and the shipped lookup lists. The library is closed afterwards.
  static void createFile(const char* path, const std::string& key) {
    ASSERT_EQ(openWith(path, key), 1);
    ASSERT_EQ(CreateStructure(), 0);
    ASSERT_EQ(sqlite3_exec(connection(),
                           "INSERT INTO tblCompanies (InsCode, Symbol) VALUES (11, 'A'), (22, 'B');"
                           "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate,"
                           " AccountID) VALUES ('A', 1, 10, 5, 1, 10, 1), ('B', 1, 20, 6, 2, 11, 1);"
                           "INSERT INTO tblPrices VALUES ('A', 10, 5.5), ('B', 11, 6.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    CloseDB();
  }

  talvexa::test::ScratchFolder m_folder;
};

TEST_F(ArrayCalls, ALockHeldElsewhereIsAnsweredAsBusyWithNothingCounted) {
  createFile("locked.db", "");
  ASSERT_EQ(openWith("locked.db", ""), 1);
  for (const ArrayCall& c : kCalls) {
    SCOPED_TRACE(c.name);
    // Read once while the file is free: the schema is known from then on.
    const Outcome whole = c.run();
    ASSERT_EQ(whole.answer, c.answerIsTheCount ? whole.count : 0);
    ASSERT_GT(whole.count, 0);
    {
      const ExclusiveLock lock("locked.db");
      const Outcome locked = c.run();
      EXPECT_EQ(locked.answer, c.failure(SQLITE_BUSY));
      EXPECT_EQ(locked.count, 0);
      EXPECT_FALSE(locked.touched);
      EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);  // nothing of the call is left
    }
    // The lock gone, the same call reads the same rows.
    const Outcome again = c.run();
    EXPECT_EQ(again.answer, whole.answer);
    EXPECT_EQ(again.count, whole.count);
  }
  const ExclusiveLock lock("locked.db");
  const Outcome chart = dailyChart();
  EXPECT_EQ(chart.answer, -1);
  EXPECT_EQ(chart.count, 0);
  EXPECT_FALSE(chart.touched);
}

TEST_F(ArrayCalls, OtherKeyBytesFailTheFirstReadWithNothingCounted) {
  createFile("keyed.db", kKey);
  ASSERT_EQ(openWith("keyed.db", kOtherKey), 1);
  for (const ArrayCall& c : kCalls) {
    SCOPED_TRACE(c.name);
    // The schema on page 1 is plain, so the query is prepared; the first
    // table page reads as noise.
    const Outcome read = c.run();
    EXPECT_TRUE(read.answer == c.failure(SQLITE_NOTADB) || read.answer == c.failure(SQLITE_CORRUPT)) << read.answer;
    EXPECT_EQ(read.count, 0);
    EXPECT_FALSE(read.touched);
    EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);
  }
  const Outcome chart = dailyChart();
  EXPECT_EQ(chart.answer, -1);
  EXPECT_EQ(chart.count, 0);
  EXPECT_FALSE(chart.touched);
}

TEST_F(ArrayCalls, ADiskReadThatFailsIsAnsweredAndNeverCountedAsARow) {
  // The engine's I/O error is 10, the answer of a fetch without a record
  // for a row: a read that fails while rows are counted is not one more row.
  talvexa::test::FaultVfs disk;
  createFile("disk.db", "");
  ASSERT_EQ(openWith("disk.db", ""), 1);
  for (const ArrayCall& c : kCalls) {
    SCOPED_TRACE(c.name);
    const Outcome whole = c.run();
    disk.arm(talvexa::test::FaultVfs::Call::Read, 1, false);
    const Outcome failed = c.run();
    disk.disarm();
    ASSERT_TRUE(disk.failed());
    EXPECT_EQ(failed.answer, c.failure(SQLITE_IOERR));
    EXPECT_EQ(failed.count, 0);
    EXPECT_FALSE(failed.touched);
    const Outcome again = c.run();
    EXPECT_EQ(again.answer, whole.answer);
    EXPECT_EQ(again.count, whole.count);
  }
}

TEST_F(ArrayCalls, AQueryThatCannotBePreparedLeavesTheCount) {
  createFile("broken.db", "");
  ASSERT_EQ(openWith("broken.db", ""), 1);
  ASSERT_EQ(sqlite3_exec(connection(),
                         "DROP TABLE tblSaleBuyList; DROP TABLE iCoGroups; DROP TABLE iSubCoGroups;"
                         "DROP TABLE iFlowTypes; DROP TABLE iPaperTypes;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const ArrayCall& c : kCalls) {
    SCOPED_TRACE(c.name);
    const Outcome read = c.run();
    EXPECT_EQ(read.answer, c.failure(SQLITE_ERROR));
    EXPECT_EQ(read.count, kCapacity);
    EXPECT_FALSE(read.touched);
    EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);
  }
}

}  // namespace
