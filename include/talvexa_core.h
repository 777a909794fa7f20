/*
** TalvexaCore: a share-trading record in one SQLite database file, enciphered
** page by page when the host gives key bytes.
**
** Conventions of every function below
**
** - Result codes. 0: a row was delivered or a call is done. 101 (SQLITE_DONE):
**   the end of a walk, and the success of an insert, update or delete (also
**   when an update or delete matched no row). -1: no database is open, or no
**   statement could be used. Any other value is the SQLite engine's own
**   result code, passed through (1 faulty SQL, 13 full, 19 a constraint, 21
**   misuse, ...). Functions that answer otherwise say so.
** - Null pointers. A null record or count pointer answers -1 (TalvexUpToRec:
**   see there), and so does a null array with entries to read or fill; a
**   null array counts where a function says so. A null text pointer inside
**   a record is never written through: reads skip that field.
** - After a failed OpenDb the library holds a database without a connection
**   until OpenDb succeeds or CloseDB runs. Calls that need the connection
**   then answer -1 (the Reset...Stmt calls 0, as always), except: the
**   trades and holdings walks, TalvexUpToRecs, TalvexChartSumValuesAllRecs,
**   UpdateStructure and UpdateTablesData answer 21; CreateStructure answers
**   21 and closes the library; TalvexUpToAllRecs does no day;
**   GetDistinctSaleBuyInstCode finds no code (0); GetMaxDateForClosingPrice
**   answers 0.0; VacuumDB 0; GetDBVersion 0 with the buffer unchanged.
** - Walks. Reset...Stmt, then Ret... once per row until it answers 101, then
**   Reset...Stmt again. A filter or date counts only on the first Ret... call
**   after a reset. After 101 the next call starts again at the first row.
**   Each family has one cursor; walks that share one say so. Writes never
**   disturb a walk.
** - Arrays. The array calls (TalvexUpToRecs, TalvexChartSumValuesAllRecs and
**   the lookup lists) read in one call: *pnRec holds the array's capacity on
**   entry (0 or less fills none) and the entries filled on return. They
**   answer 0; an engine error met while reading answers that error's code,
**   *pnRec then holding the entries filled (or counted) before it; a query
**   that cannot be prepared answers the engine's code and leaves *pnRec as
**   it was. The end of the rows and a full array are not errors.
** - Writes. Insert...Rec takes the address of the host's pointer to an array
**   of records and a count, and writes them all in one statement (a count of
**   0 or less writes nothing and answers the engine's refusal, 1, unless the
**   function says otherwise). Update...Rec takes one record by value;
**   Delete...Rec takes the key. An insert never writes the key the engine
**   gives a row (ID, Index) back into the host's record: a walk reads it.
**   An update that would break a unique key changes nothing and answers 19.
** - Ownership. The host owns every record and buffer it passes; the library
**   writes texts into the host's buffers and keeps no pointer of the host's
**   after a call returns. No function hands the host a block to free.
** - Texts in records are zero-terminated UTF-16 (char16_t; a Windows host's
**   wchar_t has the same width, and C++ hosts pass it with a cast). Paths,
**   the schema version and instrument codes given as text are narrow UTF-8.
**   Inserts and updates read texts of any length. Each text field says how
**   much a read writes into its buffer: "N characters" is a bounded copy
**   into a buffer of N characters, terminator included (a longer text is cut
**   to N - 1 characters); "written whole" copies the stored text and its
**   terminator, so the buffer must hold the longest text stored. Symbols
**   reach the trades, companies, change and chart-sums reads cut to 17
**   characters, and the holdings and prices walks whole: a host that keeps
**   its symbols to 17 characters can give every symbol 18.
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
  int32_t ID;              /* key, given by the engine on insert; the key of an update */
  char16_t *Symbol;        /* 18 characters */
  int32_t TradeType;
  int32_t Volume;          /* number of shares */
  double price;            /* price per share */
  double TotalCommision;   /* commission of the whole trade */
  double TradeDate;        /* day number */
  int32_t AccountID;
  char16_t *Description;   /* 128 characters */
} SaleBuyRec;

