// Test support for enciphered database files: the tests' own reading of the
// file format (independent of the codec), file snapshots, rows to fill a
// database with and a plain engine connection to look at the result.
//
// The format as the tests read it: the RC4 key is the first 16 bytes of the
// SHA-1 value of the key bytes; every page is XORed with the keystream from
// its start; page 1 is stored plain unless the legacy page-1 variable was
// set when the file was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cipher.h"
#include "globals.h"
#include "sha1.h"
#include "sqlite3.h"
#include "talvexa_core.h"

namespace talvexa::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes;
  char piece[65536];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    bytes.insert(bytes.end(), piece, piece + in.gcount());
  }
  return bytes;
}

inline void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool contains(const Bytes& haystack, const std::string& needle) {
  if (needle.empty() || haystack.size() < needle.size()) return false;
  // Only where the first byte matches is the rest compared: files of some
  // megabytes are searched many times over.
  const uint8_t* at = haystack.data();
  const uint8_t* const last = haystack.data() + (haystack.size() - needle.size());
  while (at <= last) {
    at = static_cast<const uint8_t*>(std::memchr(at, static_cast<unsigned char>(needle[0]),
                                                 static_cast<size_t>(last - at) + 1));
    if (at == nullptr) return false;
    if (std::memcmp(at, needle.data(), needle.size()) == 0) return true;
    ++at;
  }
  return false;
}

constexpr char kSqliteHeader[16] = "SQLite format 3";  // with its zero byte

inline bool startsWithHeader(const uint8_t* page) { return std::memcmp(page, kSqliteHeader, 16) == 0; }

// RC4 keystream from its start, written here apart from the library's.
inline Bytes rc4Keystream(const uint8_t* key, size_t keySize, size_t size) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (size_t i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keySize]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  Bytes out(size);
  for (size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[n] = s[(s[i] + s[j]) & 0xFF];
  }
  return out;
}

// The keystream that pages are enciphered with under these key bytes.
inline Bytes pageKeystream(const Bytes& keyBytes, size_t size = 65536) {
  uint8_t digest[talvexa::codec::Sha1::kDigestSize];
  talvexa::codec::Sha1 hash;
  hash.update(keyBytes.data(), keyBytes.size());
  hash.finish(digest);
  return rc4Keystream(digest, 16, size);
}

inline size_t pageSizeOf(const uint8_t* plainPage1) {
  const size_t size = (size_t{plainPage1[16]} << 8) | plainPage1[17];
  return size == 1 ? 65536 : size;
}

// The plain form of an enciphered database file. With page1Enciphered
// false, page 1 is expected plain (it must carry the header).
inline Bytes decipherDatabase(const Bytes& file, const Bytes& keyBytes, bool page1Enciphered = false) {
  const Bytes stream = pageKeystream(keyBytes);
  Bytes plain = file;
  if (file.size() < 100) {
    ADD_FAILURE() << "not a database file: " << file.size() << " bytes";
    return plain;
  }
  uint8_t header[100];
  for (size_t i = 0; i < 100; ++i) header[i] = page1Enciphered ? static_cast<uint8_t>(file[i] ^ stream[i]) : file[i];
  EXPECT_TRUE(startsWithHeader(header)) << "page 1 does not read as a database header";
  const size_t pageSize = pageSizeOf(header);
  EXPECT_EQ(file.size() % pageSize, 0u);
  for (size_t page = 0; page * pageSize < file.size(); ++page) {
    if (page == 0 && !page1Enciphered) continue;
    for (size_t i = 0; i < pageSize && page * pageSize + i < file.size(); ++i) plain[page * pageSize + i] ^= stream[i];
  }
  return plain;
}

// The bytes of a codec block's scratch area for pages of `pageSize` bytes:
// what the cipher asks for one page, plus 16. The cipher's answer depends on
// the platform's provider (the page size, or the whole probe buffer).
inline int scratchSizeFor(int pageSize) {
  const CodecKey key = codecDeriveKey("any key", 7);
  int cipherSize = pageSize;
  codecEncryptedSize(key, &cipherSize, 2 * pageSize);
  codecDestroyKey(key);
  return cipherSize + 16;
}

