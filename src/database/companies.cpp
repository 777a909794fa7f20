// Companies: the walk over tblCompanies, the search by name, and the insert
// (with generated instrument codes), update and delete of company rows.
#include "companies.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "globals.h"
#include "guard.h"
#include "sql_text.h"
#include "value_rules.h"

using talvexa::guarded;
using talvexa::SqlText;

namespace {

// Generated instrument codes: 10^12 plus a number from 0 to 32767.
constexpr int64_t kFirstGeneratedCode = 1000000000000;
constexpr int kGeneratedCodeCount = 32768;
// Random draws tried before the whole range is searched for a free code.
constexpr int kRandomDraws = 64;
// Characters of the search's scratch name buffers, terminator included.
constexpr size_t kScratchNameChars = 64;

// Seeded once per process.
std::mt19937& codeGenerator() {
  static std::mt19937 generator([]() -> std::mt19937::result_type {
    try {
      std::random_device device;
      return device();
    } catch (...) {
      return static_cast<std::mt19937::result_type>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }
  }());
  return generator;
}

// The generated codes that are not free in one insert call.
class CodeRange {
 public:
  CodeRange() : m_taken(kGeneratedCodeCount, false) {}

  // Marks a code as taken; codes outside the range are ignored.
  void take(int64_t code) {
    if (code >= kFirstGeneratedCode && code < kFirstGeneratedCode + kGeneratedCodeCount) {
      const size_t offset = static_cast<size_t>(code - kFirstGeneratedCode);
      if (!m_taken[offset]) {
        m_taken[offset] = true;
        ++m_takenCount;
      }
    }
  }

  // A free code, now taken; 0 when every code of the range is taken. A few
  // random draws first, then a search of the whole range from a random
  // place, so a crowded range never makes the call loop for ever.
  int64_t draw() {
    if (m_takenCount >= kGeneratedCodeCount) return 0;
    std::uniform_int_distribution<int> number(0, kGeneratedCodeCount - 1);
    for (int i = 0; i < kRandomDraws; ++i) {
      const int candidate = number(codeGenerator());
      if (!m_taken[static_cast<size_t>(candidate)]) return takeOffset(candidate);
    }
    const int start = number(codeGenerator());
    for (int i = 0; i < kGeneratedCodeCount; ++i) {
      const int candidate = (start + i) % kGeneratedCodeCount;
      if (!m_taken[static_cast<size_t>(candidate)]) return takeOffset(candidate);
    }
    return 0;
  }

 private:
  int64_t takeOffset(int offset) {
    const int64_t code = kFirstGeneratedCode + offset;
    take(code);
    return code;
  }

  std::vector<bool> m_taken;
  int m_takenCount = 0;
};

// Row callback over the stored codes of the generated range.
int TakenCodeCallback(void* argument, int columnCount, char** values, char** /*names*/) noexcept {
  if (columnCount > 0 && values != nullptr && values[0] != nullptr) {
    errno = 0;
    const long long code = std::strtoll(values[0], nullptr, 10);
    if (errno == 0) static_cast<CodeRange*>(argument)->take(code);
  }
  return 0;
}

// A name copied into a record: whole (nameChars 0) or cut to the buffer.
bool copyName(sqlite3_stmt* statement, int column, char16_t* destination, size_t nameChars) {
  return nameChars == 0 ? talvexa::copyColumnWhole(statement, column, destination)
                        : talvexa::copyColumnBounded(statement, column, destination, nameChars);
}

}  // namespace

int32_t CCompanies::SelectAll() {
  if (m_db == nullptr) return -1;  // the fetch then answers -1 as well
  return Prepare("SELECT tblCompanies.* FROM tblCompanies");
}

int32_t CCompanies::FetchRec(CompanyRec* rec) { return fetchInto(rec, 0); }

