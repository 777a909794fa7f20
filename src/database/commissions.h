// Commission tables: the table class of iCommissionList ([Index], InsFlowID,
// InsGrpName, InsTradeType, five commission rates, Tax).
#pragma once

#include "database.h"
#include "talvexa_core.h"

class CCommissions : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Slot 0 takes the index filter as a decimal text, not an SQL text:
  // prepares every row, or for a non-empty filter the row with that [Index].
  // -1 when the cursor is already prepared (the filter is then not looked
  // at) or there is no connection; else the engine's answer.
  int32_t Prepare16(const char16_t* zIndexFilter) override;

  // One row of the walk into the host's record; InsGrpName is copied whole
  // into the host's buffer, a null buffer pointer is skipped.
  int32_t FetchRec(CommissionRec* pRec);
  // One INSERT OR REPLACE of all nRec records, [Index] included.
  int32_t InsertRecs(CommissionRec** paRec, int32_t nRec);
  // Sets every column but [Index] of the row with rec.Index.
  int32_t UpdateRec(const CommissionRec& rec);
  int32_t DeleteRec(int32_t index);
};
