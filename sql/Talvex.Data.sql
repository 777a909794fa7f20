-- TalvexaCore lookup data. Every row has its key, and every lookup statement
-- replaces what it finds, so the script can run again at any time.

INSERT OR REPLACE INTO iFlowTypes (FlowID, FlowName) VALUES
  (1, 'بورس'),
  (2, 'فرابورس'),
  (3, 'بازار پایه'),
  (4, 'صندوق‌های قابل معامله');

INSERT OR REPLACE INTO iCoGroups (GroupID, GroupName) VALUES
  (27, 'فلزات اساسی'),
  (34, 'خودرو و ساخت قطعات'),
  (44, 'محصولات شیمیایی'),
  (57, 'بانک‌ها و موسسات اعتباری'),
  (72, 'رایانه و فعالیت‌های وابسته');

INSERT OR REPLACE INTO iSubCoGroups (SubGroupID, GroupID, SubGroupName) VALUES
  (2710, 27, 'تولید آهن و فولاد پایه'),
  (2720, 27, 'تولید فلزات گرانبها و فلزات غیرآهنی'),
  (3410, 34, 'تولید وسایل نقلیه موتوری'),
  (3430, 34, 'تولید قطعات و ملحقات وسایل نقلیه'),
  (4410, 44, 'تولید مواد شیمیایی پایه'),
  (4420, 44, 'تولید کود شیمیایی'),
  (5710, 57, 'بانک‌ها'),
  (7210, 72, 'ارائه خدمات نرم‌افزاری');

INSERT OR REPLACE INTO iPaperTypes (PaperTypeID, TypeName) VALUES
  (1, 'سهام عادی'),
  (2, 'حق تقدم'),
  (3, 'اوراق مشارکت'),
  (4, 'واحد صندوق سرمایه‌گذاری');

-- Commission codes: a catch-all row per flow, and rows for the groups,
-- sub-groups and paper types whose fees differ.
INSERT OR REPLACE INTO iCommissionTable
  (ID, InsFlowID, InsGroupID, InsSubGrpID, InsPaperTypeID, BuyCmmssnCode, SellCmmssnCode) VALUES
  (1, 1, NULL, NULL, NULL, 11, 12),
  (2, 1, NULL, NULL, 3,    13, 14),
  (3, 1, NULL, NULL, 4,    15, 16),
  (4, 2, NULL, NULL, NULL, 21, 22),
  (5, 2, NULL, NULL, 3,    23, 24),
  (6, 3, NULL, NULL, NULL, 31, 32),
  (7, 4, NULL, NULL, NULL, 41, 42);

-- Rates per code (Index), as fractions of the trade value.
INSERT OR REPLACE INTO iCommissionList
  ([Index], InsFlowID, InsGrpName, InsTradeType, BrokerCommission, ExchangeCommission,
   CSDCommission, TSETMCCommission, TSECommission, Tax) VALUES
  (11, 1, 'سهام', 1, 0.003040, 0.000304, 0.000081, 0.000091, 0.000091, 0.000000),
  (12, 1, 'سهام', 2, 0.003040, 0.000304, 0.000081, 0.000091, 0.000091, 0.005000),
  (13, 1, 'اوراق', 1, 0.000495, 0.000045, 0.000018, 0.000018, 0.000018, 0.000000),
  (14, 1, 'اوراق', 2, 0.000495, 0.000045, 0.000018, 0.000018, 0.000018, 0.000000),
  (15, 1, 'صندوق', 1, 0.000116, 0.000020, 0.000006, 0.000006, 0.000006, 0.000000),
  (16, 1, 'صندوق', 2, 0.000116, 0.000020, 0.000006, 0.000006, 0.000006, 0.000000),
  (21, 2, 'سهام', 1, 0.003040, 0.000360, 0.000081, 0.000091, 0.000091, 0.000000),
  (22, 2, 'سهام', 2, 0.003040, 0.000360, 0.000081, 0.000091, 0.000091, 0.005000),
  (23, 2, 'اوراق', 1, 0.000495, 0.000045, 0.000018, 0.000018, 0.000018, 0.000000),
  (24, 2, 'اوراق', 2, 0.000495, 0.000045, 0.000018, 0.000018, 0.000018, 0.000000),
  (31, 3, 'سهام', 1, 0.003040, 0.000500, 0.000081, 0.000091, 0.000091, 0.000000),
  (32, 3, 'سهام', 2, 0.003040, 0.000500, 0.000081, 0.000091, 0.000091, 0.005000),
  (41, 4, 'صندوق', 1, 0.000116, 0.000020, 0.000006, 0.000006, 0.000006, 0.000000),
  (42, 4, 'صندوق', 2, 0.000116, 0.000020, 0.000006, 0.000006, 0.000006, 0.000000);

-- The version row only where it is missing: the schema and upgrade scripts
-- own the version, so running this script again never moves it back. The
-- check needs no key on Name: a settings table made elsewhere may have none.
INSERT INTO ConfigSettings (Name, Value)
  SELECT 'DBVer', '01' WHERE NOT EXISTS (SELECT 1 FROM ConfigSettings WHERE Name = 'DBVer');
