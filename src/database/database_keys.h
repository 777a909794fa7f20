// The library's side of database keys: the key step of OpenDb.
#pragma once

#include <cstdint>

struct sqlite3;

namespace talvexa {

// Keys the main database of a fresh connection with the host's key bytes.
// A null pointer or a count of 0 or less skips the step (the file is opened
// plain) and answers 0; otherwise the codec's answer (0 on success).
int keyDatabase(sqlite3* connection, const void* key, int32_t keyLength);

}  // namespace talvexa
