// Faults of the engine's allocator and of the disk under the exports. Every
// allocation of the engine fails in turn (once, or from then on) while the
// library opens, keys, builds, writes, walks and re-keys a database; every
// read, write, sync, truncation and deletion of a file fails in turn while it
// writes and re-keys. No call may crash, leak or answer anything but a
// success or an error code, the library must go on working once the fault is
// gone, and the file must open afterwards, sound, with every committed row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec_files.h"
#include "failing_allocator.h"
#include "fault_vfs.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::FailingAllocator;
using talvexa::test::FaultVfs;
using talvexa::test::fileState;
using talvexa::test::firstText;
using talvexa::test::makeSnapshot;
using talvexa::test::openWith;
using talvexa::test::readFileBytes;
using talvexa::test::sameText;
using talvexa::test::Snapshot;
using talvexa::test::tradesFingerprint;

const std::string kKey = "fault key";
const std::string kNewKey = "new fault key";

sqlite3* connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

// An engine result code: a primary code or one of its extended forms.
bool isEngineCode(int32_t rc) { return rc > 0 && (rc & 0xFF) <= SQLITE_WARNING; }

// Records for one insert call, with texts that span pages.
struct TradeBatch {
  std::vector<std::u16string> texts;
  std::vector<SaleBuyRec> records;
  explicit TradeBatch(int count) {
    texts.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
      texts.push_back(u"NEW" + talvexa::test::u16(std::to_string(i % 7)));
      texts.push_back(u"batch " + talvexa::test::u16(std::to_string(i)) + std::u16string(200, u'b'));
      records.push_back(SaleBuyRec{0, texts[texts.size() - 2].data(), 1 + i % 2, 10 + i, 12.5, 1.25,
                                   41000.0 + i, 1, texts.back().data()});
    }
  }
  int32_t insert() {
    SaleBuyRec* array = records.data();
    return InsertSaleBuyRec(&array, static_cast<int32_t>(records.size()));
  }
};

// Every holding now and on a date, as one text; empty when a call failed.
std::string holdingsText() {
  std::string text;
  char16_t symbol[64];
  HoldingRec rec{};
  rec.Symbol = symbol;
  if (ResetCurrentTalvexStmt() != 0) return "";
  int32_t rc;
  while ((rc = CurrentTalvexRec(&rec)) == 0) {
    text += talvexa::test::utf8(symbol) + ":" + std::to_string(rec.Remain) + ":" + std::to_string(rec.CostPrice) + ";";
  }
  if (rc != SQLITE_DONE) return "";
  HoldingRec array[64] = {};
  char16_t symbols[64][64];
  for (int i = 0; i < 64; ++i) array[i].Symbol = symbols[i];
  int32_t n = 64;
  if (TalvexUpToRecs(array, 40100.0, &n) != 0) return "";
  for (int i = 0; i < n; ++i) text += talvexa::test::utf8(symbols[i]) + "@" + std::to_string(array[i].Remain) + ";";
  return text;
}

// One operation tried with its N-th fault, for every N until it runs whole.
struct Attempt {
  std::function<void()> prepare;        // faults off: the files, the open library
  std::function<int32_t()> act;         // faults on: the exports under test
  std::function<bool(int32_t)> answer;  // whether an answer is allowed
  std::function<void(int32_t)> after;   // faults off, library as `act` left it
};

class FaultInjection : public ::testing::Test {
 protected:
  void TearDown() override { CloseDB(); }

