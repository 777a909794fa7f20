// Lookup lists, each handed to the host whole in one call, and the insert of
// sub-groups.
#include "lookups.h"

#include "globals.h"
#include "guard.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::kOutOfMemory;
using talvexa::SqlText;

namespace talvexa {

void fillEntry(sqlite3_stmt* row, LookupRec& entry) {
  entry.ID = sqlite3_column_int(row, 0);
  copyColumnWhole(row, 1, entry.Name);
}

void fillEntry(sqlite3_stmt* row, SubCoGroupRec& entry) {
  entry.SubGroupID = sqlite3_column_int(row, 0);
  entry.GroupID = sqlite3_column_int(row, 1);
  copyColumnWhole(row, 2, entry.SubGroupName);
}

}  // namespace talvexa

namespace {

// The name pointer that marks the end of the host's usable array.
const char16_t* nameOf(const LookupRec& entry) { return entry.Name; }
const char16_t* nameOf(const SubCoGroupRec& entry) { return entry.SubGroupName; }

// The one-shot read of a list into the host's array. *pnRec holds the
// capacity on entry and the entries filled on return; the first entry with
// a null name pointer ends the array unfilled. 0 after the read; the
// engine's code when a step failed part-way (the entries filled before it
// counted); the engine's code (the count untouched) when the query cannot
// be prepared; -1 without a database object, for a null count, or for a
// null array with room for entries (a null array of capacity 0 or less is
// an empty one: nothing is read into it).
template <class Table>
int32_t readList(typename Table::Record* aRec, int32_t* pnRec) {
  if (g_pDataBase == nullptr || pnRec == nullptr || (aRec == nullptr && *pnRec > 0)) return -1;
  // Lives for this call only: its statement is finalised and the object
  // destroyed on every way out.
  Table table(g_pDataBase->connection());
  const int32_t rc = table.SelectAll();
  if (rc != SQLITE_OK) return rc;
  const int32_t capacity = *pnRec;
  return talvexa::readIntoArray([&](int32_t i) { return i < capacity && nameOf(aRec[i]) != nullptr; },
                                [&](int32_t i) { return table.FetchRec(&aRec[i]); })
      .answer(pnRec);
}

}  // namespace

int32_t CSubCoGroups::InsertRecs(SubCoGroupRec** paRec, int32_t nRec) {
  SqlText sql(u"INSERT OR REPLACE INTO iSubCoGroups (SubGroupID, GroupID, SubGroupName) VALUES ");
  sql.valueRows(*paRec, nRec, [](SqlText& row, const SubCoGroupRec& rec) {
    row.integer(rec.SubGroupID) << u", ";
    row.integer(rec.GroupID) << u", ";
    row.textOrEmpty(rec.SubGroupName);
  }) << u";";
  return runWrite(m_insert, sql);
}

TALVEXA_API int32_t TALVEXA_CALL RetCoGroups(LookupRec* aRec, int32_t* pnRec) {
  return guarded<int32_t>(kOutOfMemory, [&] { return readList<CCoGroups>(aRec, pnRec); });
}

TALVEXA_API int32_t TALVEXA_CALL RetSubCoGroups(SubCoGroupRec* aRec, int32_t* pnRec) {
  return guarded<int32_t>(kOutOfMemory, [&] { return readList<CSubCoGroups>(aRec, pnRec); });
}

TALVEXA_API int32_t TALVEXA_CALL RetFlowTypes(LookupRec* aRec, int32_t* pnRec) {
  return guarded<int32_t>(kOutOfMemory, [&] { return readList<CFlowTypes>(aRec, pnRec); });
}

TALVEXA_API int32_t TALVEXA_CALL RetPaperTypes(LookupRec* aRec, int32_t* pnRec) {
  return guarded<int32_t>(kOutOfMemory, [&] { return readList<CPaperTypes>(aRec, pnRec); });
}

TALVEXA_API int32_t TALVEXA_CALL InsertSubCoGroupsRec(SubCoGroupRec** paRec, int32_t nRec) {
  return guarded<int32_t>(kOutOfMemory, [&]() -> int32_t {
    if (g_pDataBase == nullptr || paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    // A table object for this call only, like the lists.
    CSubCoGroups table(g_pDataBase->connection());
    return table.InsertRecs(paRec, nRec);
  });
}
