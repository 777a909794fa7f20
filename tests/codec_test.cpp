// The page codec in the engine: the file format as the tests read it, the
// page-1 variable, the key pragmas, ATTACH, WAL, re-key crash safety, page
// size changes, what reaches the disk, and the keying entries' failures.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cipher.h"
#include "codec_files.h"
#include "failing_allocator.h"
#include "globals.h"
#ifndef _WIN32
#include "rekey_crash.h"
#endif
#include "talvexa_test.h"
#include "write_watch_vfs.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

using talvexa::test::Bytes;
using talvexa::test::bytesOf;
using talvexa::test::decipherDatabase;
using talvexa::test::execCode;
using talvexa::test::firstText;
using talvexa::test::PlainConnection;
using talvexa::test::readFileBytes;
using talvexa::test::startsWithHeader;
using talvexa::test::tradesFingerprint;
using talvexa::test::writeFileBytes;

const std::string kKey = "format key";
const std::string kOtherKey = "other key";

sqlite3* connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

bool openKeyed(const std::string& path, const std::string& key, bool readOnly = false) {
  return OpenDb(path.c_str(), key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()), readOnly) == 1;
}

// Creates `path` under the key (none when empty); see createTradesDatabase.
std::string createDatabase(const std::string& path, const std::string& key, int trades = 300,
                           const char* firstStatement = nullptr) {
  return talvexa::test::createTradesDatabase(path.c_str(), key.empty() ? nullptr : key.data(),
                                             static_cast<int32_t>(key.size()), trades, firstStatement);
}

// The fingerprint of the trades of an enciphered file, read by the tests'
// own reading of the format into a plain copy; the copy must be sound.
std::string readByFormat(const std::string& path, const std::string& key, bool page1Enciphered = false) {
  const Bytes plain = decipherDatabase(readFileBytes(path), bytesOf(key), page1Enciphered);
  writeFileBytes(path + ".plain", plain);
  PlainConnection db(path + ".plain");
  EXPECT_EQ(firstText(db.get(), "PRAGMA integrity_check"), "ok");
  return tradesFingerprint(db.get());
}

// Every page after page 1 differs from its plain form.
void expectEveryPageEnciphered(const Bytes& file, const Bytes& plain, size_t pageSize) {
  ASSERT_EQ(file.size(), plain.size());
  for (size_t at = pageSize; at < file.size(); at += pageSize) {
    EXPECT_NE(std::memcmp(file.data() + at, plain.data() + at, pageSize), 0) << "page " << at / pageSize + 1;
  }
}

// A host's walk over the trades of createDatabase() through the exported
// cursor, in buffers of its own; `seen` counts the rows delivered.
struct TradesWalk {
  char16_t symbol[64];
  char16_t description[256];
  SaleBuyRec trade{};
  int32_t seen = 0;
  TradesWalk() {
    trade.Symbol = symbol;
    trade.Description = description;
  }
  // The cursor's answer for the next row (0: a row).
  int32_t step() {
    const int32_t rc = RetSaleBuyRec(&trade);
    if (rc == 0) ++seen;
    return rc;
  }
  // Reads on while every row is the next trade, whole; answers what ended
  // the walk.
  int32_t walkOn() {
    int32_t rc;
    while ((rc = step()) == 0) {
      const std::string text = talvexa::test::utf8(description);
      if (trade.ID != seen || text.rfind("trade " + std::to_string(seen) + "x", 0) != 0) {
        ADD_FAILURE() << "row " << seen << ": trade " << trade.ID << ", " << text;
        break;
      }
    }
    return rc;
  }
};

// ---- the test program as its own helper process --------------------------
//
// A child started with TALVEXA_CODEC_HELPER set does that work before any
// test runs and exits; its process environment is its own (the page-1
// variable is read once per process).

