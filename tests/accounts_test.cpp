// Accounts: the name walk with its LIKE filter, the writes with bound texts,
// and the record's buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts.h"
#include "globals.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

// Builds a record with ID 0 that only borrows the two texts, so they must outlive it. The casts
// drop const because the record's pointers are writable; such a record suits inserts and updates,
// but a fetch that reaches a row would copy into the literals.
AccountRec account(const char16_t* name, const char16_t* description = u"") {
  return {0, const_cast<char16_t*>(name), const_cast<char16_t*>(description)};
}

class Accounts : public talvexa::test::DatabaseTest {
 protected:
  // Takes the vector by value because the call wants the address of a pointer to writable records.
  // The records lie one after another behind that single pointer.
  static int32_t insert(std::vector<AccountRec> records) {
    AccountRec* array = records.data();
    return InsertAccountsRec(&array, static_cast<int32_t>(records.size()));
  }

  // The names of one whole walk after a reset, in the engine's order.
  static std::vector<std::string> names(const char16_t* filter) {
    // Without the reset a cursor left from an earlier walk would keep its old filter.
    EXPECT_EQ(ResetAccountsStmt(), 0);
    std::vector<std::string> rows;
    TextBuffer<64> name, description;
    AccountRec rec{0, name.data, description.data};
    int32_t rc;
    while ((rc = RetAccountsRec(&rec, filter)) == 0) rows.push_back(utf8(name.data));
    // Any non-zero answer ends the loop, so this tells a finished walk from one cut short by an
    // error.
    EXPECT_EQ(rc, SQLITE_DONE);
    return rows;
  }
};

TEST_F(Accounts, ResetNeedsADatabaseButNeverCreatesTheTableObject) {
  EXPECT_EQ(ResetAccountsStmt(), 0);
  EXPECT_EQ(g_pAccounts, nullptr);
  CloseDB();
  EXPECT_EQ(ResetAccountsStmt(), -1);
  AccountRec rec = account(u"A");
  AccountRec* array = &rec;
  EXPECT_EQ(RetAccountsRec(&rec, nullptr), -1);
  EXPECT_EQ(InsertAccountsRec(&array, 1), -1);
  EXPECT_EQ(DeleteAccountsRec(1), -1);
  EXPECT_EQ(UpdateAccountsRec(rec), -1);

  // From here the -1 answers come from the missing connection, no longer from a missing database
  // object.
  EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0);  // a database object without a connection
  EXPECT_EQ(RetAccountsRec(&rec, u"ab"), -1);
  EXPECT_EQ(InsertAccountsRec(&array, 1), -1);
  EXPECT_EQ(DeleteAccountsRec(1), -1);
  EXPECT_EQ(UpdateAccountsRec(rec), -1);
}

TEST_F(Accounts, FilterOfTwoCharactersOrMoreIsAContainsPatternWithItsOwnWildcards) {
  // "axb" and "a_b" differ only in the middle character, so the "a_b" case shows whether the
  // underscore acts as a wildcard.
  ASSERT_EQ(insert({account(u"Alpha"), account(u"alphabet"), account(u"Beta"), account(u"50%off"),
                    account(u"a_b"), account(u"axb"), account(u"O'Brien")}),
            SQLITE_DONE);
  const std::vector<std::string> all = {"Alpha", "alphabet", "Beta", "50%off", "a_b", "axb", "O'Brien"};
  const struct {
    const char16_t* filter;
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, all},
      {u"", all},
      {u"B", all},                     // one character filters nothing
      {u"LPH", {"Alpha", "alphabet"}},  // ASCII letters without regard to case
      {u"0%o", {"50%off"}},             // % keeps its meaning: "0", anything, "o"
      {u"a_b", {"a_b", "axb"}},         // _ is any one character
      {u"'B", {"O'Brien"}},             // the quote is part of the pattern
      {u"zz", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(c.filter), c.names) << "filter " << (c.filter ? utf8(c.filter) : "<null>");
  }
}

TEST_F(Accounts, FilterCountsOnlyOnTheFirstCallAfterAResetAndTheEndStartsAgain) {
  ASSERT_EQ(insert({account(u"Alpha"), account(u"Beta"), account(u"Gamma")}), SQLITE_DONE);
  TextBuffer<32> name, description;
  AccountRec rec{0, name.data, description.data};
  ASSERT_EQ(RetAccountsRec(&rec, u"ta"), 0);
  EXPECT_EQ(name.str(), u"Beta");
  // "mm" would have found Gamma; the end of the walk shows that the filter of a running walk is
  // not replaced.
  EXPECT_EQ(RetAccountsRec(&rec, u"mm"), SQLITE_DONE);  // still the "ta" walk
  // The finished walk restarts with its first filter: a null filter taken anew would give Alpha,
  // not Beta. Only a reset lets another filter in.
  ASSERT_EQ(RetAccountsRec(&rec, nullptr), 0);
  EXPECT_EQ(name.str(), u"Beta");
}

