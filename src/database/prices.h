// Closing prices: the table class of tblPrices (Symbol, TDate, ClosePrice).
#pragma once

#include "database.h"
#include "talvexa_core.h"

class CPrices : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Slot 0 takes the symbol filter, not an SQL text: prepares the prices in
  // TDate order, of that symbol alone when the filter holds two characters
  // or more. -1 when the cursor is already prepared (the filter is then not
  // looked at) or there is no connection; else the engine's answer.
  int32_t Prepare16(const char16_t* zSymbol) override;

  // One row of the walk into the host's record (the symbol copied whole into
  // the host's buffer; a null buffer pointer is skipped).
  int32_t FetchRec(ClosingPriceRec* pRec);
  // One INSERT OR REPLACE of all nRec records; TDate stored with 4 and
  // ClosePrice with 2 fraction digits.
  int32_t InsertRecs(ClosingPriceRec** paRec, int32_t nRec);
  // Sets the price (unrounded) of the row with exactly this symbol and TDate.
  int32_t UpdateRec(const ClosingPriceRec& rec);
  // Deletes the row with exactly this symbol and TDate.
  int32_t DeleteRec(const char16_t* zSymbol, double tdate);
};