int helperWork(const std::string& work) {
  if (work == "write-legacy") {
    if (!openKeyed("legacy.db", kKey)) return 2;
    if (execCode(connection(), "PRAGMA page_size = 8192") != SQLITE_OK) return 3;
    if (CreateStructure() != 0) return 4;
    if (execCode(connection(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                 "INSERT INTO tblSaleBuyList (ID, Symbol, Volume, Description) "
                 "SELECT i, 'SYM' || (i % 37), i * 3, 'legacy ' || i || printf('%.120c', 'x') FROM n") != SQLITE_OK) {
      return 5;
    }
    writeFileBytes("legacy.rows", bytesOf(tradesFingerprint(connection())));
    CloseDB();
    return 0;
  }
  return 1;
}

const int g_helperExit = [] {
  const char* work = std::getenv("TALVEXA_CODEC_HELPER");
  if (work != nullptr) std::_Exit(helperWork(work));
  return 0;
}();

// Runs this program as a helper with `work` and extra environment entries
// ("NAME=value"); answers its exit status.
#ifdef _WIN32
int runHelper(const std::string& work, const std::vector<std::string>& environment) {
  // The child inherits this process's environment, with the entries set for
  // the time of its run. This process reads the page-1 variable at its own
  // first page transform, never while the entries are set.
  std::vector<std::string> entries = environment;
  entries.push_back("TALVEXA_CODEC_HELPER=" + work);
  std::vector<std::string> names;
  for (const std::string& entry : entries) {
    const size_t equals = entry.find('=');
    names.push_back(entry.substr(0, equals));
    SetEnvironmentVariableA(names.back().c_str(), entry.substr(equals + 1).c_str());
  }
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"codec_test";
  const bool started = length > 0 && length < MAX_PATH &&
                       CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &process);
  for (const std::string& name : names) SetEnvironmentVariableA(name.c_str(), nullptr);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const BOOL got = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return got ? static_cast<int>(status) : -1;
}
#else
int runHelper(const std::string& work, const std::vector<std::string>& environment) {
  std::vector<std::string> entries = environment;
  entries.push_back("TALVEXA_CODEC_HELPER=" + work);
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = "codec_test";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

class Codec : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_helperExit, 0);
    ASSERT_EQ(std::getenv("SQLite_LegacyEncryptPage1"), nullptr) << "the tests expect the page-1 variable unset";
  }
  void TearDown() override {
    CloseDB();
    codecTestFailProvider(0);
    codecTestWideCipherSize(0);
  }
  talvexa::test::ScratchFolder m_folder;
};

// ---- the file format -------------------------------------------------------

TEST_F(Codec, KeyedFileIsTheSameDatabaseByTheFormatsOwnReading) {
  const std::string key("by\0tes", 6);  // key bytes, not a text
  const std::string rows = createDatabase("keyed.db", key, 600);
  const Bytes file = readFileBytes("keyed.db");
  ASSERT_GT(file.size(), 20u * 4096);
  EXPECT_TRUE(startsWithHeader(file.data()));
  const Bytes plain = decipherDatabase(file, bytesOf(key));
  expectEveryPageEnciphered(file, plain, 4096);
  EXPECT_EQ(readByFormat("keyed.db", key), rows);
  // Nothing is added: the plain copy is as large as the file.
  EXPECT_EQ(plain.size(), file.size());
}

TEST_F(Codec, SameKeyBytesAndContentGiveTheSameFile) {
  createDatabase("first.db", kKey);
  createDatabase("second.db", kKey);
  createDatabase("other.db", kOtherKey);
  const Bytes first = readFileBytes("first.db");
  EXPECT_EQ(first, readFileBytes("second.db"));
  const Bytes other = readFileBytes("other.db");
  ASSERT_EQ(first.size(), other.size());
  EXPECT_EQ(std::memcmp(first.data(), other.data(), 4096), 0);  // page 1 is plain in both
  EXPECT_NE(std::memcmp(first.data() + 4096, other.data() + 4096, first.size() - 4096), 0);

  // A page read back and written again is stored as before: every page is
  // rewritten with the same content; only page 1 counts the change.
  ASSERT_TRUE(openKeyed("first.db", kKey));
  ASSERT_EQ(execCode(connection(), "UPDATE tblSaleBuyList SET Description = Description"), SQLITE_OK);
  CloseDB();
  const Bytes rewritten = readFileBytes("first.db");
  ASSERT_EQ(rewritten.size(), first.size());
  EXPECT_EQ(std::memcmp(rewritten.data() + 4096, first.data() + 4096, first.size() - 4096), 0);
}

TEST_F(Codec, ScratchCopyPathEnciphersExactlyThePage) {
  // A cipher that asks for a larger buffer than the page makes the codec
  // encipher and decipher through its scratch area; the file is the same.
  const std::string rows = createDatabase("direct.db", kKey);
  codecTestWideCipherSize(1);
  EXPECT_EQ(createDatabase("scratch.db", kKey), rows);
  ASSERT_TRUE(openKeyed("scratch.db", kKey, true));
  EXPECT_EQ(tradesFingerprint(connection()), rows);
  CloseDB();
  codecTestWideCipherSize(0);
  EXPECT_EQ(readFileBytes("scratch.db"), readFileBytes("direct.db"));
}

