/*
** TalvexaCore: a share-trading record in one SQLite database file, enciphered
** page by page when the host gives key bytes.
**
** Conventions of every function below
**
** - Result codes. 0: a row was delivered or a call is done. 101 (SQLITE_DONE):
**   the end of a walk, and the success of an insert, update or delete. -1: no
**   database is open, or no statement could be used. Any other value is the
**   SQLite engine's own result code, passed through (1 faulty SQL, 19 a
**   constraint, 21 misuse, ...). Functions that answer otherwise say so.
** - Walks. Reset...Stmt, then Ret... once per row until it answers 101, then
**   Reset...Stmt again. A filter or date counts only on the first Ret... call
**   after a reset. After 101 the next call starts again at the first row.
** - Writes. Insert...Rec takes the address of the host's pointer to an array
**   of records and a count, and writes them all in one statement.
**   Update...Rec takes one record by value. Delete...Rec takes the key.
** - Ownership. The host owns every record and buffer it passes; the library
**   writes texts into the host's buffers and keeps no pointer of the host's
**   after a call returns. FreeMem releases a block of the library's heap.
** - Texts in records are zero-terminated UTF-16 (char16_t; a Windows host's
**   wchar_t has the same width). Paths, the schema version and instrument
**   codes given as text are narrow UTF-8.
** - Dates are day numbers (one unit a day) held in doubles; 99999.9 stands
**   for "no upper limit".
** - Threads. The library keeps process-wide state without locks: call it
**   from one thread at a time.
*/
#ifndef TALVEXA_CORE_H
#define TALVEXA_CORE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

#if defined(_WIN32)
#  define TALVEXA_CALL __cdecl
#  if defined(TALVEXA_BUILDING_LIBRARY)
#    define TALVEXA_API __declspec(dllexport)
#  else
#    define TALVEXA_API __declspec(dllimport)
#  endif
#else
#  define TALVEXA_CALL
#  define TALVEXA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- record structures (fields in this order, natural alignment) ---- */

/* One trade or payout. TradeType: 1 buy, 2 sale, 3 and 4 add shares like a
** buy, 5 a per-share payout that lowers the cost price, 6 a per-share payout
** reported on a row of its own. */
typedef struct SaleBuyRec {
  int32_t ID;              /* key, given by the engine on insert */
  char16_t *Symbol;        /* host buffer of 18 characters */
  int32_t TradeType;
  int32_t Volume;          /* number of shares */
  double price;            /* price per share */
  double TotalCommision;   /* commission of the whole trade */
  double TradeDate;        /* day number */
  int32_t AccountID;
  char16_t *Description;   /* host buffer of 128 characters */
} SaleBuyRec;

/* One holding: now, or as it stood on a date. */
typedef struct HoldingRec {
  char16_t *Symbol;        /* host buffer sized for the longest symbol */
  double AvgDate;          /* volume-weighted mean trade date of the shares held */
  int32_t Remain;          /* shares held */
  double CostPrice;        /* average cost per share */
  double ClosePrice;       /* last closing price (0 when none) */
  double ClosePriceDate;   /* date of that price */
  double Commission;       /* commission carried by the shares held */
} HoldingRec;

/* One symbol's change between two dates. */
typedef struct ChangeFromToRec {
  char16_t *Symbol;        /* host buffer of 18 characters, or null */
  int32_t IRemain;         /* shares held at the start date */
  double CostPriceFrom;
  int32_t BuyVol;          /* bought after the start date, up to the end date */
  double BuyValue;
  double CommissionFrom;
  int32_t SoledVol;        /* sold after the start date, up to the end date */
  double SoledValue;
  int32_t FRemain;         /* shares held at the end date */
  double CommissionTo;
  double CostPriceTo;
  double ClosePrice;       /* latest close price not after the end date */
  int32_t SumDPST5Vol;     /* type-5 payouts within the period */
  double DPS_T5Value;
  int32_t SumDPST6Vol;     /* type-6 payouts within the period */
  double DPS_T6Value;
} ChangeFromToRec;

/* One symbol on one price date of a range. */
typedef struct ChartSumRec {
  char16_t *Symbol;        /* host buffer of 18 characters, or null */
  double TDate;
  int32_t SumBuyVol;
  double SumBuyValue;
  double SumTotalBuyCommision;
  double CostPrice;
  double Commission;
  int32_t SumSoledVol;
  double SumSoledValue;
  double SumTotalSelCommision;
  double TotalRemainDayValue;
  int32_t SumDPST5Vol;
  double SumDPS_T5Value;
  int32_t SumDPST6Vol;
  double SumDPS_T6Value;
} ChartSumRec;

/* One day of the holdings chart. */
typedef struct ChartPointRec {
  double Date;
  int32_t SumRemain;
  double CostValue;
  double MarketValue;
} ChartPointRec;