/* One holding: now, or as it stood on a date. */
typedef struct HoldingRec {
  char16_t *Symbol;        /* written whole */
  double AvgDate;          /* volume-weighted mean trade date of the shares held */
  int32_t Remain;          /* shares held (below 0: a short position) */
  double CostPrice;        /* average cost per share */
  double ClosePrice;       /* last closing price (0 when none) */
  double ClosePriceDate;   /* date of that price (0 when none) */
  double Commission;       /* commission carried by the shares held */
} HoldingRec;

/* One symbol's change between two dates. */
typedef struct ChangeFromToRec {
  char16_t *Symbol;        /* 18 characters, or null */
  int32_t IRemain;         /* shares held at the start date */
  double CostPriceFrom;    /* average cost at the start date */
  int32_t BuyVol;          /* bought after the start date, up to the end date */
  double BuyValue;         /* their volume x price + commission */
  double CommissionFrom;   /* commission carried at the start date */
  int32_t SoledVol;        /* sold after the start date, up to the end date */
  double SoledValue;       /* their volume x price - commission */
  int32_t FRemain;         /* shares held at the end date */
  double CommissionTo;     /* commission carried at the end date */
  double CostPriceTo;      /* average cost at the end date */
  double ClosePrice;       /* latest close price not after the end date (0 when none) */
  int32_t SumDPST5Vol;     /* type-5 payouts dated from the start to the end date */
  double DPS_T5Value;      /* their volume x price */
  int32_t SumDPST6Vol;     /* type-6 payouts of that period (payout rows only) */
  double DPS_T6Value;      /* their volume x price */
} ChangeFromToRec;

/* One symbol on one price date of a range; the sums count the trades dated
** up to that date. */
typedef struct ChartSumRec {
  char16_t *Symbol;        /* 18 characters, or null */
  double TDate;            /* the price date */
  int32_t SumBuyVol;       /* shares bought (types 1, 3, 4) */
  double SumBuyValue;      /* their volume x price */
  double SumTotalBuyCommision;
  double CostPrice;        /* average cost up to the date */
  double Commission;       /* commission carried up to the date */
  int32_t SumSoledVol;     /* shares sold (type 2) */
  double SumSoledValue;    /* their volume x price */
  double SumTotalSelCommision;
  double TotalRemainDayValue; /* (bought - sold) x that day's close price; 0 without one */
  int32_t SumDPST5Vol;     /* type-5 payouts */
  double SumDPS_T5Value;   /* their volume x price */
  int32_t SumDPST6Vol;     /* type-6 payouts */
  double SumDPS_T6Value;   /* their volume x price */
} ChartSumRec;

/* One day of the holdings chart. */
typedef struct ChartPointRec {
  double Date;
  int32_t SumRemain;       /* shares held, over every holding */
  double CostValue;        /* sum of shares held x average cost + commission */
  double MarketValue;      /* sum of shares held x last close price up to the day */
} ChartPointRec;

/* One company (instrument). */
typedef struct CompanyRec {
  int64_t InsCode;         /* instrument code; 0 on insert asks for a generated one */
  char16_t *Symbol;        /* 18 characters */
  char16_t *CompanyName;   /* written whole; the search text of SearchCompaniesByFullName */
  char16_t *ShortCoName;   /* written whole */
  int32_t DEven;
  int32_t FlowID;
  int32_t PaperType;
  int32_t GroupID;
  int32_t SubGroupID;
} CompanyRec;

/* One cash transaction; also a row of the account statements and sums. */
typedef struct TransactionRec {
  int32_t Index;           /* key, given by the engine on insert; the key of an update */
  int32_t AccountID;
  double Date;
  double Debtor;           /* amount taken from the account */
  double Creditor;         /* amount paid into the account */
  char16_t *Description;   /* RetTransactionRec: written whole; the statements: 127 characters */
} TransactionRec;

/* One closing price. */
typedef struct ClosingPriceRec {
  char16_t *Symbol;        /* written whole */
  double TDate;
  double ClosePrice;
} ClosingPriceRec;

/* One entry of the group, flow-type and paper-type lists. */
typedef struct LookupRec {
  int32_t ID;
  char16_t *Name;          /* written whole; null ends the array */
} LookupRec;

/* One entry of the sub-group list. */
typedef struct SubCoGroupRec {
  int32_t SubGroupID;
  int32_t GroupID;
  char16_t *SubGroupName;  /* written whole; null ends the array */
} SubCoGroupRec;

