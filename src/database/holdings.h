// Holdings reports: current holdings and holdings up to a date.
#pragma once

#include "database.h"

class CFinalTalvex : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;
};

class CFinalTalvexUpTo : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  double m_fromDate = 0;  // the date of the report, or the start of a range
  double m_toDate = 0;    // the end of a range
};