/* One company (instrument). */
typedef struct CompanyRec {
  int64_t InsCode;         /* instrument code; 0 on insert asks for a generated one */
  char16_t *Symbol;        /* host buffer of 18 characters */
  char16_t *CompanyName;   /* host buffer sized by the host */
  char16_t *ShortCoName;   /* host buffer sized by the host */
  int32_t DEven;
  int32_t FlowID;
  int32_t PaperType;
  int32_t GroupID;
  int32_t SubGroupID;
} CompanyRec;

/* One cash transaction; also a row of the account statements and sums. */
typedef struct TransactionRec {
  int32_t Index;           /* key, given by the engine on insert */
  int32_t AccountID;
  double Date;
  double Debtor;           /* amount taken from the account */
  double Creditor;         /* amount paid into the account */
  char16_t *Description;   /* host buffer (127 characters for the statements) */
} TransactionRec;

/* One closing price. */
typedef struct ClosingPriceRec {
  char16_t *Symbol;        /* host buffer sized by the host */
  double TDate;
  double ClosePrice;
} ClosingPriceRec;

/* One entry of the group, flow-type and paper-type lists. */
typedef struct LookupRec {
  int32_t ID;
  char16_t *Name;          /* host buffer sized by the host; null ends the array */
} LookupRec;

/* One entry of the sub-group list. */
typedef struct SubCoGroupRec {
  int32_t SubGroupID;
  int32_t GroupID;
  char16_t *SubGroupName;  /* host buffer sized by the host; null ends the array */
} SubCoGroupRec;

/* One account. */
typedef struct AccountRec {
  int32_t ID;              /* key, given by the engine on insert */
  char16_t *Name;
  char16_t *Description;
} AccountRec;

/* One row of commission and tax rates. */
typedef struct CommissionRec {
  int32_t Index;           /* key, written by the insert */
  int32_t InsFlowID;
  char16_t *InsGrpName;
  int32_t InsTradeType;
  double BrokerCommission;
  double ExchangeCommission;
  double CSDCommission;
  double TSETMCCommission;
  double TSECommission;
  double Tax;
} CommissionRec;

/* ---- database life ---- */

/* Opens (read-only, or read-write creating a missing file) the database at
** the UTF-8 path; keys it when pKey is set and nKey is 1 or more. A database
** already open is closed first. 1 when open, 0 when not. */
TALVEXA_API int32_t TALVEXA_CALL OpenDb(const char *zPath, const void *pKey, int32_t nKey, bool readOnly);
/* Closes everything; always 1. */
TALVEXA_API int32_t TALVEXA_CALL CloseDB(void);
/* Re-enciphers the open database under new key bytes (none: plain).
** 0 on success; -1 on any failure, after which the library is closed. */
TALVEXA_API int32_t TALVEXA_CALL ChangeDbPass(const void *pKey, int32_t nKey);
/* Runs Talvex.NoData.sql then Talvex.Data.sql from the current directory.
** 0 on success, the engine's code when the data script fails, 1 when a file
** cannot be read; on failure the library is closed. -1 without a database. */
TALVEXA_API int32_t TALVEXA_CALL CreateStructure(void);
/* Runs Talvex.NoData.<v>.sql, v the first two characters of zVersion. */
TALVEXA_API int32_t TALVEXA_CALL UpdateStructure(const char *zVersion);
/* Runs Talvex.Data.sql again. */
TALVEXA_API int32_t TALVEXA_CALL UpdateTablesData(void);
/* 1 when VACUUM ran, else 0. */
TALVEXA_API int32_t TALVEXA_CALL VacuumDB(void);
/* Copies the schema version into *pzBuffer (sized by the host). -1 and "N/A"
** without a database; else 0 (the buffer unchanged when there is no version). */
TALVEXA_API int32_t TALVEXA_CALL GetDBVersion(char **pzBuffer);
/* Releases a block of the library's heap; null does nothing. */
TALVEXA_API void TALVEXA_CALL FreeMem(void *p);
/* Ends the host process with status 0. */
TALVEXA_API void TALVEXA_CALL Exit(void);

/* ---- trades ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetSaleBuyTableStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetSaleBuyRec(SaleBuyRec *pRec);
TALVEXA_API int32_t TALVEXA_CALL InsertSaleBuyRec(SaleBuyRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteSaleBuyRec(int32_t id);
TALVEXA_API int32_t TALVEXA_CALL UpdateSaleBuyRec(SaleBuyRec rec);

/* ---- holdings reports ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetCurrentTalvexStmt(void);
TALVEXA_API int32_t TALVEXA_CALL CurrentTalvexRec(HoldingRec *pRec);
TALVEXA_API int32_t TALVEXA_CALL ResetTalvexUpToStmt(void);
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRec(HoldingRec *pRec, double date);
/* *pnRec: the array's capacity on entry, the rows delivered on return; a
** null array only counts. */
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRecs(HoldingRec *aRec, double date, int32_t *pnRec);
/* One point per day from start to end; *pnRec: capacity in, days done out.
** 0 when the days done reach end - start (truncated), else -1. */
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToAllRecs(ChartPointRec *aRec, double startDate, double endDate, int32_t *pnRec);
TALVEXA_API int32_t TALVEXA_CALL TalvexChangeFromToRec(ChangeFromToRec *pRec, double fromDate, double toDate);
/* A null array puts the number of rows into *pnRec. */
TALVEXA_API int32_t TALVEXA_CALL TalvexChartSumValuesAllRecs(ChartSumRec *aRec, double fromDate, double toDate, int32_t *pnRec);

