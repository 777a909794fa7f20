// Re-keys killed with SIGKILL: a child process opens a database under its
// key and runs ChangeDbPass, and the parent kills it while it works, either
// at a random moment after the re-key began or, from inside the child, just
// before a chosen one of the re-key's file writes, syncs, truncations and
// deletions. After each kill the file must open under the old key or, when
// the commit got through, under the new one, with every row and a sound
// structure. POSIX only (fork and signals).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec_files.h"
#include "globals.h"
#include "shim_vfs.h"
#include "talvexa_core.h"

namespace talvexa::test {

struct ReKeyCrashPlan {
  std::string path;
  std::string journalMode;  // as PRAGMA journal_mode names it
  int trades = 25000;       // rows of about 150 bytes: a file of some megabytes
  std::string oldKey = "crash old key";
  std::string newKey = "crash new key";
  int kills = 24;           // re-keys to kill
  bool atFileCalls = true;  // every other kill at a chosen file call
  uint32_t seed = 20240611;
};

struct ReKeyCrashTally {
  int attempts = 0;
  int killed = 0;          // re-keys killed before they returned
  int oldKey = 0;          // files left under the old key
  int newKey = 0;          // files left under the new key
  std::vector<std::string> losses;  // what went wrong, one entry per attempt
};

// Kills the child just before the file call of a number (writes, syncs,
// truncations and deletions counted together) once counting has started.
class KillPointVfs : public ShimVfs {
 public:
  explicit KillPointVfs(int64_t killAt) : ShimVfs("kill-point"), m_killAt(killAt) {}
  void start() { m_counting = true; }
  int64_t calls() const { return m_calls; }

 private:
  int count() {
    if (m_counting && ++m_calls == m_killAt) ::kill(::getpid(), SIGKILL);
    return SQLITE_OK;
  }
  int beforeWrite(int, const void*, int) override { return count(); }
  int beforeSync(int) override { return count(); }
  int beforeTruncate(int) override { return count(); }
  int beforeDelete(const char*) override { return count(); }

  int64_t m_killAt;
  int64_t m_calls = 0;
  bool m_counting = false;
};

class ReKeyCrash {
 public:
  explicit ReKeyCrash(ReKeyCrashPlan plan) : m_plan(std::move(plan)) {}

  ReKeyCrashTally run() {
    ReKeyCrashTally tally;
    const std::string mode = "PRAGMA journal_mode = " + m_plan.journalMode;
    m_rows = createTradesDatabase(m_plan.path.c_str(), m_plan.oldKey.data(),
                                  static_cast<int32_t>(m_plan.oldKey.size()), m_plan.trades, mode.c_str());
    removeSideFiles();
    m_pristine = readFileBytes(m_plan.path);

    // One re-key left to finish: how long it takes and how many file calls
    // it makes.
    const Child whole = reKeyInChild(-1, 0);
    if (whole.killed || whole.calls <= 0 || keyInForce() != "new") {
      tally.losses.push_back("the re-key does not finish: " + keyInForce());
      return tally;
    }

    std::mt19937 random(m_plan.seed);
    std::uniform_int_distribution<long> moment(0, whole.micros);
    std::uniform_int_distribution<int64_t> call(1, whole.calls);
    // Kills that come too late let the re-key finish; attempts go on until
    // enough re-keys were killed, within a bound.
    while (tally.killed < m_plan.kills && tally.attempts < 4 * m_plan.kills + 20) {
      const bool atCall = m_plan.atFileCalls && tally.attempts % 2 == 1;
      restore();
      const Child child = atCall ? reKeyInChild(-1, call(random)) : reKeyInChild(moment(random), 0);
      ++tally.attempts;
      tally.killed += child.killed ? 1 : 0;
      const std::string state = keyInForce();
      if (state == "old") ++tally.oldKey;
      if (state == "new") ++tally.newKey;
      const std::string how = atCall ? "killed at a file call" : "killed at a moment";
      if (state != "old" && state != "new") {
        tally.losses.push_back("attempt " + std::to_string(tally.attempts) + " (" + how + "): " + state);
      } else if (!child.killed && (state != "new" || child.exitCode != 0)) {
        tally.losses.push_back("attempt " + std::to_string(tally.attempts) + ": the re-key finished (exit " +
                               std::to_string(child.exitCode) + ") and left the " + state + " key");
      }
    }
    std::printf("%s: %d re-keys killed in %d attempts; %d left the old key, %d the new one; %zu losses\n",
                m_plan.journalMode.c_str(), tally.killed, tally.attempts, tally.oldKey, tally.newKey,
                tally.losses.size());
    return tally;
  }