/* One account. */
typedef struct AccountRec {
  int32_t ID;              /* key, given by the engine on insert; the key of an update */
  char16_t *Name;          /* written whole */
  char16_t *Description;   /* written whole */
} AccountRec;

/* One row of commission and tax rates. */
typedef struct CommissionRec {
  int32_t Index;           /* key, given by the host on insert */
  int32_t InsFlowID;
  char16_t *InsGrpName;    /* written whole */
  int32_t InsTradeType;
  double BrokerCommission;
  double ExchangeCommission;
  double CSDCommission;
  double TSETMCCommission;
  double TSECommission;
  double Tax;
} CommissionRec;

/* ---- database life ---- */

/* Opens the database file at the UTF-8 path zPath: read-only (the file must
** exist) or read-write, creating a missing file as an empty database. With
** pKey set and nKey 1 or more the file is keyed with those nKey bytes; a
** null pKey or an nKey of 0 or less opens it plain. Wrong key bytes are not
** detected here: the first read of a table fails. Whatever is open is
** closed first, as CloseDB does. 1 when open, 0 when not (a null path too). */
TALVEXA_API int32_t TALVEXA_CALL OpenDb(const char *zPath, const void *pKey, int32_t nKey, bool readOnly);
/* Ends every walk and closes the database file; harmless with nothing open.
** Always 1. */
TALVEXA_API int32_t TALVEXA_CALL CloseDB(void);
/* Re-enciphers every page of the open database under new key bytes (null
** or a count of 0: the file turns plain) in one transaction. Whatever
** journal mode the host's scripts set, the re-key runs under a rollback
** journal on disk that is truncated at commit, and the mode is given back
** afterwards; WAL mode is left first (the log is checkpointed and deleted),
** which needs the file to itself. 0 on success: the file, its -journal and
** its -wal then hold only pages under the new key, and the next OpenDb must
** give the new bytes. -1 on any failure, after which the library is closed
** and the file reads under its former key with every row: no database, a
** database that does not read under its key, a read-only or busy file, in
** WAL mode an unfinished walk, an open transaction or another connection
** on the file, inside a transaction a script left open under PERSIST,
** MEMORY, OFF or DELETE with exclusive locking, a disk or memory failure. */
TALVEXA_API int32_t TALVEXA_CALL ChangeDbPass(const void *pKey, int32_t nKey);
/* Builds a new database: runs Talvex.NoData.sql (its errors are not looked
** at: the tables may exist) then Talvex.Data.sql, both from the current
** directory. 0 when the data script ran; the engine's code when it failed;
** 1 when a script file cannot be read (missing, unreadable, a directory in
** its place). On every failure the library is closed, as by CloseDB: open
** the database again. -1 without a database. */
TALVEXA_API int32_t TALVEXA_CALL CreateStructure(void);
/* Upgrades the schema: runs Talvex.NoData.<v>.sql from the current
** directory, <v> the first two characters of zVersion ("03" runs
** Talvex.NoData.03.sql; one character names Talvex.NoData.<c>, without
** extension). The engine's answer (0 on success; the statements before a
** failing one stay done), 1 when the file cannot be read or zVersion is
** null or empty, -1 without a database. The database stays open. */
TALVEXA_API int32_t TALVEXA_CALL UpdateStructure(const char *zVersion);
/* Runs Talvex.Data.sql again: the shipped lookup rows are replaced, and the
** version row "DBVer" is written only where it is missing, so the version
** never moves back. Answers as UpdateStructure; the database stays open. */
TALVEXA_API int32_t TALVEXA_CALL UpdateTablesData(void);
/* Compacts the database file. 1 when VACUUM ran; 0 when it failed (a walk
** that has delivered rows and is not at its end keeps it from running) or
** no database is open. */
TALVEXA_API int32_t TALVEXA_CALL VacuumDB(void);
/* Copies the schema version (the Value of the ConfigSettings row "DBVer",
** narrow UTF-8) with its terminator into the buffer *pzBuffer. The library
** cannot know the buffer's size and writes the stored text whole: give room
** for the longest version the scripts write (the shipped ones write two
** characters) and at least 4 bytes. Without a database: "N/A" and -1. Else
** 0, the buffer unchanged when no version is stored or it cannot be read. */
TALVEXA_API int32_t TALVEXA_CALL GetDBVersion(char **pzBuffer);
/* Frees a block allocated by the library's own C run-time heap (on Windows
** the DLL's heap, which the host's allocator must not touch). No function
** here hands the host such a block, so a host has nothing to give it: never
** a block of the host's own or a host buffer. A null pointer does nothing. */
TALVEXA_API void TALVEXA_CALL FreeMem(void *p);
/* Ends the host process with status 0, running its exit handlers; the
** database is not closed first (call CloseDB before). Does not return. */
TALVEXA_API void TALVEXA_CALL Exit(void);