TEST_F(Codec, LegacyPage1VariableEnciphersPage1AndSuchFilesTurnPlainAtTheNextWrite) {
  // Written by a helper process with the variable set (a value longer than
  // any buffer it might be read into), and a page size other than the
  // default, which the codec learns only from the deciphered page 1.
  ASSERT_EQ(runHelper("write-legacy", {"SQLite_LegacyEncryptPage1=any value at all"}), 0);
  const std::string rows(reinterpret_cast<const char*>(readFileBytes("legacy.rows").data()),
                         readFileBytes("legacy.rows").size());
  const Bytes legacy = readFileBytes("legacy.db");
  ASSERT_GT(legacy.size(), 16u);
  EXPECT_FALSE(startsWithHeader(legacy.data()));
  EXPECT_EQ(readByFormat("legacy.db", kKey, true), rows);
  const Bytes plain = decipherDatabase(legacy, bytesOf(kKey), true);
  EXPECT_EQ(talvexa::test::pageSizeOf(plain.data()), 8192u);
  EXPECT_NE(std::memcmp(legacy.data(), plain.data(), 8192), 0);

  // Here the variable is absent: the file opens, and its next write stores
  // page 1 plain.
  ASSERT_TRUE(openKeyed("legacy.db", kKey));
  EXPECT_EQ(tradesFingerprint(connection()), rows);
  talvexa::test::insertTrades(connection(), 1, "later", 5000);
  const std::string after = tradesFingerprint(connection());
  CloseDB();
  const Bytes written = readFileBytes("legacy.db");
  EXPECT_TRUE(startsWithHeader(written.data()));
  EXPECT_EQ(readByFormat("legacy.db", kKey), after);
}

// ---- keying through the engine: pragmas, ATTACH, WAL -----------------------

TEST_F(Codec, KeyPragmasUseTheTextsBytes) {
  const std::string rows = createDatabase("pragma.db", "secret");
  const char* keyPragmas[] = {"PRAGMA key = 'secret'", "PRAGMA textkey = 'secret'", "PRAGMA hexkey = '736563726574'"};
  for (const char* pragma : keyPragmas) {
    SCOPED_TRACE(pragma);
    ASSERT_TRUE(openKeyed("pragma.db", ""));
    EXPECT_EQ(firstText(connection(), pragma), "ok");
    EXPECT_EQ(tradesFingerprint(connection()), rows);
    // An empty key changes nothing, whichever pragma gives it.
    EXPECT_EQ(firstText(connection(), "PRAGMA key = ''"), "<none>");
    EXPECT_EQ(execCode(connection(), "PRAGMA textkey = ''"), SQLITE_OK);
    EXPECT_EQ(tradesFingerprint(connection()), rows);
    CloseDB();
  }
  struct ReKey {
    const char* pragma;
    const char* key;
  };
  const ReKey reKeys[] = {{"PRAGMA rekey = 'next'", "next"},
                          {"PRAGMA textrekey = 'then'", "then"},
                          {"PRAGMA hexrekey = '616761696e'", "again"}};
  std::string current = "secret";
  for (const ReKey& reKey : reKeys) {
    SCOPED_TRACE(reKey.pragma);
    ASSERT_TRUE(openKeyed("pragma.db", current));
    EXPECT_EQ(firstText(connection(), reKey.pragma), "ok");
    CloseDB();
    EXPECT_EQ(readByFormat("pragma.db", reKey.key), rows);
    current = reKey.key;
  }
}

