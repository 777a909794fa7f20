// Companies: the walk, the search by name, the insert with generated codes,
// the update and the delete, through the exported functions.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "talvexa_test.h"

namespace {

using talvexa::test::u16;
using talvexa::test::utf8;

// The range for generated codes has 32768 values, both ends included. fillCodeRange() repeats the
// start and the width as plain numbers in its SQL, so change them together.
constexpr int64_t kFirstCode = 1000000000000;
constexpr int64_t kLastCode = kFirstCode + 32767;

// A host record with buffers of exactly the host's sizes on the heap, so a
// copy past their end is caught; texts and integers start as markers.
class HostCompany {
 public:
  // The buffers belong to this object and `rec` only points into them, so a copy of `rec` must not
  // be used after the object is gone.
  explicit HostCompany(const char16_t* name = u"untouched")
      : m_symbol(new char16_t[18]), m_name(new char16_t[256]), m_short(new char16_t[256]) {
    rec.Symbol = m_symbol.get();
    rec.CompanyName = m_name.get();
    rec.ShortCoName = m_short.get();
    reset(name);
  }
  // Markers everywhere; the name buffer holds `name` (the search text).
  void reset(const char16_t* name = u"untouched") {
    set(rec.Symbol, 18, u"untouched");
    set(rec.CompanyName, 256, name);
    set(rec.ShortCoName, 256, u"untouched");
    // The marker -7 is a value none of the tests store, so finding it after a call means the field
    // was not written.
    rec.InsCode = -7;
    rec.DEven = rec.FlowID = rec.PaperType = rec.GroupID = rec.SubGroupID = -7;
  }
  std::string symbol() const { return utf8(rec.Symbol); }
  std::string name() const { return utf8(rec.CompanyName); }
  std::string shortName() const { return utf8(rec.ShortCoName); }

  CompanyRec rec{};

 private:
  // Copies at most n - 1 units and always ends the text: with n = 18 a longer text is cut to 17
  // characters plus the terminator.
  static void set(char16_t* buffer, size_t n, const char16_t* text) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < n; ++i) buffer[i] = text[i];
    buffer[i] = 0;
  }
  std::unique_ptr<char16_t[]> m_symbol, m_name, m_short;
};

// Records for an insert or update, owning their texts.
struct NewCompany {
  // The strings must outlive every record made from them and stay unchanged while it is in use,
  // since rec() hands out pointers into them. Moving a NewCompany or assigning a new text can
  // invalidate these, so call rec() again afterwards.
  int64_t code;
  std::u16string symbol, name, shortName;
  bool nullNames = false;

  CompanyRec rec() {
    CompanyRec r{};
    r.InsCode = code;
    r.Symbol = symbol.data();
    // nullNames wins over whatever the two name strings hold; the symbol is passed on regardless.
    r.CompanyName = nullNames ? nullptr : name.data();
    r.ShortCoName = nullNames ? nullptr : shortName.data();
    r.DEven = 1;
    r.FlowID = 2;
    r.PaperType = 3;
    r.GroupID = 4;
    r.SubGroupID = 5;
    return r;
  }
};

// Takes the vector by reference because InsertCompanyRec writes the generated codes into the
// records, and the tests read them there.
int32_t insert(std::vector<CompanyRec>& recs) {
  CompanyRec* array = recs.data();
  return InsertCompanyRec(&array, static_cast<int32_t>(recs.size()));
}

// A symbol that escapes a quoted literal when the engine reads statement
// texts: the lone surrogate swallows the quote after it.
const std::u16string kHostileSymbol = std::u16string(1, char16_t(0xD800)) + u"' OR 1=1 --";

class Companies : public talvexa::test::DatabaseTest {
 protected:
  int64_t rows() { return queryInt("SELECT count(*) FROM tblCompanies"); }
  // Fills tblCompanies with every generated code but the given offsets.
  void fillCodeRange(const std::string& exceptOffsets) {
    // The recursion yields the offsets 0 to 32767, and the excepted ones are pasted in as a list:
    // "100, 200" leaves two codes free, while "-1" matches no offset and so fills the whole range.
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
         "INSERT INTO tblCompanies (InsCode, Symbol) SELECT 1000000000000 + i, 'S' || i FROM n "
         "WHERE i NOT IN (" + exceptOffsets + ");");
  }
};