int32_t CCompanies::fetchInto(CompanyRec* rec, size_t nameChars) {
  return fetchRow([&](sqlite3_stmt* s) -> int32_t {
    rec->InsCode = sqlite3_column_int64(s, 0);
    // A NULL or empty stored symbol leaves the host's symbol as it was.
    const void* symbol = sqlite3_column_text16(s, 1);
    if (symbol != nullptr && *static_cast<const char16_t*>(symbol) != 0) {
      talvexa::boundedCopy(rec->Symbol, kSymbolChars, static_cast<const char16_t*>(symbol));
    }
    copyName(s, 2, rec->CompanyName, nameChars);  // NULL: left as it was
    if (!copyName(s, 3, rec->ShortCoName, nameChars)) talvexa::hostCopy(rec->ShortCoName, u"");
    rec->DEven = sqlite3_column_int(s, 4);
    rec->FlowID = sqlite3_column_int(s, 5);
    rec->PaperType = sqlite3_column_int(s, 6);
    rec->GroupID = sqlite3_column_int(s, 7);
    rec->SubGroupID = sqlite3_column_int(s, 8);
    return 0;
  });
}

int32_t CCompanies::SelectSearch(CompanyRec* rec) {
  if (m_db == nullptr) return -1;
  finalizeSlot(m_cursor);  // ends a walk in progress

  // Seven SELECTs, best match first; the patterns are bound whole, so % and _
  // in the search text keep their LIKE meaning and nothing else does.
  const std::u16string t = rec->CompanyName != nullptr ? std::u16string(rec->CompanyName) : std::u16string();
  const std::u16string contains = u"%" + t + u"%";
  SqlText sql;
  const char16_t* const select = u"SELECT tblCompanies.* FROM tblCompanies WHERE ";
  sql << select << u"Symbol LIKE ";
  sql.ownedText(u"%" + t);
  sql << u" UNION ALL " << select << u"Symbol LIKE ";
  sql.ownedText(contains);
  sql << u" UNION ALL " << select << u"ShortCoName LIKE ";
  sql.ownedText(t);
  sql << u" UNION ALL " << select << u"ShortCoName LIKE ";
  sql.ownedText(t + u"%");
  sql << u" UNION ALL " << select << u"CompanyName LIKE ";
  sql.ownedText(t);
  sql << u" UNION ALL " << select << u"CompanyName LIKE ";
  sql.ownedText(t + u"%");
  sql << u" UNION ALL " << select << u"ShortCoName LIKE ";
  sql.ownedText(contains);
  sql << u" OR CompanyName LIKE ";
  sql.ownedText(contains);
  sql << u";";

  const int32_t prepared = prepareCursor(sql);
  if (prepared != SQLITE_OK) {
    finalizeSlot(m_cursor);  // a half-bound search must not become the walk
    return prepared;
  }

  // The names are fetched into scratch buffers and not returned.
  char16_t companyName[kScratchNameChars] = {};
  char16_t shortName[kScratchNameChars] = {};
  CompanyRec scratch{};
  scratch.Symbol = rec->Symbol;
  scratch.CompanyName = companyName;
  scratch.ShortCoName = shortName;
  const int32_t rc = fetchInto(&scratch, kScratchNameChars);
  if (rc == 0) {
    rec->InsCode = scratch.InsCode;
    rec->DEven = scratch.DEven;
  }
  FinalizeStatements();
  return rc;
}

int32_t CCompanies::generateCodes(CompanyRec* recs, int32_t count) {
  bool wanted = false;
  for (int32_t i = 0; i < count; ++i) wanted = wanted || recs[i].InsCode == 0;
  if (!wanted) return SQLITE_OK;

  CodeRange range;
  char* error = nullptr;
  const std::string stored = "SELECT InsCode FROM tblCompanies WHERE InsCode BETWEEN " +
                             talvexa::decimalInteger(kFirstGeneratedCode) + " AND " +
                             talvexa::decimalInteger(kFirstGeneratedCode + kGeneratedCodeCount - 1) + ";";
  const int rc = sqlite3_exec(m_db, stored.c_str(), TakenCodeCallback, &range, &error);
  sqlite3_free(error);
  if (rc != SQLITE_OK) return rc;
  for (int32_t i = 0; i < count; ++i) range.take(recs[i].InsCode);

  for (int32_t i = 0; i < count; ++i) {
    if (recs[i].InsCode != 0) continue;
    const int64_t code = range.draw();
    if (code == 0) return SQLITE_FULL;
    recs[i].InsCode = code;  // the host learns its code at once
  }
  return SQLITE_OK;
}