/* ---- trade-side queries ---- */
/* 0 when the best row was taken or none qualified (outputs then untouched). */
TALVEXA_API int32_t TALVEXA_CALL GetCommissionBuySellCode(int32_t flowId, int32_t groupId, int32_t subGroupId, int32_t paperTypeId, int32_t *pBuyCode, int32_t *pSellCode);
/* Answers the number of codes; a null array only counts. */
TALVEXA_API int32_t TALVEXA_CALL GetDistinctSaleBuyInstCode(int64_t *aInsCode, int32_t *pnInsCode);
/* The last date up to which closing prices are present; -1.0 without a database. */
TALVEXA_API double TALVEXA_CALL GetMaxDateForClosingPrice(const char *zInsCode);

/* ---- companies ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetCompaniesTableStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetCompany(CompanyRec *pRec);
TALVEXA_API int32_t TALVEXA_CALL SearchCompaniesByFullName(CompanyRec *pRec);
TALVEXA_API int32_t TALVEXA_CALL InsertCompanyRec(CompanyRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteCompanyRec(const char16_t *zSymbol);
TALVEXA_API int32_t TALVEXA_CALL UpdateCompanyRec(CompanyRec rec);

/* ---- cash transactions ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetTransectionStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetTransactionRec(TransactionRec *pRec);
TALVEXA_API int32_t TALVEXA_CALL InsertTransactionRec(TransactionRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteTransactionRec(int32_t index);
TALVEXA_API int32_t TALVEXA_CALL UpdateTransactionRec(TransactionRec rec);
TALVEXA_API int32_t TALVEXA_CALL RetSumTransactions(TransactionRec *pRec, double upToDate);

/* ---- closing prices ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetClosingPriceStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetPricesRec(ClosingPriceRec *pRec, const char16_t *zSymbol);
TALVEXA_API int32_t TALVEXA_CALL InsertClosingPriceRec(ClosingPriceRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteClosingPriceRec(const char16_t *zSymbol, double tdate);
TALVEXA_API int32_t TALVEXA_CALL UpdateClosingPriceRec(ClosingPriceRec rec);

/* ---- lookup lists (*pnRec: capacity in, entries filled out) ---- */
TALVEXA_API int32_t TALVEXA_CALL RetCoGroups(LookupRec *aRec, int32_t *pnRec);
TALVEXA_API int32_t TALVEXA_CALL RetSubCoGroups(SubCoGroupRec *aRec, int32_t *pnRec);
TALVEXA_API int32_t TALVEXA_CALL InsertSubCoGroupsRec(SubCoGroupRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL RetFlowTypes(LookupRec *aRec, int32_t *pnRec);
TALVEXA_API int32_t TALVEXA_CALL RetPaperTypes(LookupRec *aRec, int32_t *pnRec);

/* ---- account statements ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetInvoiceStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetInvoiceRec(TransactionRec *pRec, double fromDate, double toDate);
TALVEXA_API int32_t TALVEXA_CALL ResetSummaryInvoiceStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetSummaryInvoiceRec(TransactionRec *pRec, double fromDate, double toDate);

/* ---- accounts ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetAccountsStmt(void);
TALVEXA_API int32_t TALVEXA_CALL RetAccountsRec(AccountRec *pRec, const char16_t *zNameFilter);
TALVEXA_API int32_t TALVEXA_CALL InsertAccountsRec(AccountRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteAccountsRec(int32_t id);
TALVEXA_API int32_t TALVEXA_CALL UpdateAccountsRec(AccountRec rec);

/* ---- commission tables ---- */
TALVEXA_API int32_t TALVEXA_CALL ResetCommisionsStmt(void);
/* index below 0: every row. */
TALVEXA_API int32_t TALVEXA_CALL RetCommisionsRec(CommissionRec *pRec, int32_t index);
TALVEXA_API int32_t TALVEXA_CALL InsertCommisionsRec(CommissionRec **paRec, int32_t nRec);
TALVEXA_API int32_t TALVEXA_CALL DeleteCommisionsRec(int32_t index);
TALVEXA_API int32_t TALVEXA_CALL UpdateCommisionsRec(CommissionRec rec);

#ifdef __cplusplus
}
#endif

#endif /* TALVEXA_CORE_H */
