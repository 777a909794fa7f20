// Commission tables: the table class of iCommissionList.
#pragma once

#include "database.h"

class CCommissions : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