TEST_F(Codec, AttachedDatabasesTakeTheirKeyOrTheMainOne) {
  struct Case {
    const char* name;
    std::string mainKey;
    const char* attach;
    std::string expectedKey;  // empty: the attached file is plain
  };
  // The file is not called aux.db: on Windows that name opens the AUX device.
  const Case cases[] = {
      {"own key", kKey, "ATTACH 'attached.db' AS aux KEY 'aux key'", "aux key"},
      {"no key clause", kKey, "ATTACH 'attached.db' AS aux", kKey},
      {"empty key clause", kKey, "ATTACH 'attached.db' AS aux KEY ''", kKey},
      {"plain main, no key clause", "", "ATTACH 'attached.db' AS aux", ""},
      {"plain main, own key", "", "ATTACH 'attached.db' AS aux KEY 'aux key'", "aux key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("attached.db");
    std::filesystem::remove("main.db");
    const std::string rows = createDatabase("main.db", c.mainKey);
    ASSERT_TRUE(openKeyed("main.db", c.mainKey));
    ASSERT_EQ(execCode(connection(), c.attach), SQLITE_OK) << sqlite3_errmsg(connection());
    ASSERT_EQ(execCode(connection(), "CREATE TABLE aux.tblSaleBuyList AS SELECT * FROM main.tblSaleBuyList"), SQLITE_OK);
    EXPECT_EQ(firstText(connection(), "SELECT count(*) FROM aux.tblSaleBuyList"), "300");
    CloseDB();
    if (c.expectedKey.empty()) {
      PlainConnection plain("attached.db");
      EXPECT_EQ(tradesFingerprint(plain.get()), rows);
    } else {
      EXPECT_EQ(readByFormat("attached.db", c.expectedKey), rows);
    }
    // The main database keeps its own key.
    ASSERT_TRUE(openKeyed("main.db", c.mainKey, true));
    EXPECT_EQ(tradesFingerprint(connection()), rows);
    CloseDB();
  }
}

TEST_F(Codec, NamedDatabaseIsKeyedAndReKeyedItselfNeverTheMainOne) {
  const std::string rows = createDatabase("main.db", "");
  const Bytes mainFile = readFileBytes("main.db");
  ASSERT_TRUE(openKeyed("main.db", ""));
  ASSERT_EQ(execCode(connection(), "ATTACH 'attached.db' AS aux KEY 'aux key'"), SQLITE_OK);
  ASSERT_EQ(execCode(connection(), "CREATE TABLE aux.tblSaleBuyList AS SELECT * FROM main.tblSaleBuyList"), SQLITE_OK);
  EXPECT_EQ(firstText(connection(), "PRAGMA aux.rekey = 'new aux key'"), "ok");
  EXPECT_EQ(sqlite3_rekey_v2(connection(), "nowhere", "x", 1), SQLITE_ERROR);
  EXPECT_EQ(sqlite3_key_v2(connection(), "nowhere", "x", 1), SQLITE_ERROR);
  CloseDB();
  EXPECT_EQ(readByFormat("attached.db", "new aux key"), rows);
  EXPECT_EQ(readFileBytes("main.db"), mainFile);

  // The key of the attached database, given by name on a fresh connection.
  ASSERT_TRUE(openKeyed("main.db", ""));
  ASSERT_EQ(execCode(connection(), "ATTACH 'attached.db' AS aux KEY 'new aux key'"), SQLITE_OK);
  EXPECT_EQ(firstText(connection(), "PRAGMA aux.key = 'new aux key'"), "ok");
  EXPECT_EQ(firstText(connection(), "SELECT count(*) FROM aux.tblSaleBuyList"), "300");
  EXPECT_EQ(firstText(connection(), "SELECT count(*) FROM main.tblSaleBuyList"), "300");
  CloseDB();
}

TEST_F(Codec, WalDatabaseKeyedAndReKeyed) {
  std::string rows = createDatabase("wal.db", kKey, 300, "PRAGMA journal_mode = WAL");
  ASSERT_TRUE(openKeyed("wal.db", kKey));
  ASSERT_EQ(firstText(connection(), "PRAGMA journal_mode"), "wal");
  talvexa::test::insertTrades(connection(), 100, "in the log", 1000);
  ASSERT_GT(std::filesystem::file_size("wal.db-wal"), 0u);
  // Re-keyed while the log holds frames under the old key.
  ASSERT_EQ(ChangeDbPass(kOtherKey.data(), static_cast<int32_t>(kOtherKey.size())), 0);
  talvexa::test::insertTrades(connection(), 100, "after", 2000);
  rows = tradesFingerprint(connection());
  CloseDB();
  EXPECT_FALSE(std::filesystem::exists("wal.db-wal"));
  EXPECT_EQ(readByFormat("wal.db", kOtherKey), rows);
  ASSERT_TRUE(openKeyed("wal.db", kOtherKey));
  EXPECT_EQ(tradesFingerprint(connection()), rows);
  EXPECT_EQ(firstText(connection(), "PRAGMA integrity_check"), "ok");
  // And back to plain.
  ASSERT_EQ(ChangeDbPass(nullptr, 0), 0);
  CloseDB();
  PlainConnection plain("wal.db");
  EXPECT_EQ(tradesFingerprint(plain.get()), rows);
}

TEST_F(Codec, MemoryMappingSetByAHostScriptLeavesAWalkWholeAcrossAReKey) {
  // Pages read through a mapping are the file's own bytes, which a re-key
  // of the plain file rewrites enciphered under the walk's feet.
  const std::string rows = createDatabase("mapped.db", "", 3000);
  ASSERT_TRUE(openKeyed("mapped.db", ""));
  m_folder.writeFile("Talvex.NoData.31.sql", "PRAGMA mmap_size = 268435456;");
  ASSERT_EQ(UpdateStructure("31"), 0);
  TradesWalk walk;
  while (walk.seen < 1000) ASSERT_EQ(walk.step(), 0);
  ASSERT_EQ(ChangeDbPass(kKey.data(), static_cast<int32_t>(kKey.size())), 0);
  EXPECT_EQ(walk.walkOn(), SQLITE_DONE);
  EXPECT_EQ(walk.seen, 3000);
  CloseDB();
  EXPECT_EQ(readByFormat("mapped.db", kKey), rows);
}

// ---- crash safety of the re-key ---------------------------------------------

TEST_F(Codec, ReKeyKilledAtRandomMomentsLeavesOneWholeKey) {
#ifdef _WIN32
  GTEST_SKIP() << "the re-key is killed in a forked child: Linux only";
#else
  for (const char* journalMode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journalMode);
    talvexa::test::ReKeyCrashPlan plan;
    plan.path = std::string("crash-") + journalMode + ".db";
    plan.journalMode = journalMode;
    plan.oldKey = kKey;
    plan.newKey = kOtherKey;
    plan.kills = 24;
    plan.atFileCalls = false;
    const talvexa::test::ReKeyCrashTally tally = talvexa::test::ReKeyCrash(plan).run();
    ASSERT_GT(std::filesystem::file_size(plan.path), 4u << 20);
    EXPECT_GE(tally.killed, plan.kills);
    for (const std::string& loss : tally.losses) ADD_FAILURE() << loss;
  }
#endif
}

