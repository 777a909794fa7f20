// A statement text under construction together with the values bound to its
// parameters. Texts from the host or from stored data never enter the text
// itself: each becomes a parameter, bound exactly as given. Numbers are
// written into the text by the value rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "value_rules.h"

struct sqlite3_stmt;

namespace talvexa {

class SqlText {
 public:
  SqlText() = default;
  explicit SqlText(std::u16string_view start) : m_text(start) {}

  // Fixed statement text.
  SqlText& operator<<(std::u16string_view sql) {
    m_text.append(sql);
    return *this;
  }

  // Numbers written into the text.
  SqlText& integer(int64_t value) { return *this << widen(decimalInteger(value)); }
  SqlText& fixed(double value, int digits) { return *this << widen(fixedDecimal(value, digits)); }
  SqlText& number(const std::string& numberText) { return *this << widen(numberText); }

  // A text parameter ("?"), bound as the given text; a null pointer binds
  // SQL NULL. The text is copied, so the pointer need only live for this call.
  SqlText& text(const char16_t* value);
  // The same with a null pointer standing for the empty text.
  SqlText& textOrEmpty(const char16_t* value) { return text(value != nullptr ? value : u""); }
  // The same with a null pointer or an empty text standing for SQL NULL.
  SqlText& textOrNullWhenEmpty(const char16_t* value) {
    return text(value != nullptr && value[0] != 0 ? value : nullptr);
  }
  // A text made here (a LIKE pattern, say).
  SqlText& ownedText(std::u16string value);

  // A named parameter such as @ID, bound to a number. Parameters are
  // numbered in the order they first appear, so each name is used once.
  SqlText& param(std::u16string_view name, int32_t value);
  SqlText& param(std::u16string_view name, double value);

  // The rows of a multi-row VALUES list, "(...), (...)", one per record in
  // array order; row(*this, record) writes the values between the parentheses.
  template <class Record, class Row>
  SqlText& valueRows(const Record* records, int32_t count, Row&& row) {
    for (int32_t i = 0; i < count; ++i) {
      *this << (i == 0 ? u"(" : u", (");
      row(*this, records[i]);
      *this << u")";
    }
    return *this;
  }

  const char16_t* c_str() const { return m_text.c_str(); }
  const std::u16string& str() const { return m_text; }

  // Binds every parameter by position; answers the first non-zero bind result.
  int bindAll(sqlite3_stmt* statement) const;

 private:
  enum class Kind { Null, Text, Int, Double };
  struct Bound {
    Kind kind;
    std::u16string text;
    int32_t i = 0;
    double d = 0;
  };
  std::u16string m_text;
  std::vector<Bound> m_bound;
};

}  // namespace talvexa
