// Accounts: the table class of iAccounts (ID, Name, Description).
#pragma once

#include "database.h"
#include "talvexa_core.h"

class CAccounts : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Slot 0 takes the name filter, not an SQL text: prepares every account,
  // or, for a filter of two characters or more, those whose Name is LIKE
  // '%' + filter + '%' (the filter's own % and _ stay wildcards). -1 when
  // the cursor is already prepared (the filter is then not looked at) or
  // there is no connection; else the engine's answer.
  int32_t Prepare16(const char16_t* zNameFilter) override;

  // One row of the walk into the host's record; the texts are copied whole
  // into the host's buffers, a null buffer pointer is skipped.
  int32_t FetchRec(AccountRec* pRec);
  // One INSERT OR REPLACE of all nRec records; the engine gives the IDs.
  int32_t InsertRecs(AccountRec** paRec, int32_t nRec);
  // Sets Name and Description of the account with rec.ID.
  int32_t UpdateRec(const AccountRec& rec);
  int32_t DeleteRec(int32_t id);
};
