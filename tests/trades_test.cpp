// Trades: the cursor over SaleBuyList, the insert, update and delete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "globals.h"
#include "talvexa_test.h"
#include "trades.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

// A record for the writes; the library never writes through the texts of
// an inserted or updated record.
SaleBuyRec trade(const char16_t* symbol, int32_t type, int32_t volume, double price, double commission,
                 double date, int32_t account, const char16_t* description) {
  SaleBuyRec rec{};
  rec.Symbol = const_cast<char16_t*>(symbol);
  rec.TradeType = type;
  rec.Volume = volume;
  rec.price = price;
  rec.TotalCommision = commission;
  rec.TradeDate = date;
  rec.AccountID = account;
  rec.Description = const_cast<char16_t*>(description);
  return rec;
}

int32_t insert(std::vector<SaleBuyRec> records) {
  SaleBuyRec* first = records.data();
  return InsertSaleBuyRec(&first, static_cast<int32_t>(records.size()));
}

// A host record with its own buffers, marked so that untouched buffers show.
struct HostTrade {
  TextBuffer<18> symbol;
  TextBuffer<128> description;
  SaleBuyRec rec{};
  HostTrade() {
    rec.Symbol = symbol.data;
    rec.Description = description.data;
  }
};

class Trades : public talvexa::test::DatabaseTest {
 protected:
  // Every stored row, in ID order, as one text, to see that a write touched
  // no row but its own.
  static std::string allRows() {
    return queryText(
        "SELECT group_concat(ID || '|' || quote(Symbol) || '|' || TradeType || '|' || Volume || '|' || price || '|' ||"
        " TotalCommision || '|' || TradeDate || '|' || AccountID || '|' || quote(Description), ';')"
        " FROM (SELECT * FROM tblSaleBuyList ORDER BY ID)");
  }
  static int64_t rowCount() { return queryInt("SELECT count(*) FROM tblSaleBuyList"); }
};

TEST_F(Trades, WithoutADatabaseObjectEveryExportButTheResetAnswersMinusOne) {
  CloseDB();
  HostTrade host;
  EXPECT_EQ(ResetSaleBuyTableStmt(), 0);
  EXPECT_EQ(RetSaleBuyRec(&host.rec), -1);
  EXPECT_EQ(insert({trade(u"A", 1, 1, 1, 0, 1, 1, nullptr)}), -1);
  EXPECT_EQ(DeleteSaleBuyRec(1), -1);
  EXPECT_EQ(UpdateSaleBuyRec(host.rec), -1);
  EXPECT_EQ(g_pSaleBuyList, nullptr);
}

TEST_F(Trades, WithoutAConnectionTheWritesAnswerMinusOneAndTheCursorTheEngineCode) {
  ASSERT_EQ(OpenDb("missing.db", nullptr, 0, true), 0);  // a database object without a connection
  HostTrade host;
  EXPECT_EQ(RetSaleBuyRec(&host.rec), SQLITE_MISUSE);  // the empty handle goes to the engine
  EXPECT_EQ(insert({trade(u"A", 1, 1, 1, 0, 1, 1, nullptr)}), -1);
  EXPECT_EQ(DeleteSaleBuyRec(1), -1);
  EXPECT_EQ(UpdateSaleBuyRec(host.rec), -1);
}