/* ---- trades ---- */

/* Ends the trades walk. 0, also before any walk or database. */
TALVEXA_API int32_t TALVEXA_CALL ResetSaleBuyTableStmt(void);
/* The next trade of the walk over every trade (the engine's order) into
** *pRec, every field filled; a NULL Symbol or Description leaves its buffer
** as it was. */
TALVEXA_API int32_t TALVEXA_CALL RetSaleBuyRec(SaleBuyRec *pRec);
/* Inserts the nRec trades of *paRec (ID is not read). price and
** TotalCommision are stored rounded to 2 fraction digits, TradeDate to 4; a
** null Symbol is stored as the empty text, a null Description as NULL and
** an empty one as the empty text. A count of 0 or less answers 21. */
TALVEXA_API int32_t TALVEXA_CALL InsertSaleBuyRec(SaleBuyRec **paRec, int32_t nRec);
/* Deletes the trade whose ID is id. */
TALVEXA_API int32_t TALVEXA_CALL DeleteSaleBuyRec(int32_t id);
/* Rewrites every column but ID of the trade whose ID is rec.ID, the numbers
** stored as given (unrounded); a null Symbol is stored as the empty text, a
** null or empty Description as NULL. */
TALVEXA_API int32_t TALVEXA_CALL UpdateSaleBuyRec(SaleBuyRec rec);

/* ---- holdings reports ----
** Each holding is a symbol whose shares bought (types 1, 3, 4) less shares
** sold (type 2) are not 0. Its cost figures replay the symbol's trades of
** types 1 to 5 in date order, then ID: the average cost per share held
** (type-5 payouts lower it), the commission carried by the shares held and
** their volume-weighted mean trade date. Trades without a symbol form one
** holding whose Symbol buffer is left as it was and whose cost figures
** replay every symbol's trades together. */

/* Ends the walk of CurrentTalvexRec. 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetCurrentTalvexStmt(void);
/* The next holding as it stands now (every trade counts) into *pRec, with
** the symbol's latest closing price. */
TALVEXA_API int32_t TALVEXA_CALL CurrentTalvexRec(HoldingRec *pRec);
/* Ends the walk of TalvexUpToRec or of TalvexChangeFromToRec (they share
** one cursor). 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetTalvexUpToStmt(void);
/* The next holding as it stood on `date` (the trades and prices dated up
** to it) into *pRec. The rows follow the date of the first call after the
** reset, the cost figures the date of each call: keep the date for a walk.
** Shares its cursor with TalvexChangeFromToRec: reset between the two. A
** null pRec is no error: it answers 10 and passes the row over. */
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRec(HoldingRec *pRec, double date);
/* Holdings as they stood on `date`, as TalvexUpToRec gives them, into aRec
** in one call (an array call; its own cursor, no reset). A null aRec counts
** the holdings into *pnRec; a capacity of 0 or less fills none. */
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToRecs(HoldingRec *aRec, double date, int32_t *pnRec);
/* One chart point per day into aRec: the days startDate + 0, 1, ... up to
** endDate - startDate truncated to whole days, and at most *pnRec of them
** (the capacity). *pnRec receives the days done; a null aRec runs the days
** and writes nothing. 0 when the days done reach endDate - startDate
** (truncated), so a full run gives one point more than that and an end
** before the start gives none; else -1 (the capacity was short, a day
** failed, no database, or the range is NaN or endless). */
TALVEXA_API int32_t TALVEXA_CALL TalvexUpToAllRecs(ChartPointRec *aRec, double startDate, double endDate, int32_t *pnRec);
/* The next symbol's change from fromDate to toDate into *pRec, by symbol:
** symbols whose holdings at either date, buys, sales or payouts of the
** period are not 0. Type-6 payouts come on a row of their own, named by
** the word for profit U+0633 U+0648 U+062F, a blank and the symbol (a quote
** in it doubled), with every other figure 0. Trades without a symbol give a
** row with the empty text, cost = value / volume and no commission. The
** rows follow the dates of the first call after the reset, the cost figures
** the dates of each call. Shares its cursor with TalvexUpToRec: reset
** between the two. */
TALVEXA_API int32_t TALVEXA_CALL TalvexChangeFromToRec(ChangeFromToRec *pRec, double fromDate, double toDate);
/* The chart sums in one call (an array call): for every price date from
** fromDate to toDate (a date on which any symbol has a price) and every
** symbol with trades of a non-zero volume up to it, by date, then symbol.
** Type-6 payouts are summed on their symbol's row; trades without a symbol
** are not listed. Each symbol's trades are added in date order, then ID. A
** null aRec puts the number of rows into *pnRec; call with it first, then
** with an array of that capacity. */
TALVEXA_API int32_t TALVEXA_CALL TalvexChartSumValuesAllRecs(ChartSumRec *aRec, double fromDate, double toDate, int32_t *pnRec);

