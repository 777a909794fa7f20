// Database keys through the exports: the key step of OpenDb and
// ChangeDbPass, with the rows checked by direct SQL on the connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cipher.h"
#include "codec_files.h"
#include "failing_allocator.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::Bytes;
using talvexa::test::bytesOf;
using talvexa::test::execCode;
using talvexa::test::firstText;
using talvexa::test::readFileBytes;
using talvexa::test::tradesFingerprint;

// Key bytes are bytes: a zero inside belongs to them.
const std::string kKeyA("key\0A", 5);
const std::string kKeyB = "another key";

struct Key {
  const void* bytes;
  int32_t count;
};
Key keyOf(const std::string& bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }
const Key kNoKey{nullptr, 0};

sqlite3* connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

class DatabaseKeys : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseDB();
    codecTestFailProvider(0);
  }

  static std::string createDatabase(const char* path, Key key, int trades = 300) {
    return talvexa::test::createTradesDatabase(path, key.bytes, key.count, trades);
  }

  // The trades of `path` opened under the key; "<unreadable>" when the
  // first read fails with an engine code.
  static std::string readDatabase(const char* path, Key key) {
    if (OpenDb(path, key.bytes, key.count, true) != 1) return "<not opened>";
    std::string fingerprint = tradesFingerprint(connection());
    if (fingerprint.rfind("<error", 0) == 0) fingerprint = "<unreadable>";
    CloseDB();
    return fingerprint;
  }

  talvexa::test::ScratchFolder m_folder;
};

TEST_F(DatabaseKeys, FileWrittenWithKeyBytesOpensWithThemOnly) {
  const std::string rows = createDatabase("keyed.db", keyOf(kKeyA));
  EXPECT_EQ(readDatabase("keyed.db", keyOf(kKeyA)), rows);
  EXPECT_EQ(readDatabase("keyed.db", keyOf(std::string("key"))), "<unreadable>");  // the bytes before the zero are not the key
  EXPECT_EQ(readDatabase("keyed.db", kNoKey), "<unreadable>");
}