  // Runs `attempt` with the fault `arm(n)` for n = 1, 2, ... until `failed()`
  // says the fault was not met. The engine must hold the same memory after
  // each attempt as before it: a leak on a failure path shows there.
  template <class Arm, class Failed>
  void everyFault(const char* what, const Attempt& attempt, Arm&& arm, Failed&& failed, void (*disarm)(void*),
                  void* injector) {
    for (int64_t n = 1; n < 1000000; ++n) {
      CloseDB();
      const sqlite3_int64 memory = sqlite3_memory_used();
      attempt.prepare();
      arm(n);
      const int32_t rc = attempt.act();
      disarm(injector);
      const bool met = failed();
      EXPECT_TRUE(attempt.answer(rc)) << what << ", fault " << n << ": answer " << rc;
      attempt.after(rc);
      CloseDB();
      EXPECT_EQ(sqlite3_memory_used(), memory) << what << ", fault " << n << ": engine memory left behind";
      if (HasFailure()) {
        ADD_FAILURE() << what << ": stopped at fault " << n;
        return;
      }
      if (!met) {
        std::printf("%s: %lld faults\n", what, static_cast<long long>(n - 1));
        return;
      }
    }
    ADD_FAILURE() << what << ": never ran whole";
  }

  void everyAllocation(const char* what, const Attempt& attempt) {
    FaultVfs fastDisk;  // never armed: only its syncs that skip the disk
    for (const bool persistent : {false, true}) {
      const std::string name = std::string(what) + (persistent ? ", memory exhausted from then on" : ", one allocation");
      everyFault(
          name.c_str(), attempt, [&](int64_t n) { persistent ? m_allocator.armFrom(n) : m_allocator.arm(n); },
          [&] { return m_allocator.failed(); }, [](void* a) { static_cast<FailingAllocator*>(a)->disarm(); },
          &m_allocator);
    }
  }

  void everyFileCall(const char* what, const Attempt& attempt) {
    struct Kind {
      FaultVfs::Call call;
      const char* name;
    };
    const Kind kinds[] = {{FaultVfs::Call::Read, "read"},
                          {FaultVfs::Call::Write, "write"},
                          {FaultVfs::Call::Sync, "sync"},
                          {FaultVfs::Call::Truncate, "truncate"},
                          {FaultVfs::Call::Delete, "delete"}};
    for (const Kind& kind : kinds) {
      for (const bool persistent : {false, true}) {
        FaultVfs vfs;
        const std::string name =
            std::string(what) + ", " + kind.name + (persistent ? " failing from then on" : " failing once");
        everyFault(
            name.c_str(), attempt, [&](int64_t n) { vfs.arm(kind.call, n, persistent); }, [&] { return vfs.failed(); },
            [](void* v) { static_cast<FaultVfs*>(v)->disarm(); }, &vfs);
        if (HasFailure()) return;
      }
    }
  }

  talvexa::test::ScratchFolder m_folder;
  FailingAllocator m_allocator;
};

// ---- allocations of the engine ---------------------------------------------

TEST_F(FaultInjection, OpenAndKeyStep) {
  for (const std::string& key : {std::string(), kKey}) {
    SCOPED_TRACE(key.empty() ? "plain" : "keyed");
    const Snapshot db = makeSnapshot(key.empty() ? "plain.db" : "keyed.db", key, 60, "DELETE");
    Attempt attempt{[&] { db.restore(); },
                    [&] { return openWith(db.path, db.key); },
                    [](int32_t rc) { return rc == 0 || rc == 1; },
                    [&](int32_t rc) {
                      // An open that answered 1 is keyed and reads; one that
                      // answered 0 left no connection.
                      if (rc == 1) {
                        EXPECT_TRUE(sameText(tradesFingerprint(connection()), db.rows));
                      } else {
                        EXPECT_EQ(connection(), nullptr);
                      }
                      CloseDB();
                      EXPECT_TRUE(sameText(fileState(db.path, db.key), db.rows));
                    }};
    everyAllocation(key.empty() ? "OpenDb" : "OpenDb with key bytes", attempt);
  }
}

