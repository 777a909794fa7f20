// Test support shared by every suite: a fresh temporary folder per test with
// the shipped scripts in it, made the current directory, and small helpers
// for UTF-16 texts and direct queries on the library's connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sqlite3.h"
#include "talvexa_core.h"

namespace talvexa::test {

// UTF-8 <-> UTF-16 for test texts.
std::u16string u16(const std::string& utf8);
std::string utf8(const char16_t* text);
inline std::string utf8(const std::u16string& text) { return utf8(text.c_str()); }

// A host-owned UTF-16 buffer of N characters, filled with a marker text so
// that a test can see whether the library wrote into it.
template <size_t N>
struct TextBuffer {
  char16_t data[N];
  explicit TextBuffer(const char16_t* initial = u"untouched") { set(initial); }
  void set(const char16_t* text) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < N; ++i) data[i] = text[i];
    data[i] = 0;
  }
  std::u16string str() const { return std::u16string(data); }
};

// A temporary folder holding copies of the shipped scripts, made the
// current directory for the life of the object.
// A new, empty folder of the temporary directory under a name of its own.
std::filesystem::path makeUniqueFolder();

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return m_path; }
  void writeFile(const std::string& name, const std::string& content) const;
  void removeFile(const std::string& name) const;

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

// A test on a fresh database "test.db" built from the shipped scripts.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The library's open connection, for checks made beside the exports.
  static sqlite3* connection();
  // Runs SQL on the library's connection; fails the test on an error.
  static void exec(const std::string& sql);
  // The first column of the first row as text ("<null>" for NULL, "<none>"
  // when there is no row).
  static std::string queryText(const std::string& sql);
  static int64_t queryInt(const std::string& sql);
  static double queryDouble(const std::string& sql);

  ScratchFolder m_folder;
};

// The same double, bit for bit: NaN equals NaN, -0 is not 0.
::testing::AssertionResult sameBits(const char* what, double actual, double expected);

}  // namespace talvexa::test
