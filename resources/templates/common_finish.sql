-- Applies the choices of the country's seed (table SEED) and drops them. Runs after the summary
-- accounts are known (ISPARENT).

UPDATE TAXES SET
  SALESACCOUNTID = (SELECT a.ID FROM ACCOUNTS a JOIN SEED s ON a.CODE = s.VALUE WHERE s.NAME = 'vat-sales-account'),
  PURCHASEACCOUNTID =
    (SELECT a.ID FROM ACCOUNTS a JOIN SEED s ON a.CODE = s.VALUE WHERE s.NAME = 'vat-purchase-account')
  WHERE ID > 1;

-- Money accounts belong to the cash line of the cash-flow statement; other detail accounts wait
-- for a line to be chosen.
UPDATE ACCOUNTS SET CASHFLOWID = (SELECT ID FROM REPORTDESCS WHERE REPORTID = 2 AND NR = ' RAHA')
  WHERE CODE IN (SELECT VALUE FROM SEED WHERE NAME = 'money-account');
UPDATE ACCOUNTS SET CASHFLOWID = (SELECT ID FROM REPORTDESCS WHERE REPORTID = 2 AND NR = 'PUUDUB')
  WHERE ISPARENT = 0 AND CODE NOT IN (SELECT VALUE FROM SEED WHERE NAME = 'money-account');

-- Each account belongs to a line of its statement: assets and liabilities (types 0 and 1) to the
-- balance sheet, revenue and costs (types 2 and 3) to the income statement.
UPDATE ACCOUNTS SET REPORTDESCID = COALESCE((
  SELECT r.ID FROM LINEMAP m JOIN REPORTDESCS r ON r.REPORTID = m.REPORTID AND r.NR = m.NR
  WHERE substr(ACCOUNTS.CODE, 1, length(m.PREFIX)) = m.PREFIX
    AND (m.TYPEID IS NULL OR m.TYPEID = ACCOUNTS.TYPEID)
    AND m.REPORTID = CASE WHEN ACCOUNTS.TYPEID IN (0, 1) THEN 1 ELSE 0 END
  ORDER BY length(m.PREFIX) DESC, m.TYPEID IS NULL LIMIT 1), REPORTDESCID);

INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE)
  SELECT NAME, VALUE, 0 FROM SEED WHERE NAME = 'company-country';
INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE)
  SELECT 'company-country_id', CAST(c.Autoinc AS VARCHAR(20)), 0 FROM COMBO c JOIN SEED s ON c.CODE = s.VALUE
  WHERE s.NAME = 'home-country-code' AND c.Type = 'country';
INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE)
  SELECT 'taxdeclaration-batchcodeid', CAST(b.ID AS VARCHAR(20)), 0 FROM BATCHCODES b JOIN SEED s ON b.CODE = s.VALUE
  WHERE s.NAME = 'tax-declaration-code';

-- The accounts that documents post to when they name none (the settings hold account ids).
INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE)
  SELECT s.NAME, CAST(a.ID AS VARCHAR(20)), 0 FROM SEED s JOIN ACCOUNTS a ON a.CODE = s.VALUE
  WHERE s.NAME LIKE 'default-accounts-%' OR s.NAME IN ('cppa', 'pppa');

-- The country's tax authority as a tax account (a vendor that is a tax collector), under the code the
-- VAT declaration looks for, so that a new company's first declaration finds it.
INSERT INTO CONTACTS (RELATIONTYPE, CUSTOMERNO, Company, Country_id, VACCOUNTID, VPPAccountID, Paymentterm_days,
                      Custom3_id, ISTAXCOLLECTOR, ALERATE)
  SELECT 1, code.VALUE, name.VALUE,
    (SELECT c.Autoinc FROM COMBO c JOIN SEED h ON c.CODE = h.VALUE WHERE h.NAME = 'home-country-code' AND c.Type = 'country'),
    (SELECT a.ID FROM ACCOUNTS a JOIN SEED s ON a.CODE = s.VALUE WHERE s.NAME = 'tax-collector-account'),
    (SELECT a.ID FROM ACCOUNTS a JOIN SEED s ON a.CODE = s.VALUE WHERE s.NAME = 'tax-collector-prepayment-account'),
    CAST(payday.VALUE AS INTEGER),
    (SELECT CAST(u.VALUE AS INTEGER) FROM USERSETTINGS u WHERE u.NAME = 'primary-currency'), 1, 0
  FROM SEED code JOIN SEED name ON name.NAME = 'tax-collector-name' JOIN SEED payday ON payday.NAME = 'tax-collector-payday'
  WHERE code.NAME = 'tax-collector-code';

DROP TABLE SEED;
DROP TABLE LINEMAP;
