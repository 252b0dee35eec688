-- Rows every new company holds, whatever its country. {YEAR} is the financial year of creation.
-- The country's seed follows and fills SEED with its choices; common_finish.sql then applies them.

CREATE TEMP TABLE SEED (NAME VARCHAR(64), VALUE VARCHAR(250));
-- The statement line (REPORTID 1 balance sheet, 0 income statement) of the accounts whose code
-- begins with PREFIX (of type TYPEID, any type when empty); the longest prefix wins.
CREATE TEMP TABLE LINEMAP (PREFIX VARCHAR(8), TYPEID INTEGER, REPORTID INTEGER, NR VARCHAR(8));

-- Id 1 means "none" in these tables: the first real row must get id 2.
INSERT INTO ACCOUNTS (ID, CODE, NAME) VALUES (1, '', '');
DELETE FROM ACCOUNTS WHERE ID = 1;
INSERT INTO ARTICLES (ID, CODE, NAME) VALUES (1, '', '');
DELETE FROM ARTICLES WHERE ID = 1;
INSERT INTO BANK (ID, BANKNAME) VALUES (1, '');
DELETE FROM BANK WHERE ID = 1;
INSERT INTO BATCHCODES (ID, CODE, NAME) VALUES (1, '', '');
DELETE FROM BATCHCODES WHERE ID = 1;
INSERT INTO COMMENTS (ID, CODE) VALUES (1, '');
DELETE FROM COMMENTS WHERE ID = 1;

-- The empty department, partner and payment type that documents point at when they have none.
INSERT INTO DIVISIONS (ID, CODE, NAME, ISDELETED, METADATAID) VALUES (1, '', '', 0, 0);
INSERT INTO CONTACTS (AutoInc, CUSTOMERNO, Company, RELATIONTYPE, ISTAXCOLLECTOR, ALERATE)
  VALUES (1, '', '', 0, 0, 0);
INSERT INTO CASH (ID, NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, CASHTYPE, ACTIVEIN)
  VALUES (1, '', 1, 1, 1, 1, 0, 1);

-- The cash-flow statement layout (report 2); " RAHA" is the line of money accounts, "PUUDUB" the line of
-- accounts that have none yet.
INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE) VALUES
  (2, '1', 'Rahavood äritegevusest', 1, NULL, 1, 0),
  (2, '1a', 'Kaupade või teenuste müügist laekunud raha', 2, NULL, 1, 0),
  (2, '1b', 'Kaupade, materjalide ja teenuste eest makstud raha', 2, NULL, 1, 0),
  (2, '1c', 'Makstud palgad', 2, NULL, 1, 0),
  (2, '1d', 'Makstud tulumaks', 2, NULL, 1, 0),
  (2, '1e', 'Makstud intressid', 2, NULL, 1, 0),
  (2, '2', 'Rahavood investeerimistegevusest', 1, NULL, 1, 0),
  (2, '1f', 'Kokku rahavood äritegevusest', 3, '#1a+#1b+#1c+#1d+#1e', 1, 0),
  (2, ' RAHA', 'Raha', 2, NULL, 1, 0),
  (2, '2a', 'Materiaalse ja immateriaalse põhivara ost ja müük', 2, NULL, 1, 0),
  (2, '2b', 'Kinnisvarainvesteeringute ost ja müük', 2, NULL, 1, 0),
  (2, '2c', 'Tütar- ja sidusettevõtete ost ja müük', 2, NULL, 1, 0),
  (2, '2d', 'Muude finantsinvesteeringute ost ja müük', 2, NULL, 1, 0),
  (2, '2e', 'Teistele osapooltele antud laenud', 2, NULL, 1, 0),
  (2, '2f', 'Antud laenude laekumised', 2, NULL, 1, 0),
  (2, '2g', 'Kauplemiseesmärgil soetatud derivatiivide ost ja müük', 2, NULL, 1, 0),
  (2, '2h', 'Saadud intressid ja dividendid', 2, NULL, 1, 0),
  (2, '2j', 'Kokku rahavood investeerimistegevusest', 3, '#2a+#2b+#2c+#2d+#2e+#2f+#2g+#2h', 1, 0),
  (2, '3', 'Rahavood finantseerimistegevusest', 1, NULL, 1, 0),
  (2, '3a', 'Laenude saamine', 2, NULL, 1, 0),
  (2, '3b', 'Saadud laenude tagasimaksmine', 2, NULL, 1, 0),
  (2, '3c', 'Kapitalirendi maksed', 2, NULL, 1, 0),
  (2, '3d', 'Aktsiate emiteerimine', 2, NULL, 1, 0),
  (2, '3e', 'Omaaktsiate ostmine ja müük', 2, NULL, 1, 0),
  (2, '3f', 'Dividendide maksmine', 2, NULL, 1, 0),
  (2, '3g', 'Kokku rahavood finantseerimistegevusest', 3, '#3a+#3b+#3c+#3d+#3e+#3f', 1, 0),
  (2, '4', 'Rahavood kokku', 3, '#1f+#2j+#3g', 1, 0),
  (2, 'EI', 'Ei osale rahavoogudes', 2, NULL, 5, 0),
  (2, 'PUUDUB', 'Rahavoo kirje määramata', 2, NULL, 1, 0);

-- The financial year of creation, open for posting.
INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED, METADATAID, transactionid)
  VALUES ('{YEAR}', '{YEAR}-01-01', '{YEAR}-12-31', 1, 0, 0, 0, 0);

-- Settings of every company. The open step fills "majorversion" and "last_used_version".
INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES
  ('database-version', '2014.020', 0),
  ('majorversion', '', 0),
  ('last_used_version', '', 0),
  ('company-name', 'MUUDA FIRMA NIMI', 0),
  ('primary-currency', '1', 0),
  ('default-round', '0.00', 0),
  ('default-deadline', '14', 0),
  ('default-fine', '0', 0),
  ('invoice-nr', '1', 0),
  ('stockin-nr', '1', 0),
  ('stockout-nr', '1', 0),
  ('production-nr', '1', 0),
  ('amort_period', '1', 0);