// ---- page sizes -------------------------------------------------------------

TEST_F(Codec, PageSizeChangeOfAnEmptyKeyedDatabaseResizesTheCodec) {
  ASSERT_TRUE(openKeyed("pages.db", kKey));
  ASSERT_EQ(execCode(connection(), "PRAGMA page_size = 8192"), SQLITE_OK);
  ASSERT_EQ(CreateStructure(), 0);
  talvexa::test::insertTrades(connection(), 500);
  EXPECT_EQ(firstText(connection(), "PRAGMA page_size"), "8192");
  ASSERT_EQ(execCode(connection(), "DELETE FROM tblSaleBuyList WHERE ID % 2 = 0"), SQLITE_OK);
  // VACUUM of a keyed database keeps its page size.
  ASSERT_EQ(execCode(connection(), "PRAGMA page_size = 1024"), SQLITE_OK);
  ASSERT_EQ(VacuumDB(), 1);
  EXPECT_EQ(firstText(connection(), "PRAGMA page_size"), "8192");
  EXPECT_EQ(firstText(connection(), "PRAGMA integrity_check"), "ok");
  const std::string rows = tradesFingerprint(connection());
  CloseDB();
  const Bytes file = readFileBytes("pages.db");
  const Bytes plain = decipherDatabase(file, bytesOf(kKey));
  EXPECT_EQ(talvexa::test::pageSizeOf(plain.data()), 8192u);
  expectEveryPageEnciphered(file, plain, 8192);
  EXPECT_EQ(readByFormat("pages.db", kKey), rows);
}

TEST_F(Codec, KeyingAfterAPlainVacuumChangedThePageSize) {
  ASSERT_TRUE(openKeyed("pages.db", ""));
  ASSERT_EQ(CreateStructure(), 0);
  talvexa::test::insertTrades(connection(), 300);
  ASSERT_EQ(execCode(connection(), "PRAGMA page_size = 16384"), SQLITE_OK);
  ASSERT_EQ(VacuumDB(), 1);
  ASSERT_EQ(ChangeDbPass(kKey.data(), static_cast<int32_t>(kKey.size())), 0);
  const std::string rows = tradesFingerprint(connection());
  CloseDB();
  const Bytes plain = decipherDatabase(readFileBytes("pages.db"), bytesOf(kKey));
  EXPECT_EQ(talvexa::test::pageSizeOf(plain.data()), 16384u);
  EXPECT_EQ(readByFormat("pages.db", kKey), rows);
}

// ---- nothing in plain on disk ---------------------------------------------

TEST_F(Codec, NoRowReachesAnyFileInPlain) {
  const std::string sentinel = "SENTINEL-9c41e07b";
  for (const char* journalMode : {"DELETE", "WAL"}) {
    for (const bool keyed : {false, true}) {
      SCOPED_TRACE(std::string(journalMode) + (keyed ? " keyed" : " plain"));
      const std::string path = std::string(keyed ? "keyed-" : "plain-") + journalMode + ".db";
      talvexa::test::WriteWatchVfs watch(sentinel);
      ASSERT_TRUE(openKeyed(path, keyed ? kKey : ""));
      sqlite3* db = connection();
      ASSERT_EQ(execCode(db, std::string("PRAGMA journal_mode = ") + journalMode), SQLITE_OK);
      ASSERT_EQ(CreateStructure(), 0);
      talvexa::test::insertTrades(db, 20000, sentinel);
      // A transaction left open over a small cache: the journal holds the
      // old pages and changed pages spill to the database file or the log.
      ASSERT_EQ(execCode(db, "PRAGMA cache_size = 20"), SQLITE_OK);
      ASSERT_EQ(execCode(db, "BEGIN"), SQLITE_OK);
      ASSERT_EQ(execCode(db, "UPDATE tblSaleBuyList SET Description = Description || '!' WHERE ID % 3 = 0"), SQLITE_OK);
      // A sort larger than the cache, and a temporary table.
      ASSERT_EQ(firstText(db, "SELECT count(*) FROM (SELECT Description FROM tblSaleBuyList ORDER BY random())"),
                "20000");
      ASSERT_EQ(execCode(db, "CREATE TEMP TABLE copied AS SELECT * FROM tblSaleBuyList"), SQLITE_OK);
      ASSERT_EQ(firstText(db, "SELECT count(*) FROM (SELECT * FROM copied ORDER BY Description DESC)"), "20000");
      // The database and whatever the engine keeps beside it, now and
      // after the commit.
      std::vector<std::string> filesWithSentinel;
      auto lookAtFiles = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
          const std::string name = entry.path().filename().string();
          if (name.rfind(path, 0) == 0 && talvexa::test::contains(readFileBytes(entry.path()), sentinel)) {
            filesWithSentinel.push_back(name);
          }
        }
      };
      lookAtFiles();
      ASSERT_EQ(execCode(db, "COMMIT"), SQLITE_OK);
      CloseDB();
      lookAtFiles();

      const int journalKind = std::string(journalMode) == "WAL" ? SQLITE_OPEN_WAL : SQLITE_OPEN_MAIN_JOURNAL;
      EXPECT_GT(watch.seen(journalKind).writes, 0);
      EXPECT_GT(watch.seen(SQLITE_OPEN_MAIN_DB).writes, 0);
      if (keyed) {
        EXPECT_EQ(watch.writesWithText(), 0);
        EXPECT_TRUE(filesWithSentinel.empty()) << filesWithSentinel.front();
      } else {
        // The same work without a key shows the text where the watch looks.
        EXPECT_GT(watch.seen(journalKind).writesWithText, 0);
        EXPECT_GT(watch.seen(SQLITE_OPEN_MAIN_DB).writesWithText, 0);
        EXPECT_FALSE(filesWithSentinel.empty());
      }
    }
  }
}

