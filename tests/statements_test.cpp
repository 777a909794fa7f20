// Account statements of a period: the labelled rows and the seven summary
// rows, over cash transactions and trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "globals.h"
#include "statements.h"
#include "talvexa_test.h"
#include "value_rules.h"

namespace {

using talvexa::test::TextBuffer;

// The labels, letter by letter: Arabic yeh (U+064A), the final alef maksura
// (U+0649) of "bought", the Farsi yeh (U+06CC) of "received" and the Arabic
// kaf (U+0643) of "commission".
const std::u16string kDeposit = u"\u0648\u0627\u0631\u064A\u0632 \u0648\u062C\u0647: ";
const std::u16string kWithdrawal = u"\u0628\u0631\u062F\u0627\u0634\u062A \u0648\u062C\u0647: ";
const std::u16string kBuy = u"\u062E\u0631\u064A\u062F ";
const std::u16string kSale = u"\u0641\u0631\u0648\u0634 ";
const std::u16string kSharesOf = u" \u0633\u0647\u0645 \u0627\u0632 ";
const std::u16string kAtPrice = u" \u0628\u0647 \u0642\u064A\u0645\u062A ";
// The order is that of the summary's rows: SummaryGivesSevenRowsOfThePeriod and
// EmptyPeriodGivesNoRowsAndASummaryOfZeros pair label i with row i, so moving an entry breaks
// both.
const std::u16string kSummaryLabels[7] = {
    u"\u0645\u0628\u0627\u0644\u063A \u0648\u0627\u0631\u064A\u0632 \u0634\u062F\u0647 \u0628\u0647 \u062D\u0633\u0627\u0628",
    u"\u0633\u0647\u0627\u0645 \u062E\u0631\u064A\u062F\u0627\u0631\u0649 \u0634\u062F\u0647",
    u"\u0643\u0627\u0631\u0645\u0632\u062F \u0633\u0647\u0627\u0645 \u062E\u0631\u064A\u062F\u0627\u0631\u0649 \u0634\u062F\u0647",
    u"\u0633\u0647\u0627\u0645 \u0641\u0631\u0648\u062E\u062A\u0647 \u0634\u062F\u0647",
    u"\u0643\u0627\u0631\u0645\u0632\u062F \u0633\u0647\u0627\u0645 \u0641\u0631\u0648\u062E\u062A\u0647 \u0634\u062F\u0647",
    u"\u0645\u0628\u0627\u0644\u063A \u0628\u0631\u062F\u0627\u0634\u062A \u0634\u062F\u0647 \u0627\u0632 \u062D\u0633\u0627\u0628",
    u"\u0633\u0648\u062F \u0633\u0647\u0627\u0645 \u062F\u0631\u06CC\u0627\u0641\u062A \u0634\u062F\u0647",
};

// The part of a TransactionRec that a statement row fills. The label is an owned string because
// walk() makes a new text buffer for each row.
struct StatementRow {
  double date;
  double debtor;
  double creditor;
  std::u16string label;
};

// Comparing doubles exactly works because the amounts and days in these tests are small whole
// numbers, which a double holds without rounding.
bool operator==(const StatementRow& a, const StatementRow& b) {
  return a.date == b.date && a.debtor == b.debtor && a.creditor == b.creditor && a.label == b.label;
}

// GoogleTest picks this up when a comparison fails; the label is turned into UTF-8 because a char
// stream does not print UTF-16 text.
std::ostream& operator<<(std::ostream& out, const StatementRow& r) {
  return out << "(" << r.date << ", " << r.debtor << ", " << r.creditor << ", " << talvexa::test::utf8(r.label)
             << ")";
}

using RetFunction = int32_t (*)(TransactionRec*, double, double);
using ResetFunction = int32_t (*)();

// Every row of one cursor over a period, from a reset to the end.
std::vector<StatementRow> walk(RetFunction ret, ResetFunction reset, double from, double to) {
  std::vector<StatementRow> rows;
  // The period is taken only on the first call after a reset, so a cursor left part-way would
  // otherwise go on with its former dates.
  EXPECT_EQ(reset(), 0);
  for (;;) {
    // A fresh buffer per row: a label the cursor failed to write shows as <untouched> instead of
    // repeating the label of the row before.
    TextBuffer<talvexa::kStatementDescriptionLength> label(u"<untouched>");
    // -7 and -8 are marks in Index and AccountID; the checks below prove that the cursor leaves
    // both fields as the caller set them.
    TransactionRec r{-7, -8, 0, 0, 0, label.data};
    const int32_t rc = ret(&r, from, to);
    if (rc != 0) {
      // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
      // return its rows.
      EXPECT_EQ(rc, SQLITE_DONE);
      break;
    }
    EXPECT_EQ(r.Index, -7);
    EXPECT_EQ(r.AccountID, -8);
    rows.push_back({r.Date, r.Debtor, r.Creditor, label.str()});
  }
  EXPECT_EQ(reset(), 0);
  return rows;
}

size_t count(const std::u16string& text, char16_t letter) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), letter));
}