TEST_F(FaultInjection, CreateStructure) {
  // What a whole build gives: every table, view and index, and the rows of
  // the lookup lists and settings.
  const std::string contents =
      "SELECT (SELECT group_concat(type || ' ' || name, ',') FROM (SELECT * FROM sqlite_master ORDER BY name)) || '|' "
      "|| (SELECT count(*) FROM iCoGroups) || (SELECT count(*) FROM iFlowTypes) || (SELECT count(*) FROM "
      "iPaperTypes) || (SELECT count(*) FROM iSubCoGroups) || (SELECT Value FROM ConfigSettings WHERE Name = 'DBVer')";
  ASSERT_EQ(openWith("reference.db", kKey), 1);
  ASSERT_EQ(CreateStructure(), 0);
  const std::string built = firstText(connection(), contents);
  CloseDB();
  Attempt attempt{[&] {
                    std::filesystem::remove("fresh.db");
                    std::filesystem::remove("fresh.db-journal");
                    ASSERT_EQ(openWith("fresh.db", kKey), 1);
                  },
                  [] { return CreateStructure(); },
                  [](int32_t rc) { return rc == 0 || isEngineCode(rc); },
                  [&](int32_t rc) {
                    // A failure closes the library; the host opens again and
                    // runs the scripts again, and the build is whole.
                    if (rc != 0) {
                      EXPECT_EQ(g_pDataBase, nullptr);
                      ASSERT_EQ(openWith("fresh.db", kKey), 1);
                      ASSERT_EQ(CreateStructure(), 0);
                    }
                    EXPECT_TRUE(sameText(firstText(connection(), contents), built));
                    EXPECT_EQ(firstText(connection(), "PRAGMA integrity_check"), "ok");
                  }};
  everyAllocation("CreateStructure", attempt);
}

TEST_F(FaultInjection, InsertArray) {
  const Snapshot db = makeSnapshot("trades.db", kKey, 200, "DELETE");
  TradeBatch batch(40);
  db.open();
  ASSERT_EQ(batch.insert(), SQLITE_DONE);
  const std::string withBatch = tradesFingerprint(connection());
  Attempt attempt{[&] { db.open(); },
                  [&] { return batch.insert(); },
                  [](int32_t rc) { return rc == SQLITE_DONE || isEngineCode(rc); },
                  [&](int32_t rc) {
                    // A failed insert wrote none of its rows, and the same
                    // call goes through once memory is back.
                    if (rc != SQLITE_DONE) {
                      EXPECT_TRUE(sameText(tradesFingerprint(connection()), db.rows));
                      EXPECT_EQ(batch.insert(), SQLITE_DONE);
                    }
                    CloseDB();
                    EXPECT_TRUE(sameText(fileState(db.path, db.key), withBatch));
                  }};
  everyAllocation("InsertSaleBuyRec", attempt);
}

TEST_F(FaultInjection, HoldingsWalk) {
  const Snapshot db = makeSnapshot("holdings.db", kKey, 300, "DELETE");
  db.open();
  const std::string holdings = holdingsText();
  ASSERT_NE(holdings, "");
  Attempt attempt{[&] { db.open(); },
                  [] {
                    // A walk of the current holdings, then the holdings of a
                    // date as an array; the first answer that is not a row.
                    HoldingRec rec{};
                    char16_t symbol[64];
                    rec.Symbol = symbol;
                    int32_t rc;
                    while ((rc = CurrentTalvexRec(&rec)) == 0) {
                    }
                    if (rc != SQLITE_DONE) return rc;
                    HoldingRec array[8] = {};
                    int32_t n = 8;
                    return TalvexUpToRecs(array, 40100.0, &n);
                  },
                  [](int32_t rc) { return rc == 0 || isEngineCode(rc) || rc == -1; },
                  [&](int32_t) {
                    // The table objects are not left half-way: after a reset
                    // the same walks give every holding.
                    EXPECT_TRUE(sameText(holdingsText(), holdings));
                    CloseDB();
                    EXPECT_TRUE(sameText(fileState(db.path, db.key), db.rows));
                  }};
  everyAllocation("holdings walk", attempt);
}

