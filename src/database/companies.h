// Companies: the table class of tblCompanies.
//
// One process-wide object (g_pCompanies) serves the walk over all companies,
// the search by name and the three writes. The walk and the search share the
// cursor slot: a search ends a walk in progress.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database.h"
#include "talvexa_core.h"

class CCompanies : public TalvexDataBase {
 public:
  using TalvexDataBase::TalvexDataBase;

  // Characters of the host's Symbol buffer, terminator included.
  static constexpr size_t kSymbolChars = 18;

  // Prepares the walk over every row; -1 when the cursor is already set.
  int32_t SelectAll();
  // One step of the walk: 0 with the row in `rec`, else the step's code
  // (101 at the end; the next call starts again at the first row).
  int32_t FetchRec(CompanyRec* rec);
  // The search by name: the first row of seven matches, best first.
  // Fills only InsCode, Symbol and DEven of `rec`; 0 found, 101 none.
  int32_t SelectSearch(CompanyRec* rec);
  // Writes `count` records in one INSERT OR REPLACE; a record whose InsCode
  // is 0 gets a free generated code, stored back into it at once.
  int32_t InsertRecs(CompanyRec* recs, int32_t count);
  // Updates the names and the five integers, keyed by InsCode when it is
  // above 0, else by Symbol.
  int32_t UpdateRec(const CompanyRec* rec);
  // Deletes the row of that symbol (a null pointer stands for the empty text).
  int32_t DeleteRec(const char16_t* symbol);

 private:
  // Fills a record from the cursor's row. Names are copied whole when
  // `nameChars` is 0, else cut to fit buffers of that many characters.
  int32_t fetchInto(CompanyRec* rec, size_t nameChars);
  // Gives every record whose InsCode is 0 a code that no row of the table
  // and no other record of the call holds. SQLITE_FULL when none is free.
  int32_t generateCodes(CompanyRec* recs, int32_t count);
};
