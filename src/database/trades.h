// Trades: the table class of tblSaleBuyList.
#pragma once

#include "database.h"
#include "talvexa_core.h"

// One process-wide object (g_pSaleBuyList): the cursor over SaleBuyList and
// the insert, delete and update of tblSaleBuyList. Writes use their own
// slots, so a walk goes on across them.
class CSaleBuyList : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Prepares "SELECT * FROM SaleBuyList" into the cursor slot: 0 when
  // prepared now, -1 when already prepared, else the engine's code.
  int32_t SelectAll();
  // Steps the cursor and fills the record by column position; Symbol and
  // Description are bounded copies of 18 and 128 characters, left as they
  // were for a NULL column.
  int32_t FetchRec(SaleBuyRec* rec);
  // Writes `count` records in one INSERT OR REPLACE. Prices and commission
  // are stored rounded to 2 fraction digits, the date to 4; a null Symbol
  // is stored as the empty text, a null Description as NULL. The statement
  // is stepped even when it failed to prepare (a count of 0), which answers
  // 21. 101 on success.
  int32_t InsertRecs(const SaleBuyRec* records, int32_t count);
  // Rewrites the row whose ID is rec.ID, binding the numbers whole; a null
  // Symbol is stored as the empty text, a null or empty Description as NULL.
  int32_t UpdateRec(const SaleBuyRec& rec);
  // Deletes the row whose ID is `id`.
  int32_t DeleteRec(int32_t id);
};