#ifndef _WIN32
// The regular files this process holds open that were deleted or lie in
// the current folder, found through their /proc/self/fd links: the engine
// unlinks a temporary file as soon as it has opened it, and the link still
// reads it.
struct OpenFiles {
  std::vector<std::string> looked;    // every such file
  std::vector<std::string> withText;  // those that hold the text in plain
};
OpenFiles openFilesHolding(const std::string& text) {
  OpenFiles files;
  const std::string folder = std::filesystem::canonical(std::filesystem::current_path()).string() + "/";
  const std::string deleted = " (deleted)";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error) continue;
    const bool unlinked =
        target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0;
    if (!unlinked && target.rfind(folder, 0) != 0) continue;
    if (!std::filesystem::is_regular_file(entry.path(), error)) continue;
    files.looked.push_back(target);
    if (talvexa::test::containsText(readFileBytes(entry.path()), text)) files.withText.push_back(target);
  }
  return files;
}
#endif

TEST_F(Codec, TemporaryDataStaysOffTheDiskWhateverAHostScriptSets) {
#ifdef _WIN32
  GTEST_SKIP() << "open temporary files are found through /proc/self/fd: Linux only";
#else
  // Temporary files take no codec: a sort or a temporary table spilled to
  // one would put the rows of an enciphered database on disk in plain.
  const std::string sentinel = "SENTINEL-b7d40e15";
  ASSERT_TRUE(openKeyed("temp.db", kKey));
  ASSERT_EQ(CreateStructure(), 0);
  talvexa::test::insertTrades(connection(), 3000, sentinel);
  m_folder.writeFile("Talvex.NoData.32.sql",
                     "PRAGMA temp_store = FILE; PRAGMA cache_size = 20; PRAGMA temp.cache_size = 20;");
  ASSERT_EQ(UpdateStructure("32"), 0);
  ASSERT_EQ(execCode(connection(), "CREATE TEMP TABLE copied AS SELECT * FROM tblSaleBuyList"), SQLITE_OK);
  const std::string database = std::filesystem::canonical("temp.db").string();
  const char* statements[] = {
      // rows of some 600 bytes: a sort of more than the sorter keeps in
      // memory when it may spill
      "SELECT Description || Description || Description || Description FROM tblSaleBuyList ORDER BY random()",
      "SELECT Description FROM copied ORDER BY Description DESC",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection(), sql, -1, &statement, nullptr), SQLITE_OK);
    // The first row comes once the sort is done, while its files are open.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const OpenFiles files = openFilesHolding(sentinel);
    EXPECT_NE(std::find(files.looked.begin(), files.looked.end(), database), files.looked.end());
    for (const std::string& file : files.withText) ADD_FAILURE() << "in plain: " << file;
    int rows = 1;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    EXPECT_EQ(rows, 3000);
    sqlite3_finalize(statement);
  }
#endif
}

// ---- the keying entries' failures -----------------------------------------

class KeyingEntries : public Codec {
 protected:
  void SetUp() override {
    Codec::SetUp();
    rows = createDatabase("keyed.db", kKey);
    keyedFile = readFileBytes("keyed.db");
  }
  sqlite3* openRaw(const char* path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    return db;
  }
  std::string rows;
  Bytes keyedFile;
};

