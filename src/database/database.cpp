#include "database.h"

int32_t TalvexDataBase::Prepare16(const char16_t* sql) {
  if (m_cursor != nullptr) return -1;
  const int rc = sqlite3_prepare16_v2(m_db, sql, -1, &m_cursor, nullptr);
  if (rc != SQLITE_OK) {
    (void)sqlite3_errmsg(m_db);
    finalizeSlot(m_cursor);
  }
  return rc;
}

int32_t TalvexDataBase::Prepare(const char* sql) {
  if (m_cursor != nullptr) return -1;
  const int rc = sqlite3_prepare_v2(m_db, sql, -1, &m_cursor, nullptr);
  if (rc != SQLITE_OK) {
    (void)sqlite3_errmsg(m_db);
    finalizeSlot(m_cursor);
  }
  return rc;
}

int32_t TalvexDataBase::prepareCursor(const talvexa::SqlText& sql) {
  const int32_t rc = TalvexDataBase::Prepare16(sql.c_str());
  if (rc != SQLITE_OK) return rc;
  const int bound = sql.bindAll(m_cursor);
  // A cursor with a value missing (no memory for a text's copy) would walk
  // other rows than the host asked for at the next call: it is not kept.
  if (bound != SQLITE_OK) finalizeSlot(m_cursor);
  return bound;
}

int32_t TalvexDataBase::FinalizeStatements() {
  finalizeSlot(m_cursor);
  finalizeSlot(m_insert);
  finalizeSlot(m_delete);
  return finalizeSlot(m_update);
}

TalvexDataBase::~TalvexDataBase() {
  FinalizeStatements();
  if (m_ownsConnection) closeConnection();
}

int TalvexDataBase::openConnection(const char* path, int flags) {
  const int rc = sqlite3_open_v2(path, &m_db, flags, nullptr);
  if (rc != SQLITE_OK) closeConnection();
  return rc;
}

void TalvexDataBase::closeConnection() {
  if (m_db == nullptr) return;
  if (sqlite3_close_v2(m_db) != SQLITE_OK) (void)sqlite3_errmsg(m_db);
  m_db = nullptr;
}

int32_t TalvexDataBase::runWrite(sqlite3_stmt*& slot, const talvexa::SqlText& sql, WriteOptions options) {
  if (m_db == nullptr) return -1;
  finalizeSlot(slot);
  const int prepared = sqlite3_prepare16_v2(m_db, sql.c_str(), -1, &slot, nullptr);
  if (slot == nullptr) {
    (void)sqlite3_errmsg(m_db);
    if (!options.stepWithoutStatement) return prepared;
    return SQLITE_MISUSE;  // what stepping no statement answers
  }
  const int bound = sql.bindAll(slot);
  if (bound != SQLITE_OK) {
    // A value that could not be bound is never written as something else.
    (void)sqlite3_errmsg(m_db);
    finalizeSlot(slot);
    return bound;
  }
  const int rc = sqlite3_step(slot);
  if (options.resetAfterStep) sqlite3_reset(slot);
  finalizeSlot(slot);
  return rc;
}