TEST_F(Accounts, InsertWritesAllRecordsInOneStatementWithANullNameStoredEmpty) {
  ASSERT_EQ(insert({account(u"Alpha", u"first"), account(nullptr, nullptr), account(u"Gamma", u"third")}), SQLITE_DONE);
  // quote() writes NULL as the bare word and an empty text as '', so the second row proves that
  // both null pointers were stored as empty texts.
  EXPECT_EQ(queryText("SELECT group_concat(ID || ':' || quote(Name) || ':' || quote(Description), ' ') FROM iAccounts"),
            "1:'Alpha':'first' 2:'':'' 3:'Gamma':'third'");
  // With no records nothing follows VALUES, and the engine rejects the statement; the three rows
  // stay.
  EXPECT_EQ(insert({}), SQLITE_ERROR);
  EXPECT_EQ(queryInt("SELECT count(*) FROM iAccounts"), 3);
}

TEST_F(Accounts, UpdateAndDeleteFindTheirRowByID) {
  ASSERT_EQ(insert({account(u"Alpha", u"a"), account(u"Beta", u"b")}), SQLITE_DONE);
  AccountRec rec = account(u"Beta'2", nullptr);
  rec.ID = 2;
  EXPECT_EQ(UpdateAccountsRec(rec), SQLITE_DONE);
  // No row has this ID, yet update and delete still answer SQLITE_DONE: that answer means the
  // statement ran, not that a row changed.
  rec.ID = 99;
  EXPECT_EQ(UpdateAccountsRec(rec), SQLITE_DONE);
  EXPECT_EQ(DeleteAccountsRec(99), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT group_concat(ID || ':' || Name || ':' || quote(Description), ' ') FROM iAccounts"),
            "1:Alpha:'a' 2:Beta'2:''");
  EXPECT_EQ(DeleteAccountsRec(1), SQLITE_DONE);
  EXPECT_EQ(names(nullptr), (std::vector<std::string>{"Beta'2"}));
}

TEST_F(Accounts, HostileTextsChangeNoOtherRow) {
  // Each text starts with an unpaired surrogate directly before a quote, so a faulty conversion to
  // another encoding could swallow the quote.
  const char16_t* const texts[] = {u"\xD800' OR 1=1 --", u"\xDC00'), ('x', 'y'); DELETE FROM iAccounts; --"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(utf8(text));
    ASSERT_EQ(insert({account(u"Alpha", u"a"), account(u"Beta", u"b"), account(text, text)}), SQLITE_DONE);
    EXPECT_EQ(queryInt("SELECT count(*) FROM iAccounts"), 3);
    AccountRec rec = account(text, text);
    // The lowest ID belongs to Alpha. It is looked up because the second round need not number its
    // rows from 1 again.
    rec.ID = static_cast<int32_t>(queryInt("SELECT min(ID) FROM iAccounts"));
    EXPECT_EQ(UpdateAccountsRec(rec), SQLITE_DONE);
    EXPECT_EQ(queryInt("SELECT count(*) FROM iAccounts WHERE Name = 'Beta' AND Description = 'b'"), 1);
    // One is the inserted third row, the other the updated Alpha row; the text also passes through
    // the filter unchanged in meaning, as it holds neither % nor _.
    EXPECT_EQ(names(text).size(), 2u);  // the two rows that hold the text
    // The next round expects exactly three rows again.
    exec("DELETE FROM iAccounts");
  }
}

TEST_F(Accounts, FetchLeavesBuffersOfNullColumnsAndNeverWritesThroughNullPointers) {
  exec("INSERT INTO iAccounts (ID, Name, Description) VALUES (7, 'Alpha', NULL)");
  TextBuffer<32> description(u"kept");
  // The Name column holds a text but its pointer is null: the fetch must skip it and still fill
  // the ID.
  AccountRec rec{0, nullptr, description.data};
  ASSERT_EQ(RetAccountsRec(&rec, nullptr), 0);
  EXPECT_EQ(rec.ID, 7);
  EXPECT_EQ(description.str(), u"kept");

  EXPECT_EQ(RetAccountsRec(nullptr, nullptr), -1);
  EXPECT_EQ(InsertAccountsRec(nullptr, 1), -1);
  // Here the outer pointer is valid and the array it points to is null, a separate check from the
  // call above.
  AccountRec* none = nullptr;
  EXPECT_EQ(InsertAccountsRec(&none, 1), -1);
}

// Every text of an insert array is a bound parameter: an array with more
// than a quarter of a million texts still goes in as one call.
TEST_F(Accounts, AnArrayOfMoreThanAQuarterMillionTextsGoesInOneCall) {
  // 130000 records with two texts make 260000 parameters.
  const int32_t n = 130000;  // two texts each
  std::vector<std::u16string> names;
  names.reserve(n);
  for (int32_t i = 0; i < n; ++i) names.push_back(u"A" + talvexa::test::u16(std::to_string(i)));
  std::vector<AccountRec> records;
  records.reserve(n);
  // Pointers are taken only once `names` is complete, since a growing vector could move its
  // strings and leave earlier pointers dangling.
  for (const std::u16string& name : names) records.push_back(account(name.c_str(), u"d"));
  ASSERT_EQ(insert(records), SQLITE_DONE);
  EXPECT_EQ(queryInt("SELECT count(*) FROM iAccounts"), n);
  // Numbering starts at 0, so A129999 is the last record and shows that the tail of the array
  // arrived with its own texts.
  EXPECT_EQ(queryInt("SELECT count(*) FROM iAccounts WHERE Name == 'A129999' AND Description == 'd'"), 1);
}

}  // namespace
