// The database object and the base of every table object.
//
// One TalvexDataBase instance (g_pDataBase) owns the SQLite connection. Every
// record family has a table object: an instance of a class derived from
// TalvexDataBase that copies the connection handle (without owning it) and
// keeps four statement slots of its own between exported calls:
//
//   cursor slot  the prepared SELECT that a Ret... function walks; held from
//                its preparation until Reset...Stmt or destruction
//   insert slot  one statement each, only while one exported call runs
//   delete slot
//   update slot
//
// The cursor protocol (fetchRow), the write protocol (runWrite), the
// preparation of the cursor (Prepare16, Prepare, prepareCursor) and the
// read of a cursor's rows into a host's array (readIntoArray) live here,
// written once for all families.
#pragma once

#include <cstdint>

#include "sql_text.h"
#include "sqlite3.h"

class TalvexDataBase {
 public:
  // The database object: no connection yet; it owns the one it opens.
  TalvexDataBase() : m_ownsConnection(true) {}
  // A table object on a borrowed connection handle.
  explicit TalvexDataBase(sqlite3* connection) : m_db(connection) {}
  TalvexDataBase(const TalvexDataBase&) = delete;
  TalvexDataBase& operator=(const TalvexDataBase&) = delete;

  // Slot 0: prepares a zero-terminated UTF-16 SELECT into the cursor slot.
  // -1 when the slot is already set (the text is not looked at); else the
  // engine's answer, the slot empty on failure. Some families override it to
  // build their SELECT from a filter.
  virtual int32_t Prepare16(const char16_t* sql);
  // Slot 1: the same for a UTF-8 SELECT.
  virtual int32_t Prepare(const char* sql);

  // Finalises the cursor, insert, delete and update slots in this order and
  // empties them; answers the last finalisation's result (0 for an empty slot).
  int32_t FinalizeStatements();

  // A table object finalises its statements and leaves the connection alone;
  // the database object also closes the connection it owns. Objects are
  // deleted through their family's global, of their own class.
  virtual ~TalvexDataBase();

  sqlite3* connection() const { return m_db; }
  bool cursorPrepared() const { return m_cursor != nullptr; }

  // Opens the database file into this object's connection handle; on failure
  // the handle is closed and cleared. Answers the engine's code.
  int openConnection(const char* path, int flags);
  // Closes the connection (when open) and clears the handle.
  void closeConnection();

 protected:
  // Prepares a statement text built with bound parameters into the cursor
  // slot, binding them right after. -1 when the slot is set; else the
  // prepare's answer, or the first failing bind's answer (the slot then
  // empty again).
  int32_t prepareCursor(const talvexa::SqlText& sql);

  // One step of the cursor protocol. -1 without a connection or a cursor.
  // A step that gives no row resets the statement (so the next call starts
  // at the first row again) and answers the step's code; on a row,
  // fill(statement) fills the host's record and its answer is returned.
  template <class Fill>
  int32_t fetchRow(Fill&& fill) {
    if (m_db == nullptr || m_cursor == nullptr) return -1;
    const int rc = sqlite3_step(m_cursor);
    if (rc != SQLITE_ROW) {
      sqlite3_reset(m_cursor);
      return rc;
    }
    return fill(m_cursor);
  }

  // How a write statement runs once prepared.
  struct WriteOptions {
    bool resetAfterStep = false;       // reset between the step and the finalize
    bool stepWithoutStatement = false; // step even when nothing was prepared (answers 21)
  };

  // The write protocol on one of the insert, delete and update slots:
  // -1 without a connection; finalise and empty the slot; prepare the text;
  // nothing prepared: the preparation's answer; else bind (a failing bind
  // is answered without a step), step once, finalise, empty the slot and
  // answer the step's code (101 is success).
  int32_t runWrite(sqlite3_stmt*& slot, const talvexa::SqlText& sql, WriteOptions options);
  int32_t runWrite(sqlite3_stmt*& slot, const talvexa::SqlText& sql) { return runWrite(slot, sql, WriteOptions{}); }

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_cursor = nullptr;
  sqlite3_stmt* m_insert = nullptr;
  sqlite3_stmt* m_delete = nullptr;
  sqlite3_stmt* m_update = nullptr;

 private:
  bool m_ownsConnection = false;
};

// Finalises a statement slot and empties it.
inline int finalizeSlot(sqlite3_stmt*& slot) {
  const int rc = sqlite3_finalize(slot);
  slot = nullptr;
  return rc;
}

namespace talvexa {

// How a read of rows into a host's array ended.
struct ArrayRead {
  int32_t filled = 0;   // entries filled (or rows counted) before the read stopped
  int32_t failure = 0;  // 0 when the rows ended or the array was full; else the failing fetch's answer

  // Hands the outcome to the host: the count of entries filled, and the
  // answer, 0 or the failure's code.
  int32_t answer(int32_t* count) const {
    *count = filled;
    return failure;
  }
};

// Reads rows into a host's array, one entry after the other, while
// `hasRoom(i)`: `fetch(i)` fills entry i from the next row and answers 0,
// or SQLITE_DONE at the end of the rows; any other answer is a failure and
// ends the read. The entries filled before it stand and are counted, and
// the failure is kept for the host: a read that stopped short is never
// reported as a whole one.
template <class HasRoom, class Fetch>
ArrayRead readIntoArray(HasRoom&& hasRoom, Fetch&& fetch) {
  ArrayRead read;
  while (hasRoom(read.filled)) {
    const int32_t rc = fetch(read.filled);
    if (rc == SQLITE_DONE) break;
    if (rc != 0) {
      read.failure = rc;
      break;
    }
    ++read.filled;
  }
  return read;
}

// The room of a host array of `capacity` entries; a null array only counts
// rows, so it never fills up.
inline auto roomOf(const void* array, int32_t capacity) {
  return [array, capacity](int32_t entry) { return array == nullptr || entry < capacity; };
}

}  // namespace talvexa
