// Account statements: the statement rows and the summary of a period.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database.h"
#include "talvexa_core.h"

namespace talvexa {

// The two fixed queries; both name the period as @FromDate (parameter 1)
// and @ToDate (parameter 2).
extern const char16_t kInvoiceQuery[];
extern const char16_t kSummaryInvoiceQuery[];

// Characters of the host's Description buffer for a statement row,
// terminator included.
constexpr size_t kStatementDescriptionLength = 127;

}  // namespace talvexa

// What the two statement cursors share: one fixed query over a period and
// the same columns (Date, Debtor, Creditor, label, priority).
class PeriodStatement : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Fetches the next row into Date, Debtor, Creditor and Description; Index
  // and AccountID stay as the host set them.
  int32_t FetchRec(TransactionRec* record);

 protected:
  // -1 when the cursor is already prepared (the dates are then not used);
  // else the preparation's failure, or the answer of binding @ToDate.
  int32_t selectPeriod(const char16_t* query, double fromDate, double toDate);
};

class CInvoice : public PeriodStatement {
 public:
  using PeriodStatement::PeriodStatement;
  int32_t SelectRange(double fromDate, double toDate) {
    return selectPeriod(talvexa::kInvoiceQuery, fromDate, toDate);
  }
};

class CSummaryInvoice : public PeriodStatement {
 public:
  using PeriodStatement::PeriodStatement;
  int32_t SelectRange(double fromDate, double toDate) {
    return selectPeriod(talvexa::kSummaryInvoiceQuery, fromDate, toDate);
  }
};
