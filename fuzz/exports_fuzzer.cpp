// libFuzzer harness over every export of the library.
//
// Each input is read front to back as a variant byte (plain, keyed, or keyed
// with a write-ahead log) and then a sequence of operations: an operation
// byte picks an export, the bytes after it its arguments. The arguments are
// hostile on purpose: texts with quotes, lone surrogates, LIKE wildcards,
// embedded zeros and thousands of characters; NaN, infinities, huge and
// negative dates, counts and identifiers; capacities below and above the
// rows; null pointers wherever an export accepts them; wrong key bytes.
//
// Every host buffer is a heap block of exactly its size, so AddressSanitizer
// sees a write one character past it. Buffers that the host sizes for the
// longest stored text are made for the longest text this harness stores.
//
// Each input starts from a copy of a database built once from the shipped
// scripts (CreateStructure in a scratch folder) and filled with a few rows of
// every family. After the input the library is closed and the file must
// open under the key it holds now (the harness follows ChangeDbPass) and
// pass PRAGMA integrity_check, and the engine must hold no more memory than
// before: a lost or corrupted file or a leak is a finding like a crash.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "globals.h"
#include "sqlite3.h"
#include "talvexa_core.h"

extern "C" int sqlite3_key(sqlite3* db, const void* pKey, int nKey);