// A host script that keys a database while one of the library's walks is
// unfinished. A database without a codec keeps its page cache only while no
// statement holds its pages: keying the main database then is refused, and
// the walk reads on; a newly attached database holds no pages and is keyed.
TEST_F(Codec, KeyingDuringAnUnfinishedWalkLeavesTheWalkReading) {
  struct Case {
    const char* name;
    const char* script;
    const char* attachedKey;  // the key the attached file ends under, or null
  };
  const Case cases[] = {
      {"key pragma", "PRAGMA key = 'host key';", nullptr},
      {"hexkey pragma", "PRAGMA hexkey = '686f7374206b6579';", nullptr},
      {"textkey pragma", "PRAGMA textkey = 'host key';", nullptr},
      {"main.key pragma", "PRAGMA main.key = 'host key';", nullptr},
      {"attach with a key",
       "ATTACH 'attached.db' AS other KEY 'other key';"
       "CREATE TABLE other.tblSaleBuyList AS SELECT * FROM main.tblSaleBuyList;",
       "other key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("walk.db");
    std::filesystem::remove("attached.db");
    const std::string rows = createDatabase("walk.db", "", 3000);
    m_folder.writeFile("Talvex.NoData.kk.sql", c.script);
    ASSERT_EQ(OpenDb("walk.db", nullptr, 0, false), 1);
    ASSERT_EQ(ResetSaleBuyTableStmt(), 0);
    TradesWalk walk;
    while (walk.seen < 1000) ASSERT_EQ(walk.step(), 0);
    ASSERT_EQ(UpdateStructure("kk"), 0);
    EXPECT_EQ(walk.walkOn(), SQLITE_DONE);
    EXPECT_EQ(walk.seen, 3000);
    ASSERT_EQ(ResetSaleBuyTableStmt(), 0);
    EXPECT_EQ(firstText(connection(), "PRAGMA main.integrity_check"), "ok");
    CloseDB();
    PlainConnection plain("walk.db");
    EXPECT_EQ(tradesFingerprint(plain.get()), rows);
    if (c.attachedKey != nullptr) {
      EXPECT_EQ(readByFormat("attached.db", c.attachedKey), rows);
    }
  }
}

TEST_F(Codec, KeyingAMainDatabaseWhosePagesAreHeldIsRefused) {
  const std::string rows = createDatabase("walk.db", "", 3000);
  ASSERT_EQ(OpenDb("walk.db", nullptr, 0, false), 1);
  sqlite3_stmt* walk = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection(), "SELECT ID FROM tblSaleBuyList ORDER BY ID", -1, &walk, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(walk), SQLITE_ROW);
  EXPECT_EQ(sqlite3_key_v2(connection(), "main", kKey.data(), static_cast<int>(kKey.size())), SQLITE_LOCKED);
  int seen = 1;
  while (sqlite3_step(walk) == SQLITE_ROW) ASSERT_EQ(sqlite3_column_int(walk, 0), ++seen);
  EXPECT_EQ(seen, 3000);
  sqlite3_finalize(walk);
  // Once no statement holds a page the key is taken (the plain file then
  // reads as noise under it, as any wrong key does).
  EXPECT_EQ(sqlite3_key_v2(connection(), "main", kKey.data(), static_cast<int>(kKey.size())), SQLITE_OK);
  EXPECT_NE(execCode(connection(), "SELECT count(*) FROM tblSaleBuyList"), SQLITE_OK);
}

TEST_F(KeyingEntries, NoKeyBytesInstallNothing) {
  sqlite3* db = openRaw("keyed.db");
  EXPECT_EQ(sqlite3_key(db, nullptr, 10), SQLITE_OK);
  EXPECT_EQ(sqlite3_key(db, "x", 0), SQLITE_OK);
  EXPECT_EQ(sqlite3_key(db, "", -1), SQLITE_OK);
  EXPECT_EQ(sqlite3_key(db, "x", -3), SQLITE_ERROR);  // not a count of bytes
  EXPECT_NE(tradesFingerprint(db), rows);             // still read plain
  EXPECT_EQ(sqlite3_key(db, kKey.data(), static_cast<int>(kKey.size())), SQLITE_OK);
  EXPECT_EQ(tradesFingerprint(db), rows);
  sqlite3_close_v2(db);
  EXPECT_EQ(readFileBytes("keyed.db"), keyedFile);
}

TEST_F(KeyingEntries, NoProvider) {
  codecTestFailProvider(1);
  sqlite3* db = openRaw("keyed.db");
  EXPECT_EQ(sqlite3_key(db, kKey.data(), static_cast<int>(kKey.size())), SQLITE_ERROR);
  EXPECT_STREQ(sqlite3_errmsg(db), "Cryptographic provider not available");
  EXPECT_EQ(sqlite3_rekey(db, "new", 3), SQLITE_ERROR);
  EXPECT_STREQ(sqlite3_errmsg(db), "Cryptographic provider not available");
  EXPECT_NE(execCode(db, "ATTACH 'attached.db' AS aux KEY 'aux key'"), SQLITE_OK);
  EXPECT_EQ(sqlite3_key(db, nullptr, 0), SQLITE_OK);  // no key needs no provider
  sqlite3_close_v2(db);
  EXPECT_EQ(readFileBytes("keyed.db"), keyedFile);
}

