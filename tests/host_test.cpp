// The host's view of the library: load the built shared library by path,
// resolve its exports by name, check the record layouts and run a session
// through function pointers only.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "talvexa_core.h"

namespace {

// Reads the header as text and returns the function names in the order they are declared. A header
// that cannot be opened gives an empty list rather than an error, so the caller has to check the
// count.
std::vector<std::string> declaredFunctions() {
  std::ifstream header(TALVEXA_HEADER_PATH);
  std::vector<std::string> names;
  // The match starts at the beginning of a line and captures the name directly before its opening
  // parenthesis. The macro, return type, calling convention and name must therefore share one
  // line; a declaration wrapped before its name is not collected.
  const std::regex declaration(R"(^TALVEXA_API [^(]* TALVEXA_CALL ([A-Za-z0-9_]+)\()");
  std::string line;
  std::smatch match;
  while (std::getline(header, line)) {
    if (std::regex_search(line, match, declaration)) names.push_back(match[1]);
  }
  return names;
}

// Owns the handle from dlopen and closes it on destruction. Pointers obtained through function()
// must not be called after that, so each test keeps its Library alive for the whole body.
class Library {
 public:
  // RTLD_NOW resolves the library's undefined functions while loading, so a missing dependency
  // shows up as a failed load instead of at some later call. RTLD_LOCAL keeps its symbols out of
  // the global lookup.
  Library() : m_handle(dlopen(TALVEXA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  bool loaded() const { return m_handle != nullptr; }
  template <class F>
  F* function(const char* name) const {
    // dlsym knows nothing of types: F must match the real signature, and a missing name comes back
    // as null. Check loaded() first, because a null handle does not mean "no library" to dlsym.
    return reinterpret_cast<F*>(dlsym(m_handle, name));
  }

 private:
  void* m_handle;
};

TEST(Host, EveryDeclaredFunctionResolves) {
  Library library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  const std::vector<std::string> names = declaredFunctions();
  // The exact count keeps the loop below from passing on an empty or shortened list. Adding or
  // removing an export in the header means changing this number.
  EXPECT_EQ(names.size(), 62u);
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    // Only the address matters here, so F is void and nothing is called. Names are gathered so
    // that one run reports every missing export.
    if (library.function<void>(name.c_str()) == nullptr) missing.push_back(name);
  }
  std::string list;
  for (const std::string& name : missing) list += name + " ";
  EXPECT_TRUE(missing.empty()) << "not exported: " << list;
  // The engine stays hidden, so a host with its own SQLite does not clash.
  EXPECT_EQ(library.function<void>("sqlite3_open_v2"), nullptr);
  // A lookup through a handle also covers the libraries it depends on, so a linked shared library
  // exporting this name would fail the check too.
  EXPECT_EQ(library.function<void>("sqlite3_key"), nullptr);
}

// The offsets a plain structure gets when each field sits at its natural
// alignment, as the host's compiler lays it out.
struct Field {
  size_t size;
  size_t offset;
};
template <class T>
Field field(size_t offset) {
  return {sizeof(T), offset};
}

// Rebuilds the layout from the sizes alone and compares each offset and the total size. The fields
// must be listed in declaration order; one left out usually shifts the offsets expected after it.
void expectNaturalLayout(const char* name, size_t size, std::vector<Field> fields) {
  size_t at = 0;
  size_t structAlign = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t align = fields[i].size;  // scalars and pointers: alignment = size
    structAlign = std::max(structAlign, align);
    // Rounds up to the next multiple of the alignment: after a 4-byte field at 0, an 8-byte field
    // gives (4 + 7) / 8 * 8 = 8.
    at = (at + align - 1) / align * align;
    EXPECT_EQ(fields[i].offset, at) << name << " field " << i;
    at += fields[i].size;
  }
  // Tail padding makes the size a multiple of the strictest alignment, so that records in an array
  // stay aligned.
  at = (at + structAlign - 1) / structAlign * structAlign;
  EXPECT_EQ(size, at) << name;
}

// A macro because offsetof needs the member's name itself. The size comes from the stated Type,
// not from the member, so a member of another width is noticed only through later offsets or the
// total size.
#define F(Type, Rec, member) field<Type>(offsetof(Rec, member))

TEST(Host, RecordsHaveTheNaturalLayout) {
  using P = char16_t*;
  expectNaturalLayout("SaleBuyRec", sizeof(SaleBuyRec),
                      {F(int32_t, SaleBuyRec, ID), F(P, SaleBuyRec, Symbol), F(int32_t, SaleBuyRec, TradeType),
                       F(int32_t, SaleBuyRec, Volume), F(double, SaleBuyRec, price),
                       F(double, SaleBuyRec, TotalCommision), F(double, SaleBuyRec, TradeDate),
                       F(int32_t, SaleBuyRec, AccountID), F(P, SaleBuyRec, Description)});
  expectNaturalLayout("HoldingRec", sizeof(HoldingRec),
                      {F(P, HoldingRec, Symbol), F(double, HoldingRec, AvgDate), F(int32_t, HoldingRec, Remain),
                       F(double, HoldingRec, CostPrice), F(double, HoldingRec, ClosePrice),
                       F(double, HoldingRec, ClosePriceDate), F(double, HoldingRec, Commission)});
  expectNaturalLayout(
      "ChangeFromToRec", sizeof(ChangeFromToRec),
      {F(P, ChangeFromToRec, Symbol), F(int32_t, ChangeFromToRec, IRemain), F(double, ChangeFromToRec, CostPriceFrom),
       F(int32_t, ChangeFromToRec, BuyVol), F(double, ChangeFromToRec, BuyValue),
       F(double, ChangeFromToRec, CommissionFrom), F(int32_t, ChangeFromToRec, SoledVol),
       F(double, ChangeFromToRec, SoledValue), F(int32_t, ChangeFromToRec, FRemain),
       F(double, ChangeFromToRec, CommissionTo), F(double, ChangeFromToRec, CostPriceTo),
       F(double, ChangeFromToRec, ClosePrice), F(int32_t, ChangeFromToRec, SumDPST5Vol),
       F(double, ChangeFromToRec, DPS_T5Value), F(int32_t, ChangeFromToRec, SumDPST6Vol),
       F(double, ChangeFromToRec, DPS_T6Value)});
  expectNaturalLayout(
      "ChartSumRec", sizeof(ChartSumRec),
      {F(P, ChartSumRec, Symbol), F(double, ChartSumRec, TDate), F(int32_t, ChartSumRec, SumBuyVol),
       F(double, ChartSumRec, SumBuyValue), F(double, ChartSumRec, SumTotalBuyCommision),
       F(double, ChartSumRec, CostPrice), F(double, ChartSumRec, Commission), F(int32_t, ChartSumRec, SumSoledVol),
       F(double, ChartSumRec, SumSoledValue), F(double, ChartSumRec, SumTotalSelCommision),
       F(double, ChartSumRec, TotalRemainDayValue), F(int32_t, ChartSumRec, SumDPST5Vol),
       F(double, ChartSumRec, SumDPS_T5Value), F(int32_t, ChartSumRec, SumDPST6Vol),
       F(double, ChartSumRec, SumDPS_T6Value)});
  expectNaturalLayout("ChartPointRec", sizeof(ChartPointRec),
                      {F(double, ChartPointRec, Date), F(int32_t, ChartPointRec, SumRemain),
                       F(double, ChartPointRec, CostValue), F(double, ChartPointRec, MarketValue)});
  // With 8-byte pointers the five trailing integers end at byte 52, and the expected size is
  // rounded up to 56.
  expectNaturalLayout("CompanyRec", sizeof(CompanyRec),
                      {F(int64_t, CompanyRec, InsCode), F(P, CompanyRec, Symbol), F(P, CompanyRec, CompanyName),
                       F(P, CompanyRec, ShortCoName), F(int32_t, CompanyRec, DEven), F(int32_t, CompanyRec, FlowID),
                       F(int32_t, CompanyRec, PaperType), F(int32_t, CompanyRec, GroupID),
                       F(int32_t, CompanyRec, SubGroupID)});
  expectNaturalLayout("TransactionRec", sizeof(TransactionRec),
                      {F(int32_t, TransactionRec, Index), F(int32_t, TransactionRec, AccountID),
                       F(double, TransactionRec, Date), F(double, TransactionRec, Debtor),
                       F(double, TransactionRec, Creditor), F(P, TransactionRec, Description)});
  expectNaturalLayout("ClosingPriceRec", sizeof(ClosingPriceRec),
                      {F(P, ClosingPriceRec, Symbol), F(double, ClosingPriceRec, TDate),
                       F(double, ClosingPriceRec, ClosePrice)});
  expectNaturalLayout("LookupRec", sizeof(LookupRec), {F(int32_t, LookupRec, ID), F(P, LookupRec, Name)});
  expectNaturalLayout("SubCoGroupRec", sizeof(SubCoGroupRec),
                      {F(int32_t, SubCoGroupRec, SubGroupID), F(int32_t, SubCoGroupRec, GroupID),
                       F(P, SubCoGroupRec, SubGroupName)});
  expectNaturalLayout("AccountRec", sizeof(AccountRec),
                      {F(int32_t, AccountRec, ID), F(P, AccountRec, Name), F(P, AccountRec, Description)});
  expectNaturalLayout(
      "CommissionRec", sizeof(CommissionRec),
      {F(int32_t, CommissionRec, Index), F(int32_t, CommissionRec, InsFlowID), F(P, CommissionRec, InsGrpName),
       F(int32_t, CommissionRec, InsTradeType), F(double, CommissionRec, BrokerCommission),
       F(double, CommissionRec, ExchangeCommission), F(double, CommissionRec, CSDCommission),
       F(double, CommissionRec, TSETMCCommission), F(double, CommissionRec, TSECommission),
       F(double, CommissionRec, Tax)});
}

TEST(Host, SessionThroughResolvedFunctions) {
  Library library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  // decltype takes the signature from the header without calling the function, so this binary
  // needs no link to the library.
  auto open = library.function<decltype(OpenDb)>("OpenDb");
  auto create = library.function<decltype(CreateStructure)>("CreateStructure");
  auto version = library.function<decltype(GetDBVersion)>("GetDBVersion");
  auto close = library.function<decltype(CloseDB)>("CloseDB");
  ASSERT_TRUE(open && create && version && close);

  // One folder per process: several checkouts may run this test at once.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("talvexa-host-test-" + std::to_string(getpid()));
  // Process numbers are reused, so a folder left by an earlier run may already exist.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
    std::filesystem::copy_file(std::filesystem::path(TALVEXA_SQL_DIR) / name, folder / name);
  }
  // The current directory belongs to the whole process, so it is saved and put back for later
  // tests.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  char text[16] = "";
  char* buffer = text;
  // Before a database is open, the call fails yet still fills the buffer with a placeholder text.
  EXPECT_EQ(version(&buffer), -1);
  EXPECT_STREQ(text, "N/A");
  // Success is 1 for open and close, but 0 for create and version.
  EXPECT_EQ(open("host.db", nullptr, 0, false), 1);
  EXPECT_EQ(create(), 0);
  EXPECT_EQ(version(&buffer), 0);
  EXPECT_STREQ(text, "01");
  EXPECT_EQ(close(), 1);

  // The session uses EXPECT, which does not return early, so a failed step still reaches this
  // cleanup. The folder is left before it is removed.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

}  // namespace
