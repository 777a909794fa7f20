// CreateStructure, UpdateStructure and UpdateTablesData: each reads a script
// file of the current directory whole and runs it in one execute call.
#include "schema_scripts.h"

#include <cstdio>
#include <memory>

#include "globals.h"
#include "guard.h"
#include "talvexa_core.h"

namespace talvexa {

namespace {

constexpr const char* kSchemaScript = "Talvex.NoData.sql";
constexpr const char* kDataScript = "Talvex.Data.sql";

// Runs a whole script; the engine stops at the first failing statement and
// answers its code. Statements before it stay done.
int runScript(const std::string& script) {
  char* error = nullptr;
  const int rc = sqlite3_exec(g_pDataBase->connection(), script.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  return rc;
}

// Reads and runs one script: the engine's answer, or 1 when the file
// cannot be read.
int32_t runScriptFile(const char* fileName) {
  std::string script;
  try {
    ReadSqlCommandFile(script, fileName);
  } catch (const TalvexError& e) {
    return e.code();
  }
  return runScript(script);
}

// Closes the script file on every way out of the reader, an exception included.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string& ReadSqlCommandFile(std::string& text, const char* fileName) {
  // Binary mode and our own line-end rule, so that the text is the same on
  // every platform.
  std::unique_ptr<std::FILE, FileCloser> file(fileName != nullptr ? std::fopen(fileName, "rb") : nullptr);
  if (file == nullptr) throw TalvexError(1, "Can not open sql command file.");
  const size_t start = text.size();
  char piece[99];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, file.get())) > 0) text.append(piece, n);
  // fread answers 0 at the end and on a read error alike (a directory opens
  // on some platforms and fails at its first read): a script read in part
  // must not run as if it were whole.
  if (std::ferror(file.get()) != 0) {
    text.resize(start);
    throw TalvexError(1, "Can not open sql command file.");
  }
  file.reset();
  // Text mode: CR LF reads as LF, and a Ctrl-Z (which editors of old put
  // at the end of a file) ends the text.
  size_t out = start;
  for (size_t in = start; in < text.size(); ++in) {
    if (text[in] == '\x1a') break;
    if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  text.resize(out);
  return text;
}

}  // namespace talvexa

using talvexa::guarded;

TALVEXA_API int32_t TALVEXA_CALL CreateStructure(void) {
  return guarded<int32_t>(1, []() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    int32_t rc;
    try {
      std::string script;
      talvexa::ReadSqlCommandFile(script, talvexa::kSchemaScript);
      talvexa::runScript(script);  // its answer is not looked at: the tables may exist
      script.clear();
      talvexa::ReadSqlCommandFile(script, talvexa::kDataScript);
      rc = talvexa::runScript(script);
    } catch (...) {
      rc = 1;  // a script file that cannot be read, or memory exhausted
    }
    if (rc != SQLITE_OK) talvexa::closeLibrary();
    return rc;
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateStructure(const char* zVersion) {
  return guarded<int32_t>(1, [&]() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    g_pDataBase->FinalizeStatements();
    // "Talvex.NoData.##.sql" with the first two characters of the version in
    // place of "##"; a one-character version ends the name after it.
    char name[] = "Talvex.NoData.##.sql";
    if (zVersion == nullptr || zVersion[0] == 0) return 1;
    name[14] = zVersion[0];
    name[15] = zVersion[1];
    return talvexa::runScriptFile(name);
  });
}

TALVEXA_API int32_t TALVEXA_CALL UpdateTablesData(void) {
  return guarded<int32_t>(1, []() -> int32_t {
    if (g_pDataBase == nullptr) return -1;
    g_pDataBase->FinalizeStatements();
    return talvexa::runScriptFile(talvexa::kDataScript);
  });
}