/* ---- trade-side queries ---- */

/* Writes the buy and sell commission codes of the iCommissionTable row of
** flowId that fits the instrument best: rank 3 for the group, 2 for the
** sub-group and 1 for the paper type matched, ties in the engine's order; a
** row with all three qualifiers NULL serves the flow as rank 0. 0 when the
** row was taken or none qualified (the codes then untouched); the row's
** NULL buy code writes neither code, its NULL sell code leaves *pSellCode
** as it was. -1 without a database or for a null output pointer; else the
** engine's code. */
TALVEXA_API int32_t TALVEXA_CALL GetCommissionBuySellCode(int32_t flowId, int32_t groupId, int32_t subGroupId, int32_t paperTypeId, int32_t *pBuyCode, int32_t *pSellCode);
/* Writes the distinct non-zero instrument codes of every traded symbol that
** has a company row, by symbol, into aInsCode and their number into
** *pnInsCode, and answers that number. *pnInsCode is no capacity: the array
** must have room for every code, so call with a null array first to count.
** -1 without a database or for a null pnInsCode. An engine error answers
** -1 too, *pnInsCode set as the array calls set their count. */
TALVEXA_API int32_t TALVEXA_CALL GetDistinctSaleBuyInstCode(int64_t *aInsCode, int32_t *pnInsCode);
/* The last date up to which closing prices are present, over the traded
** symbols with a company row (of the instrument code zInsCode, a whole
** decimal number; null: every one): per symbol the date of its last price,
** or the day before its first trade when it has no prices or they begin
** after that trade; the greatest of them (an engine error keeps the
** greatest found before it). 0.0 when none is above 0 or zInsCode is not a
** whole decimal number; -1.0 without a database. */
TALVEXA_API double TALVEXA_CALL GetMaxDateForClosingPrice(const char *zInsCode);

/* ---- companies ---- */

/* Ends the companies walk. 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetCompaniesTableStmt(void);
/* The next company (the engine's order) into *pRec. A NULL or empty stored
** Symbol and a NULL CompanyName leave their buffers as they were; a NULL
** ShortCoName writes the empty text. */
TALVEXA_API int32_t TALVEXA_CALL RetCompany(CompanyRec *pRec);
/* Finds the company that best matches the search text pRec->CompanyName
** (null: the empty text), in this order: the symbol ends with it, contains
** it, the short name equals it, starts with it, the full name equals it,
** starts with it, either name contains it (% and _ are LIKE wildcards;
** letters compare without case for ASCII only). Writes only InsCode, Symbol
** and DEven of *pRec. 0 found, 101 none. Ends a companies walk under way. */
TALVEXA_API int32_t TALVEXA_CALL SearchCompaniesByFullName(CompanyRec *pRec);
/* Inserts the nRec companies of *paRec; a null text is stored as the empty
** text. A record whose InsCode is 0 first gets a free code from
** 1000000000000 to 1000000032767, written into the host's record at once
** (also when the insert then fails); 13 and nothing written when all are
** taken. A stored company with the same InsCode or Symbol is replaced. */
TALVEXA_API int32_t TALVEXA_CALL InsertCompanyRec(CompanyRec **paRec, int32_t nRec);
/* Deletes the company whose symbol is zSymbol (null: the empty text). */
TALVEXA_API int32_t TALVEXA_CALL DeleteCompanyRec(const char16_t *zSymbol);
/* Rewrites the names and the five integers of the company whose InsCode is
** rec.InsCode when that is above 0, else of the one whose Symbol is
** rec.Symbol; InsCode and Symbol never change. A null or empty name is
** stored as NULL. */
TALVEXA_API int32_t TALVEXA_CALL UpdateCompanyRec(CompanyRec rec);