namespace {

namespace fs = std::filesystem;

// The longest text the harness hands to the library, in characters. Host
// buffers that the host sizes (names, descriptions, holdings symbols) are made
// one character larger: no stored text is longer.
constexpr size_t kMaxText = 2048;
constexpr size_t kHostChars = kMaxText + 1;
// Bounded host buffers, as the header gives them.
constexpr size_t kSymbolChars = 18;
constexpr size_t kDescriptionChars = 128;
constexpr size_t kStatementChars = 127;
// The schema version is "01"; "N/A" is written without a database.
constexpr size_t kVersionBytes = 4;
// Operations per input, records per insert, entries per array.
constexpr int kMaxOperations = 24;
constexpr int kMaxRecords = 12;
constexpr int kMaxCapacity = 40;

const char* const kWorkFile = "work.db";

// ---- reading the input ------------------------------------------------------

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool empty() const { return m_p >= m_end; }
  uint8_t byte() { return m_p < m_end ? *m_p++ : 0; }
  template <class T>
  T raw() {
    uint8_t bytes[sizeof(T)];
    for (uint8_t& b : bytes) b = byte();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // A number below n (n at most 256).
  size_t below(size_t n) { return byte() % n; }
  // True in `k` cases out of 16.
  bool chance(int k) { return (byte() & 15) < k; }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

int32_t integer(Input& in) {
  static const int32_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, 100, 40000, 1000000,
                                    std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max() - 1};
  const uint8_t pick = in.byte();
  if (pick < 224) return kValues[pick % std::size(kValues)];
  return in.raw<int32_t>();
}

int64_t instrumentCode(Input& in) {
  static const int64_t kValues[] = {0, 1, -1, 1001, 1002, 1000000000000, 1000000032767,
                                    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  const uint8_t pick = in.byte();
  if (pick < 224) return kValues[pick % std::size(kValues)];
  return in.raw<int64_t>();
}

double number(Input& in) {
  static const double kValues[] = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   0.005,
                                   12.345,
                                   40000.0,
                                   40003.0,
                                   40010.5,
                                   40030.0,
                                   99999.9,
                                   -99999.9,
                                   1e15,
                                   1e19,
                                   1e308,
                                   -1e308,
                                   4.9e-324,
                                   2147483648.0,
                                   -2147483649.0,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
  const uint8_t pick = in.byte();
  if (pick < 224) return kValues[pick % std::size(kValues)];
  return in.raw<double>();
}

// ---- host texts and buffers -------------------------------------------------

// A zero-terminated UTF-16 text of the host, or a null pointer: a heap block
// of exactly its characters and the terminator.
class HostText {
 public:
  HostText() = default;
  explicit HostText(const std::u16string& text) : m_chars(std::make_unique<char16_t[]>(text.size() + 1)) {
    std::memcpy(m_chars.get(), text.data(), text.size() * sizeof(char16_t));
  }
  // An output buffer of `capacity` characters holding a marker text.
  static HostText buffer(size_t capacity) {
    HostText b;
    b.m_chars = std::make_unique<char16_t[]>(capacity);
    for (size_t i = 0; i + 1 < capacity && i < 7; ++i) b.m_chars[i] = u'#';
    return b;
  }
  char16_t* get() const { return m_chars.get(); }

 private:
  std::unique_ptr<char16_t[]> m_chars;
};

// Owns every text and buffer of one call.
class Texts {
 public:
  char16_t* keep(HostText text) {
    m_kept.push_back(std::move(text));
    return m_kept.back().get();
  }
  // An input text: null, a hostile word or two, raw code units, a very long
  // text, or one with a zero inside (the library sees what comes before it).
  char16_t* text(Input& in) {
    static const std::u16string kWords[] = {
        u"",
        u"SYM1",
        u"SYM2",
        u"SYM3",
        u"SYM4",
        u"'",
        u"''",
        u"' OR 1=1 --",
        u"\xD800' OR 1=1 --",
        u"\xD800",
        u"\xDC00",
        u"\xDBFF\xDBFF'",
        u"%",
        u"_",
        u"%_%",
        u"S%",
        u"\"",
        u"\\",
        u"'); DROP TABLE tblCompanies; --",
        u"\u0633\u0648\u062F SYM1",
        u"NULL",
        u"-1",
        u"12",
        u"9223372036854775808",
        u"1e308",
        u"Company One",
    };
    switch (in.below(8)) {
      case 0:
        return nullptr;
      case 1:
      case 2:
        return keep(HostText(kWords[in.below(std::size(kWords))]));
      case 3:
        return keep(HostText(kWords[in.below(std::size(kWords))] + kWords[in.below(std::size(kWords))]));
      case 4: {
        std::u16string units;
        for (size_t n = in.below(24); n > 0; --n) units.push_back(in.raw<char16_t>());
        return keep(HostText(units));
      }
      case 5: {
        // Long: up to the harness's limit, sometimes exactly at it.
        const size_t length = in.chance(8) ? kMaxText : 1 + static_cast<size_t>(in.raw<uint16_t>()) % kMaxText;
        const char16_t unit = in.chance(8) ? u'\'' : static_cast<char16_t>(in.raw<char16_t>() | 1);
        std::u16string longText(length, unit);
        if (in.chance(4)) longText[length - 1] = u'\xD800';
        return keep(HostText(longText));
      }
      case 6: {
        std::u16string withZero = kWords[in.below(std::size(kWords))];
        withZero.push_back(u'\0');
        withZero += kWords[in.below(std::size(kWords))];
        return keep(HostText(withZero));
      }
      default:
        return keep(HostText(u"SYM" + std::u16string(1, static_cast<char16_t>(u'1' + in.below(5)))));
    }
  }
  // An output buffer of `capacity` characters, or now and then a null pointer.
  char16_t* buffer(Input& in, size_t capacity) {
    if (in.chance(2)) return nullptr;
    return keep(HostText::buffer(capacity));
  }

 private:
  std::vector<HostText> m_kept;
};

// An array of exactly `n` records (none for n of 0 or less: a block of one
// record is given then, or a null pointer).
template <class Record>
std::unique_ptr<Record[]> records(int32_t n) {
  return std::make_unique<Record[]>(static_cast<size_t>(n > 0 ? n : 1));
}

// A count of records: mostly small, sometimes 0 or negative.
int32_t recordCount(Input& in) {
  const uint8_t pick = in.byte();
  if (pick < 16) return 0;
  if (pick < 24) return -static_cast<int32_t>(pick % 3) - 1;
  return 1 + static_cast<int32_t>(pick % kMaxRecords);
}

// A capacity for an array call: below, at and above the rows there are.
int32_t capacity(Input& in) {
  const uint8_t pick = in.byte();
  if (pick < 16) return 0;
  if (pick < 24) return -1 - static_cast<int32_t>(pick % 2);
  if (pick < 32) return kMaxCapacity;
  return 1 + static_cast<int32_t>(pick % 8);
}

// Key bytes as the host gives them: a heap block of exactly `count` bytes,
// zero-terminated when the count is -1 (the codec then reads a text).
struct HostKey {
  std::unique_ptr<char[]> bytes;
  int32_t count = 0;
  const void* pointer() const { return bytes.get(); }
  // The bytes that key the file: empty for no key.
  std::string effective() const {
    if (bytes == nullptr || count == 0) return std::string();
    if (count == -1) return std::string(bytes.get());
    if (count < 0) return std::string();
    return std::string(bytes.get(), static_cast<size_t>(count));
  }
};

HostKey makeKey(const std::string& bytes, int32_t count) {
  HostKey key;
  key.bytes = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(key.bytes.get(), bytes.data(), bytes.size());
  key.count = count;
  return key;
}

HostKey hostileKey(Input& in, const std::string& current) {
  switch (in.below(10)) {
    case 0:
      return makeKey(current, static_cast<int32_t>(current.size()));
    case 1:
      return makeKey("fuzz key", 8);
    case 2:
      return makeKey("other key", 9);
    case 3:
      return makeKey("text key", -1);  // a zero-terminated text
    case 4:
      return makeKey("", -1);  // an empty text: no key
    case 5:
      return makeKey("ignored", -5);  // outside the interface: refused
    case 6:
      return makeKey("no count", 0);
    case 7:
      return HostKey{nullptr, 5};  // no pointer: no key
    case 8: {
      std::string bytes;
      for (size_t n = 1 + in.below(40); n > 0; --n) bytes.push_back(static_cast<char>(in.byte()));
      return makeKey(bytes, static_cast<int32_t>(bytes.size()));
    }
    default:
      return makeKey(std::string(1000, 'k'), 1000);
  }
}

// A narrow text of the host (a heap block of exactly its bytes, kept in
// `kept`), or null.
const char* narrowText(Input& in, std::vector<std::unique_ptr<char[]>>& kept) {
  static const char* const kVersions[] = {"01", "02", "03", "1", "", "0", "01xyz", "..", "/x", "%s%n", "\xff\xfe"};
  std::string text;
  const size_t pick = in.below(std::size(kVersions) + 2);
  if (pick == std::size(kVersions)) return nullptr;
  if (pick < std::size(kVersions)) {
    text = kVersions[pick];
  } else {
    for (size_t n = in.below(4); n > 0; --n) text.push_back(static_cast<char>(in.byte()));
  }
  auto block = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(block.get(), text.data(), text.size());
  kept.push_back(std::move(block));
  return kept.back().get();
}

// ---- the databases ----------------------------------------------------------

struct Variant {
  const char* name;
  std::string key;  // empty: plain
  const char* firstStatement;
  std::string bytes;  // the file as built
};

std::vector<Variant>& variants() {
  static std::vector<Variant> v = {
      {"plain", "", nullptr, {}},
      {"keyed", "fuzz key", nullptr, {}},
      {"keyed-wal", "fuzz key", "PRAGMA journal_mode = WAL", {}},
  };
  return v;
}

fs::path& scratchFolder() {
  static fs::path folder;
  return folder;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void removeSideFiles(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

// Removes the scratch folder; also when the process dies of a finding.
void removeScratchFolder() {
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(ignored), ignored);
  if (!scratchFolder().empty()) fs::remove_all(scratchFolder(), ignored);
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "exports_fuzzer: %s: %s\n", what, detail.c_str());
  removeScratchFolder();
  std::abort();
}

// A few rows of every family, written through the exports.
void fillSeedRows() {
  char16_t sym[4][5] = {u"SYM1", u"SYM2", u"SYM3", u"SYM4"};
  char16_t note[] = u"seed";
  SaleBuyRec trades[12] = {};
  for (int i = 0; i < 12; ++i) {
    trades[i] = SaleBuyRec{0, sym[i % 4], 1 + i % 6, 10 * (i + 1), 100.0 + i, 5.0, 40000.0 + 3 * i, 1, note};
  }
  SaleBuyRec* pTrades = trades;
  if (InsertSaleBuyRec(&pTrades, 12) != SQLITE_DONE) finding("seed", "trades");
  char16_t name[] = u"Company One";
  CompanyRec companies[4] = {};
  for (int i = 0; i < 4; ++i) companies[i] = CompanyRec{1001 + i, sym[i], name, name, 1, 1, 1, 1, 1};
  CompanyRec* pCompanies = companies;
  if (InsertCompanyRec(&pCompanies, 4) != SQLITE_DONE) finding("seed", "companies");
  ClosingPriceRec prices[8] = {};
  for (int i = 0; i < 8; ++i) prices[i] = ClosingPriceRec{sym[i % 4], 40000.0 + 5 * i, 110.0 + i};
  ClosingPriceRec* pPrices = prices;
  if (InsertClosingPriceRec(&pPrices, 8) != SQLITE_DONE) finding("seed", "prices");
  TransactionRec cash[4] = {};
  for (int i = 0; i < 4; ++i) cash[i] = TransactionRec{0, 1 + i % 2, 40000.0 + i, i % 2 ? 50.0 : 0.0, 100.0, note};
  TransactionRec* pCash = cash;
  if (InsertTransactionRec(&pCash, 4) != SQLITE_DONE) finding("seed", "cash");
  AccountRec accounts[2] = {{0, name, note}, {0, note, name}};
  AccountRec* pAccounts = accounts;
  if (InsertAccountsRec(&pAccounts, 2) != SQLITE_DONE) finding("seed", "accounts");
  CommissionRec rates[2] = {{1, 1, name, 1, 0.001, 0.0002, 0.00001, 0.5, 1e6, 0.09},
                            {2, 2, nullptr, 2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
  CommissionRec* pRates = rates;
  if (InsertCommisionsRec(&pRates, 2) != SQLITE_DONE) finding("seed", "commissions");
  SubCoGroupRec groups[2] = {{901, 1, name}, {902, 2, note}};
  SubCoGroupRec* pGroups = groups;
  if (InsertSubCoGroupsRec(&pGroups, 2) != SQLITE_DONE) finding("seed", "sub-groups");
}

// The scratch folder (in memory where the system has /dev/shm), the scripts,
// the upgrade scripts UpdateStructure may find, a file that is no database,
// and the three databases.
void setUp() {
  const char* shm = "/dev/shm";
  std::string base = fs::is_directory(shm) && ::access(shm, W_OK) == 0 ? shm : fs::temp_directory_path().string();
  std::string pattern = base + "/talvexa-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) finding("setup", "cannot make a scratch folder");
  scratchFolder() = pattern;
  std::atexit([] {
    CloseDB();
    removeScratchFolder();
  });
  __sanitizer_set_death_callback(removeScratchFolder);
  for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
    fs::copy_file(fs::path(TALVEXA_SQL_DIR) / name, scratchFolder() / name);
  }
  fs::current_path(scratchFolder());
  // Upgrade scripts: one that only reads, one that is no SQL, and one that
  // changes the schema under prepared statements (it fails when run twice).
  writeFile("Talvex.NoData.01.sql", "SELECT count(*) FROM tblSaleBuyList;\n");
  writeFile("Talvex.NoData.02.sql", "THIS IS NOT SQL;\n");
  writeFile("Talvex.NoData.03.sql", "ALTER TABLE tblCompanies ADD COLUMN Extra TEXT;\n");
  writeFile("notadb.txt", std::string(5000, 'n'));

  for (Variant& v : variants()) {
    const std::string path = std::string(v.name) + ".db";
    if (OpenDb(path.c_str(), v.key.empty() ? nullptr : v.key.data(), static_cast<int32_t>(v.key.size()), false) != 1) {
      finding("setup", "cannot open " + path);
    }
    if (v.firstStatement != nullptr &&
        sqlite3_exec(g_pDataBase->connection(), v.firstStatement, nullptr, nullptr, nullptr) != SQLITE_OK) {
      finding("setup", v.firstStatement);
    }
    if (CreateStructure() != 0) finding("setup", "CreateStructure");
    fillSeedRows();
    CloseDB();
    removeSideFiles(path);
    v.bytes = readFile(path);
  }
}

// What the harness knows of the open connection.
enum class Open { None, Work, WorkOtherKey, Other };

struct Session {
  std::string key;  // the bytes that key the work file now (empty: plain)
  Open open = Open::None;
};

void openDatabase(Input& in, Session& s) {
  HostKey key = hostileKey(in, s.key);
  const bool readOnly = in.chance(3);
  const char* path = kWorkFile;
  switch (in.below(12)) {
    case 0:
      path = "missing.db";
      break;
    case 1:
      path = "notadb.txt";
      break;
    case 2:
      path = ":memory:";
      break;
    case 3:
      path = "";
      break;
    case 4:
      path = nullptr;
      break;
    case 5:
      path = ".";
      break;
    default:
      break;
  }
  const int32_t rc = OpenDb(path, key.pointer(), key.count, readOnly);
  if (rc != 0 && rc != 1) finding("OpenDb", "answer " + std::to_string(rc));
  // The key step skips a count of 0 or less: the file is then opened plain.
  const std::string opened = key.count > 0 ? key.effective() : std::string();
  if (rc != 1) {
    s.open = Open::None;
  } else if (path == kWorkFile) {
    s.open = opened == s.key ? Open::Work : Open::WorkOtherKey;
  } else {
    s.open = Open::Other;
  }
}

void changeKey(Input& in, Session& s) {
  HostKey key = hostileKey(in, s.key);
  const int32_t rc = ChangeDbPass(key.pointer(), key.count);
  if (rc != 0 && rc != -1) finding("ChangeDbPass", "answer " + std::to_string(rc));
  if (rc == 0 && s.open == Open::Work) s.key = key.effective();
}

// ---- the operations ---------------------------------------------------------

SaleBuyRec tradeRecord(Input& in, Texts& texts) {
  SaleBuyRec r{};
  r.ID = integer(in);
  r.Symbol = texts.text(in);
  r.TradeType = integer(in);
  r.Volume = integer(in);
  r.price = number(in);
  r.TotalCommision = number(in);
  r.TradeDate = number(in);
  r.AccountID = integer(in);
  r.Description = texts.text(in);
  return r;
}

CompanyRec companyRecord(Input& in, Texts& texts) {
  CompanyRec r{};
  r.InsCode = instrumentCode(in);
  r.Symbol = texts.text(in);
  r.CompanyName = texts.text(in);
  r.ShortCoName = texts.text(in);
  r.DEven = integer(in);
  r.FlowID = integer(in);
  r.PaperType = integer(in);
  r.GroupID = integer(in);
  r.SubGroupID = integer(in);
  return r;
}

TransactionRec cashRecord(Input& in, Texts& texts) {
  TransactionRec r{};
  r.Index = integer(in);
  r.AccountID = integer(in);
  r.Date = number(in);
  r.Debtor = number(in);
  r.Creditor = number(in);
  r.Description = texts.text(in);
  return r;
}

ClosingPriceRec priceRecord(Input& in, Texts& texts) {
  ClosingPriceRec r{};
  r.Symbol = texts.text(in);
  r.TDate = number(in);
  r.ClosePrice = number(in);
  return r;
}

AccountRec accountRecord(Input& in, Texts& texts) {
  AccountRec r{};
  r.ID = integer(in);
  r.Name = texts.text(in);
  r.Description = texts.text(in);
  return r;
}

CommissionRec commissionRecord(Input& in, Texts& texts) {
  CommissionRec r{};
  r.Index = integer(in);
  r.InsFlowID = integer(in);
  r.InsGrpName = texts.text(in);
  r.InsTradeType = integer(in);
  r.BrokerCommission = number(in);
  r.ExchangeCommission = number(in);
  r.CSDCommission = number(in);
  r.TSETMCCommission = number(in);
  r.TSECommission = number(in);
  r.Tax = number(in);
  return r;
}

SubCoGroupRec subGroupRecord(Input& in, Texts& texts) {
  SubCoGroupRec r{};
  r.SubGroupID = integer(in);
  r.GroupID = integer(in);
  r.SubGroupName = texts.text(in);
  return r;
}

// An Insert...Rec call: the address of the host's array pointer and a count;
// now and then a null address or a null array.
template <class Record, class Make, class Insert>
void insert(Input& in, Texts& texts, Make&& make, Insert&& call) {
  const int32_t n = recordCount(in);
  auto array = records<Record>(n);
  for (int32_t i = 0; i < n; ++i) array[static_cast<size_t>(i)] = make(in, texts);
  Record* pointer = array.get();
  Record* nullArray = nullptr;
  switch (in.below(16)) {
    case 0:
      call(static_cast<Record**>(nullptr), n);
      break;
    case 1:
      call(&nullArray, n);
      break;
    default:
      call(&pointer, n);
      break;
  }
}

// Output records of the Ret... calls, every text buffer a block of its own.
SaleBuyRec tradeOutput(Input& in, Texts& texts) {
  SaleBuyRec r{};
  r.Symbol = texts.buffer(in, kSymbolChars);
  r.Description = texts.buffer(in, kDescriptionChars);
  return r;
}

HoldingRec holdingOutput(Input& in, Texts& texts) {
  HoldingRec r{};
  r.Symbol = texts.buffer(in, kHostChars);
  return r;
}

CompanyRec companyOutput(Input& in, Texts& texts) {
  CompanyRec r{};
  r.Symbol = texts.buffer(in, kSymbolChars);
  r.CompanyName = texts.buffer(in, kHostChars);
  r.ShortCoName = texts.buffer(in, kHostChars);
  return r;
}

template <class Record>
Record* outputOrNull(Input& in, Record& record) {
  return in.chance(1) ? nullptr : &record;
}

// A lookup list: an array of exactly the capacity, each name a host buffer
// of its own or null (a null name ends the array).
template <class Entry, class Name, class Read>
void lookupList(Input& in, Texts& texts, Name&& name, Read&& read) {
  int32_t n = capacity(in);
  auto array = records<Entry>(n);
  for (int32_t i = 0; i < n; ++i) name(array[static_cast<size_t>(i)]) = in.chance(1) ? nullptr : texts.buffer(in, kHostChars);
  const uint8_t how = in.byte() & 15;
  read(how == 0 ? nullptr : array.get(), how == 1 ? nullptr : &n);
}

// The holdings over time: the daily chart, the change between two dates and
// the chart sums. Each array is a block of exactly its capacity.
constexpr size_t kOverTimeOperations = 3;

void overTimeReport(size_t which, Input& in, Texts& texts) {
  switch (which) {
    case 0: {
      int32_t n = capacity(in);
      auto array = records<ChartPointRec>(n);
      const double start = number(in);
      const double end = number(in);
      TalvexUpToAllRecs(in.chance(3) ? nullptr : array.get(), start, end, in.chance(1) ? nullptr : &n);
      break;
    }
    case 1: {
      ChangeFromToRec r{};
      r.Symbol = texts.buffer(in, kSymbolChars);
      const double from = number(in);
      TalvexChangeFromToRec(outputOrNull(in, r), from, number(in));
      break;
    }
    default: {
      int32_t n = capacity(in);
      auto array = records<ChartSumRec>(n);
      for (int32_t i = 0; i < n; ++i) array[static_cast<size_t>(i)].Symbol = texts.buffer(in, kSymbolChars);
      const double from = number(in);
      const double to = number(in);
      TalvexChartSumValuesAllRecs(in.chance(4) ? nullptr : array.get(), from, to, in.chance(1) ? nullptr : &n);
      break;
    }
  }
}

constexpr size_t kOperations = 60;

void runOperation(Input& in, Session& s) {
  Texts texts;
  const size_t op = in.below(kOperations + kOverTimeOperations);
  switch (op) {
    // -- the frame
    case 0:
      openDatabase(in, s);
      break;
    case 1:
      CloseDB();
      break;
    case 2:
      changeKey(in, s);
      break;
    case 3:
      CreateStructure();
      break;
    case 4: {
      std::vector<std::unique_ptr<char[]>> kept;
      UpdateStructure(narrowText(in, kept));
      break;
    }
    case 5:
      UpdateTablesData();
      break;
    case 6:
      VacuumDB();
      break;
    case 7: {
      auto buffer = std::make_unique<char[]>(kVersionBytes);
      char* pointer = in.chance(2) ? nullptr : buffer.get();
      const int32_t rc = GetDBVersion(in.chance(1) ? nullptr : &pointer);
      if (rc != 0 && rc != -1) finding("GetDBVersion", "answer " + std::to_string(rc));
      break;
    }
    case 8:
      FreeMem(in.chance(8) ? nullptr : std::malloc(1 + in.below(64)));
      break;
    // -- trades
    case 9:
      ResetSaleBuyTableStmt();
      break;
    case 10:
    case 11: {
      SaleBuyRec r = tradeOutput(in, texts);
      RetSaleBuyRec(outputOrNull(in, r));
      break;
    }
    case 12:
      insert<SaleBuyRec>(in, texts, tradeRecord, [](SaleBuyRec** p, int32_t n) { InsertSaleBuyRec(p, n); });
      break;
    case 13:
      DeleteSaleBuyRec(integer(in));
      break;
    case 14:
      UpdateSaleBuyRec(tradeRecord(in, texts));
      break;
    // -- holdings
    case 15:
      ResetCurrentTalvexStmt();
      break;
    case 16:
    case 17: {
      HoldingRec r = holdingOutput(in, texts);
      CurrentTalvexRec(outputOrNull(in, r));
      break;
    }
    case 18:
      ResetTalvexUpToStmt();
      break;
    case 19:
    case 20: {
      HoldingRec r = holdingOutput(in, texts);
      HoldingRec* record = outputOrNull(in, r);
      TalvexUpToRec(record, number(in));
      break;
    }
    case 21: {
      int32_t n = capacity(in);
      auto array = records<HoldingRec>(n);
      for (int32_t i = 0; i < n; ++i) array[static_cast<size_t>(i)] = holdingOutput(in, texts);
      const double date = number(in);
      TalvexUpToRecs(in.chance(3) ? nullptr : array.get(), date, in.chance(1) ? nullptr : &n);
      break;
    }
    // -- trade-side queries
    case 22: {
      int32_t buy = -7;
      int32_t sell = -7;
      const int32_t flow = integer(in);
      const int32_t group = integer(in);
      const int32_t subGroup = integer(in);
      const int32_t paper = integer(in);
      GetCommissionBuySellCode(flow, group, subGroup, paper, in.chance(1) ? nullptr : &buy,
                               in.chance(1) ? nullptr : &sell);
      break;
    }
    case 23: {
      // A host counts first, then gives room for every code.
      int32_t count = -1;
      const int32_t counted = GetDistinctSaleBuyInstCode(nullptr, in.chance(1) ? nullptr : &count);
      if (counted > 0 && in.chance(12)) {
        auto codes = std::make_unique<int64_t[]>(static_cast<size_t>(counted));
        int32_t again = 0;
        const int32_t rc = GetDistinctSaleBuyInstCode(codes.get(), &again);
        if (rc != counted || again != counted) {
          finding("GetDistinctSaleBuyInstCode", std::to_string(counted) + " then " + std::to_string(rc));
        }
      }
      break;
    }
    case 24: {
      std::vector<std::unique_ptr<char[]>> kept;
      const char* code = nullptr;
      static const char* const kCodes[] = {"1001", "-1", "0", "9223372036854775808", "12abc", "", " 1", "1e3"};
      const size_t pick = in.below(std::size(kCodes) + 2);
      if (pick < std::size(kCodes)) {
        code = kCodes[pick];
      } else if (pick == std::size(kCodes)) {
        code = narrowText(in, kept);
      }
      GetMaxDateForClosingPrice(code);
      break;
    }
    // -- companies
    case 25:
      ResetCompaniesTableStmt();
      break;
    case 26:
    case 27: {
      CompanyRec r = companyOutput(in, texts);
      RetCompany(outputOrNull(in, r));
      break;
    }
    case 28: {
      CompanyRec r = companyOutput(in, texts);
      r.CompanyName = texts.text(in);  // the search text
      SearchCompaniesByFullName(outputOrNull(in, r));
      break;
    }
    case 29:
      insert<CompanyRec>(in, texts, companyRecord, [](CompanyRec** p, int32_t n) { InsertCompanyRec(p, n); });
      break;
    case 30:
      DeleteCompanyRec(texts.text(in));
      break;
    case 31:
      UpdateCompanyRec(companyRecord(in, texts));
      break;
    // -- cash transactions
    case 32:
      ResetTransectionStmt();
      break;
    case 33: {
      TransactionRec r{};
      r.Description = texts.buffer(in, kHostChars);
      RetTransactionRec(outputOrNull(in, r));
      break;
    }
    case 34:
      insert<TransactionRec>(in, texts, cashRecord,
                             [](TransactionRec** p, int32_t n) { InsertTransactionRec(p, n); });
      break;
    case 35:
      DeleteTransactionRec(integer(in));
      break;
    case 36:
      UpdateTransactionRec(cashRecord(in, texts));
      break;
    case 37: {
      TransactionRec r{};
      r.Description = texts.buffer(in, kHostChars);
      TransactionRec* record = outputOrNull(in, r);
      RetSumTransactions(record, number(in));
      break;
    }
    // -- closing prices
    case 38:
      ResetClosingPriceStmt();
      break;
    case 39: {
      ClosingPriceRec r{};
      r.Symbol = texts.buffer(in, kHostChars);
      ClosingPriceRec* record = outputOrNull(in, r);
      RetPricesRec(record, texts.text(in));
      break;
    }
    case 40:
      insert<ClosingPriceRec>(in, texts, priceRecord,
                              [](ClosingPriceRec** p, int32_t n) { InsertClosingPriceRec(p, n); });
      break;
    case 41: {
      const char16_t* symbol = texts.text(in);
      DeleteClosingPriceRec(symbol, number(in));
      break;
    }
    case 42:
      UpdateClosingPriceRec(priceRecord(in, texts));
      break;
    // -- lookup lists
    case 43:
      lookupList<LookupRec>(in, texts, [](LookupRec& e) -> char16_t*& { return e.Name; }, RetCoGroups);
      break;
    case 44:
      lookupList<SubCoGroupRec>(in, texts, [](SubCoGroupRec& e) -> char16_t*& { return e.SubGroupName; },
                                RetSubCoGroups);
      break;
    case 45:
      insert<SubCoGroupRec>(in, texts, subGroupRecord,
                            [](SubCoGroupRec** p, int32_t n) { InsertSubCoGroupsRec(p, n); });
      break;
    case 46:
      lookupList<LookupRec>(in, texts, [](LookupRec& e) -> char16_t*& { return e.Name; }, RetFlowTypes);
      break;
    case 47:
      lookupList<LookupRec>(in, texts, [](LookupRec& e) -> char16_t*& { return e.Name; }, RetPaperTypes);
      break;
    // -- account statements
    case 48:
      in.chance(8) ? ResetInvoiceStmt() : ResetSummaryInvoiceStmt();
      break;
    case 49:
    case 50: {
      TransactionRec r{};
      r.Description = texts.buffer(in, kStatementChars);
      TransactionRec* record = outputOrNull(in, r);
      const double from = number(in);
      const double to = number(in);
      op == 49 ? RetInvoiceRec(record, from, to) : RetSummaryInvoiceRec(record, from, to);
      break;
    }
    // -- accounts
    case 51:
      ResetAccountsStmt();
      break;
    case 52: {
      AccountRec r{};
      r.Name = texts.buffer(in, kHostChars);
      r.Description = texts.buffer(in, kHostChars);
      AccountRec* record = outputOrNull(in, r);
      RetAccountsRec(record, texts.text(in));
      break;
    }
    case 53:
      insert<AccountRec>(in, texts, accountRecord, [](AccountRec** p, int32_t n) { InsertAccountsRec(p, n); });
      break;
    case 54:
      in.chance(8) ? DeleteAccountsRec(integer(in)) : UpdateAccountsRec(accountRecord(in, texts));
      break;
    // -- commission tables
    case 55:
      ResetCommisionsStmt();
      break;
    case 56: {
      CommissionRec r{};
      r.InsGrpName = texts.buffer(in, kHostChars);
      CommissionRec* record = outputOrNull(in, r);
      RetCommisionsRec(record, integer(in));
      break;
    }
    case 57:
      insert<CommissionRec>(in, texts, commissionRecord,
                            [](CommissionRec** p, int32_t n) { InsertCommisionsRec(p, n); });
      break;
    case 58:
      DeleteCommisionsRec(integer(in));
      break;
    case 59:
      UpdateCommisionsRec(commissionRecord(in, texts));
      break;
    default:
      overTimeReport(op - kOperations, in, texts);
      break;
  }
  // A failed ChangeDbPass or CreateStructure closes the library.
  if (g_pDataBase == nullptr || g_pDataBase->connection() == nullptr) s.open = Open::None;
}

// The work file after an input: it opens under the key it holds and is sound.
void checkWorkFile(const Session& s) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(kWorkFile, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    finding("work file", "does not open");
  }
  if (!s.key.empty()) sqlite3_key(db, s.key.data(), static_cast<int>(s.key.size()));
  sqlite3_stmt* check = nullptr;
  std::string answer = "<no answer>";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    answer = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
  } else {
    answer = sqlite3_errmsg(db);
  }
  sqlite3_finalize(check);
  sqlite3_close_v2(db);
  if (answer != "ok") finding("work file after the input", answer);
}

sqlite3_int64 g_engineMemory = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set up at the first input, not before: a process that only starts
  // fuzzing processes (-jobs) makes no databases and stays in its folder.
  static const bool ready = [] {
    setUp();
    g_engineMemory = sqlite3_memory_used();
    return true;
  }();
  (void)ready;
  Input in(data, size);
  const Variant& variant = variants()[in.below(variants().size())];
  removeSideFiles(kWorkFile);
  writeFile(kWorkFile, variant.bytes);
  Session s;
  s.key = variant.key;
  if (OpenDb(kWorkFile, s.key.empty() ? nullptr : s.key.data(), static_cast<int32_t>(s.key.size()), false) != 1) {
    finding("OpenDb", "the work file does not open");
  }
  s.open = Open::Work;
  for (int i = 0; i < kMaxOperations && !in.empty(); ++i) runOperation(in, s);
  CloseDB();
  checkWorkFile(s);
  const sqlite3_int64 used = sqlite3_memory_used();
  if (used > g_engineMemory) {
    finding("engine memory", std::to_string(used - g_engineMemory) + " bytes more than before the input");
  }
  return 0;
}
