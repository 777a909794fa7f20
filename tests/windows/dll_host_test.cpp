// The Windows host's view of the library: TalvexaCore.dll loaded from the
// program's own folder with LoadLibraryW, its exports found by their plain
// names with GetProcAddress, and the record layouts a 32-bit Windows compiler
// gives the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

#include "talvexa_core.h"

// ---- the records as a 32-bit Windows host lays them out: pointers of 4
// bytes, 64-bit integers and doubles aligned to 8 inside a structure.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4 && sizeof(char16_t) == 2 && sizeof(wchar_t) == 2 && sizeof(bool) == 1,
              "32-bit Windows: 4-byte pointers, UTF-16 texts of the host's wchar_t width, 1-byte bool");

#define AT(Rec, field, offset) static_assert(offsetof(Rec, field) == (offset), #Rec "." #field)
AT(SaleBuyRec, ID, 0);  AT(SaleBuyRec, Symbol, 4);  AT(SaleBuyRec, TradeType, 8);  AT(SaleBuyRec, Volume, 12);
AT(SaleBuyRec, price, 16);  AT(SaleBuyRec, TotalCommision, 24);  AT(SaleBuyRec, TradeDate, 32);
AT(SaleBuyRec, AccountID, 40);  AT(SaleBuyRec, Description, 44);
static_assert(sizeof(SaleBuyRec) == 48 && alignof(SaleBuyRec) == 8, "SaleBuyRec");

AT(HoldingRec, Symbol, 0);  AT(HoldingRec, AvgDate, 8);  AT(HoldingRec, Remain, 16);  AT(HoldingRec, CostPrice, 24);
AT(HoldingRec, ClosePrice, 32);  AT(HoldingRec, ClosePriceDate, 40);  AT(HoldingRec, Commission, 48);
static_assert(sizeof(HoldingRec) == 56, "HoldingRec");

AT(ChangeFromToRec, Symbol, 0);  AT(ChangeFromToRec, IRemain, 4);  AT(ChangeFromToRec, CostPriceFrom, 8);
AT(ChangeFromToRec, BuyVol, 16);  AT(ChangeFromToRec, BuyValue, 24);  AT(ChangeFromToRec, CommissionFrom, 32);
AT(ChangeFromToRec, SoledVol, 40);  AT(ChangeFromToRec, SoledValue, 48);  AT(ChangeFromToRec, FRemain, 56);
AT(ChangeFromToRec, CommissionTo, 64);  AT(ChangeFromToRec, CostPriceTo, 72);  AT(ChangeFromToRec, ClosePrice, 80);
AT(ChangeFromToRec, SumDPST5Vol, 88);  AT(ChangeFromToRec, DPS_T5Value, 96);
AT(ChangeFromToRec, SumDPST6Vol, 104);  AT(ChangeFromToRec, DPS_T6Value, 112);
static_assert(sizeof(ChangeFromToRec) == 120, "ChangeFromToRec");

AT(ChartSumRec, Symbol, 0);  AT(ChartSumRec, TDate, 8);  AT(ChartSumRec, SumBuyVol, 16);
AT(ChartSumRec, SumBuyValue, 24);  AT(ChartSumRec, SumTotalBuyCommision, 32);  AT(ChartSumRec, CostPrice, 40);
AT(ChartSumRec, Commission, 48);  AT(ChartSumRec, SumSoledVol, 56);  AT(ChartSumRec, SumSoledValue, 64);
AT(ChartSumRec, SumTotalSelCommision, 72);  AT(ChartSumRec, TotalRemainDayValue, 80);
AT(ChartSumRec, SumDPST5Vol, 88);  AT(ChartSumRec, SumDPS_T5Value, 96);  AT(ChartSumRec, SumDPST6Vol, 104);
AT(ChartSumRec, SumDPS_T6Value, 112);
static_assert(sizeof(ChartSumRec) == 120, "ChartSumRec");

AT(ChartPointRec, Date, 0);  AT(ChartPointRec, SumRemain, 8);  AT(ChartPointRec, CostValue, 16);
AT(ChartPointRec, MarketValue, 24);
static_assert(sizeof(ChartPointRec) == 32, "ChartPointRec");

AT(CompanyRec, InsCode, 0);  AT(CompanyRec, Symbol, 8);  AT(CompanyRec, CompanyName, 12);
AT(CompanyRec, ShortCoName, 16);  AT(CompanyRec, DEven, 20);  AT(CompanyRec, FlowID, 24);
AT(CompanyRec, PaperType, 28);  AT(CompanyRec, GroupID, 32);  AT(CompanyRec, SubGroupID, 36);
static_assert(sizeof(CompanyRec) == 40, "CompanyRec");

AT(TransactionRec, Index, 0);  AT(TransactionRec, AccountID, 4);  AT(TransactionRec, Date, 8);
AT(TransactionRec, Debtor, 16);  AT(TransactionRec, Creditor, 24);  AT(TransactionRec, Description, 32);
static_assert(sizeof(TransactionRec) == 40, "TransactionRec: padded to a multiple of 8");

AT(ClosingPriceRec, Symbol, 0);  AT(ClosingPriceRec, TDate, 8);  AT(ClosingPriceRec, ClosePrice, 16);
static_assert(sizeof(ClosingPriceRec) == 24, "ClosingPriceRec");