TEST(StatementQueries, HaveTheirLengthsAndLetters) {
  const std::u16string invoice = talvexa::kInvoiceQuery;
  const std::u16string summary = talvexa::kSummaryInvoiceQuery;
  EXPECT_EQ(invoice.size(), 870u);
  EXPECT_EQ(summary.size(), 1534u);
  // The 22 characters are "Priority," (9), a blank, "Description" (11) and the closing blank.
  EXPECT_EQ(summary.substr(summary.size() - 22), u"Priority, Description ");  // one blank at the end

  // The quotes belong to the search, so the blanks at the ends of a label must match as well, not
  // just its words.
  for (const std::u16string& label : {kDeposit, kWithdrawal, kBuy, kSale, kSharesOf, kAtPrice}) {
    EXPECT_NE(invoice.find(u"'" + label + u"'"), std::u16string::npos) << talvexa::test::utf8(label);
  }
  for (const std::u16string& label : kSummaryLabels) {
    EXPECT_NE(summary.find(u"'" + label + u"'"), std::u16string::npos) << talvexa::test::utf8(label);
  }
  // The letters that look alike and differ in code: only where the labels
  // above hold them, and the Farsi kaf (U+06A9) nowhere.
  EXPECT_EQ(count(invoice, u'\u0649') + count(invoice, u'\u06CC') + count(invoice, u'\u0643'), 0u);
  // Twice for the "bought" of labels 1 and 2; below, the Farsi yeh comes once, in label 6, and the
  // Arabic kaf twice, in labels 2 and 4.
  EXPECT_EQ(count(summary, u'\u0649'), 2u);
  EXPECT_EQ(count(summary, u'\u06CC'), 1u);
  EXPECT_EQ(count(summary, u'\u0643'), 2u);
  EXPECT_EQ(count(invoice + summary, u'\u06A9'), 0u);
}

class Statements : public talvexa::test::DatabaseTest {
 protected:
  // One account's period from day 10 to day 15, with entries on both
  // sides of it.
  void addPeriod() {
    // Days 9 and 50 lie outside the period. The NULL description must still give a label, and the
    // entry of day 15 has both amounts, so it counts on both sides.
    exec("INSERT INTO tblTransaction (AccountID, [Date], Description, Debtor, Creditor) VALUES "
         "(1, 10, 'a', 0, 500), (1, 12, NULL, 200, 0), (1, 15, 'b', 30, 40), (1, 9, 'before', 0, 1), "
         "(1, 50, 'after', 0, 9)");
    // Types 1, 2, 3 and 5 each have a trade inside the period; the buy of day 60 lies outside it.
    exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) "
         "VALUES ('X', 1, 10, 100, 5, 12, 1), ('X', 2, 4, 120, 2, 15, 1), ('Y', 3, 2, 50, 0, 13, 1), "
         "('Y', 5, 10, 3, 0, 14, 1), ('X', 1, 1, 1, 1, 60, 1)");
  }
};