// The calls that fill an array and a count: each gives its whole answer, or
// fails with an engine code (GetDistinctSaleBuyInstCode: -1) and counts the
// entries that it filled whole before the failure, or none were read and
// the count stays as it was.
TEST_F(FaultInjection, ArrayCalls) {
  constexpr int32_t kRoom = 64;
  constexpr int32_t kMarker = -777;
  struct Host {
    char16_t texts[kRoom][64];
    HoldingRec holdings[kRoom];
    ChartSumRec sums[kRoom];
    LookupRec entries[kRoom];
    int64_t codes[kRoom];
    Host() { reset(); }
    void reset() {
      for (int32_t i = 0; i < kRoom; ++i) {
        holdings[i] = {texts[i], kMarker, kMarker, kMarker, kMarker, kMarker, kMarker};
        sums[i] = {};
        sums[i].Symbol = texts[i];
        sums[i].TDate = kMarker;
        entries[i] = {kMarker, texts[i]};
        codes[i] = kMarker;
      }
    }
  };
  struct Call {
    const char* name;
    int32_t (*call)(Host&, int32_t*);
    bool (*filled)(const Host&, int32_t);  // entry i written whole
    bool answerIsTheCount;
  };
  const Call calls[] = {
      {"TalvexUpToRecs", [](Host& h, int32_t* n) { return TalvexUpToRecs(h.holdings, 40010.0, n); },
       [](const Host& h, int32_t i) { return h.holdings[i].CostPrice != kMarker; }, false},
      {"TalvexChartSumValuesAllRecs",
       [](Host& h, int32_t* n) { return TalvexChartSumValuesAllRecs(h.sums, 40050.0, 40053.0, n); },
       [](const Host& h, int32_t i) { return h.sums[i].TDate != kMarker; }, false},
      {"GetDistinctSaleBuyInstCode", [](Host& h, int32_t* n) { return GetDistinctSaleBuyInstCode(h.codes, n); },
       [](const Host& h, int32_t i) { return h.codes[i] != kMarker; }, true},
      {"RetCoGroups", [](Host& h, int32_t* n) { return RetCoGroups(h.entries, n); },
       [](const Host& h, int32_t i) { return h.entries[i].ID != kMarker; }, false},
  };

  Snapshot db = makeSnapshot("arrays.db", kKey, 300, "DELETE");
  db.open();
  ASSERT_EQ(talvexa::test::execCode(connection(),
                                    "INSERT INTO tblCompanies (InsCode, Symbol) SELECT DISTINCT 1000 + ID % 37, Symbol"
                                    " FROM tblSaleBuyList WHERE ID <= 37;"
                                    "INSERT INTO tblPrices SELECT Symbol, TradeDate, price FROM tblSaleBuyList"
                                    " WHERE ID % 4 = 0;"
                                    // A symbol too long for the engine's small allocations, bought
                                    // and sold out: listed by the chart sums only.
                                    "INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision,"
                                    " TradeDate, AccountID) SELECT 'L' || hex(zeroblob(800)), column1, 10, 2, 0,"
                                    " column2, 1 FROM (VALUES (1, 40010.5), (2, 40011.5));"),
            SQLITE_OK);
  CloseDB();
  db.bytes = readFileBytes(db.path);

  for (const Call& c : calls) {
    db.open();
    Host whole;
    int32_t wholeCount = kRoom;
    const int32_t wholeAnswer = c.call(whole, &wholeCount);
    ASSERT_EQ(wholeAnswer, c.answerIsTheCount ? wholeCount : 0) << c.name;
    ASSERT_GT(wholeCount, 1) << c.name;
    ASSERT_LT(wholeCount, kRoom) << c.name;

    auto host = std::make_shared<Host>();
    auto count = std::make_shared<int32_t>(kRoom);
    const int32_t success = c.answerIsTheCount ? wholeCount : 0;
    Attempt attempt{[&db, host, count] {
                      db.open();
                      // Without the connection's own small blocks every allocation of the
                      // engine is one of the allocator's, those of the later rows too.
                      ASSERT_EQ(sqlite3_db_config(connection(), SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0), SQLITE_OK);
                      host->reset();
                      *count = kRoom;
                    },
                    [&c, host, count] { return c.call(*host, count.get()); },
                    [&c, success](int32_t rc) { return rc == success || (c.answerIsTheCount ? rc == -1 : isEngineCode(rc)); },
                    [&c, host, count, success, wholeCount](int32_t rc) {
                      if (rc == success) {
                        EXPECT_EQ(*count, wholeCount) << c.name << ": a success that did not read every row";
                        return;
                      }
                      if (*count == kRoom) {  // nothing read
                        EXPECT_FALSE(c.filled(*host, 0)) << c.name;
                        return;
                      }
                      // Every row may be filled before the step that would end them fails.
                      EXPECT_LE(*count, wholeCount) << c.name;
                      for (int32_t i = 0; i < *count; ++i) EXPECT_TRUE(c.filled(*host, i)) << c.name << ": entry " << i;
                    }};
    everyAllocation(c.name, attempt);
    if (HasFailure()) return;
  }
}

