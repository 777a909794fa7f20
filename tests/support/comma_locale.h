// A C locale whose decimal separator is a comma, as a host may set one, put
// in force for LC_NUMERIC while the object lives. On Linux it is built with
// localedef in a folder of its own; on Windows it is the run-time's German
// locale. When none can be had, reason() says why and nothing is changed.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "talvexa_test.h"

namespace talvexa::test {

class CommaLocale {
 public:
  CommaLocale() {
#if defined(_WIN32)
    const char* const name = "German_Germany.1252";
#else
    m_folder = makeUniqueFolder();
    const std::string localeDir = m_folder.string();
    const std::string command = "localedef -i de_DE -f UTF-8 " + localeDir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      m_reason = "localedef cannot make a comma locale here";
      return;
    }
    setenv("LOCPATH", localeDir.c_str(), 1);
    m_locpathSet = true;
    const char* const name = "de_DE.UTF-8";
#endif
    if (std::setlocale(LC_NUMERIC, name) == nullptr) {
      m_reason = "comma locale not available";
      return;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // A locale that loads but writes no comma would let the test pass unseen.
    EXPECT_STREQ(probe, "1,5") << "the comma locale is not in force";
  }

  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
#if !defined(_WIN32)
    if (m_locpathSet) unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
#endif
  }

  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Empty when the comma locale is in force.
  const std::string& reason() const { return m_reason; }

 private:
#if !defined(_WIN32)
  std::filesystem::path m_folder;  // where localedef writes the locale
  bool m_locpathSet = false;
#endif
  std::string m_reason;
};

}  // namespace talvexa::test
