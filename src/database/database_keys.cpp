// Database keys: the key step of OpenDb and the export ChangeDbPass. The
// key bytes are the host's: passed on to the page codec unchanged, never
// copied or kept.
#include "database_keys.h"

#include <string>

#include "globals.h"
#include "guard.h"
#include "sqlite3.h"
#include "talvexa_core.h"

// The codec's keying entry, in the engine unit (the engine's header
// declares sqlite3_rekey_v2 but not this one).
extern "C" int sqlite3CodecAttach(sqlite3* db, int nDb, const void* zKey, int nKey);

namespace talvexa {

int keyDatabase(sqlite3* connection, const void* key, int32_t keyLength) {
  if (key == nullptr || keyLength <= 0) return SQLITE_OK;
  // Whether the bytes are the right ones shows only when the engine reads
  // the file's pages.
  return sqlite3CodecAttach(connection, 0, key, keyLength);
}

namespace {

// Whether the connection reads the tables of its main database: one row of
// each is read. Page 1, which holds the schema, is stored plain, so the
// schema reads under any key; every other page of a file opened with key
// bytes other than its own (or without the key, or with a key on a plain
// file) deciphers into noise that the engine refuses. A re-key would write
// that noise under the new key, and the rows would be lost for good.
bool tablesRead(sqlite3* connection) {
  sqlite3_stmt* names = nullptr;
  if (sqlite3_prepare_v2(connection, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND rootpage > 0", -1,
                         &names, nullptr) != SQLITE_OK) {
    sqlite3_finalize(names);
    return false;
  }
  bool readable = true;
  int rc = SQLITE_OK;
  while (readable && (rc = sqlite3_step(names)) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(names, 0);
    // A table name is an identifier, not a value: quoted, never bound.
    char* sql = name != nullptr ? sqlite3_mprintf("SELECT 1 FROM main.\"%w\" LIMIT 1", name) : nullptr;
    sqlite3_stmt* probe = nullptr;
    readable = sql != nullptr && sqlite3_prepare_v2(connection, sql, -1, &probe, nullptr) == SQLITE_OK;
    if (readable) {
      const int step = sqlite3_step(probe);
      readable = step == SQLITE_ROW || step == SQLITE_DONE;
    }
    sqlite3_finalize(probe);
    sqlite3_free(sql);
  }
  sqlite3_finalize(names);
  return readable && rc == SQLITE_DONE;
}

// The journal mode that a journal_mode pragma of the main database answers
// ("wal", "truncate", ...), or an empty text when it answers none.
std::string journalMode(sqlite3* connection, const char* pragma) {
  sqlite3_stmt* statement = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(connection, pragma, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    if (text != nullptr) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(statement);
  return mode;
}

// The re-key of an open database that reads under its key. Outside WAL mode
// the codec runs it under a rollback journal that is truncated at commit. A
// database in WAL mode leaves it first: that checkpoints the log into the
// file and deletes it, so no frame under the former key stays behind, and
// the re-key then runs under the rollback journal as well. Leaving WAL mode
// needs the file to itself (no other statement of this connection, no other
// connection): otherwise nothing is written and the re-key fails. WAL mode
// is given back afterwards; when that fails the clean file stays in
// rollback mode.
int rekeyDatabase(sqlite3* connection, const void* key, int32_t keyLength) {
  const bool wal = journalMode(connection, "PRAGMA main.journal_mode") == "wal";
  if (wal && journalMode(connection, "PRAGMA main.journal_mode = TRUNCATE") != "truncate") return SQLITE_BUSY;
  const int rc = sqlite3_rekey_v2(connection, nullptr, key, keyLength);
  if (wal) journalMode(connection, "PRAGMA main.journal_mode = WAL");
  return rc;
}

}  // namespace

}  // namespace talvexa

TALVEXA_API int32_t TALVEXA_CALL ChangeDbPass(const void* pKey, int32_t nKey) {
  return talvexa::guarded<int32_t>(-1, [&]() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    g_pDataBase->FinalizeStatements();
    if (g_pDataBase->connection() == nullptr) return -1;
    // Only a database that reads under its key is re-keyed.
    if (talvexa::tablesRead(g_pDataBase->connection()) &&
        talvexa::rekeyDatabase(g_pDataBase->connection(), pKey, nKey) == SQLITE_OK) {
      return 0;
    }
    // The file keeps its former key; the host opens it again with those bytes.
    talvexa::closeLibrary();
    return -1;
  });
}
