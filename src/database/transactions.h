// Cash transactions: the table class of tblTransaction.
#pragma once

#include "database.h"

class CTransaction : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
