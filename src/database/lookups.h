// Lookup lists: company groups, sub-groups, flow types and paper types. Each
// list is read whole in one call by a table object of its class that lives
// for that call only, so nothing of these lists is kept between calls.
#pragma once

#include "database.h"
#include "talvexa_core.h"

namespace talvexa {

// Fill one entry from a row by column position: ID and the name, or
// SubGroupID, GroupID and the name. The name is copied whole into the host's
// buffer; a NULL column leaves it as it was.
void fillEntry(sqlite3_stmt* row, LookupRec& entry);
void fillEntry(sqlite3_stmt* row, SubCoGroupRec& entry);

// A lookup table class: the list's fixed query and the fetch of one entry.
template <class Entry, const char* Query>
class LookupTable : public TalvexDataBase {
 public:
  using Record = Entry;
  using TalvexDataBase::TalvexDataBase;

  // Prepares the list's query into the cursor slot. -1 when the slot is set
  // or there is no connection; else the engine's answer.
  int32_t SelectAll() { return m_db != nullptr ? Prepare(Query) : -1; }

  // One row into the host's entry: 0; the step's code (101 at the end) when
  // no row came; -1 without a connection or a prepared query.
  int32_t FetchRec(Entry* pEntry) {
    return fetchRow([&](sqlite3_stmt* row) {
      fillEntry(row, *pEntry);
      return 0;
    });
  }
};

inline constexpr char kCoGroupsQuery[] = "SELECT iCoGroups.* FROM iCoGroups ORDER By GroupName;";
inline constexpr char kSubCoGroupsQuery[] = "SELECT iSubCoGroups.* FROM iSubCoGroups ORDER By SubGroupName;";
inline constexpr char kFlowTypesQuery[] = "SELECT iFlowTypes.* FROM iFlowTypes;";
inline constexpr char kPaperTypesQuery[] = "SELECT iPaperTypes.* FROM iPaperTypes ORDER BY TypeName;";

}  // namespace talvexa

class CCoGroups : public talvexa::LookupTable<LookupRec, talvexa::kCoGroupsQuery> {
 public:
  using LookupTable::LookupTable;
};

class CSubCoGroups : public talvexa::LookupTable<SubCoGroupRec, talvexa::kSubCoGroupsQuery> {
 public:
  using LookupTable::LookupTable;

  // One INSERT OR REPLACE of all nRec sub-groups (SubGroupID, GroupID,
  // SubGroupName; a null name stored as the empty text).
  int32_t InsertRecs(SubCoGroupRec** paRec, int32_t nRec);
};

class CFlowTypes : public talvexa::LookupTable<LookupRec, talvexa::kFlowTypesQuery> {
 public:
  using LookupTable::LookupTable;
};

class CPaperTypes : public talvexa::LookupTable<LookupRec, talvexa::kPaperTypesQuery> {
 public:
  using LookupTable::LookupTable;
};
