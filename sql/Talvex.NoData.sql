-- TalvexaCore schema. Column order matters: the library reads rows by
-- position and writes them by column list.

CREATE TABLE IF NOT EXISTS ConfigSettings (
  Name  TEXT PRIMARY KEY NOT NULL,
  Value TEXT
);

-- Trades and payouts. TradeType: 1 buy, 2 sale, 3 and 4 add shares,
-- 5 a payout that lowers the cost price, 6 a payout reported apart.
CREATE TABLE IF NOT EXISTS tblSaleBuyList (
  ID             INTEGER PRIMARY KEY AUTOINCREMENT,
  Symbol         TEXT,
  TradeType      INTEGER,
  Volume         INTEGER,
  price          REAL,
  TotalCommision REAL,
  TradeDate      REAL,
  AccountID      INTEGER,
  Description    TEXT
);
-- The trades by symbol, date and ID, with the columns the average-cost
-- rule reads: each symbol's replay reads only its own rows, in date order,
-- from the index alone. The holdings reports group the trades by symbol in
-- its order and test the trade type in it, so they look up in the table
-- only the rows they sum. It takes the place of the narrower index that
-- older files carry, which would only draw the engine's planner away from
-- it. AccountID and Description stay out: no report uses them (the
-- holdings reports name them only through the view), and writing them
-- leaves the index as it is.
DROP INDEX IF EXISTS idxSaleBuySymbolDate;
CREATE INDEX IF NOT EXISTS idxSaleBuyBySymbolDate
  ON tblSaleBuyList (Symbol, TradeDate, ID, TradeType, Volume, price, TotalCommision);

CREATE VIEW IF NOT EXISTS SaleBuyList AS
  SELECT ID, Symbol, TradeType, Volume, price, TotalCommision, TradeDate, AccountID, Description
    FROM tblSaleBuyList;

CREATE TABLE IF NOT EXISTS tblCompanies (
  InsCode     INTEGER PRIMARY KEY,
  Symbol      TEXT UNIQUE,
  CompanyName TEXT,
  ShortCoName TEXT,
  DEven       INTEGER,
  FlowID      INTEGER,
  PaperType   INTEGER,
  GroupID     INTEGER,
  SubGroupID  INTEGER
);

-- One closing price per symbol and day.
CREATE TABLE IF NOT EXISTS tblPrices (
  Symbol     TEXT NOT NULL,
  TDate      REAL NOT NULL,
  ClosePrice REAL,
  PRIMARY KEY (Symbol, TDate)
);

CREATE TABLE IF NOT EXISTS tblTransaction (
  [Index]     INTEGER PRIMARY KEY AUTOINCREMENT,
  AccountID   INTEGER,
  [Date]      REAL,
  Description TEXT,
  Debtor      REAL,
  Creditor    REAL
);
CREATE INDEX IF NOT EXISTS idxTransactionDate ON tblTransaction ([Date]);

CREATE VIEW IF NOT EXISTS Transactions AS
  SELECT [Index], AccountID, [Date], Description, Debtor, Creditor FROM tblTransaction;

CREATE TABLE IF NOT EXISTS iAccounts (
  ID          INTEGER PRIMARY KEY AUTOINCREMENT,
  Name        TEXT,
  Description TEXT
);

-- Commission and tax rates per flow, instrument group and trade type.
CREATE TABLE IF NOT EXISTS iCommissionList (
  [Index]            INTEGER PRIMARY KEY,
  InsFlowID          INTEGER,
  InsGrpName         TEXT,
  InsTradeType       INTEGER,
  BrokerCommission   REAL,
  ExchangeCommission REAL,
  CSDCommission      REAL,
  TSETMCCommission   REAL,
  TSECommission      REAL,
  Tax                REAL
);

-- Commission codes per flow; NULL in all three qualifiers marks the row
-- that serves any group, sub-group and paper type of its flow.
CREATE TABLE IF NOT EXISTS iCommissionTable (
  ID             INTEGER PRIMARY KEY,
  InsFlowID      INTEGER NOT NULL,
  InsGroupID     INTEGER,
  InsSubGrpID    INTEGER,
  InsPaperTypeID INTEGER,
  BuyCmmssnCode  INTEGER,
  SellCmmssnCode INTEGER
);

CREATE TABLE IF NOT EXISTS iCoGroups (
  GroupID   INTEGER PRIMARY KEY,
  GroupName TEXT
);

CREATE TABLE IF NOT EXISTS iSubCoGroups (
  SubGroupID   INTEGER PRIMARY KEY,
  GroupID      INTEGER,
  SubGroupName TEXT
);

CREATE TABLE IF NOT EXISTS iFlowTypes (
  FlowID   INTEGER PRIMARY KEY,
  FlowName TEXT
);

CREATE TABLE IF NOT EXISTS iPaperTypes (
  PaperTypeID INTEGER PRIMARY KEY,
  TypeName    TEXT
);