TEST_F(KeyingEntries, OutOfMemoryForTheBlockOrItsScratchArea) {
  talvexa::test::FailingAllocator allocator;
  for (const int64_t failing : {1, 2}) {
    SCOPED_TRACE(failing);
    sqlite3* db = openRaw("keyed.db");
    allocator.arm(failing);
    EXPECT_EQ(sqlite3_key(db, kKey.data(), static_cast<int>(kKey.size())), SQLITE_NOMEM);
    allocator.disarm();
    EXPECT_TRUE(allocator.failed());
    EXPECT_NE(tradesFingerprint(db), rows);  // no codec was installed
    sqlite3_close_v2(db);

    // A re-key of a plain database that cannot make its block.
    db = openRaw("plain.db");
    ASSERT_EQ(execCode(db, "CREATE TABLE t(x); INSERT INTO t VALUES ('plain row')"), SQLITE_OK);
    const Bytes plainFile = readFileBytes("plain.db");
    allocator.arm(failing);
    EXPECT_EQ(sqlite3_rekey(db, kKey.data(), static_cast<int>(kKey.size())), SQLITE_NOMEM);
    allocator.disarm();
    EXPECT_EQ(firstText(db, "SELECT x FROM t"), "plain row");
    sqlite3_close_v2(db);
    EXPECT_EQ(readFileBytes("plain.db"), plainFile);
    std::filesystem::remove("plain.db");
  }
  EXPECT_EQ(readFileBytes("keyed.db"), keyedFile);
}

TEST_F(KeyingEntries, FailedReKeyKeepsTheFormerKeyOnTheConnection) {
  // A re-key that cannot start its write transaction answers the engine's
  // code; the connection goes on reading, and writing, under the former
  // key, and a plain database stays without a codec.
  const std::string plainRows = createDatabase("plain.db", "");
  struct Case {
    const char* name;
    const char* path;
    std::string fileKey;  // empty: plain
    std::string newKey;   // empty: to plain
  };
  const Case cases[] = {
      {"keyed to other key", "keyed.db", kKey, kOtherKey},
      {"keyed to plain", "keyed.db", kKey, ""},
      {"plain to key", "plain.db", "", kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& expected = c.fileKey.empty() ? plainRows : rows;
    const Bytes before = readFileBytes(c.path);
    auto keyFor = [](sqlite3* db, const std::string& key) {
      if (!key.empty()) {
        ASSERT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
      }
    };
    auto reKey = [&](sqlite3* db) {
      return sqlite3_rekey(db, c.newKey.empty() ? nullptr : c.newKey.data(), static_cast<int>(c.newKey.size()));
    };

    // Read-only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(c.path, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    keyFor(db, c.fileKey);
    EXPECT_EQ(reKey(db), SQLITE_READONLY);
    EXPECT_EQ(tradesFingerprint(db), expected);
    sqlite3_close_v2(db);
    EXPECT_EQ(readFileBytes(c.path), before);

    // Busy: another connection holds the write lock.
    db = openRaw(c.path);
    keyFor(db, c.fileKey);
    sqlite3* other = openRaw(c.path);
    ASSERT_EQ(execCode(other, "BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(reKey(db), SQLITE_BUSY);
    EXPECT_EQ(tradesFingerprint(db), expected);
    ASSERT_EQ(execCode(other, "COMMIT"), SQLITE_OK);
    sqlite3_close_v2(other);
    EXPECT_EQ(readFileBytes(c.path), before);
    // The next write is stored under the former key, or plain.
    ASSERT_EQ(execCode(db, "UPDATE tblSaleBuyList SET Volume = Volume + 1 WHERE ID % 2 = 0"), SQLITE_OK);
    const std::string written = tradesFingerprint(db);
    sqlite3_close_v2(db);
    if (c.fileKey.empty()) {
      PlainConnection plain(c.path);
      EXPECT_EQ(tradesFingerprint(plain.get()), written);
    } else {
      EXPECT_EQ(readByFormat(c.path, c.fileKey), written);
    }
    writeFileBytes(c.path, before);
  }
}

TEST_F(KeyingEntries, OutOfMemoryWhileResizingFailsLaterPagesWithoutWritingThem) {
  const int scratchSize = talvexa::test::scratchSizeFor(8192);
  talvexa::test::FailingAllocator allocator;
  sqlite3* db = openRaw("empty.db");
  ASSERT_EQ(sqlite3_key(db, kKey.data(), static_cast<int>(kKey.size())), SQLITE_OK);
  allocator.armSize(scratchSize);  // the scratch area for 8192-byte pages
  EXPECT_EQ(execCode(db, "PRAGMA page_size = 8192"), SQLITE_OK);
  allocator.disarm();
  ASSERT_TRUE(allocator.failed());
  EXPECT_EQ(execCode(db, "CREATE TABLE t(x); INSERT INTO t VALUES ('row')"), SQLITE_NOMEM);
  sqlite3_close_v2(db);
  EXPECT_EQ(std::filesystem::file_size("empty.db"), 0u);
}

}  // namespace