/* ---- cash transactions ---- */

/* Ends the walk of RetTransactionRec or of RetSumTransactions (they share
** one cursor). 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetTransectionStmt(void);
/* The next cash transaction (the engine's order) into *pRec, every field
** filled; a NULL Description leaves its buffer as it was. Shares its cursor
** with RetSumTransactions: reset between the two. */
TALVEXA_API int32_t TALVEXA_CALL RetTransactionRec(TransactionRec *pRec);
/* Inserts the nRec transactions of *paRec (Index is not read). Date is
** stored rounded to 4 fraction digits, Debtor and Creditor to 2; a null
** Description is stored as NULL, an empty one as the empty text. */
TALVEXA_API int32_t TALVEXA_CALL InsertTransactionRec(TransactionRec **paRec, int32_t nRec);
/* Deletes the transaction whose Index is index. */
TALVEXA_API int32_t TALVEXA_CALL DeleteTransactionRec(int32_t index);
/* Rewrites the transaction whose Index is rec.Index, the numbers stored as
** given (unrounded); a null or empty Description is stored as NULL. */
TALVEXA_API int32_t TALVEXA_CALL UpdateTransactionRec(TransactionRec rec);
/* The next account's sums into *pRec: AccountID, and the sums of Debtor and
** Creditor over its transactions dated up to upToDate (compared at 15
** significant digits); 0, a negative date or NaN sums every date. Index,
** Date and Description stay as they were. The date counts only on the first
** call after the reset. Shares its cursor with RetTransactionRec: reset
** between the two. -1 also when the query cannot be prepared. */
TALVEXA_API int32_t TALVEXA_CALL RetSumTransactions(TransactionRec *pRec, double upToDate);

/* ---- closing prices ---- */

/* Ends the prices walk. 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetClosingPriceStmt(void);
/* The next closing price into *pRec, in TDate order: of the symbol zSymbol
** when it holds 2 characters or more, else (null too) of every symbol. */
TALVEXA_API int32_t TALVEXA_CALL RetPricesRec(ClosingPriceRec *pRec, const char16_t *zSymbol);
/* Inserts the nRec prices of *paRec: TDate stored rounded to 4 fraction
** digits, ClosePrice to 2, a null Symbol as the empty text. A stored price
** of the same symbol and TDate is replaced. */
TALVEXA_API int32_t TALVEXA_CALL InsertClosingPriceRec(ClosingPriceRec **paRec, int32_t nRec);
/* Deletes the price of exactly the symbol zSymbol (null: the empty text)
** and the date tdate: give the TDate read back, as the insert rounds it. */
TALVEXA_API int32_t TALVEXA_CALL DeleteClosingPriceRec(const char16_t *zSymbol, double tdate);
/* Sets ClosePrice (unrounded) of the price of exactly rec.Symbol (null: the
** empty text) and rec.TDate. */
TALVEXA_API int32_t TALVEXA_CALL UpdateClosingPriceRec(ClosingPriceRec rec);

/* ---- lookup lists ----
** Array calls, read whole in one call each: the first entry whose name
** pointer is null ends the usable array and is not filled; a NULL stored
** name leaves its buffer as it was. A null array with a capacity of 0 or
** less fills nothing (0). */

/* The company groups, by GroupName. */
TALVEXA_API int32_t TALVEXA_CALL RetCoGroups(LookupRec *aRec, int32_t *pnRec);
/* The company sub-groups, by SubGroupName. */
TALVEXA_API int32_t TALVEXA_CALL RetSubCoGroups(SubCoGroupRec *aRec, int32_t *pnRec);
/* Inserts the nRec sub-groups of *paRec (SubGroupID, GroupID, SubGroupName;
** a null name stored as the empty text); a stored sub-group with the same
** SubGroupID is replaced. */
TALVEXA_API int32_t TALVEXA_CALL InsertSubCoGroupsRec(SubCoGroupRec **paRec, int32_t nRec);
/* The flow types, in the engine's order. */
TALVEXA_API int32_t TALVEXA_CALL RetFlowTypes(LookupRec *aRec, int32_t *pnRec);
/* The paper types, by TypeName. */
TALVEXA_API int32_t TALVEXA_CALL RetPaperTypes(LookupRec *aRec, int32_t *pnRec);