TEST_F(Statements, RowsOfAPeriodInDateThenPriorityOrder) {
  addPeriod();
  // A buy costs its commission on top, 10 * 100 + 5 = 1005, and a sale is paid less it, 4 * 120 -
  // 2 = 478. Trades of types 3 and 5 give no row here. Within a day the order is deposit, buy,
  // sale, withdrawal. The price prints as a real number, "100.0", the volume as a whole one.
  const std::vector<StatementRow> expected = {
      {10, 0, 500, kDeposit + u"a"},
      {12, 1005, 0, kBuy + u"10" + kSharesOf + u"X" + kAtPrice + u"100.0"},
      {12, 200, 0, kWithdrawal},
      {15, 0, 40, kDeposit + u"b"},  // both amounts: a deposit and a withdrawal
      {15, 0, 478, kSale + u"4" + kSharesOf + u"X" + kAtPrice + u"120.0"},
      {15, 30, 0, kWithdrawal + u"b"},
  };
  EXPECT_EQ(walk(RetInvoiceRec, ResetInvoiceStmt, 10, 15), expected);
}

TEST_F(Statements, SummaryGivesSevenRowsOfThePeriod) {
  addPeriod();
  // Each date is the latest among the entries summed. Deposits are 500 + 40, with the 30 of day 15
  // as debtor; withdrawals are 200 + 30, with its 40 as creditor. Bought is 10 * 100 + 2 * 50 =
  // 1100, without commission, and payouts are 10 * 3 = 30. The commission of buys keeps day 12, so
  // the type 3 trade of day 13 is not in it.
  const std::vector<StatementRow> expected = {
      {15, 30, 540, kSummaryLabels[0]},  // deposits
      {13, 1100, 0, kSummaryLabels[1]},  // bought: types 1, 3 and 4
      {12, 5, 0, kSummaryLabels[2]},     // commission of buys
      {15, 0, 480, kSummaryLabels[3]},   // sold
      {15, 2, 0, kSummaryLabels[4]},     // commission of sales
      {15, 230, 40, kSummaryLabels[5]},  // withdrawals
      {14, 0, 30, kSummaryLabels[6]},    // payouts received
  };
  EXPECT_EQ(walk(RetSummaryInvoiceRec, ResetSummaryInvoiceStmt, 10, 15), expected);
}

TEST_F(Statements, EmptyPeriodGivesNoRowsAndASummaryOfZeros) {
  addPeriod();
  EXPECT_TRUE(walk(RetInvoiceRec, ResetInvoiceStmt, 100, 200).empty());
  const std::vector<StatementRow> rows = walk(RetSummaryInvoiceRec, ResetSummaryInvoiceStmt, 100, 200);
  // Stops the test here on a wrong count, as the loop indexes kSummaryLabels with the row number.
  ASSERT_EQ(rows.size(), 7u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], (StatementRow{0, 0, 0, kSummaryLabels[i]})) << "row " << i;
  }
}

TEST_F(Statements, DatesCountOnlyOnTheFirstCallAfterAReset) {
  addPeriod();
  const struct {
    RetFunction ret;
    ResetFunction reset;
    // Day 10 holds one deposit, so the statement has one row, while the summary has seven for any
    // period.
    size_t rowsOfDayTen;
  } cursors[] = {{RetInvoiceRec, ResetInvoiceStmt, 1}, {RetSummaryInvoiceRec, ResetSummaryInvoiceStmt, 7}};
  for (const auto& c : cursors) {
    TransactionRec r{};
    ASSERT_EQ(c.ret(&r, 10, 10), 0);
    const double firstCreditor = r.Creditor;
    // Holds for both cursors: the deposit is the statement's only row, and the summary's first row
    // sums the deposits.
    EXPECT_EQ(firstCreditor, 500);
    int32_t rc = 0;
    // Starts at 1 for the row already fetched above.
    size_t delivered = 1;
    while ((rc = c.ret(&r, 0, 100)) == 0) ++delivered;  // the new dates are ignored
    EXPECT_EQ(rc, SQLITE_DONE);
    EXPECT_EQ(delivered, c.rowsOfDayTen);
    ASSERT_EQ(c.ret(&r, 0, 100), 0);  // the first row again, of day 10
    EXPECT_EQ(r.Creditor, firstCreditor);

    ASSERT_EQ(c.reset(), 0);
    ASSERT_EQ(c.ret(&r, 0, 100), 0);  // after a reset the new dates count
    // With days 0 to 100 the statement begins with the deposit of day 9, creditor 1, and the
    // summary's deposits come to 1 + 500 + 40 + 9 = 550; neither is 500.
    EXPECT_NE(r.Creditor, firstCreditor);
    ASSERT_EQ(c.reset(), 0);
  }
}