// A re-key that answered 0 left the file under the new key; one that
// answered -1 closed the library and left it under the old key.
Attempt reKeyAttempt(const Snapshot& db) {
  return Attempt{[&db] { db.open(); },
                 [] { return ChangeDbPass(kNewKey.data(), static_cast<int32_t>(kNewKey.size())); },
                 [](int32_t rc) { return rc == 0 || rc == -1; },
                 [&db](int32_t rc) {
                   if (rc != 0) {
                     EXPECT_EQ(g_pDataBase, nullptr);
                   }
                   CloseDB();
                   EXPECT_TRUE(sameText(fileState(db.path, rc == 0 ? kNewKey : db.key), db.rows));
                 }};
}

TEST_F(FaultInjection, ChangeDbPass) {
  for (const std::string& key : {std::string(), kKey}) {
    SCOPED_TRACE(key.empty() ? "plain" : "keyed");
    const Snapshot db = makeSnapshot(key.empty() ? "plain.db" : "keyed.db", key, 200, "DELETE");
    everyAllocation(key.empty() ? "ChangeDbPass of a plain database" : "ChangeDbPass", reKeyAttempt(db));
  }
}

// ---- the disk --------------------------------------------------------------

TEST_F(FaultInjection, DiskFailsDuringAnInsert) {
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    const Snapshot db = makeSnapshot(std::string("insert-") + mode + ".db", kKey, 300, mode);
    TradeBatch batch(150);
    db.open();
    ASSERT_EQ(batch.insert(), SQLITE_DONE);
    const std::string withBatch = tradesFingerprint(connection());
    Attempt attempt{[&] { db.open(); },
                    [&] { return batch.insert(); },
                    [](int32_t rc) { return rc == SQLITE_DONE || isEngineCode(rc); },
                    [&](int32_t rc) {
                      // Written whole or not at all; once written, it stays.
                      CloseDB();
                      const std::string state = fileState(db.path, db.key);
                      if (rc == SQLITE_DONE) {
                        EXPECT_TRUE(sameText(state, withBatch));
                      } else {
                        EXPECT_TRUE(state == db.rows || state == withBatch) << sameText(state, withBatch).message();
                      }
                    }};
    everyFileCall((std::string("InsertSaleBuyRec, ") + mode).c_str(), attempt);
  }
}

TEST_F(FaultInjection, DiskFailsDuringAVacuum) {
  // A vacuum after half the rows went rewrites the file and truncates it.
  const Snapshot full = makeSnapshot("vacuum.db", kKey, 600, "DELETE");
  full.open();
  ASSERT_EQ(talvexa::test::execCode(connection(), "DELETE FROM tblSaleBuyList WHERE ID % 2 = 0"), SQLITE_OK);
  CloseDB();
  const Snapshot db{full.path, full.key, readFileBytes(full.path), fileState(full.path, full.key)};
  Attempt attempt{[&] { db.open(); },
                  [] { return VacuumDB(); },
                  [](int32_t rc) { return rc == 0 || rc == 1; },
                  [&](int32_t) {
                    CloseDB();
                    EXPECT_TRUE(sameText(fileState(db.path, db.key), db.rows));
                  }};
  everyFileCall("VacuumDB", attempt);
}

TEST_F(FaultInjection, DiskFailsDuringAReKey) {
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    const Snapshot db = makeSnapshot(std::string("rekey-") + mode + ".db", kKey, 300, mode);
    everyFileCall((std::string("ChangeDbPass, ") + mode).c_str(), reKeyAttempt(db));
  }
}

}  // namespace