TEST_F(Trades, WalkFillsEveryFieldEndsWith101AndStartsAgain) {
  HostTrade host;
  EXPECT_EQ(RetSaleBuyRec(&host.rec), SQLITE_DONE);  // an empty table
  EXPECT_EQ(RetSaleBuyRec(&host.rec), SQLITE_DONE);
  ASSERT_EQ(ResetSaleBuyTableStmt(), 0);

  exec("INSERT INTO tblSaleBuyList VALUES (7, 'AB', 2, 300, 12.5, -3.25, 100.5, 4, 'first');"
       "INSERT INTO tblSaleBuyList VALUES (9, 'CD', 6, 10, 0.5, 0, 101, 5, NULL);");
  EXPECT_EQ(RetSaleBuyRec(&host.rec), 0);
  EXPECT_EQ(host.rec.ID, 7);
  EXPECT_EQ(host.symbol.str(), u"AB");
  EXPECT_EQ(host.rec.TradeType, 2);
  EXPECT_EQ(host.rec.Volume, 300);
  EXPECT_EQ(host.rec.price, 12.5);
  EXPECT_EQ(host.rec.TotalCommision, -3.25);
  EXPECT_EQ(host.rec.TradeDate, 100.5);
  EXPECT_EQ(host.rec.AccountID, 4);
  EXPECT_EQ(host.description.str(), u"first");

  host.description.set(u"kept");
  EXPECT_EQ(RetSaleBuyRec(&host.rec), 0);
  EXPECT_EQ(host.rec.ID, 9);
  EXPECT_EQ(host.description.str(), u"kept");  // a NULL column leaves the buffer as it was
  EXPECT_EQ(RetSaleBuyRec(&host.rec), SQLITE_DONE);
  EXPECT_EQ(RetSaleBuyRec(&host.rec), 0);
  EXPECT_EQ(host.rec.ID, 7);  // the call after 101 starts at the first row again
}

TEST_F(Trades, NullRecordAndNullBuffersAreNeverWrittenThrough) {
  exec("INSERT INTO tblSaleBuyList VALUES (1, 'AB', 1, 10, 1, 0, 1, 1, 'text');"
       "INSERT INTO tblSaleBuyList VALUES (2, 'CD', 1, 20, 1, 0, 2, 1, 'more');");
  EXPECT_EQ(RetSaleBuyRec(nullptr), -1);  // and no row is consumed
  SaleBuyRec bare{};
  EXPECT_EQ(RetSaleBuyRec(&bare), 0);
  EXPECT_EQ(bare.ID, 1);
  EXPECT_EQ(bare.Volume, 10);
  EXPECT_EQ(bare.Symbol, nullptr);
}

TEST_F(Trades, LongTextsAreCutToTheirBuffers) {
  const std::string longSymbol(30, 'S');
  const std::string longDescription(200, 'd');
  exec("INSERT INTO tblSaleBuyList VALUES (1, '" + longSymbol + "', 1, 1, 1, 0, 1, 1, '" + longDescription + "');");
  // Buffers larger than the copies, to see that nothing is written past them.
  TextBuffer<40> symbol(u"################################");
  TextBuffer<150> description(std::u16string(140, u'#').c_str());
  SaleBuyRec rec{};
  rec.Symbol = symbol.data;
  rec.Description = description.data;
  ASSERT_EQ(RetSaleBuyRec(&rec), 0);
  EXPECT_EQ(symbol.str(), std::u16string(17, u'S'));
  EXPECT_EQ(symbol.data[18], u'#');
  EXPECT_EQ(description.str(), std::u16string(127, u'd'));
  EXPECT_EQ(description.data[128], u'#');
}

TEST_F(Trades, WritesBetweenTwoFetchesLeaveTheWalkInPlace) {
  ASSERT_EQ(insert({trade(u"A", 1, 1, 1, 0, 1, 1, nullptr), trade(u"B", 1, 2, 1, 0, 2, 1, nullptr),
                    trade(u"C", 1, 3, 1, 0, 3, 1, nullptr)}),
            SQLITE_DONE);
  HostTrade host;
  ASSERT_EQ(RetSaleBuyRec(&host.rec), 0);
  sqlite3_stmt* cursor = sqlite3_next_stmt(connection(), nullptr);
  ASSERT_NE(cursor, nullptr);

  EXPECT_EQ(insert({trade(u"D", 1, 4, 1, 0, 4, 1, nullptr)}), SQLITE_DONE);
  EXPECT_EQ(UpdateSaleBuyRec(trade(u"C", 1, 33, 1, 0, 3, 1, nullptr)), SQLITE_DONE);  // ID 0: no row
  EXPECT_EQ(DeleteSaleBuyRec(4), SQLITE_DONE);
  // The writes finalised their own statements; the cursor is the only one left.
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), cursor);
  EXPECT_EQ(sqlite3_next_stmt(connection(), cursor), nullptr);
  ASSERT_EQ(RetSaleBuyRec(&host.rec), 0);
  EXPECT_EQ(host.symbol.str(), u"B");
  EXPECT_EQ(rowCount(), 3);
}

