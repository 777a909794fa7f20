// Cash transactions: the table class of tblTransaction, its plain cursor
// over the rows and its cursor over the sums per account up to a date. Both
// cursors share the one cursor slot, so the host resets between walks.
#pragma once

#include <cstdint>

#include "database.h"
#include "talvexa_core.h"

class CTransaction : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Prepares the walk over every row into the cursor slot: -1 when a
  // statement is already there, else the preparation's answer.
  int32_t SelectAll();
  // Prepares the sums of Debtor and Creditor per account over the rows up to
  // `upToDate` (all rows for 0, a negative date or NaN): -1 when a statement
  // is already there (the date is then not used), else the preparation's answer.
  int32_t SelectSums(double upToDate);

  // Fetches the next row into the whole record.
  int32_t FetchRec(TransactionRec* record);
  // Fetches the next account's sums: AccountID, Debtor and Creditor only.
  int32_t FetchSum(TransactionRec* record);

  int32_t InsertRecs(TransactionRec* const* records, int32_t count);
  int32_t UpdateRec(const TransactionRec& record);
  int32_t DeleteRec(int32_t index);
};