AT(LookupRec, ID, 0);  AT(LookupRec, Name, 4);
static_assert(sizeof(LookupRec) == 8, "LookupRec");
AT(SubCoGroupRec, SubGroupID, 0);  AT(SubCoGroupRec, GroupID, 4);  AT(SubCoGroupRec, SubGroupName, 8);
static_assert(sizeof(SubCoGroupRec) == 12, "SubCoGroupRec");
AT(AccountRec, ID, 0);  AT(AccountRec, Name, 4);  AT(AccountRec, Description, 8);
static_assert(sizeof(AccountRec) == 12, "AccountRec");

AT(CommissionRec, Index, 0);  AT(CommissionRec, InsFlowID, 4);  AT(CommissionRec, InsGrpName, 8);
AT(CommissionRec, InsTradeType, 12);  AT(CommissionRec, BrokerCommission, 16);
AT(CommissionRec, ExchangeCommission, 24);  AT(CommissionRec, CSDCommission, 32);
AT(CommissionRec, TSETMCCommission, 40);  AT(CommissionRec, TSECommission, 48);  AT(CommissionRec, Tax, 56);
static_assert(sizeof(CommissionRec) == 64, "CommissionRec");
#undef AT
#endif

namespace {

std::filesystem::path programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

class Dll {
 public:
  Dll() : m_module(LoadLibraryW((programFolder() / L"TalvexaCore.dll").c_str())) {}
  ~Dll() {
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  Dll(const Dll&) = delete;
  Dll& operator=(const Dll&) = delete;
  bool loaded() const { return m_module != nullptr; }
  template <class F>
  F* function(const char* name) const {
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }

 private:
  HMODULE m_module;
};

// A fresh folder of the temporary directory holding the shipped scripts,
// made the current directory for the life of the object.
class Folder {
 public:
  explicit Folder(const std::u16string& stem) {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    do {
      m_path = base / stem;
      m_path += "-" + std::to_string(random());
    } while (!std::filesystem::create_directory(m_path));
    for (const char* name : {"Talvex.NoData.sql", "Talvex.Data.sql"}) {
      std::filesystem::copy_file(std::filesystem::path(TALVEXA_SQL_DIR) / name, m_path / name);
    }
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

TEST(WindowsHost, ExportsHavePlainNamesAndTheEngineStaysHidden) {
  Dll dll;
  ASSERT_TRUE(dll.loaded()) << "LoadLibraryW failed: " << GetLastError();
  for (const char* name : {"OpenDb", "CloseDB", "CreateStructure", "UpdateStructure", "UpdateTablesData",
                           "VacuumDB", "GetDBVersion", "FreeMem", "Exit"}) {
    EXPECT_NE(dll.function<void>(name), nullptr) << name;
  }
  // cdecl names without the object files' underscore, no stdcall @n suffix.
  for (const char* name : {"_OpenDb", "OpenDb@16", "_OpenDb@16"}) {
    EXPECT_EQ(dll.function<void>(name), nullptr) << name;
  }
  for (const char* name : {"sqlite3_open_v2", "sqlite3_key", "sqlite3_initialize"}) {
    EXPECT_EQ(dll.function<void>(name), nullptr) << name;
  }
}

struct Session {
  explicit Session(const Dll& dll)
      : open(dll.function<decltype(OpenDb)>("OpenDb")),
        create(dll.function<decltype(CreateStructure)>("CreateStructure")),
        version(dll.function<decltype(GetDBVersion)>("GetDBVersion")),
        close(dll.function<decltype(CloseDB)>("CloseDB")) {}
  bool complete() const { return open && create && version && close; }
  std::string schemaVersion() const {
    char text[16] = "";
    char* buffer = text;
    const int32_t rc = version(&buffer);
    return std::to_string(rc) + ":" + text;
  }
  decltype(OpenDb)* open;
  decltype(CreateStructure)* create;
  decltype(GetDBVersion)* version;
  decltype(CloseDB)* close;
};

// A session through the frame's functions, resolved by name.
class WindowsHostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll.loaded()) << "LoadLibraryW failed: " << GetLastError();
    ASSERT_TRUE(session.complete());
  }
  Dll dll;
  const Session session{dll};
};

TEST_F(WindowsHostSession, OpensCreatesAndReadsTheVersion) {
  Folder folder(u"talvexa-dll");

  EXPECT_EQ(session.schemaVersion(), "-1:N/A");  // loading opened nothing
  EXPECT_EQ(session.open("host.db", nullptr, 0, false), 1);
  EXPECT_EQ(session.create(), 0);
  EXPECT_EQ(session.schemaVersion(), "0:01");
  EXPECT_EQ(session.close(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "host.db"));
}

// The path is UTF-8 at the boundary; on Windows it must reach the file
// system as the same characters, not as the bytes of a code page.
TEST_F(WindowsHostSession, Utf8PathsNameTheFileWithTheirCharacters) {
  Folder folder(u"talvexa-\u0633\u0647\u0627\u0645-\u00fc");
  const std::filesystem::path file = folder.path() / u"d\u00e9p\u00f4t-\u062f\u0641\u062a\u0631.db";
  const std::string utf8 = file.u8string();

  ASSERT_EQ(session.open(utf8.c_str(), nullptr, 0, false), 1);
  EXPECT_EQ(session.create(), 0);
  EXPECT_EQ(session.close(), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 3)
      << "the two scripts and the database, no file under a mangled name";

  ASSERT_EQ(session.open(utf8.c_str(), nullptr, 0, true), 1);
  EXPECT_EQ(session.schemaVersion(), "0:01");
  EXPECT_EQ(session.close(), 1);
}

}  // namespace
