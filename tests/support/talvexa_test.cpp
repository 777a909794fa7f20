/*
 * Gives the tests a private folder, a fresh database and direct SQL access to it. ScratchFolder
 * makes its folder the current directory, so the relative name "test.db" in DatabaseTest::SetUp
 * lands there beside the copied scripts. The query helpers go through the global g_pDataBase, the
 * same connection the library's exports use, so they need an OpenDb that succeeded and no CloseDB
 * since. Closing comes before the folder is removed.
 */
#include "talvexa_test.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "globals.h"

namespace talvexa::test {

// Expects well-formed UTF-8: the lead byte's top bits choose the length and continuation bytes are
// not checked. E2 82 AC, for example, starts as 0x02, becomes 0x82, then 0x20AC.
std::u16string u16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1Fu; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0Fu; n = 3; }
    else { cp = c & 0x07u; n = 4; }
    // The second bound keeps a sequence cut off at the end of the text from reading past it; i
    // then jumps beyond size() and ends the loop.
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += n;
    // Beyond the 16-bit range a surrogate pair is needed: 0x1F600 leaves 0xF600, which splits into
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t cp = text[i];
    // Looking at text[i + 1] stays inside the text, since text[i] is not the terminator. A
    // surrogate without its partner falls through and is encoded alone as three bytes.
    if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else { out.push_back(static_cast<char>(0xF0 | (cp >> 18))); out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  }
  return out;
}

// A new, empty folder of the temporary directory under a name no other test
// (of this or another process) holds: create_directory succeeds only for the
// one that makes it.
std::filesystem::path makeUniqueFolder() {
  // Static, so that calls within a process draw successive names from one sequence; the random
  // seed mixed with the clock sets processes apart.
  static std::mt19937_64 names(std::random_device{}() ^
                               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("talvexa-" + std::to_string(names()));
    std::error_code error;
    // False without an error means the directory already exists, so another name is tried; a real
    // error throws at once.
    if (std::filesystem::create_directory(candidate, error)) return candidate;
    if (error) throw std::filesystem::filesystem_error("cannot create a temporary folder", candidate, error);
  }
  throw std::runtime_error("no free temporary folder name");
}

// The scripts are copied before the directory changes, so a relative TALVEXA_SQL_DIR still
// resolves against the starting directory.
ScratchFolder::ScratchFolder() {
  m_path = makeUniqueFolder();
  for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
    std::filesystem::copy_file(std::filesystem::path(TALVEXA_SQL_DIR) / name, m_path / name);
  }
  m_previous = std::filesystem::current_path();
  std::filesystem::current_path(m_path);
}

// The order matters: the database lets go of its file, the process leaves the folder, and then the
// folder goes. The error_code overloads keep these file system calls from throwing out of a
// destructor.
ScratchFolder::~ScratchFolder() {
  CloseDB();
  std::error_code ignored;
  std::filesystem::current_path(m_previous, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

void ScratchFolder::writeFile(const std::string& name, const std::string& content) const {
  std::ofstream out(m_path / name, std::ios::binary);
  out << content;
}

void ScratchFolder::removeFile(const std::string& name) const { std::filesystem::remove(m_path / name); }

// m_folder is built with the fixture object, before SetUp runs. A failed assertion here makes
// GoogleTest skip the test body but still call TearDown.
void DatabaseTest::SetUp() {
  ASSERT_EQ(OpenDb("test.db", nullptr, 0, false), 1);
  ASSERT_EQ(CreateStructure(), 0);
}

void DatabaseTest::TearDown() { CloseDB(); }

sqlite3* DatabaseTest::connection() { return g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr; }

// Takes several statements in one text; those before a failing one have already run. SQLite
// allocates the message, so sqlite3_free releases it, and null is fine there.
void DatabaseTest::exec(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(connection(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
}

namespace {
// decltype only names the result type and never runs read(nullptr). A failed prepare fails the
// test, while a step that yields no row just returns `none`.
template <class Read>
auto queryFirst(sqlite3* db, const std::string& sql, Read read, decltype(read(nullptr)) none) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot prepare: " << sql << ": " << sqlite3_errmsg(db);
    return none;
  }
  // The value is taken before finalize, which invalidates the column's text pointer.
  auto value = sqlite3_step(statement) == SQLITE_ROW ? read(statement) : none;
  sqlite3_finalize(statement);
  return value;
}
}  // namespace

std::string DatabaseTest::queryText(const std::string& sql) {
  return queryFirst(connection(), sql, [](sqlite3_stmt* s) -> std::string {
    if (s == nullptr) return "";
    const unsigned char* text = sqlite3_column_text(s, 0);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("<null>");
  }, std::string("<none>"));
}

// A NULL column reads as 0; -999999 means no row or a statement that could not be prepared.
int64_t DatabaseTest::queryInt(const std::string& sql) {
  return queryFirst(connection(), sql, [](sqlite3_stmt* s) -> int64_t { return s ? sqlite3_column_int64(s, 0) : 0; },
                    int64_t{-999999});
}

double DatabaseTest::queryDouble(const std::string& sql) {
  return queryFirst(connection(), sql, [](sqlite3_stmt* s) -> double { return s ? sqlite3_column_double(s, 0) : 0; },
                    -999999.0);
}

::testing::AssertionResult sameBits(const char* what, double actual, double expected) {
  if (std::memcmp(&actual, &expected, sizeof(double)) == 0) return ::testing::AssertionSuccess();
  // NaNs can differ in sign or payload bits, which memcmp alone would reject.
  if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << actual << " (expected " << expected << ")";
}

}  // namespace talvexa::test
