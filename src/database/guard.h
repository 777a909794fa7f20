// The one guard around every exported body: no exception reaches the host.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace talvexa {

// A failure raised inside the library, carrying the result code that the
// export answers for it.
class TalvexError : public std::runtime_error {
 public:
  TalvexError(int32_t code, const char* message) : std::runtime_error(message), m_code(code) {}
  int32_t code() const noexcept { return m_code; }

 private:
  int32_t m_code;
};

// Runs an export's body; any exception that escapes it (memory exhausted
// while a statement is built, above all) becomes the export's failure answer.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// What a record function answers when memory runs out while it works.
constexpr int32_t kOutOfMemory = 7;  // SQLITE_NOMEM

}  // namespace talvexa
