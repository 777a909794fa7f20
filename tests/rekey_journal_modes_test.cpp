// ChangeDbPass in every journal mode that a host script can set: what the
// database file, its rollback journal and its write-ahead log hold after a
// re-key that succeeded, and what a re-key that failed part-way leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "codec_files.h"
#include "fault_vfs.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::Bytes;
using talvexa::test::bytesOf;
using talvexa::test::execCode;
using talvexa::test::FaultVfs;
using talvexa::test::fileState;
using talvexa::test::firstText;
using talvexa::test::openWith;
using talvexa::test::readFileBytes;
using talvexa::test::sameText;
using talvexa::test::tradesFingerprint;

// What a host script sets: a journal mode, and with exclusive locking the
// rollback journal of every mode but TRUNCATE outlives its transaction.
struct HostMode {
  const char* journalMode;
  bool exclusive;
};
const HostMode kHostModes[] = {
    {"DELETE", false}, {"TRUNCATE", false}, {"PERSIST", false}, {"WAL", false},
    {"MEMORY", false}, {"OFF", false},      {"DELETE", true},   {"WAL", true},
};

// A re-key from one key to another; an empty key is a plain file.
struct Direction {
  const char* name;
  std::string from;
  std::string to;
};
const Direction kDirections[] = {
    {"plain to keyed", "", "next key"},
    {"keyed to keyed", "former key", "next key"},
    {"keyed to plain", "former key", ""},
};

// Every trade's description carries it; no other text of a database does.
const std::string kSentinel = "SENTINEL-3f9c21d7";
constexpr size_t kPageSize = 4096;

sqlite3* connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