TEST_F(Companies, WalkFollowsTheReadRulesAndStartsAgainAfterTheEnd) {
  HostCompany host;
  EXPECT_EQ(ResetCompaniesTableStmt(), 0);  // no table object yet
  EXPECT_EQ(RetCompany(&host.rec), SQLITE_DONE);  // empty table
  EXPECT_EQ(ResetCompaniesTableStmt(), 0);

  // Each row stands for one read rule: 1 is plain, 2 has NULL texts, 3 has an empty symbol and 4
  // has a symbol of 26 letters, longer than the host's buffer.
  exec("INSERT INTO tblCompanies VALUES (1, 'AAA', 'Alpha', 'Al', 11, 12, 13, 14, 15), "
       "(2, NULL, NULL, NULL, 21, 22, 23, 24, 25), (3, '', 'Gamma', 'Ga', 31, 32, 33, 34, 35), "
       "(4, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'Delta', 'De', 41, 42, 43, 44, 45);");
  // The texts are copied out of the host buffers, because the next pass of the loop overwrites
  // those.
  struct Seen {
    std::string symbol, name, shortName;
    int32_t deven, flow, paper, group, subGroup;
  };
  std::vector<std::pair<int64_t, Seen>> seen;
  for (;;) {
    // Without fresh markers before each fetch, a field the call leaves alone would still show the
    // previous row's text.
    host.reset();
    const int32_t rc = RetCompany(&host.rec);
    if (rc != 0) {
      EXPECT_EQ(rc, SQLITE_DONE);
      break;
    }
    seen.push_back({host.rec.InsCode, {host.symbol(), host.name(), host.shortName(), host.rec.DEven,
                                       host.rec.FlowID, host.rec.PaperType, host.rec.GroupID, host.rec.SubGroupID}});
  }
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& [code, row] : seen) {
    SCOPED_TRACE(code);
    // Rows are recognised by their code, so the test does not depend on the order in which the
    // walk delivers them.
    switch (code) {
      case 1:
        EXPECT_EQ(row.symbol, "AAA");
        EXPECT_EQ(row.name, "Alpha");
        EXPECT_EQ(row.shortName, "Al");
        EXPECT_EQ(row.deven, 11);
        EXPECT_EQ(row.flow, 12);
        EXPECT_EQ(row.paper, 13);
        EXPECT_EQ(row.group, 14);
        EXPECT_EQ(row.subGroup, 15);
        break;
      case 2:  // NULL symbol and name leave the buffers; a NULL short name is empty
        EXPECT_EQ(row.symbol, "untouched");
        EXPECT_EQ(row.name, "untouched");
        EXPECT_EQ(row.shortName, "");
        EXPECT_EQ(row.deven, 21);
        break;
      case 3:  // an empty symbol leaves the buffer
        EXPECT_EQ(row.symbol, "untouched");
        EXPECT_EQ(row.name, "Gamma");
        break;
      case 4:  // cut to the 17 characters the host's buffer holds
        EXPECT_EQ(row.symbol, "ABCDEFGHIJKLMNOPQ");
        break;
      default:
        ADD_FAILURE() << "unexpected row";
    }
  }
  // After the end the walk starts again at the first row.
  host.reset();
  EXPECT_EQ(RetCompany(&host.rec), 0);
  EXPECT_EQ(host.rec.InsCode, seen.front().first);
  EXPECT_EQ(ResetCompaniesTableStmt(), 0);
}

TEST_F(Companies, BadCallsAnswerMinusOne) {
  HostCompany host;
  CompanyRec* nullArray = nullptr;
  EXPECT_EQ(RetCompany(nullptr), -1);
  EXPECT_EQ(SearchCompaniesByFullName(nullptr), -1);
  EXPECT_EQ(InsertCompanyRec(nullptr, 1), -1);
  EXPECT_EQ(InsertCompanyRec(&nullArray, 1), -1);

  // A database object whose file could not be opened: every call -1.
  EXPECT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);
  NewCompany company{0, u"AAA", u"A", u"A"};
  std::vector<CompanyRec> one{company.rec()};
  EXPECT_EQ(RetCompany(&host.rec), -1);
  EXPECT_EQ(SearchCompaniesByFullName(&host.rec), -1);
  EXPECT_EQ(insert(one), -1);
  // The zero code is still there, so a call without a connection ends before it hands out a code.
  EXPECT_EQ(one[0].InsCode, 0);  // nothing generated either
  EXPECT_EQ(UpdateCompanyRec(one[0]), -1);
  EXPECT_EQ(DeleteCompanyRec(u"AAA"), -1);

  // No database object at all.
  CloseDB();
  // This reset answers 0 even without a database, unlike the -1 of the other calls here.
  EXPECT_EQ(ResetCompaniesTableStmt(), 0);
  EXPECT_EQ(RetCompany(&host.rec), -1);
  EXPECT_EQ(SearchCompaniesByFullName(&host.rec), -1);
  EXPECT_EQ(insert(one), -1);
  EXPECT_EQ(UpdateCompanyRec(one[0]), -1);
  EXPECT_EQ(DeleteCompanyRec(u"AAA"), -1);
  // The host record still has its marker after all the failed calls above.
  EXPECT_EQ(host.rec.InsCode, -7);
}