TEST_F(Trades, InsertRoundsAndUpdateBindsWhole) {
  ASSERT_EQ(insert({trade(nullptr, 1, 100, 12.3456, -1.125, 100.56789, 3, nullptr),
                    trade(u"B", 2, 50, 0.05, 0.004, 7, 3, u"")}),
            SQLITE_DONE);
  // The insert: 2 fraction digits for price and commission (ties away from
  // zero: -1.125 -> -1.13), 4 for the date; null Symbol -> '', null
  // Description -> NULL, empty Description -> ''.
  EXPECT_EQ(allRows(), "1|''|1|100|12.35|-1.13|100.5679|3|NULL;2|'B'|2|50|0.05|0.0|7.0|3|''");

  // The update binds the doubles whole; empty Description -> NULL.
  SaleBuyRec update = trade(nullptr, 3, 70, 12.3456, -1.125, 100.56789, 4, u"");
  update.ID = 2;
  EXPECT_EQ(UpdateSaleBuyRec(update), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT quote(Symbol) || '|' || TradeType || '|' || Volume || '|' || AccountID || '|' ||"
                      " quote(Description) FROM tblSaleBuyList WHERE ID == 2"),
            "''|3|70|4|NULL");
  EXPECT_EQ(queryDouble("SELECT price FROM tblSaleBuyList WHERE ID == 2"), 12.3456);
  EXPECT_EQ(queryDouble("SELECT TotalCommision FROM tblSaleBuyList WHERE ID == 2"), -1.125);
  EXPECT_EQ(queryDouble("SELECT TradeDate FROM tblSaleBuyList WHERE ID == 2"), 100.56789);
  EXPECT_EQ(queryText("SELECT Symbol FROM tblSaleBuyList WHERE ID == 1"), "");  // row 1 untouched
}

TEST_F(Trades, InsertOfNoRecordsAnswers21AndBadArraysMinusOne) {
  SaleBuyRec one = trade(u"A", 1, 1, 1, 0, 1, 1, nullptr);
  SaleBuyRec* first = &one;
  SaleBuyRec* none = nullptr;
  EXPECT_EQ(InsertSaleBuyRec(&first, 0), SQLITE_MISUSE);  // an empty VALUES clause, stepped all the same
  EXPECT_EQ(InsertSaleBuyRec(&first, -3), SQLITE_MISUSE);
  EXPECT_EQ(InsertSaleBuyRec(nullptr, 0), SQLITE_MISUSE);  // no record is read
  EXPECT_EQ(InsertSaleBuyRec(nullptr, 1), -1);
  EXPECT_EQ(InsertSaleBuyRec(&none, 1), -1);
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);  // the insert slot is empty again
}

TEST_F(Trades, DeleteAndUpdateFindTheirRowByID) {
  ASSERT_EQ(insert({trade(u"A", 1, 1, 1, 0, 1, 1, nullptr), trade(u"B", 1, 2, 1, 0, 2, 1, nullptr)}), SQLITE_DONE);
  const std::string before = allRows();
  EXPECT_EQ(DeleteSaleBuyRec(99), SQLITE_DONE);
  SaleBuyRec missing = trade(u"Z", 1, 9, 9, 9, 9, 9, nullptr);
  missing.ID = 99;
  EXPECT_EQ(UpdateSaleBuyRec(missing), SQLITE_DONE);
  EXPECT_EQ(allRows(), before);  // no row matched, none changed
  EXPECT_EQ(DeleteSaleBuyRec(1), SQLITE_DONE);
  EXPECT_EQ(queryText("SELECT group_concat(Symbol) FROM tblSaleBuyList"), "B");
}