int32_t CCompanies::InsertRecs(CompanyRec* recs, int32_t count) {
  if (m_db == nullptr) return -1;
  const int32_t generated = generateCodes(recs, count);
  if (generated != SQLITE_OK) return generated;

  SqlText sql(
      u"INSERT OR REPLACE INTO tblCompanies (InsCode, Symbol, CompanyName, ShortCoName, DEven, FlowID, "
      u"PaperType, GroupID, SubGroupID) VALUES ");
  sql.valueRows(recs, count, [](SqlText& row, const CompanyRec& r) {
    row.integer(r.InsCode) << u", ";
    row.textOrEmpty(r.Symbol) << u", ";
    row.textOrEmpty(r.CompanyName) << u", ";
    row.textOrEmpty(r.ShortCoName) << u", ";
    row.integer(r.DEven) << u", ";
    row.integer(r.FlowID) << u", ";
    row.integer(r.PaperType) << u", ";
    row.integer(r.GroupID) << u", ";
    row.integer(r.SubGroupID);
  });
  sql << u";";
  return runWrite(m_insert, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

int32_t CCompanies::UpdateRec(const CompanyRec* rec) {
  SqlText sql(u"UPDATE OR ROLLBACK tblCompanies SET CompanyName = ");
  sql.textOrNullWhenEmpty(rec->CompanyName) << u", ShortCoName = ";
  sql.textOrNullWhenEmpty(rec->ShortCoName) << u", DEven = ";
  sql.integer(rec->DEven) << u", FlowID = ";
  sql.integer(rec->FlowID) << u", PaperType = ";
  sql.integer(rec->PaperType) << u", GroupID = ";
  sql.integer(rec->GroupID) << u", SubGroupID = ";
  sql.integer(rec->SubGroupID);
  if (rec->InsCode > 0) {
    sql << u" WHERE InsCode = ";
    sql.integer(rec->InsCode);
  } else {
    sql << u" WHERE Symbol = ";
    sql.textOrEmpty(rec->Symbol);
  }
  sql << u";";
  return runWrite(m_update, sql);
}

int32_t CCompanies::DeleteRec(const char16_t* symbol) {
  SqlText sql(u"DELETE FROM tblCompanies WHERE Symbol == ");
  sql.textOrEmpty(symbol) << u";";
  return runWrite(m_delete, sql, {/*resetAfterStep=*/true, /*stepWithoutStatement=*/false});
}

TALVEXA_API int32_t TALVEXA_CALL ResetCompaniesTableStmt(void) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [] { return talvexa::resetTableObject(g_pCompanies); });
}

TALVEXA_API int32_t TALVEXA_CALL RetCompany(CompanyRec* pRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::cursorStep(
        g_pCompanies, [](CCompanies& t) { return t.SelectAll(); }, [&](CCompanies& t) { return t.FetchRec(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL SearchCompaniesByFullName(CompanyRec* pRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    if (pRec == nullptr) return -1;
    return talvexa::withTableObject(g_pCompanies, [&](CCompanies& t) { return t.SelectSearch(pRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL InsertCompanyRec(CompanyRec** paRec, int32_t nRec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    // An empty array needs no records: its statement has no rows and is refused.
    if (paRec == nullptr || (nRec > 0 && *paRec == nullptr)) return -1;
    return talvexa::withTableObject(g_pCompanies, [&](CCompanies& t) { return t.InsertRecs(*paRec, nRec); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL DeleteCompanyRec(const char16_t* zSymbol) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pCompanies, [&](CCompanies& t) { return t.DeleteRec(zSymbol); });
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateCompanyRec(CompanyRec rec) {
  return guarded<int32_t>(talvexa::kOutOfMemory, [&]() -> int32_t {
    return talvexa::withTableObject(g_pCompanies, [&](CCompanies& t) { return t.UpdateRec(&rec); });
  });
}