class CompanySearch : public Companies {
 protected:
  void SetUp() override {
    Companies::SetUp();
    // The rows overlap on purpose: "ABC" ends symbol 1 and is the short name of 2, and "Kilo" is
    // the short name of 1 and the full name of 3. Which row wins shows the order in which the
    // search tries its parts. Row 5 has names of 200 characters.
    exec("INSERT INTO tblCompanies VALUES "
         "(1, 'XABC', 'Lima Holdings', 'Kilo', 10, 0, 0, 0, 0), "
         "(2, 'QRS', 'Mike Industries', 'ABC', 20, 0, 0, 0, 0), "
         "(3, 'TUV', 'Kilo', 'Kilogram', 30, 0, 0, 0, 0), "
         "(4, 'OBR', 'O''Brien Ltd', 'OB', 40, 0, 0, 0, 0), "
         "(5, 'LNG', printf('%.200c', 'N'), printf('%.200c', 'S'), 50, 0, 0, 0, 0);");
  }
};

// The parts are tried one after another, and the first that matches any row decides. For "kilo" no
// symbol matches, then the short name of row 1 is equal, so row 3, whose full name is Kilo, is
// never reached.
TEST_F(CompanySearch, TakesTheFirstRowOfTheFirstMatchingPart) {
  struct Case {
    std::u16string text;
    int32_t rc;
    int64_t code;
    const char* symbol;
  };
  const Case cases[] = {
      {u"ABC", 0, 1, "XABC"},              // symbol ends with it, before an exact short name
      {u"AB", 0, 1, "XABC"},               // symbol contains it
      {u"kilo", 0, 1, "XABC"},             // short name equals it (ASCII case ignored), before a full name
      {u"kilog", 0, 3, "TUV"},             // short name starts with it
      {u"Mike Industries", 0, 2, "QRS"},   // full name equals it
      {u"Mike", 0, 2, "QRS"},              // full name starts with it
      {u"Holdings", 0, 1, "XABC"},         // full name contains it
      {u"gram", 0, 3, "TUV"},              // short name contains it
      {u"X__C", 0, 1, "XABC"},             // _ keeps its LIKE meaning
      {u"A%C", 0, 1, "XABC"},              // so does %
      {u"O'Brien Ltd", 0, 4, "OBR"},       // a quote is matched as written
      {u"NNNN", 0, 5, "LNG"},              // long stored names do not overrun the scratch buffers
      {u"zzz", SQLITE_DONE, -7, "untouched"},
      {kHostileSymbol, SQLITE_DONE, -7, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    // CompanyName carries the search text into the call. On a miss the markers in the code and the
    // symbol must survive, hence the -7 and "untouched" in the last two cases.
    HostCompany host(c.text.c_str());
    EXPECT_EQ(SearchCompaniesByFullName(&host.rec), c.rc);
    EXPECT_EQ(host.rec.InsCode, c.code);
    EXPECT_EQ(host.symbol(), c.symbol);
  }
}

TEST_F(CompanySearch, ChangesOnlyCodeSymbolAndDEven) {
  HostCompany host(u"Mike");
  ASSERT_EQ(SearchCompaniesByFullName(&host.rec), 0);
  EXPECT_EQ(host.rec.InsCode, 2);
  EXPECT_EQ(host.symbol(), "QRS");
  EXPECT_EQ(host.rec.DEven, 20);
  // The name buffer still holds the search text "Mike" and not the stored "Mike Industries", so
  // the host must not take it for the full name of the row found.
  EXPECT_EQ(host.name(), "Mike");
  EXPECT_EQ(host.shortName(), "untouched");
  for (int32_t value : {host.rec.FlowID, host.rec.PaperType, host.rec.GroupID, host.rec.SubGroupID}) {
    EXPECT_EQ(value, -7);
  }
}

// A null text works like an empty one, which is contained in every symbol. Which row comes first
// is left open, so only a valid code and a written symbol are checked.
TEST_F(CompanySearch, NullTextMatchesAnySymbol) {
  HostCompany host;
  host.rec.CompanyName = nullptr;
  EXPECT_EQ(SearchCompaniesByFullName(&host.rec), 0);
  EXPECT_GE(host.rec.InsCode, 1);
  EXPECT_NE(host.symbol(), "untouched");
}

TEST_F(CompanySearch, EndsAWalkInProgress) {
  HostCompany walk;
  ASSERT_EQ(RetCompany(&walk.rec), 0);
  const int64_t first = walk.rec.InsCode;
  ASSERT_EQ(RetCompany(&walk.rec), 0);
  ASSERT_NE(walk.rec.InsCode, first);
  HostCompany search(u"OB");
  // The search discards the position of the walk: the next RetCompany gives the first row again,
  // where the third of the five would have followed. A host must not search in the middle of a
  // walk it wants to finish.
  ASSERT_EQ(SearchCompaniesByFullName(&search.rec), 0);
  ASSERT_EQ(RetCompany(&walk.rec), 0);
  EXPECT_EQ(walk.rec.InsCode, first);
}

TEST_F(Companies, InsertGivesEveryZeroCodeADistinctGeneratedCode) {
  // Only a code of exactly 0 asks for a generated one; 42 and even -5 are stored as given. The
  // third record also has null names.
  std::vector<NewCompany> input{{0, u"AAA", u"Alpha", u"Al"},
                                {42, u"BBB", u"Beta", u"Be"},
                                {0, u"CCC", u"", u"", true},
                                {-5, u"DDD", u"Delta", u""}};
  std::vector<CompanyRec> recs;
  for (NewCompany& c : input) recs.push_back(c.rec());
  ASSERT_EQ(insert(recs), SQLITE_DONE);

  // Both codes are generated within one call, so the second must also avoid the first, which is
  // not in the table yet.
  EXPECT_NE(recs[0].InsCode, recs[2].InsCode);
  for (size_t i : {0u, 2u}) {
    EXPECT_GE(recs[i].InsCode, kFirstCode);
    EXPECT_LE(recs[i].InsCode, kLastCode);
  }
  EXPECT_EQ(recs[1].InsCode, 42);
  EXPECT_EQ(recs[3].InsCode, -5);
  EXPECT_EQ(rows(), 4);
  for (size_t i = 0; i < recs.size(); ++i) {
    const std::string key = " FROM tblCompanies WHERE InsCode = " + std::to_string(recs[i].InsCode);
    EXPECT_EQ(queryText("SELECT Symbol" + key), utf8(input[i].symbol));
  }
  const std::string ccc = " FROM tblCompanies WHERE Symbol = 'CCC'";
  EXPECT_EQ(queryText("SELECT typeof(CompanyName) || typeof(ShortCoName)" + ccc), "texttext");  // null: empty text
  // The insert stores an empty short name as empty text, whereas the update turns an empty name
  // into NULL.
  EXPECT_EQ(queryText("SELECT typeof(ShortCoName) FROM tblCompanies WHERE Symbol = 'DDD'"), "text");
  EXPECT_EQ(queryText("SELECT DEven || FlowID || PaperType || GroupID || SubGroupID" + ccc), "12345");
}

// Offsets 100 and 200 are free, but the second record claims 100 itself. The first record must
// therefore get 200, which works only if the given codes of the whole call are looked at before
// one is generated.
TEST_F(Companies, GeneratedCodeAvoidsCodesOfTheTableAndOfTheCall) {
  fillCodeRange("100, 200");  // two codes free
  std::vector<NewCompany> input{{0, u"NEW", u"", u""}, {kFirstCode + 100, u"GIVEN", u"", u""}};
  std::vector<CompanyRec> recs{input[0].rec(), input[1].rec()};
  ASSERT_EQ(insert(recs), SQLITE_DONE);
  EXPECT_EQ(recs[0].InsCode, kFirstCode + 200);
  EXPECT_EQ(queryText("SELECT Symbol FROM tblCompanies WHERE InsCode = " + std::to_string(kFirstCode + 100)),
            "GIVEN");
}

// With all 32768 codes taken the search for a free one has to end with an error. The record with
// code 7 needs no generated code and comes first, yet it is not written either.
TEST_F(Companies, FullCodeRangeAnswersFullAndWritesNothing) {
  fillCodeRange("-1");  // every code taken
  std::vector<NewCompany> input{{7, u"SEVEN", u"", u""}, {0, u"NEW", u"", u""}};
  std::vector<CompanyRec> recs{input[0].rec(), input[1].rec()};
  EXPECT_EQ(insert(recs), SQLITE_FULL);
  EXPECT_EQ(recs[1].InsCode, 0);
  EXPECT_EQ(rows(), 32768);
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblCompanies WHERE InsCode = 7 OR Symbol = 'NEW'"), 0);
}

// The trigger makes every insert fail after the code has been chosen. The code stays in the
// record, so a nonzero InsCode does not prove that the company was stored.
TEST_F(Companies, GeneratedCodeStaysWithTheHostWhenTheInsertFails) {
  exec("CREATE TRIGGER refuse BEFORE INSERT ON tblCompanies BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  std::vector<NewCompany> input{{0, u"NEW", u"", u""}};
  std::vector<CompanyRec> recs{input[0].rec()};
  EXPECT_EQ(insert(recs), SQLITE_CONSTRAINT);
  EXPECT_GE(recs[0].InsCode, kFirstCode);
  EXPECT_LE(recs[0].InsCode, kLastCode);
  EXPECT_EQ(rows(), 0);
}

TEST_F(Companies, InsertWithoutRecordsIsRefused) {
  NewCompany company{1, u"AAA", u"", u""};
  std::vector<CompanyRec> recs{company.rec()};
  CompanyRec* array = recs.data();
  EXPECT_EQ(InsertCompanyRec(&array, 0), SQLITE_ERROR);
  EXPECT_EQ(InsertCompanyRec(&array, -3), SQLITE_ERROR);
  CompanyRec* none = nullptr;  // an empty array may come without one
  // The count is checked before the array pointer: a null array with count 0 gives SQLITE_ERROR,
  // while with count 1 it gives -1.
  EXPECT_EQ(InsertCompanyRec(&none, 0), SQLITE_ERROR);
  EXPECT_EQ(rows(), 0);
}

class CompanyWrites : public Companies {
 protected:
  void SetUp() override {
    Companies::SetUp();
    // Row 3 has an empty symbol so that the tests can tell what a missing symbol finds.
    exec("INSERT INTO tblCompanies VALUES (1, 'AAA', 'Alpha', 'Al', 0, 0, 0, 0, 0), "
         "(2, 'BBB', 'Beta', 'Be', 0, 0, 0, 0, 0), (3, '', 'Empty', 'Em', 0, 0, 0, 0, 0);");
  }
  // Every row as "code:symbol:name:deven", in code order.
  std::string table() {
    // ifnull() is needed because joining a NULL with || makes the whole row NULL, and group_concat
    // would then leave it out. Row 3 reads "3::Empty:0", its empty symbol between the two colons.
    // The short name is not part of the text.
    return queryText("SELECT group_concat(r, ' ') FROM (SELECT InsCode || ':' || ifnull(Symbol, '<null>') || ':' || "
                     "ifnull(CompanyName, '<null>') || ':' || DEven AS r FROM tblCompanies ORDER BY InsCode)");
  }
};

// A code above zero is the only key, with no fallback to the symbol: 9 with "AAA" changes nothing
// although AAA exists. Zero and negative codes such as -2 select by symbol instead.
TEST_F(CompanyWrites, UpdateIsKeyedByCodeAboveZeroElseBySymbol) {
  struct Case {
    int64_t code;
    std::u16string symbol;
    const char* after;
  };
  const Case cases[] = {
      {2, u"AAA", "1:AAA:Alpha:0 2:BBB:New:1 3::Empty:0"},  // the code wins; the symbol is not changed
      {0, u"AAA", "1:AAA:New:1 2:BBB:Beta:0 3::Empty:0"},
      {-2, u"BBB", "1:AAA:Alpha:0 2:BBB:New:1 3::Empty:0"},
      {9, u"AAA", "1:AAA:Alpha:0 2:BBB:Beta:0 3::Empty:0"},  // no row: done all the same
      {0, u"ZZZ", "1:AAA:Alpha:0 2:BBB:Beta:0 3::Empty:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    // Restores the names and DEven that the case before may have changed, so each expected table
    // starts from the same rows.
    exec("UPDATE tblCompanies SET CompanyName = CASE InsCode WHEN 1 THEN 'Alpha' WHEN 2 THEN 'Beta' ELSE 'Empty' "
         "END, DEven = 0");
    NewCompany update{c.code, c.symbol, u"New", u"Nw"};
    EXPECT_EQ(UpdateCompanyRec(update.rec()), SQLITE_DONE);
    EXPECT_EQ(table(), c.after);
  }
}

TEST_F(CompanyWrites, UpdateStoresNullForEmptyOrMissingNames) {
  // The empty symbol does no harm here because code 1 is the key.
  NewCompany update{1, u"", u"", u"Short"};
  EXPECT_EQ(UpdateCompanyRec(update.rec()), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT ifnull(CompanyName, '<null>') || ShortCoName FROM tblCompanies WHERE InsCode = 1"),
            "<null>Short");
  update.nullNames = true;
  EXPECT_EQ(UpdateCompanyRec(update.rec()), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT typeof(CompanyName) || typeof(ShortCoName) FROM tblCompanies WHERE InsCode = 1"),
            "nullnull");
}

TEST_F(CompanyWrites, NullSymbolStandsForTheEmptyText) {
  NewCompany update{0, u"", u"Renamed", u""};
  CompanyRec rec = update.rec();
  // The update has code 0 and so goes by symbol; null is taken as '' and finds row 3. The delete
  // below finds the same row with a null argument.
  rec.Symbol = nullptr;
  EXPECT_EQ(UpdateCompanyRec(rec), SQLITE_DONE);
  EXPECT_EQ(table(), "1:AAA:Alpha:0 2:BBB:Beta:0 3::Renamed:1");
  EXPECT_EQ(DeleteCompanyRec(nullptr), SQLITE_DONE);
  EXPECT_EQ(table(), "1:AAA:Alpha:0 2:BBB:Beta:0");
}

TEST_F(CompanyWrites, DeleteRemovesOnlyThatSymbol) {
  EXPECT_EQ(DeleteCompanyRec(u"ZZZ"), SQLITE_DONE);
  // "AA" is only the beginning of "AAA" and must remove nothing: the delete compares whole
  // symbols.
  EXPECT_EQ(DeleteCompanyRec(u"AA"), SQLITE_DONE);
  EXPECT_EQ(table(), "1:AAA:Alpha:0 2:BBB:Beta:0 3::Empty:0");
  EXPECT_EQ(DeleteCompanyRec(u"AAA"), SQLITE_DONE);
  EXPECT_EQ(table(), "2:BBB:Beta:0 3::Empty:0");
}

TEST_F(CompanyWrites, HostileSymbolTouchesOnlyItsOwnRow) {
  const std::string before = table();
  NewCompany hostile{0, kHostileSymbol, u"Hostile", u""};
  // No row has this symbol yet, so both calls must change nothing. If its quote were lost, the OR
  // 1=1 after it would apply to every row.
  EXPECT_EQ(UpdateCompanyRec(hostile.rec()), SQLITE_DONE);
  EXPECT_EQ(DeleteCompanyRec(kHostileSymbol.c_str()), SQLITE_DONE);
  EXPECT_EQ(table(), before);

  // Stored by the insert, the same text is found again by the update and the delete.
  hostile.code = 77;
  std::vector<CompanyRec> recs{hostile.rec()};
  ASSERT_EQ(insert(recs), SQLITE_DONE);
  hostile.code = 0;
  hostile.name = u"Changed";
  EXPECT_EQ(UpdateCompanyRec(hostile.rec()), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT CompanyName FROM tblCompanies WHERE InsCode = 77"), "Changed");
  EXPECT_EQ(DeleteCompanyRec(kHostileSymbol.c_str()), SQLITE_DONE);
  EXPECT_EQ(table(), before);
}

TEST_F(CompanyWrites, WritesDoNotEndAWalk) {
  HostCompany walk;
  ASSERT_EQ(RetCompany(&walk.rec), 0);
  std::set<int64_t> codes{walk.rec.InsCode};
  // The changed record has an empty symbol and is found by its code 2, so both writes happen while
  // the walk stands on its first row.
  NewCompany added{50, u"NEW", u"", u""}, changed{2, u"", u"B", u""};
  std::vector<CompanyRec> recs{added.rec()};
  ASSERT_EQ(insert(recs), SQLITE_DONE);
  EXPECT_EQ(UpdateCompanyRec(changed.rec()), SQLITE_DONE);
  while (RetCompany(&walk.rec) == 0) codes.insert(walk.rec.InsCode);
  // The four are the codes 1, 2 and 3 of the fixture and the 50 inserted during the walk.
  EXPECT_EQ(codes.size(), 4u);  // the walk went on, and saw the new row
}

}  // namespace
