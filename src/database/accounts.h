// Accounts: the table class of iAccounts.
#pragma once

#include "database.h"

class CAccounts : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};
