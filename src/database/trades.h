// Trades: the table class of tblSaleBuyList.
#pragma once

#include "database.h"

class CSaleBuyList : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
