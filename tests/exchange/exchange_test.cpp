// Files exchanged between the Linux build (our own SHA-1 and RC4) and the
// Windows build (the platform's CryptoAPI, run under Wine): both builds'
// exchange tools write the same content, which must give byte-identical
// files, and each reads the other's files to the same rows. The page-1
// variable is handed to the Windows program through Wine's environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec_files.h"
#include "talvexa_test.h"

extern char** environ;

namespace {

using talvexa::test::Bytes;
using talvexa::test::readFileBytes;

enum class Platform { Linux, Windows };
// The variable absent, set, or set to an empty value (its presence alone counts).
enum class Page1 { Plain, Enciphered, EncipheredByEmptyValue };

const char* nameOf(Platform platform) { return platform == Platform::Linux ? "Linux" : "Windows"; }
Platform other(Platform platform) { return platform == Platform::Linux ? Platform::Windows : Platform::Linux; }

struct ToolRun {
  int status = -1;  // the exit status, -1 when the program did not exit
  std::string out;  // what it wrote to its standard output
};

// Runs the exchange tool of `platform` in the current folder, with the
// page-1 variable set or not; the Windows one under Wine, in the Wine
// prefix of its build.
ToolRun runTool(Platform platform, Page1 page1, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  if (platform == Platform::Windows) {
    argv = {TALVEXA_WINE, TALVEXA_WINDOWS_EXCHANGE_TOOL};
  } else {
    argv = {TALVEXA_LINUX_EXCHANGE_TOOL};
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "SQLite_LegacyEncryptPage1=", 26) != 0) environment.emplace_back(*entry);
  }
  if (page1 == Page1::Enciphered) environment.emplace_back("SQLite_LegacyEncryptPage1=1");
  if (page1 == Page1::EncipheredByEmptyValue) environment.emplace_back("SQLite_LegacyEncryptPage1=");
  if (platform == Platform::Windows) {
    for (const char* entry : {"WINEDEBUG=-all", "WINEPREFIX=" TALVEXA_WINE_PREFIX, "WINEDLLOVERRIDES=mscoree,mshtml=",
                              "DISPLAY="}) {
      environment.emplace_back(entry);
    }
  }

  std::vector<char*> argp, envp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  ToolRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// What one tool's read printed: family -> "rows digest".
std::string readRows(Platform platform, const std::string& path, const std::string& key) {
  const ToolRun run = runTool(platform, Page1::Plain, {"read", path, key});
  EXPECT_EQ(run.status, 0) << nameOf(platform) << " could not read " << path;
  return run.out;
}