TEST_F(Statements, LongDescriptionIsCutToTheBuffer) {
  exec("INSERT INTO tblTransaction (AccountID, [Date], Description, Debtor, Creditor) VALUES "
       "(1, 10, '" + std::string(200, 'z') + "', 0, 5)");
  constexpr size_t n = talvexa::kStatementDescriptionLength;
  // The 16 extra characters stand behind the length the cursor may fill, to show any write past
  // it.
  char16_t buffer[n + 16];
  std::fill(std::begin(buffer), std::end(buffer), u'q');
  TransactionRec r{};
  r.Description = buffer;
  ASSERT_EQ(RetInvoiceRec(&r, 0, 100), 0);
  const std::u16string copied(buffer);
  // The copy ends at the first zero, so this size means the terminator sits in the last place, n -
  // 1. The whole label would have 211 characters, 11 of kDeposit and 200 of z.
  ASSERT_EQ(copied.size(), n - 1);
  EXPECT_EQ(copied, kDeposit + std::u16string(n - 1 - kDeposit.size(), u'z'));
  EXPECT_TRUE(std::all_of(buffer + n, std::end(buffer), [](char16_t c) { return c == u'q'; }));
}

TEST_F(Statements, NullLabelOrNullBufferLeavesTheBufferAlone) {
  exec("INSERT INTO tblSaleBuyList (Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID) "
       "VALUES (NULL, 1, 10, 100, 5, 12, 1), ('X', 2, 4, 120, 2, 13, 1)");
  TextBuffer<talvexa::kStatementDescriptionLength> label;
  TransactionRec r{};
  r.Description = label.data;
  ASSERT_EQ(RetInvoiceRec(&r, 0, 100), 0);
  // The row is still delivered with its amount, 10 * 100 + 5, though its label is NULL.
  EXPECT_EQ(r.Debtor, 1005);
  EXPECT_EQ(label.str(), u"untouched");  // no symbol: no label
  r.Description = nullptr;
  ASSERT_EQ(RetInvoiceRec(&r, 0, 100), 0);  // never written through
  // 4 * 120 - 2: the second trade, so the call without a buffer moved on and filled the amounts.
  EXPECT_EQ(r.Creditor, 478);
}

TEST_F(Statements, WithoutAConnectionBothCursorsAnswerMinusOne) {
  ASSERT_EQ(OpenDb("no/such/folder/test.db", nullptr, 0, false), 0);  // a database object without a connection
  TransactionRec r{};
  EXPECT_EQ(RetInvoiceRec(&r, 0, 100), -1);
  EXPECT_EQ(RetSummaryInvoiceRec(&r, 0, 100), -1);
  // A reset with nothing to reset is no error, unlike a fetch.
  EXPECT_EQ(ResetInvoiceStmt(), 0);
  EXPECT_EQ(ResetSummaryInvoiceStmt(), 0);
}

TEST_F(Statements, NoDatabaseObjectOrNoRecordAnswersMinusOne) {
  addPeriod();
  // The database is open here, so the missing record alone causes the -1.
  EXPECT_EQ(RetInvoiceRec(nullptr, 0, 100), -1);
  EXPECT_EQ(RetSummaryInvoiceRec(nullptr, 0, 100), -1);
  CloseDB();
  TransactionRec r{};
  EXPECT_EQ(ResetInvoiceStmt(), 0);
  EXPECT_EQ(ResetSummaryInvoiceStmt(), 0);
  EXPECT_EQ(RetInvoiceRec(&r, 0, 100), -1);
  EXPECT_EQ(RetSummaryInvoiceRec(&r, 0, 100), -1);
  // Neither CloseDB nor the refused calls after it leave a cursor behind.
  EXPECT_EQ(g_pInvoice, nullptr);
  EXPECT_EQ(g_pSummaryInvoice, nullptr);
}

}  // namespace
