// A VFS that looks at every byte the engine writes to any file it opens
// (database, journals, write-ahead log, temporary files) for a text that
// must not reach the disk in plain. While it lives it is the default VFS, so
// the library's connections use it.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "shim_vfs.h"

namespace talvexa::test {

class WriteWatchVfs : public ShimVfs {
 public:
  // What was written to the files of one kind (SQLITE_OPEN_MAIN_DB,
  // SQLITE_OPEN_MAIN_JOURNAL, SQLITE_OPEN_WAL, SQLITE_OPEN_TEMP_DB, ...).
  struct Seen {
    int writes = 0;
    int writesWithText = 0;
  };

  explicit WriteWatchVfs(std::string text) : ShimVfs("write-watch"), m_text(std::move(text)) {}

  Seen seen(int kind) const {
    const auto found = m_seen.find(kind);
    return found != m_seen.end() ? found->second : Seen{};
  }
  int writesWithText() const {
    int total = 0;
    for (const auto& entry : m_seen) total += entry.second.writesWithText;
    return total;
  }

 private:
  int beforeWrite(int kind, const void* data, int size) override {
    Seen& seen = m_seen[kind];
    ++seen.writes;
    const char* bytes = static_cast<const char*>(data);
    for (int i = 0; i + static_cast<int>(m_text.size()) <= size; ++i) {
      if (std::memcmp(bytes + i, m_text.data(), m_text.size()) == 0) {
        ++seen.writesWithText;
        break;
      }
    }
    return SQLITE_OK;
  }

  std::string m_text;
  std::map<int, Seen> m_seen;
};

}  // namespace talvexa::test