// A connection of the engine, without a key, on a file of the test's own.
class PlainConnection {
 public:
  explicit PlainConnection(const std::filesystem::path& path, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(path.string().c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  ~PlainConnection() { sqlite3_close_v2(m_db); }
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;
  sqlite3* get() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

// The first column of the first row as text; "<error N>" when the
// statement fails, "<none>" without a row.
inline std::string firstText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  std::string result;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      result = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
    } else if (rc == SQLITE_DONE) {
      result = "<none>";
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) result = "<error " + std::to_string(rc) + ">";
  sqlite3_finalize(statement);
  return result;
}

inline int execCode(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Fills tblSaleBuyList with `count` trades in one transaction; each row's
// description is `marker` followed by padding, so that rows span many pages.
inline void insertTrades(sqlite3* db, int count, const std::string& marker = "trade", int firstId = 1) {
  ASSERT_EQ(execCode(db, "BEGIN"), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO tblSaleBuyList (ID, Symbol, TradeType, Volume, price, TotalCommision, "
                               "TradeDate, AccountID, Description) VALUES (?1, 'SYM' || (?1 % 37), 1 + ?1 % 6, "
                               "?1 * 3, ?1 * 0.25, 1.5, 40000 + ?1, 1, ?2)",
                               -1, &insert, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  for (int i = 0; i < count; ++i) {
    const std::string description = marker + " " + std::to_string(firstId + i) + std::string(120, 'x');
    sqlite3_bind_int(insert, 1, firstId + i);
    sqlite3_bind_text(insert, 2, description.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(execCode(db, "COMMIT"), SQLITE_OK);
}

// Every trade in one text, to compare the rows of two databases.
inline std::string tradesFingerprint(sqlite3* db) {
  return firstText(db,
                   "SELECT count(*) || ':' || group_concat(ID || ',' || Symbol || ',' || Volume || ',' || "
                   "Description, ';') FROM (SELECT * FROM tblSaleBuyList ORDER BY ID)");
}

// Creates `path` through the library under the key bytes (none for a null
// pointer or a count of 0), runs `firstStatement` when given, builds the
// schema and adds `trades` trades; answers their fingerprint. The library
// is closed afterwards.
inline std::string createTradesDatabase(const char* path, const void* key, int32_t keyLength, int trades,
                                        const char* firstStatement = nullptr) {
  EXPECT_EQ(OpenDb(path, key, keyLength, false), 1);
  sqlite3* db = g_pDataBase != nullptr ? g_pDataBase->connection() : nullptr;
  if (firstStatement != nullptr) {
    EXPECT_EQ(execCode(db, firstStatement), SQLITE_OK);
  }
  EXPECT_EQ(CreateStructure(), 0);
  insertTrades(db, trades);
  const std::string fingerprint = tradesFingerprint(db);
  CloseDB();
  return fingerprint;
}

// Opens `path` through the library under the key bytes (none when empty).
inline int32_t openWith(const std::string& path, const std::string& key, bool readOnly = false) {
  return OpenDb(path.c_str(), key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()), readOnly);
}

// The trades of the file and its integrity, opened under the key: "<not
// opened>" or "<unreadable>" when that fails. The library is closed
// afterwards.
inline std::string fileState(const std::string& path, const std::string& key) {
  if (openWith(path, key) != 1) return "<not opened>";
  sqlite3* db = g_pDataBase->connection();
  std::string rows = tradesFingerprint(db);
  const std::string integrity = firstText(db, "PRAGMA integrity_check");
  CloseDB();
  if (rows.rfind("<error", 0) == 0) return "<unreadable>";
  if (integrity != "ok") return "<integrity: " + integrity + ">";
  return rows;
}

// Two long texts compared; a difference shows where it starts.
inline ::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at > 40 ? at - 40 : 0;
  return ::testing::AssertionFailure() << "texts differ at " << at << ": \"" << actual.substr(from, 120)
                                       << "\" instead of \"" << expected.substr(from, 120) << "\"";
}

// A database file and its bytes, put back before every attempt.
struct Snapshot {
  std::string path;
  std::string key;
  Bytes bytes;
  std::string rows;

  void restore() const {
    CloseDB();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    writeFileBytes(path, bytes);
  }
  void open() const {
    restore();
    ASSERT_EQ(openWith(path, key), 1);
  }
};

inline Snapshot makeSnapshot(const std::string& path, const std::string& key, int trades, const char* journalMode) {
  const std::string mode = std::string("PRAGMA journal_mode = ") + journalMode;
  Snapshot s{path, key, {}, {}};
  s.rows = createTradesDatabase(path.c_str(), key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()),
                                trades, mode.c_str());
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  s.bytes = readFileBytes(path);
  return s;
}

// Whether the bytes hold an ASCII text as a UTF-8 or a UTF-16LE database
// stores it.
inline bool containsText(const Bytes& haystack, const std::string& ascii) {
  std::string utf16;
  for (const char c : ascii) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  return contains(haystack, ascii) || contains(haystack, utf16);
}

// Whether some run of `pageSize` bytes of the file, deciphered with the
// keystream of these key bytes, is a b-tree page that shows the ASCII text.
// Pages lie at other offsets in a rollback journal (after its header, each
// behind its page number) and in a write-ahead log (each behind its frame
// header), so every offset is tried; a run is deciphered whole only when
// its first bytes make a b-tree page header that fits the page.
inline bool holdsPageUnderKey(const Bytes& file, const Bytes& keyBytes, size_t pageSize, const std::string& ascii) {
  if (file.size() < pageSize) return false;
  const Bytes keystream = pageKeystream(keyBytes, pageSize);
  const uint8_t* const stream = keystream.data();
  // The stored first bytes of the four b-tree page types.
  bool pageStart[256] = {};
  for (const int type : {2, 5, 10, 13}) pageStart[type ^ stream[0]] = true;
  Bytes page(pageSize);
  for (size_t at = 0; at + pageSize <= file.size(); ++at) {
    const uint8_t* run = file.data() + at;
    if (!pageStart[run[0]]) continue;
    auto plainByte = [&](size_t i) { return static_cast<size_t>(run[i] ^ stream[i]); };
    const size_t type = plainByte(0);
    const size_t headerSize = type == 2 || type == 5 ? 12 : 8;
    const size_t cells = (plainByte(3) << 8) | plainByte(4);
    size_t contentStart = (plainByte(5) << 8) | plainByte(6);
    if (contentStart == 0) contentStart = 65536;
    if (cells == 0 || headerSize + 2 * cells > contentStart || contentStart > pageSize) continue;
    for (size_t i = 0; i < pageSize; ++i) page[i] = static_cast<uint8_t>(run[i] ^ stream[i]);
    if (containsText(page, ascii)) return true;
  }
  return false;
}

}  // namespace talvexa::test