 private:
  struct Child {
    bool killed = false;
    int exitCode = -1;
    int64_t calls = 0;  // file calls of the re-key (a whole run only)
    long micros = 0;    // from the start of the re-key to the child's end
  };

  void removeSideFiles() const {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(m_plan.path + suffix);
  }
  void restore() const {
    removeSideFiles();
    writeFileBytes(m_plan.path, m_pristine);
  }

  // The child opens the file, tells the parent the re-key starts, re-keys
  // and exits (0 when it succeeded). killAfter >= 0: the parent kills it
  // that many microseconds after the start; killAtCall > 0: the child kills
  // itself before that file call of the re-key.
  Child reKeyInChild(long killAfter, int64_t killAtCall) {
    int pipeEnds[2];
    Child result;
    if (::pipe(pipeEnds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      KillPointVfs vfs(killAtCall);
      int code = 2;
      if (OpenDb(m_plan.path.c_str(), m_plan.oldKey.data(), static_cast<int32_t>(m_plan.oldKey.size()), false) == 1 &&
          execCode(g_pDataBase->connection(), "PRAGMA journal_mode = " + m_plan.journalMode) == SQLITE_OK) {
        // Only WAL is kept in the file: every other mode is the connection's,
        // set here as a host script would set it.
        const char started = 's';
        (void)!::write(pipeEnds[1], &started, 1);
        vfs.start();
        code = ChangeDbPass(m_plan.newKey.data(), static_cast<int32_t>(m_plan.newKey.size())) == 0 ? 0 : 3;
      }
      const int64_t calls = vfs.calls();
      (void)!::write(pipeEnds[1], &calls, sizeof calls);
      ::_exit(code);  // no clean-up: the file is left as a crash leaves it
    }
    ::close(pipeEnds[1]);
    char started = 0;
    const bool began = ::read(pipeEnds[0], &started, 1) == 1;
    const auto start = std::chrono::steady_clock::now();
    if (began && killAfter >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
      ::kill(pid, SIGKILL);
    }
    int64_t calls = 0;
    if (::read(pipeEnds[0], &calls, sizeof calls) == static_cast<ssize_t>(sizeof calls)) result.calls = calls;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    ::close(pipeEnds[0]);
    result.killed = WIFSIGNALED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  // How the file opens now: "old", "new", or what is wrong with it.
  std::string keyInForce() const {
    for (const std::string* key : {&m_plan.oldKey, &m_plan.newKey}) {
      if (OpenDb(m_plan.path.c_str(), key->data(), static_cast<int32_t>(key->size()), false) != 1) {
        return "not opened";
      }
      sqlite3* db = g_pDataBase->connection();
      const std::string found = tradesFingerprint(db);
      if (found.rfind("<error", 0) == 0) {
        CloseDB();
        continue;
      }
      const std::string integrity = firstText(db, "PRAGMA integrity_check");
      CloseDB();
      if (found != m_rows) return "rows differ";
      if (integrity != "ok") return "integrity: " + integrity;
      return key == &m_plan.oldKey ? "old" : "new";
    }
    return "opens under neither key";
  }

  ReKeyCrashPlan m_plan;
  std::string m_rows;
  Bytes m_pristine;
};

}  // namespace talvexa::test