/* ---- account statements ----
** Both fill Date, Debtor, Creditor and a Persian label in Description (127
** characters; a NULL label leaves the buffer as it was) of the rows dated
** from fromDate to toDate, both included; Index and AccountID stay as they
** were. The dates count only on the first call after the reset. */

/* Ends the statement walk. 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetInvoiceStmt(void);
/* The next row of the statement: deposits (Creditor not 0), withdrawals
** (Debtor not 0; a transaction with both gives two rows), buys (type 1,
** Debtor = volume x price + commission) and sales (type 2, Creditor =
** volume x price - commission), by date, then deposit, sale, buy,
** withdrawal. */
TALVEXA_API int32_t TALVEXA_CALL RetInvoiceRec(TransactionRec *pRec, double fromDate, double toDate);
/* Ends the summary walk. 0, also before any walk. */
TALVEXA_API int32_t TALVEXA_CALL ResetSummaryInvoiceStmt(void);
/* The next of seven summary rows, always all seven: deposits, shares bought
** (types 1, 3, 4), commission of buys (type 1), shares sold, commission of
** sales, withdrawals, payouts received (types 5 and 6). Date is the latest
** date of the row's entries; a row without entries has Date, Debtor and
** Creditor 0. */
TALVEXA_API int32_t TALVEXA_CALL RetSummaryInvoiceRec(TransactionRec *pRec, double fromDate, double toDate);

/* ---- accounts ---- */

/* Ends the accounts walk. 0, also before any walk; -1 without a database. */
TALVEXA_API int32_t TALVEXA_CALL ResetAccountsStmt(void);
/* The next account (the engine's order) into *pRec: those whose Name
** contains zNameFilter when it holds 2 characters or more (% and _ are
** LIKE wildcards; letters compare without case for ASCII only), else (null
** too) every account. A NULL text leaves its buffer as it was. */
TALVEXA_API int32_t TALVEXA_CALL RetAccountsRec(AccountRec *pRec, const char16_t *zNameFilter);
/* Inserts the nRec accounts of *paRec (ID is not read); a null text is
** stored as the empty text. */
TALVEXA_API int32_t TALVEXA_CALL InsertAccountsRec(AccountRec **paRec, int32_t nRec);
/* Deletes the account whose ID is id. */
TALVEXA_API int32_t TALVEXA_CALL DeleteAccountsRec(int32_t id);
/* Rewrites Name and Description of the account whose ID is rec.ID; a null
** text is stored as the empty text. */
TALVEXA_API int32_t TALVEXA_CALL UpdateAccountsRec(AccountRec rec);

/* ---- commission tables ----
** The five commission rates are stored as their %g text (6 significant
** digits, 0.1234567 reads back as 0.123457), the tax to 6 fraction digits; a
** null InsGrpName is stored as the text "NULL". A rate or tax that is
** infinite or NaN makes the write fail with 1 and change nothing. */

/* Ends the commissions walk. 0, also before any walk; -1 without a
** database. */
TALVEXA_API int32_t TALVEXA_CALL ResetCommisionsStmt(void);
/* The next commission row into *pRec: the row whose Index is index, or
** every row for an index below 0. A NULL InsGrpName leaves its buffer as it
** was. */
TALVEXA_API int32_t TALVEXA_CALL RetCommisionsRec(CommissionRec *pRec, int32_t index);
/* Inserts the nRec rows of *paRec, Index included: a stored row with the
** same Index is replaced. */
TALVEXA_API int32_t TALVEXA_CALL InsertCommisionsRec(CommissionRec **paRec, int32_t nRec);
/* Deletes the commission row whose Index is index. */
TALVEXA_API int32_t TALVEXA_CALL DeleteCommisionsRec(int32_t index);
/* Rewrites every column but Index of the row whose Index is rec.Index. */
TALVEXA_API int32_t TALVEXA_CALL UpdateCommisionsRec(CommissionRec rec);

#ifdef __cplusplus
}
#endif

#endif /* TALVEXA_CORE_H */
