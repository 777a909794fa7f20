// Opening and closing the database, compacting it, its schema version, the
// library's heap and the end of the host process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database_keys.h"
#include "globals.h"
#include "guard.h"
#include "talvexa_core.h"

using talvexa::guarded;

namespace {

// Row callback of GetDBVersion: copies the first value of the first row
// into the host's narrow buffer (sized by the host) and stops the statement.
int DbVersionCallback(void* argument, int columnCount, char** values, char** /*names*/) {
  char* buffer = static_cast<char*>(argument);
  if (buffer == nullptr) return -1;
  if (columnCount > 0 && values != nullptr && values[0] != nullptr) {
    std::strcpy(buffer, values[0]);
  }
  return 1;
}

}  // namespace

TALVEXA_API int32_t TALVEXA_CALL OpenDb(const char* zPath, const void* pKey, int32_t nKey, bool readOnly) {
  return guarded<int32_t>(0, [&]() -> int32_t {
    // Whatever is open is closed first, table objects included, so that no
    // table object keeps the handle of an earlier (or failed) connection.
    if (g_pDataBase != nullptr) talvexa::closeLibrary();
    if (g_pDataBase == nullptr) g_pDataBase = new TalvexDataBase();
    if (zPath == nullptr) return 0;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (g_pDataBase->openConnection(zPath, flags) != SQLITE_OK) return 0;
    if (talvexa::keyDatabase(g_pDataBase->connection(), pKey, nKey) != SQLITE_OK) {
      g_pDataBase->closeConnection();
      return 0;
    }
    return 1;
  });
}

TALVEXA_API int32_t TALVEXA_CALL CloseDB(void) {
  return guarded<int32_t>(1, [] {
    talvexa::closeLibrary();
    return 1;
  });
}

TALVEXA_API int32_t TALVEXA_CALL VacuumDB(void) {
  return guarded<int32_t>(0, []() -> int32_t {
    if (g_pDataBase == nullptr) return 0;
    g_pDataBase->FinalizeStatements();
    if (g_pDataBase->connection() == nullptr) return 0;
    char* error = nullptr;
    const int rc = sqlite3_exec(g_pDataBase->connection(), "VACUUM;", nullptr, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK ? 1 : 0;
  });
}

TALVEXA_API int32_t TALVEXA_CALL GetDBVersion(char** pzBuffer) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    char* buffer = pzBuffer != nullptr ? *pzBuffer : nullptr;
    if (g_pDataBase == nullptr) {
      if (buffer != nullptr) std::memcpy(buffer, "N/A", 4);
      return -1;
    }
    if (g_pDataBase->connection() == nullptr) return 0;
    // "DBVer" in double quotes names no column, so the engine reads it as
    // the text DBVer.
    char* error = nullptr;
    sqlite3_exec(g_pDataBase->connection(), "SELECT Value FROM ConfigSettings WHERE Name == \"DBVer\"",
                 DbVersionCallback, buffer, &error);
    sqlite3_free(error);
    return 0;
  });
}

TALVEXA_API void TALVEXA_CALL FreeMem(void* p) { std::free(p); }

TALVEXA_API void TALVEXA_CALL Exit(void) { std::exit(0); }
