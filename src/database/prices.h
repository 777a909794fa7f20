// Closing prices: the table class of tblPrices.
#pragma once

#include "database.h"

class CPrices : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