TEST_F(Trades, UpdateConflictRollsBackAndInsertReplaces) {
  exec("CREATE UNIQUE INDEX oneTradePerDay ON tblSaleBuyList (Symbol, TradeDate);");
  ASSERT_EQ(insert({trade(u"A", 1, 1, 1, 0, 1, 1, nullptr), trade(u"B", 1, 2, 1, 0, 2, 1, nullptr)}), SQLITE_DONE);
  const std::string before = allRows();
  SaleBuyRec clash = trade(u"A", 1, 5, 1, 0, 1, 1, nullptr);
  clash.ID = 2;
  EXPECT_EQ(UpdateSaleBuyRec(clash), SQLITE_CONSTRAINT);
  EXPECT_EQ(allRows(), before);
  EXPECT_EQ(insert({trade(u"A", 1, 7, 1, 0, 1, 1, nullptr)}), SQLITE_DONE);
  EXPECT_EQ(rowCount(), 2);
  EXPECT_EQ(queryInt("SELECT Volume FROM tblSaleBuyList WHERE Symbol == 'A'"), 7);
}

// Texts that would escape a quoted literal: they are bound, so each is one
// stored text and no other row is touched. The engine's UTF-16 reader pairs
// a lone high surrogate with the code unit after it, so for those only the
// effect on the table is compared, not the stored bytes.
TEST_F(Trades, HostileTextsStayTextsOfTheirOwnRow) {
  struct Case {
    std::u16string text;
    bool storedAsGiven;
  };
  const Case cases[] = {
      {u"O'Brien", true},
      {u"a''b\"c\"", true},
      {u"x'); DELETE FROM tblSaleBuyList; --", true},
      {u"\xD800' OR 1=1 --", false},
      {u"\xDBFF'), ('Z', 1, 1, 1, 1, 1, 1, '", false},
  };
  ASSERT_EQ(insert({trade(u"KEEP1", 1, 1, 1, 0, 1, 1, u"one"), trade(u"KEEP2", 1, 2, 2, 0, 2, 2, u"two")}),
            SQLITE_DONE);
  const std::string kept = allRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    ASSERT_EQ(insert({trade(c.text.c_str(), 1, 5, 5, 0, 5, 5, c.text.c_str())}), SQLITE_DONE);
    EXPECT_EQ(rowCount(), 3);
    const int32_t id = static_cast<int32_t>(queryInt("SELECT max(ID) FROM tblSaleBuyList"));
    if (c.storedAsGiven) {
      ASSERT_EQ(ResetSaleBuyTableStmt(), 0);
      HostTrade host;
      while (RetSaleBuyRec(&host.rec) == 0 && host.rec.ID != id) {
      }
      EXPECT_EQ(host.rec.ID, id);
      EXPECT_EQ(host.description.str(), c.text);
      ASSERT_EQ(ResetSaleBuyTableStmt(), 0);
    }
    SaleBuyRec update = trade(c.text.c_str(), 2, 6, 6, 0, 6, 6, c.text.c_str());
    update.ID = id;
    EXPECT_EQ(UpdateSaleBuyRec(update), SQLITE_DONE);
    EXPECT_EQ(queryInt("SELECT count(*) FROM tblSaleBuyList WHERE Volume == 6"), 1);
    ASSERT_EQ(DeleteSaleBuyRec(id), SQLITE_DONE);
    EXPECT_EQ(allRows(), kept);
  }
}

TEST_F(Trades, AHundredThousandTradesGoInOneCall) {
  const int32_t n = 100000;
  std::vector<std::u16string> symbols;
  for (int i = 0; i < 300; ++i) symbols.push_back(u"S" + talvexa::test::u16(std::to_string(i)));
  std::vector<SaleBuyRec> records;
  records.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    records.push_back(trade(symbols[static_cast<size_t>(i % 300)].c_str(), 1 + i % 2, 1 + i % 7, 10, 1, i, 1,
                            i % 3 == 0 ? u"note" : nullptr));
  }
  ASSERT_EQ(insert(records), SQLITE_DONE);
  EXPECT_EQ(rowCount(), n);
  EXPECT_EQ(queryInt("SELECT count(*) FROM tblSaleBuyList WHERE Description IS NOT NULL"), (n + 2) / 3);
  EXPECT_EQ(queryInt("SELECT sum(Volume) FROM tblSaleBuyList"), [&] {
    int64_t sum = 0;
    for (const SaleBuyRec& r : records) sum += r.Volume;
    return sum;
  }());
}

}  // namespace
