// Database keys: the key step of OpenDb and the export ChangeDbPass. The
// key bytes are the host's: passed on to the page codec unchanged, never
// copied or kept.
#include "database_keys.h"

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

}  // namespace talvexa

TALVEXA_API int32_t TALVEXA_CALL ChangeDbPass(const void* pKey, int32_t nKey) {
  return talvexa::guarded<int32_t>(-1, [&]() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    g_pDataBase->FinalizeStatements();
    if (g_pDataBase->connection() == nullptr) return -1;
    if (sqlite3_rekey_v2(g_pDataBase->connection(), nullptr, pKey, nKey) == SQLITE_OK) return 0;
    // The file keeps its former key; the host opens it again with those bytes.
    talvexa::closeLibrary();
    return -1;
  });
}
