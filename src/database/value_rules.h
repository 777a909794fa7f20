// The value rules shared by every record family: how numbers are written into
// statement texts, and how texts are copied into the host's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace talvexa {

// Fixed-decimal text with `digits` fraction digits: rounded half away from
// zero on the exact value of the double, a minus sign for a negative value,
// and no integer digits below 1 (0.05 -> ".05", -12.5 -> "-12.50").
std::string fixedDecimal(double value, int digits);

// The C run-time's %.<precision>f or %.<precision>g text of a double
// (conversion 'f' or 'g'), of any length, always with a point as the decimal
// separator whatever the host's C locale says: statement texts must parse
// the same in every host.
std::string formatNumber(char conversion, int precision, double value);

// A number text with a point as the decimal separator (as the engine and
// formatNumber write them) read as strtod reads it in the C locale, whatever
// the host's C locale says.
double readNumber(const char* text);

// Decimal integer text: base 10, a leading minus when negative.
std::string decimalInteger(int64_t value);

// The same texts widened for UTF-16 statements (they are ASCII).
std::u16string widen(const std::string& ascii);

// Length of a zero-terminated UTF-16 text; 0 for a null pointer.
size_t textLength(const char16_t* text);

// Bounded copy into a host buffer of `capacity` characters (terminator
// included): a longer text is cut to capacity - 1 characters. A null
// destination or a capacity below 1 writes nothing.
void boundedCopy(char16_t* destination, size_t capacity, const char16_t* source);

// Copy into a host buffer sized by the host: the whole text and its
// terminator. A null destination writes nothing.
void hostCopy(char16_t* destination, const char16_t* source);

// Column readers over the two copy rules. A NULL column leaves the host's
// buffer as it was; both answer whether the column held a text.
bool copyColumnBounded(sqlite3_stmt* statement, int column, char16_t* destination, size_t capacity);
bool copyColumnWhole(sqlite3_stmt* statement, int column, char16_t* destination);

}  // namespace talvexa
