// The SQL script files that create, fill and upgrade the schema.
#pragma once

#include <string>

namespace talvexa {

// Reads the named file (relative to the current directory) whole, in text
// mode (a carriage return before a line feed is dropped, a Ctrl-Z ends the
// file), and appends its
// bytes to `text`, which it returns. Raises TalvexError with the answer 1
// ("Can not open sql command file.") when the file cannot be opened.
std::string& ReadSqlCommandFile(std::string& text, const char* fileName);

}  // namespace talvexa
