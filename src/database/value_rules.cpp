#include "value_rules.h"

#include <cmath>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlite3.h"

namespace talvexa {

namespace {

// Adds one unit in the last place to a text of decimal digits (with one
// point somewhere), carrying to the left.
void incrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string fixedDecimal(double value, int digits) {
  if (digits < 1) digits = 1;
  if (!std::isfinite(value)) return formatNumber('f', digits, value);
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  std::string text;
  // The run-time's %f rounds the exact value half to even. The two rules
  // differ only on an exact tie, which needs the value to have at most
  // digits + 1 binary fraction places; then %.(digits+1)f is exact and the
  // tie is rounded away from zero by hand.
  const double scaled = std::ldexp(magnitude, digits + 1);
  if (scaled == std::floor(scaled)) {
    text = formatNumber('f', digits + 1, magnitude);
    const char dropped = text.back();
    text.pop_back();
    if (dropped >= '5') incrementDigits(text);
  } else {
    text = formatNumber('f', digits, magnitude);
  }
  // A magnitude below 1 has no integer digits: "0.05" is written ".05".
  if (text.size() >= 2 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return negative ? "-" + text : text;
}

std::string formatNumber(char conversion, int precision, double value) {
  const char* format = conversion == 'g' ? "%.*g" : "%.*f";
  char small[64];
  std::string text;
  const int n = std::snprintf(small, sizeof small, format, precision, value);
  if (n < 0) return text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> large(static_cast<size_t>(n) + 1);
    std::snprintf(large.data(), large.size(), format, precision, value);
    text.assign(large.data(), static_cast<size_t>(n));
  }
  // A host may have set a C locale whose decimal separator is not a point.
  const char* point = std::localeconv()->decimal_point;
  if (point != nullptr && !(point[0] == '.' && point[1] == 0)) {
    const size_t at = point[0] != 0 ? text.find(point) : std::string::npos;
    if (at != std::string::npos) text.replace(at, std::strlen(point), ".");
  }
  return text;
}

double readNumber(const char* text) {
  // strtod takes the separator of the host's C locale: the point is given
  // to it as that separator.
  const char* point = std::localeconv()->decimal_point;
  if (point == nullptr || point[0] == 0 || std::strcmp(point, ".") == 0) return std::strtod(text, nullptr);
  std::string local(text);
  const size_t at = local.find('.');
  if (at != std::string::npos) local.replace(at, 1, point);
  return std::strtod(local.c_str(), nullptr);
}

std::string decimalInteger(int64_t value) {
  char buffer[24];
  int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return std::string(buffer, static_cast<size_t>(n));
}

std::u16string widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

size_t textLength(const char16_t* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void boundedCopy(char16_t* destination, size_t capacity, const char16_t* source) {
  if (destination == nullptr || capacity == 0) return;
  size_t n = 0;
  if (source != nullptr) {
    while (n + 1 < capacity && source[n] != 0) ++n;
    std::memcpy(destination, source, n * sizeof(char16_t));
  }
  destination[n] = 0;
}

void hostCopy(char16_t* destination, const char16_t* source) {
  if (destination == nullptr) return;
  const size_t n = textLength(source);
  if (n > 0) std::memcpy(destination, source, n * sizeof(char16_t));
  destination[n] = 0;
}

bool copyColumnBounded(sqlite3_stmt* statement, int column, char16_t* destination, size_t capacity) {
  const void* text = sqlite3_column_text16(statement, column);
  if (text == nullptr) return false;
  boundedCopy(destination, capacity, static_cast<const char16_t*>(text));
  return true;
}

bool copyColumnWhole(sqlite3_stmt* statement, int column, char16_t* destination) {
  const void* text = sqlite3_column_text16(statement, column);
  if (text == nullptr) return false;
  hostCopy(destination, static_cast<const char16_t*>(text));
  return true;
}

}  // namespace talvexa