int32_t changeKey(const std::string& key) {
  return ChangeDbPass(key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()));
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string caseName(const HostMode& mode, const Direction& direction) {
  std::string name = std::string(mode.journalMode) + (mode.exclusive ? " exclusive, " : ", ") + direction.name;
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

class ReKeyJournalModes : public ::testing::Test {
 protected:
  void TearDown() override { CloseDB(); }

  // Sets the journal mode of the open database as a host does: in a script
  // of its own, run through UpdateStructure.
  void setJournalModeByScript(const HostMode& mode) {
    m_folder.writeFile("Talvex.NoData.90.sql", std::string(mode.exclusive ? "PRAGMA locking_mode = EXCLUSIVE; " : "") +
                                                   "PRAGMA journal_mode = " + mode.journalMode + ";");
    ASSERT_EQ(UpdateStructure("90"), 0);
    ASSERT_EQ(firstText(connection(), "PRAGMA journal_mode"), lowerCase(mode.journalMode));
  }

  talvexa::test::ScratchFolder m_folder;
};

// What of the database `path` lies on disk readable under a key it no
// longer has: the sentinel in plain, or a page that deciphers under the
// former key to show it; in the file, its journal and its log.
std::vector<std::string> formerContentOnDisk(const std::string& path, const Direction& direction) {
  std::vector<std::string> found;
  for (const char* suffix : {"", "-journal", "-wal"}) {
    const std::string file = path + suffix;
    if (!std::filesystem::exists(file)) continue;
    const Bytes bytes = readFileBytes(file);
    // Plain pages are the former content unless the file was made plain.
    if (!direction.to.empty() && talvexa::test::containsText(bytes, kSentinel)) {
      found.push_back(file + " in plain");
    }
    if (!direction.from.empty() &&
        talvexa::test::holdsPageUnderKey(bytes, bytesOf(direction.from), kPageSize, kSentinel)) {
      found.push_back(file + " under the former key");
    }
  }
  return found;
}

TEST_F(ReKeyJournalModes, SuccessLeavesOnlyPagesUnderTheNewKeyOnDisk) {
  for (const HostMode& mode : kHostModes) {
    for (const Direction& direction : kDirections) {
      SCOPED_TRACE(caseName(mode, direction));
      const std::string path = caseName(mode, direction) + ".db";
      // A database of the host's under the former key, written in the mode
      // its script sets; closed, so the file holds every row.
      ASSERT_EQ(openWith(path, direction.from), 1);
      ASSERT_NO_FATAL_FAILURE(setJournalModeByScript(mode));
      ASSERT_EQ(CreateStructure(), 0);
      talvexa::test::insertTrades(connection(), 1500, kSentinel);
      CloseDB();
      // The next session works before it re-keys: the journal or the log
      // holds former pages, and the pages freed by the delete keep rows.
      ASSERT_EQ(openWith(path, direction.from), 1);
      ASSERT_NO_FATAL_FAILURE(setJournalModeByScript(mode));
      ASSERT_EQ(execCode(connection(), "UPDATE tblSaleBuyList SET Volume = Volume + 1 WHERE ID % 2 = 0"), SQLITE_OK);
      ASSERT_EQ(execCode(connection(), "DELETE FROM tblSaleBuyList WHERE ID BETWEEN 501 AND 700"), SQLITE_OK);
      const std::string rows = tradesFingerprint(connection());

      ASSERT_EQ(changeKey(direction.to), 0);
      // A host may end the process right away (Exit closes nothing), so
      // the files must be clean while the connection is still open.
      for (const std::string& where : formerContentOnDisk(path, direction)) {
        ADD_FAILURE() << "while open: " << where;
      }
      EXPECT_EQ(firstText(connection(), "PRAGMA journal_mode"), lowerCase(mode.journalMode));
      EXPECT_TRUE(sameText(tradesFingerprint(connection()), rows));
      CloseDB();
      for (const std::string& where : formerContentOnDisk(path, direction)) {
        ADD_FAILURE() << "after CloseDB: " << where;
      }
      EXPECT_TRUE(sameText(fileState(path, direction.to), rows));
    }
  }
}

// The re-key pragma in a host script, in WAL mode with no other reader: the
// log is checkpointed and reset at once, so nothing under the former key
// stays in the file or the log either.
TEST_F(ReKeyJournalModes, RekeyPragmaOfAScriptInWalModeLeavesNoFormerPage) {
  const HostMode wal{"WAL", false};
  for (const Direction& direction : kDirections) {
    SCOPED_TRACE(direction.name);
    const std::string path = caseName(wal, direction) + "-pragma.db";
    ASSERT_EQ(openWith(path, direction.from), 1);
    ASSERT_NO_FATAL_FAILURE(setJournalModeByScript(wal));
    ASSERT_EQ(CreateStructure(), 0);
    talvexa::test::insertTrades(connection(), 1500, kSentinel);
    ASSERT_EQ(execCode(connection(), "DELETE FROM tblSaleBuyList WHERE ID BETWEEN 501 AND 700"), SQLITE_OK);
    const std::string rows = tradesFingerprint(connection());
    m_folder.writeFile("Talvex.NoData.91.sql", "PRAGMA rekey = '" + direction.to + "';");
    ASSERT_EQ(UpdateStructure("91"), 0);
    for (const std::string& where : formerContentOnDisk(path, direction)) ADD_FAILURE() << "while open: " << where;
    EXPECT_EQ(firstText(connection(), "PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(sameText(tradesFingerprint(connection()), rows));
    CloseDB();
    EXPECT_TRUE(sameText(fileState(path, direction.to), rows));
  }
}

TEST_F(ReKeyJournalModes, FailureAtAnyPointLeavesEveryRowUnderTheFormerKey) {
  enum class At { First, Middle, Last };
  struct Point {
    const char* name;
    FaultVfs::Call call;
    At at;
    bool persistent;  // every call from then on fails too, as on a full disk
  };
  const Point points[] = {
      {"first write, from then on", FaultVfs::Call::Write, At::First, true},
      {"first write, once", FaultVfs::Call::Write, At::First, false},
      {"middle write, from then on", FaultVfs::Call::Write, At::Middle, true},
      {"middle write, once", FaultVfs::Call::Write, At::Middle, false},
      {"last write, from then on", FaultVfs::Call::Write, At::Last, true},
      {"last write, once", FaultVfs::Call::Write, At::Last, false},
      {"first sync", FaultVfs::Call::Sync, At::First, false},
      {"middle sync", FaultVfs::Call::Sync, At::Middle, false},
      {"last sync", FaultVfs::Call::Sync, At::Last, false},
  };
  FaultVfs vfs;
  for (const HostMode& mode : kHostModes) {
    for (const Direction& direction : kDirections) {
      SCOPED_TRACE(caseName(mode, direction));
      const talvexa::test::Snapshot db =
          talvexa::test::makeSnapshot(caseName(mode, direction) + ".db", direction.from, 400, "DELETE");
      // The host's session up to the re-key: its mode, and a write in it.
      auto startSession = [&] {
        db.open();
        setJournalModeByScript(mode);
        ASSERT_EQ(execCode(connection(), "UPDATE tblSaleBuyList SET Volume = Volume + 1 WHERE ID % 3 = 0"),
                  SQLITE_OK);
      };
      ASSERT_NO_FATAL_FAILURE(startSession());
      const std::string rows = tradesFingerprint(connection());
      // How many writes and syncs a whole re-key makes from there.
      auto callsOfAWholeReKey = [&](FaultVfs::Call call) -> int64_t {
        startSession();
        if (HasFatalFailure()) return int64_t{0};
        vfs.arm(call, std::numeric_limits<int64_t>::max(), false);
        const int32_t rc = changeKey(direction.to);
        vfs.disarm();
        EXPECT_EQ(rc, 0);
        return vfs.calls();
      };
      const int64_t writes = callsOfAWholeReKey(FaultVfs::Call::Write);
      const int64_t syncs = callsOfAWholeReKey(FaultVfs::Call::Sync);
      ASSERT_GT(writes, 2);
      ASSERT_GT(syncs, 0);

      for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        const int64_t total = point.call == FaultVfs::Call::Write ? writes : syncs;
        const int64_t failAt = point.at == At::First ? 1 : point.at == At::Middle ? (total + 1) / 2 : total;
        ASSERT_NO_FATAL_FAILURE(startSession());
        vfs.arm(point.call, failAt, point.persistent);
        const int32_t rc = changeKey(direction.to);
        vfs.disarm();
        ASSERT_TRUE(vfs.failed());
        // Only the last call may come after the commit, when a failure of
        // the clean-up leaves the file under the new key.
        if (point.at != At::Last) {
          EXPECT_EQ(rc, -1);
        }
        ASSERT_TRUE(rc == 0 || rc == -1) << rc;
        if (rc == -1) {
          EXPECT_EQ(g_pDataBase, nullptr);
        }
        CloseDB();
        EXPECT_TRUE(sameText(fileState(db.path, rc == 0 ? direction.to : direction.from), rows))
            << "answer " << rc << " at call " << failAt << " of " << total;
      }
    }
  }
}

}  // namespace
