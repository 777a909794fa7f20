/*
 * Builds statement text and a parallel list of values, one appended for each placeholder written,
 * which bindAll later hands to the prepared statement by position.
 */
#include "sql_text.h"

#include "sqlite3.h"

namespace talvexa {

SqlText& SqlText::text(const char16_t* value) {
  m_text.push_back(u'?');
  if (value == nullptr) {
    m_bound.push_back({Kind::Null, {}, 0, 0});
  } else {
    m_bound.push_back({Kind::Text, std::u16string(value), 0, 0});
  }
  return *this;
}

SqlText& SqlText::ownedText(std::u16string value) {
  m_text.push_back(u'?');
  m_bound.push_back({Kind::Text, std::move(value), 0, 0});
  return *this;
}

SqlText& SqlText::param(std::u16string_view name, int32_t value) {
  // Repeating a name would add a second value while SQLite keeps one number for both uses,
  // shifting every later binding by one.
  m_text.append(name);
  m_bound.push_back({Kind::Int, {}, value, 0});
  return *this;
}

SqlText& SqlText::param(std::u16string_view name, double value) {
  m_text.append(name);
  m_bound.push_back({Kind::Double, {}, 0, value});
  return *this;
}

int SqlText::bindAll(sqlite3_stmt* statement) const {
  int first = SQLITE_OK;
  int index = 1;
  for (const Bound& b : m_bound) {
    int rc = SQLITE_OK;
    switch (b.kind) {
      case Kind::Null: rc = sqlite3_bind_null(statement, index); break;
      case Kind::Text:
        // The length is in bytes, so three UTF-16 units pass 6. SQLITE_TRANSIENT makes the engine
        // copy the text, so this object may go before the statement does.
        rc = sqlite3_bind_text16(statement, index, b.text.data(),
                                 static_cast<int>(b.text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        break;
      case Kind::Int: rc = sqlite3_bind_int(statement, index, b.i); break;
      case Kind::Double: rc = sqlite3_bind_double(statement, index, b.d); break;
    }
    // A failed bind does not stop the loop; later values are still bound and the earliest error is
    // kept.
    if (first == SQLITE_OK) first = rc;
    ++index;
  }
  return first;
}

}  // namespace talvexa
