// The value rules: number texts for statements and copies into host buffers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "sql_text.h"
#include "comma_locale.h"
#include "talvexa_test.h"
#include "value_rules.h"

using talvexa::boundedCopy;
using talvexa::decimalInteger;
using talvexa::fixedDecimal;
using talvexa::hostCopy;

struct FixedCase {
  double value;
  int digits;
  const char* text;
};

TEST(FixedDecimal, WritesTheRoundedValueWithoutIntegerZero) {
  const FixedCase cases[] = {
      {-12.5, 2, "-12.50"},      {0.05, 2, ".05"},          {0.5, 2, ".50"},
      {123.456, 2, "123.46"},    {12.3456, 2, "12.35"},     {0, 2, ".00"},
      {1, 2, "1.00"},            {-0.05, 2, "-.05"},        {0.004, 2, ".00"},
      {0.0000001, 4, ".0000"},   {99.995, 2, "100.00"},     {1234.56785, 4, "1234.5678"},
      {1e15, 2, "1000000000000000.00"},
      // Exact ties round away from zero (the run-time's %f would give .12,
      // 2.62 and -.38 by rounding half to even).
      {0.125, 2, ".13"},         {2.625, 2, "2.63"},        {-0.375, 2, "-.38"},
      {0.5, 0 + 1, ".5"},        {0.25, 1, ".3"},           {1.00005, 4, "1.0001"},
      // Not a tie: 1.005 is stored as 1.00499999999999989...
      {1.005, 2, "1.00"},        {2.675, 2, "2.67"},
      {0.00005, 4, ".0001"},     {9.99999, 4, "10.0000"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(fixedDecimal(c.value, c.digits), c.text) << c.value << " with " << c.digits << " digits";
  }
}

TEST(FixedDecimal, LargeValuesAreWrittenInFull) {
  const std::string text = fixedDecimal(1e300, 2);
  EXPECT_EQ(text.size(), 301u + 3u);
  EXPECT_EQ(text.substr(0, 2), "10");
  EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

TEST(FixedDecimal, NonFiniteValuesAreNoNumbers) {
  // They make the statement fail to compile rather than store a wrong value.
  EXPECT_EQ(fixedDecimal(std::numeric_limits<double>::infinity(), 2), "inf");
  EXPECT_EQ(fixedDecimal(-std::numeric_limits<double>::infinity(), 2), "-inf");
  EXPECT_EQ(fixedDecimal(std::nan(""), 2).find("nan") != std::string::npos, true);
}

TEST(DecimalInteger, WritesSignedValues) {
  EXPECT_EQ(decimalInteger(0), "0");
  EXPECT_EQ(decimalInteger(-42), "-42");
  EXPECT_EQ(decimalInteger(1000000032767LL), "1000000032767");
  EXPECT_EQ(decimalInteger(INT64_MIN), "-9223372036854775808");
}

TEST(BoundedCopy, CutsAtCapacityAndNeverWritesPastIt) {
  char16_t buffer[8];
  for (char16_t& c : buffer) c = u'#';
  boundedCopy(buffer, 5, u"abcdefgh");
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(buffer[5], u'#');  // past the capacity: untouched

  boundedCopy(buffer, 5, u"abcd");
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  boundedCopy(buffer, 5, u"");
  EXPECT_EQ(std::u16string(buffer), u"");
  boundedCopy(nullptr, 5, u"abc");  // a null host pointer is never written through
  boundedCopy(buffer, 0, u"abc");
  EXPECT_EQ(buffer[0], 0);
}

TEST(HostCopy, CopiesWholeTextAndSkipsNullDestination) {
  char16_t buffer[32];
  hostCopy(buffer, u"whole text");
  EXPECT_EQ(std::u16string(buffer), u"whole text");
  hostCopy(nullptr, u"x");
  hostCopy(buffer, nullptr);
  EXPECT_EQ(std::u16string(buffer), u"");
}

TEST(SqlText, BindsTextsInsteadOfSplicingThem) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // A lone surrogate followed by a quote would escape a quoted literal.
  const char16_t hostile[] = {0xD800, u'\'', u' ', u'O', u'R', u' ', u'1', u'=', u'1', u' ', u'-', u'-', 0};
  talvexa::SqlText sql(u"SELECT ");
  sql.text(hostile) << u", " ;
  sql.textOrEmpty(nullptr) << u", ";
  sql.textOrNullWhenEmpty(u"") << u", ";
  sql.fixed(12.3456, 2) << u", ";
  sql.param(u"@n", int32_t{7});
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare16_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sql.bindAll(statement), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // The engine's UTF-16 reader pairs the lone surrogate with the quote (a
  // malformed text has no exact form), but the text stays one value: the
  // rest of the statement is untouched.
  EXPECT_EQ(sqlite3_column_type(statement, 0), SQLITE_TEXT);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(sqlite3_column_text16(statement, 0))).substr(2),
            std::u16string(u" OR 1=1 --"));
  EXPECT_EQ(sqlite3_column_type(statement, 1), SQLITE_TEXT);
  EXPECT_EQ(sqlite3_column_bytes(statement, 1), 0);
  EXPECT_EQ(sqlite3_column_type(statement, 2), SQLITE_NULL);
  EXPECT_DOUBLE_EQ(sqlite3_column_double(statement, 3), 12.35);
  EXPECT_EQ(sqlite3_column_int(statement, 4), 7);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A host may set a C locale whose decimal separator is a comma; statement
// texts must still carry points.
TEST(NumberTexts, KeepThePointUnderACommaLocale) {
  const talvexa::test::CommaLocale comma;
  if (!comma.reason().empty()) GTEST_SKIP() << comma.reason();
  EXPECT_EQ(fixedDecimal(12.5, 2), "12.50");
  EXPECT_EQ(fixedDecimal(0.125, 2), ".13");
  EXPECT_EQ(talvexa::formatNumber('g', 15, 12345.25), "12345.25");
  EXPECT_EQ(talvexa::formatNumber('g', 6, 0.00001), "1e-05");
  EXPECT_EQ(talvexa::formatNumber('f', 6, 0.09), "0.090000");
}
