// A host of the library, built for Linux and for Windows alike, that writes
// and reads databases through the exported functions only; the exchange
// test runs one platform's build against the other's files.
//
//   exchange_tool create FILE KEY        a new database with the rows of batch 0
//   exchange_tool add FILE KEY BATCH     adds the rows of that batch
//   exchange_tool read FILE KEY          prints every family's row count and a
//                                        digest of its rows, one line each
//
// KEY is the key bytes in hexadecimal, or "-" for none. The current
// directory must hold the shipped scripts (create runs CreateStructure).
// Exit status: 0 done, 1 an export answered what it should not, 2 usage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "talvexa_core.h"

namespace {

[[noreturn]] void fail(const char* call, long answer) {
  std::fprintf(stderr, "%s answered %ld\n", call, answer);
  CloseDB();
  std::exit(1);
}

void expect(const char* call, long answer, long wanted) {
  if (answer != wanted) fail(call, answer);
}

// ---- the rows of a batch: every value is a function of the batch and the
// row's number, so both platforms make the same ones.

constexpr int kTrades = 700;
constexpr int kCompanies = 40;
constexpr int kPricesPerCompany = 12;
constexpr int kTransactions = 250;
constexpr int kAccounts = 6;
constexpr int kCommissions = 8;

// Texts of all kinds: ASCII, Persian letters, a character outside the
// Basic Multilingual Plane (a surrogate pair), a quote.
std::u16string symbolOf(int company) {
  static const char16_t* const stems[] = {u"فولاد", u"خودرو", u"وبملت", u"SYM", u"O'Neil"};
  return std::u16string(stems[company % 5]) + u"-" + std::u16string(1, static_cast<char16_t>(u'A' + company / 5 % 26));
}

std::u16string numbered(const char16_t* stem, int batch, int row) {
  std::u16string text = stem;
  for (char c : std::to_string(batch) + "." + std::to_string(row)) text.push_back(static_cast<char16_t>(c));
  return text;
}

void insertBatch(int batch) {
  const double day0 = 45000 + 400.0 * batch;

  std::vector<std::u16string> accountNames, accountNotes;
  for (int i = 0; i < kAccounts; ++i) {
    accountNames.push_back(numbered(u"حساب ", batch, i));
    accountNotes.push_back(numbered(u"broker 😀 ", batch, i));
  }
  std::vector<AccountRec> accounts(kAccounts);
  for (int i = 0; i < kAccounts; ++i) {
    accounts[i] = AccountRec{0, accountNames[i].data(), accountNotes[i].data()};
  }
  AccountRec* accountArray = accounts.data();
  expect("InsertAccountsRec", InsertAccountsRec(&accountArray, kAccounts), 101);

  std::vector<std::u16string> symbols, names, shortNames;
  for (int i = 0; i < kCompanies; ++i) {
    symbols.push_back(symbolOf(i) + numbered(u"/", batch, i));
    names.push_back(numbered(u"شرکت نمونه ", batch, i));
    shortNames.push_back(numbered(u"co", batch, i));
  }
  std::vector<CompanyRec> companies(kCompanies);
  for (int i = 0; i < kCompanies; ++i) {
    companies[i] = CompanyRec{int64_t{1000000007} * (batch + 1) + i, symbols[i].data(), names[i].data(),
                              shortNames[i].data(), i % 3, 1 + i % 2, 1 + i % 4, 1 + i % 5, 1 + i % 7};
  }
  CompanyRec* companyArray = companies.data();
  expect("InsertCompanyRec", InsertCompanyRec(&companyArray, kCompanies), 101);

  std::vector<ClosingPriceRec> prices;
  for (int i = 0; i < kCompanies; ++i) {
    for (int d = 0; d < kPricesPerCompany; ++d) {
      prices.push_back(ClosingPriceRec{symbols[i].data(), day0 + 7 * d, 1000 + 37.25 * i + 3.5 * d});
    }
  }
  ClosingPriceRec* priceArray = prices.data();
  expect("InsertClosingPriceRec", InsertClosingPriceRec(&priceArray, static_cast<int32_t>(prices.size())), 101);

  std::vector<std::u16string> notes;
  for (int i = 0; i < kTrades; ++i) notes.push_back(numbered(u"lot ", batch, i) + std::u16string(60, u'x'));
  std::vector<SaleBuyRec> trades(kTrades);
  for (int i = 0; i < kTrades; ++i) {
    // Buys, then sales and payouts of shares already held.
    const int32_t type = i < kTrades / 2 ? 1 : (i % 3 == 0 ? 2 : (i % 3 == 1 ? 5 : 3));
    trades[i] = SaleBuyRec{0, symbols[i % kCompanies].data(), type, 10 + i % 90, 1000.5 + i * 1.125,
                           12.75 + i % 13, day0 + i % 300, 1 + i % kAccounts, notes[i].data()};
  }
  SaleBuyRec* tradeArray = trades.data();
  expect("InsertSaleBuyRec", InsertSaleBuyRec(&tradeArray, kTrades), 101);

  std::vector<std::u16string> flows;
  for (int i = 0; i < kTransactions; ++i) flows.push_back(numbered(u"واریز ", batch, i));
  std::vector<TransactionRec> transactions(kTransactions);
  for (int i = 0; i < kTransactions; ++i) {
    transactions[i] = TransactionRec{0, 1 + i % kAccounts, day0 + i, i % 2 == 0 ? 150.25 * i : 0.0,
                                     i % 2 == 1 ? 99.5 * i : 0.0, flows[i].data()};
  }
  TransactionRec* transactionArray = transactions.data();
  expect("InsertTransactionRec", InsertTransactionRec(&transactionArray, kTransactions), 101);

  std::vector<std::u16string> groups;
  for (int i = 0; i < kCommissions; ++i) groups.push_back(numbered(u"گروه ", batch, i));
  std::vector<CommissionRec> commissions(kCommissions);
  for (int i = 0; i < kCommissions; ++i) {
    commissions[i] = CommissionRec{100 * (batch + 1) + i, 1 + i % 2, groups[i].data(), 1 + i % 2, 0.00304 + i * 1e-5,
                                   0.0005, 0.00012, 0.000125, 0.00002, i % 2 == 0 ? 0.005 : 0.0};
  }
  CommissionRec* commissionArray = commissions.data();
  expect("InsertCommisionsRec", InsertCommisionsRec(&commissionArray, kCommissions), 101);
}

// ---- the digest of what the exports read: FNV-1a over every value's bytes
// (little-endian on both platforms), texts as their UTF-16 code units.

class Digest {
 public:
  void add(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) m_value = (m_value ^ bytes[i]) * 0x100000001b3ull;
  }
  void add(int32_t value) { add(&value, sizeof value); }
  void add(int64_t value) { add(&value, sizeof value); }
  void add(double value) { add(&value, sizeof value); }
  void add(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    add(text, length * sizeof(char16_t));
    add(int32_t{-1});  // ends the text
  }
  uint64_t value() const { return m_value; }

