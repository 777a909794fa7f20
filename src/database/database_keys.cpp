#include "database_keys.h"

#include "sqlite3.h"

namespace talvexa {

int keyDatabase(sqlite3* connection, const void* key, int32_t keyLength) {
  if (key == nullptr || keyLength <= 0) return SQLITE_OK;
  // This build has no page codec: refuse key bytes rather than leave the
  // host believing that a plain file is enciphered.
  (void)connection;
  return SQLITE_ERROR;
}

}  // namespace talvexa