TEST_F(DatabaseKeys, WrongKeyOpensAndTheFirstReadFailsWithoutWriting) {
  struct Case {
    const char* name;
    Key written;
    Key opened;
  };
  const Case cases[] = {
      {"other key bytes", keyOf(kKeyA), keyOf(kKeyB)},
      {"no key on a keyed file", keyOf(kKeyA), kNoKey},
      {"key bytes on a plain file", kNoKey, keyOf(kKeyA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) + ".db";
    createDatabase(path.c_str(), c.written);
    const Bytes before = readFileBytes(path);
    ASSERT_EQ(OpenDb(path.c_str(), c.opened.bytes, c.opened.count, false), 1);
    const int read = execCode(connection(), "SELECT count(*) FROM tblSaleBuyList");
    EXPECT_TRUE(read == SQLITE_NOTADB || read == SQLITE_CORRUPT) << read;
    EXPECT_NE(execCode(connection(), "INSERT INTO tblSaleBuyList (Symbol) VALUES ('X')"), SQLITE_OK);
    EXPECT_EQ(CloseDB(), 1);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

TEST_F(DatabaseKeys, OpenWithoutKeyBytesIsPlain) {
  const char text[] = "secret";
  const Key cases[] = {{nullptr, 6}, {text, 0}, {text, -1}, {text, -6}, {"", -1}};
  int n = 0;
  for (const Key& key : cases) {
    SCOPED_TRACE(n);
    const std::string path = "plain" + std::to_string(n++) + ".db";
    const std::string rows = createDatabase(path.c_str(), key, 50);
    talvexa::test::PlainConnection plain(path);
    EXPECT_EQ(tradesFingerprint(plain.get()), rows);
  }
}

TEST_F(DatabaseKeys, ChangeDbPassMovesTheOpenDatabaseBetweenKeys) {
  createDatabase("moving.db", kNoKey);
  ASSERT_EQ(OpenDb("moving.db", nullptr, 0, false), 1);
  // plain -> A -> B -> A again -> plain; after each change the connection
  // goes on writing under the new key.
  const Key steps[] = {keyOf(kKeyA), keyOf(kKeyB), keyOf(kKeyA), kNoKey};
  Key current = kNoKey;
  int nextId = 1000;
  for (const Key& next : steps) {
    ASSERT_EQ(ChangeDbPass(next.bytes, next.count), 0);
    talvexa::test::insertTrades(connection(), 20, "after", nextId);
    nextId += 20;
    const std::string rows = tradesFingerprint(connection());
    CloseDB();
    EXPECT_EQ(readDatabase("moving.db", next), rows);
    EXPECT_EQ(readDatabase("moving.db", current), "<unreadable>");
    EXPECT_EQ(firstText(talvexa::test::PlainConnection("moving.db").get(), "PRAGMA integrity_check") == "ok",
              next.bytes == nullptr);
    ASSERT_EQ(OpenDb("moving.db", next.bytes, next.count, false), 1);
    current = next;
  }
}

TEST_F(DatabaseKeys, KeyRemovedLeavesTheFileOfAPlainDatabase) {
  createDatabase("was-keyed.db", keyOf(kKeyA));
  ASSERT_EQ(OpenDb("was-keyed.db", kKeyA.data(), 5, false), 1);
  ASSERT_EQ(ChangeDbPass(nullptr, 0), 0);
  CloseDB();
  // The same work on a plain database; the re-key's transaction rewrote
  // every page and counted one change, as this no-op write does.
  createDatabase("plain.db", kNoKey);
  ASSERT_EQ(OpenDb("plain.db", nullptr, 0, false), 1);
  ASSERT_EQ(execCode(connection(), "PRAGMA user_version = 0"), SQLITE_OK);
  CloseDB();
  EXPECT_EQ(readFileBytes("was-keyed.db"), readFileBytes("plain.db"));
}

TEST_F(DatabaseKeys, ChangeDbPassOnReadOnlyDatabaseFailsAndClosesTheLibrary) {
  struct Case {
    const char* name;
    Key file;
    Key next;
  };
  const Case cases[] = {
      {"keyed to other key", keyOf(kKeyA), keyOf(kKeyB)},
      {"keyed to plain", keyOf(kKeyA), kNoKey},
      {"plain to key", kNoKey, keyOf(kKeyA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) + ".db";
    const std::string rows = createDatabase(path.c_str(), c.file);
    const Bytes before = readFileBytes(path);
    ASSERT_EQ(OpenDb(path.c_str(), c.file.bytes, c.file.count, true), 1);
    EXPECT_EQ(ChangeDbPass(c.next.bytes, c.next.count), -1);
    EXPECT_EQ(g_pDataBase, nullptr);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(readDatabase(path.c_str(), c.file), rows);
  }
}

TEST_F(DatabaseKeys, ChangeDbPassWithoutAnOpenDatabase) {
  EXPECT_EQ(ChangeDbPass(kKeyA.data(), 5), -1);
  EXPECT_EQ(g_pDataBase, nullptr);
  ASSERT_EQ(OpenDb("missing.db", nullptr, 0, true), 0);  // object without a connection
  EXPECT_EQ(ChangeDbPass(kKeyA.data(), 5), -1);
  EXPECT_NE(g_pDataBase, nullptr);
  EXPECT_FALSE(std::filesystem::exists("missing.db"));
}

TEST_F(DatabaseKeys, ChangeDbPassKeyBytesForms) {
  struct Case {
    const char* name;
    Key next;
    int32_t answer;
    Key reopen;  // the key the file opens with afterwards
  };
  const Case cases[] = {
      {"null pointer with a count", {nullptr, 5}, 0, kNoKey},
      {"empty text", {"", -1}, 0, kNoKey},
      {"zero-terminated text", {"text key", -1}, 0, {"text key", 8}},
      {"negative count other than -1", {"text key", -5}, -1, keyOf(kKeyA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) + ".db";
    const std::string rows = createDatabase(path.c_str(), keyOf(kKeyA));
    const Bytes before = readFileBytes(path);
    ASSERT_EQ(OpenDb(path.c_str(), kKeyA.data(), 5, false), 1);
    EXPECT_EQ(ChangeDbPass(c.next.bytes, c.next.count), c.answer);
    if (c.answer != 0) {
      EXPECT_EQ(g_pDataBase, nullptr);
      EXPECT_EQ(readFileBytes(path), before);
    }
    CloseDB();
    EXPECT_EQ(readDatabase(path.c_str(), c.reopen), rows);
  }
}

TEST_F(DatabaseKeys, ChangeDbPassRefusesADatabaseItsKeyDoesNotRead) {
  // Opened with the wrong key bytes, every page but page 1 reads as noise; a
  // re-key would store that noise under the new key and lose every row.
  struct Case {
    const char* name;
    Key file;
    Key opened;
    Key next;
  };
  const Case cases[] = {
      {"other key bytes", keyOf(kKeyA), keyOf(kKeyB), keyOf(kKeyA)},
      {"keyed file opened plain", keyOf(kKeyA), kNoKey, keyOf(kKeyB)},
      {"keyed file opened plain, made plain", keyOf(kKeyA), kNoKey, kNoKey},
      {"plain file opened with a key", kNoKey, keyOf(kKeyA), keyOf(kKeyB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) + ".db";
    const std::string rows = createDatabase(path.c_str(), c.file);
    const Bytes before = readFileBytes(path);
    ASSERT_EQ(OpenDb(path.c_str(), c.opened.bytes, c.opened.count, false), 1);
    EXPECT_EQ(ChangeDbPass(c.next.bytes, c.next.count), -1);
    EXPECT_EQ(g_pDataBase, nullptr);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(readDatabase(path.c_str(), c.file), rows);
  }
  // A database without tables has no rows to lose.
  ASSERT_EQ(OpenDb("empty.db", nullptr, 0, false), 1);
  EXPECT_EQ(ChangeDbPass(kKeyA.data(), 5), 0);
}

TEST_F(DatabaseKeys, ChangeDbPassDuringAnUnfinishedWalk) {
  // Under a rollback journal a table object's walk stays prepared across
  // ChangeDbPass: it goes on reading the same rows, and the file ends under
  // the new key. In WAL mode the re-key must first leave the log, which an
  // unfinished walk forbids: the change is refused and the file is left
  // untouched under its key, until the walk is done.
  const Key steps[] = {keyOf(kKeyA), keyOf(kKeyB), kNoKey};
  for (const char* journalMode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journalMode);
    const bool wal = std::string(journalMode) == "WAL";
    const std::string path = std::string("walk-") + journalMode + ".db";
    ASSERT_EQ(OpenDb(path.c_str(), nullptr, 0, false), 1);
    ASSERT_EQ(execCode(connection(), std::string("PRAGMA journal_mode = ") + journalMode), SQLITE_OK);
    CloseDB();
    const std::string rows = createDatabase(path.c_str(), kNoKey, 2000);
    Key current = kNoKey;
    for (const Key& next : steps) {
      ASSERT_EQ(OpenDb(path.c_str(), current.bytes, current.count, false), 1);
      sqlite3_stmt* walk = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(connection(), "SELECT ID, Description FROM tblSaleBuyList ORDER BY ID", -1,
                                   &walk, nullptr),
                SQLITE_OK);
      int seen = 0;
      for (; seen < 700; ++seen) ASSERT_EQ(sqlite3_step(walk), SQLITE_ROW);
      if (wal) {
        EXPECT_EQ(ChangeDbPass(next.bytes, next.count), -1);
        EXPECT_EQ(g_pDataBase, nullptr);
        sqlite3_finalize(walk);
        EXPECT_EQ(readDatabase(path.c_str(), current), rows);
        ASSERT_EQ(OpenDb(path.c_str(), current.bytes, current.count, false), 1);
        EXPECT_EQ(ChangeDbPass(next.bytes, next.count), 0);
        EXPECT_EQ(firstText(connection(), "PRAGMA journal_mode"), "wal");
      } else {
        ASSERT_EQ(ChangeDbPass(next.bytes, next.count), 0);
        int rc;
        while ((rc = sqlite3_step(walk)) == SQLITE_ROW) {
          ++seen;
          ASSERT_EQ(sqlite3_column_int(walk, 0), seen);
          const std::string description = reinterpret_cast<const char*>(sqlite3_column_text(walk, 1));
          ASSERT_EQ(description.rfind("trade " + std::to_string(seen) + "x", 0), 0u) << description;
        }
        EXPECT_EQ(rc, SQLITE_DONE);
        EXPECT_EQ(seen, 2000);
        sqlite3_finalize(walk);
        EXPECT_EQ(firstText(connection(), "PRAGMA journal_mode"), "delete");
      }
      EXPECT_EQ(firstText(connection(), "PRAGMA integrity_check"), "ok");
      CloseDB();
      EXPECT_EQ(readDatabase(path.c_str(), next), rows);
      current = next;
    }
  }
}

TEST_F(DatabaseKeys, ChangeDbPassInsideATransactionAScriptLeftOpen) {
  // A script's open transaction that has written: the re-key can only join
  // it. Under a journal that rolls back from disk and is gone after the
  // commit, it commits both; under any other mode nothing is written and the
  // host's uncommitted rows go with the closed library.
  struct Case {
    const char* journalMode;
    bool reKeyed;
  };
  const Case cases[] = {{"DELETE", true}, {"TRUNCATE", true}, {"PERSIST", false},
                        {"MEMORY", false}, {"OFF", false}, {"WAL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journalMode);
    const std::string path = std::string("open-") + c.journalMode + ".db";
    const std::string before = createDatabase(path.c_str(), keyOf(kKeyA), 300);
    m_folder.writeFile("Talvex.NoData.tx.sql", std::string("PRAGMA journal_mode = ") + c.journalMode +
                                                   "; BEGIN; DELETE FROM tblSaleBuyList WHERE ID > 200;");
    ASSERT_EQ(OpenDb(path.c_str(), kKeyA.data(), static_cast<int32_t>(kKeyA.size()), false), 1);
    ASSERT_EQ(UpdateStructure("tx"), 0);
    const std::string during = tradesFingerprint(connection());
    if (c.reKeyed) {
      EXPECT_EQ(ChangeDbPass(kKeyB.data(), static_cast<int32_t>(kKeyB.size())), 0);
      CloseDB();
      EXPECT_EQ(readDatabase(path.c_str(), keyOf(kKeyB)), during);
    } else {
      EXPECT_EQ(ChangeDbPass(kKeyB.data(), static_cast<int32_t>(kKeyB.size())), -1);
      EXPECT_EQ(g_pDataBase, nullptr);
      EXPECT_EQ(readDatabase(path.c_str(), keyOf(kKeyA)), before);
      if (std::string(c.journalMode) == "WAL") continue;
      // The re-key pragma is refused the same way without touching the
      // script's transaction, which then commits under the former key.
      m_folder.writeFile("Talvex.NoData.tk.sql", std::string("PRAGMA journal_mode = ") + c.journalMode +
                                                     "; BEGIN; DELETE FROM tblSaleBuyList WHERE ID > 200;"
                                                     " PRAGMA rekey = 'another key'; COMMIT;");
      ASSERT_EQ(OpenDb(path.c_str(), kKeyA.data(), static_cast<int32_t>(kKeyA.size()), false), 1);
      EXPECT_EQ(UpdateStructure("tk"), 0);
      CloseDB();
      EXPECT_EQ(readDatabase(path.c_str(), keyOf(kKeyA)), during);
    }
  }
}

TEST_F(DatabaseKeys, NoProviderFailsTheKeyStepAndTheChange) {
  const std::string rows = createDatabase("keyed.db", keyOf(kKeyA));
  createDatabase("plain.db", kNoKey);
  const Bytes keyed = readFileBytes("keyed.db");
  const Bytes plain = readFileBytes("plain.db");
  codecTestFailProvider(1);
  EXPECT_EQ(OpenDb("keyed.db", kKeyA.data(), 5, false), 0);
  EXPECT_EQ(connection(), nullptr);
  ASSERT_EQ(OpenDb("plain.db", nullptr, 0, false), 1);
  EXPECT_EQ(ChangeDbPass(kKeyA.data(), 5), -1);
  EXPECT_EQ(g_pDataBase, nullptr);
  EXPECT_EQ(readFileBytes("keyed.db"), keyed);
  EXPECT_EQ(readFileBytes("plain.db"), plain);
  codecTestFailProvider(0);
  EXPECT_EQ(readDatabase("keyed.db", keyOf(kKeyA)), rows);
}

TEST_F(DatabaseKeys, OutOfMemoryForTheCodecBlock) {
  const std::string rows = createDatabase("keyed.db", keyOf(kKeyA));
  createDatabase("plain.db", kNoKey);
  const Bytes keyed = readFileBytes("keyed.db");
  const Bytes plain = readFileBytes("plain.db");
  const int scratchSize = talvexa::test::scratchSizeFor(4096);
  talvexa::test::FailingAllocator allocator;

  // The key step makes the block and then its scratch area, the last two
  // allocations of a keyed open; each failing makes the open fail.
  allocator.arm();
  ASSERT_EQ(OpenDb("keyed.db", kKeyA.data(), 5, false), 1);
  allocator.disarm();
  const int64_t allocations = allocator.allocations();
  ASSERT_EQ(allocator.lastSize(), scratchSize);  // the scratch area of a 4096-byte page
  CloseDB();
  for (const int64_t failing : {allocations - 1, allocations}) {
    allocator.arm(failing);
    EXPECT_EQ(OpenDb("keyed.db", kKeyA.data(), 5, false), 0) << failing;
    allocator.disarm();
    EXPECT_TRUE(allocator.failed());
    EXPECT_EQ(connection(), nullptr);
  }

  // Re-keying a plain database makes a block first: no memory for it fails
  // the change and closes the library.
  for (const int64_t failing : {1, 2}) {
    ASSERT_EQ(OpenDb("plain.db", nullptr, 0, false), 1);
    allocator.arm(failing);
    EXPECT_EQ(ChangeDbPass(kKeyA.data(), 5), -1) << failing;
    allocator.disarm();
    EXPECT_EQ(g_pDataBase, nullptr);
  }
  EXPECT_EQ(readFileBytes("keyed.db"), keyed);
  EXPECT_EQ(readFileBytes("plain.db"), plain);
  EXPECT_EQ(readDatabase("keyed.db", keyOf(kKeyA)), rows);
}

}  // namespace