// The row count of one family in a read's output.
long rowsOf(const std::string& readOutput, const std::string& family) {
  std::istringstream lines(readOutput);
  std::string name, digest;
  long rows = 0;
  while (lines >> name >> rows >> digest) {
    if (name == family) return rows;
  }
  return -1;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// The file as the tests' own reading of the format sees it: a sound
// database with `trades` trades.
void expectSoundByFormat(const std::string& path, const std::string& key, bool page1Enciphered, int trades) {
  const Bytes file = readFileBytes(path);
  const Bytes plain = key.empty() ? file : talvexa::test::decipherDatabase(file, talvexa::test::bytesOf(key), page1Enciphered);
  talvexa::test::writeFileBytes(path + ".plain", plain);
  talvexa::test::PlainConnection db(path + ".plain");
  EXPECT_EQ(talvexa::test::firstText(db.get(), "PRAGMA integrity_check"), "ok") << path;
  EXPECT_EQ(talvexa::test::firstText(db.get(), "SELECT count(*) FROM tblSaleBuyList"), std::to_string(trades)) << path;
}

// The rows of one batch of the exchange tool, per family it reads.
const std::map<std::string, long> kBatchRows = {{"trades", 700},      {"companies", 40}, {"prices", 480},
                                                {"transactions", 250}, {"accounts", 6},   {"commissions", 8}};

class FileExchange : public ::testing::Test {
 protected:
  talvexa::test::ScratchFolder m_folder;
};

TEST_F(FileExchange, EachPlatformWritesTheSameFileAndReadsTheOthers) {
  const std::string keyBytes("ex\0change", 9);  // key bytes, not a text
  struct Case {
    const char* name;
    std::string key;  // empty: no key
    Page1 created;    // the page-1 variable when the files are made
    Page1 added;      // and when the other platform adds rows
  };
  const Case cases[] = {
      {"page 1 plain", keyBytes, Page1::Plain, Page1::Plain},
      {"page 1 enciphered", keyBytes, Page1::Enciphered, Page1::Enciphered},
      {"enciphered page 1 stored plain at the next write", keyBytes, Page1::Enciphered, Page1::Plain},
      {"page 1 enciphered under an empty value", keyBytes, Page1::EncipheredByEmptyValue,
       Page1::EncipheredByEmptyValue},
      {"no key", "", Page1::Plain, Page1::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = hex(c.key);
    const std::string path[2] = {std::string("linux-") + std::to_string(&c - cases) + ".db",
                                 std::string("windows-") + std::to_string(&c - cases) + ".db"};
    const Platform writer[2] = {Platform::Linux, Platform::Windows};
    std::map<std::string, long> createdRows;

    // Written by each platform, then added to by the other: after each step
    // the two files are byte-identical and read alike on both platforms.
    for (int step = 0; step < 2; ++step) {
      const Page1 page1 = step == 0 ? c.created : c.added;
      for (int i = 0; i < 2; ++i) {
        const Platform platform = step == 0 ? writer[i] : other(writer[i]);
        const ToolRun run = step == 0 ? runTool(platform, page1, {"create", path[i], key})
                                  : runTool(platform, page1, {"add", path[i], key, "1"});
        ASSERT_EQ(run.status, 0) << nameOf(platform) << (step == 0 ? " create " : " add ") << path[i];
      }
      SCOPED_TRACE(step == 0 ? "created" : "added to by the other platform");
      const Bytes linuxFile = readFileBytes(path[0]);
      ASSERT_GT(linuxFile.size(), 30u * 4096);
      EXPECT_TRUE(linuxFile == readFileBytes(path[1])) << "the two platforms wrote different bytes";

      const bool page1Enciphered = !c.key.empty() && page1 != Page1::Plain;
      EXPECT_EQ(talvexa::test::startsWithHeader(linuxFile.data()), !page1Enciphered);
      expectSoundByFormat(path[0], c.key, page1Enciphered, 700 * (step + 1));

      // Every family holds the rows of each batch written (beside the
      // lookup rows of the shipped scripts).
      const std::string expected = readRows(Platform::Linux, path[0], key);
      for (const auto& [family, batchRows] : kBatchRows) {
        const long rows = rowsOf(expected, family);
        if (step == 0) {
          EXPECT_GE(rows, batchRows) << family;
          createdRows[family] = rows;
        } else {
          EXPECT_EQ(rows, createdRows[family] + batchRows) << family;
        }
      }
      EXPECT_GT(rowsOf(expected, "holdings"), 0);
      EXPECT_EQ(readRows(Platform::Windows, path[0], key), expected) << "Windows reads the Linux file";
      EXPECT_EQ(readRows(Platform::Windows, path[1], key), expected) << "Windows reads its own file";
      EXPECT_EQ(readRows(Platform::Linux, path[1], key), expected) << "Linux reads the Windows file";
    }
  }
}

TEST_F(FileExchange, AnotherKeyReadsNothingOnEitherPlatform) {
  ASSERT_EQ(runTool(Platform::Windows, Page1::Plain, {"create", "keyed.db", "6b6579"}).status, 0);
  const Bytes file = readFileBytes("keyed.db");
  for (const Platform platform : {Platform::Linux, Platform::Windows}) {
    for (const char* key : {"6b6578", "-"}) {
      const ToolRun run = runTool(platform, Page1::Plain, {"read", "keyed.db", key});
      EXPECT_EQ(run.status, 1) << nameOf(platform) << " with key " << key;
      EXPECT_EQ(rowsOf(run.out, "trades"), -1) << nameOf(platform) << " with key " << key;
    }
  }
  EXPECT_TRUE(readFileBytes("keyed.db") == file);
  EXPECT_EQ(rowsOf(readRows(Platform::Linux, "keyed.db", "6b6579"), "trades"), 700);
}

}  // namespace
