// Companies: the table class of tblCompanies.
#pragma once

#include "database.h"

class CCompanies : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
