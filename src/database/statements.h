// Account statements: the statement rows and the summary of a period.
#pragma once

#include "database.h"

class CInvoice : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};

class CSummaryInvoice : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