 private:
  uint64_t m_value = 0xcbf29ce484222325ull;
};

// A host buffer for the texts of one row, emptied before every fetch.
struct Text {
  char16_t data[1024];
  char16_t* clear() {
    data[0] = 0;
    return data;
  }
};

// Walks one family: reset, fetch until 101, reset; prints its line.
template <class Fetch>
void walk(const char* family, int32_t (*reset)(void), Fetch fetch) {
  reset();
  Digest digest;
  long rows = 0;
  int32_t rc;
  while ((rc = fetch(digest)) == 0) ++rows;
  if (rc != 101) fail(family, rc);
  reset();
  std::printf("%s %ld %016llx\n", family, rows, static_cast<unsigned long long>(digest.value()));
}

void readAll() {
  Text a, b, c;
  walk("trades", ResetSaleBuyTableStmt, [&](Digest& d) {
    SaleBuyRec r{};
    r.Symbol = a.clear();
    r.Description = b.clear();
    const int32_t rc = RetSaleBuyRec(&r);
    if (rc == 0) {
      d.add(r.ID), d.add(r.Symbol), d.add(r.TradeType), d.add(r.Volume), d.add(r.price);
      d.add(r.TotalCommision), d.add(r.TradeDate), d.add(r.AccountID), d.add(r.Description);
    }
    return rc;
  });
  walk("companies", ResetCompaniesTableStmt, [&](Digest& d) {
    CompanyRec r{};
    r.Symbol = a.clear();
    r.CompanyName = b.clear();
    r.ShortCoName = c.clear();
    const int32_t rc = RetCompany(&r);
    if (rc == 0) {
      d.add(r.InsCode), d.add(r.Symbol), d.add(r.CompanyName), d.add(r.ShortCoName), d.add(r.DEven);
      d.add(r.FlowID), d.add(r.PaperType), d.add(r.GroupID), d.add(r.SubGroupID);
    }
    return rc;
  });
  walk("prices", ResetClosingPriceStmt, [&](Digest& d) {
    ClosingPriceRec r{};
    r.Symbol = a.clear();
    const int32_t rc = RetPricesRec(&r, nullptr);
    if (rc == 0) d.add(r.Symbol), d.add(r.TDate), d.add(r.ClosePrice);
    return rc;
  });
  walk("transactions", ResetTransectionStmt, [&](Digest& d) {
    TransactionRec r{};
    r.Description = a.clear();
    const int32_t rc = RetTransactionRec(&r);
    if (rc == 0) d.add(r.Index), d.add(r.AccountID), d.add(r.Date), d.add(r.Debtor), d.add(r.Creditor), d.add(r.Description);
    return rc;
  });
  walk("accounts", ResetAccountsStmt, [&](Digest& d) {
    AccountRec r{};
    r.Name = a.clear();
    r.Description = b.clear();
    const int32_t rc = RetAccountsRec(&r, nullptr);
    if (rc == 0) d.add(r.ID), d.add(r.Name), d.add(r.Description);
    return rc;
  });
  walk("commissions", ResetCommisionsStmt, [&](Digest& d) {
    CommissionRec r{};
    r.InsGrpName = a.clear();
    const int32_t rc = RetCommisionsRec(&r, -1);
    if (rc == 0) {
      d.add(r.Index), d.add(r.InsFlowID), d.add(r.InsGrpName), d.add(r.InsTradeType), d.add(r.BrokerCommission);
      d.add(r.ExchangeCommission), d.add(r.CSDCommission), d.add(r.TSETMCCommission), d.add(r.TSECommission), d.add(r.Tax);
    }
    return rc;
  });
  // The holdings report: the average-cost figures computed from the rows.
  walk("holdings", ResetCurrentTalvexStmt, [&](Digest& d) {
    HoldingRec r{};
    r.Symbol = a.clear();
    const int32_t rc = CurrentTalvexRec(&r);
    if (rc == 0) {
      d.add(r.Symbol), d.add(r.AvgDate), d.add(r.Remain), d.add(r.CostPrice), d.add(r.ClosePrice);
      d.add(r.ClosePriceDate), d.add(r.Commission);
    }
    return rc;
  });
}

// ---- the command line

bool parseKey(const char* text, std::string& key) {
  if (std::strcmp(text, "-") == 0) return true;
  const size_t length = std::strlen(text);
  if (length == 0 || length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    key.push_back(static_cast<char>(value));
  }
  return true;
}

void open(const char* path, const std::string& key, bool readOnly) {
  expect("OpenDb", OpenDb(path, key.empty() ? nullptr : key.data(), static_cast<int32_t>(key.size()), readOnly), 1);
}

int usage() {
  std::fprintf(stderr, "usage: exchange_tool create FILE KEY | add FILE KEY BATCH | read FILE KEY\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the same lines as on Linux
#endif
  std::string key;
  if (argc < 4 || !parseKey(argv[3], key)) return usage();
  const std::string command = argv[1];
  const char* path = argv[2];
  if (command == "create" && argc == 4) {
    open(path, key, false);
    expect("CreateStructure", CreateStructure(), 0);
    insertBatch(0);
  } else if (command == "add" && argc == 5) {
    open(path, key, false);
    insertBatch(std::atoi(argv[4]));
  } else if (command == "read" && argc == 4) {
    open(path, key, true);
    readAll();
  } else {
    return usage();
  }
  expect("CloseDB", CloseDB(), 1);
  return 0;
}
