-- The monitoring report's rows: every turnover and VAT entry of the period's invoices and bills with
-- its part of the report's columns: the turnover at the general rate (summa1, line 301) and at the
-- reduced rates (summa2, lines 302 and 303) in force on the entry's day, zero-rated (summa3) and
-- exempt (summa8) turnover, the VAT of bills (summa5) and purchases from other member states (summa6).
-- The rates: 23, 13 and 9 % until 2012, 24, 14 and 10 % from 2013, 25.5 % in place of 24 % from
-- 1 September 2024, as the definitions of those periods count them.
DROP TABLE IF EXISTS memory.KDRepDetails;
CREATE TABLE memory.KDRepDetails AS
SELECT a.CODE AS kood, b.DATE AS kuupaev, b.DOCUMENT AS dokument, e.MEMO AS viide,
       CASE WHEN e.MODULEID = 'M' AND COALESCE(e.VATID, 0) = 0 AND t.TAX = CASE WHEN b.DATE < '2013-01-01' THEN 23 WHEN b.DATE < '2024-09-01' THEN 24 ELSE 25.5 END THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa1,
       CASE WHEN e.MODULEID = 'M' AND COALESCE(e.VATID, 0) = 0 AND t.TAX IN (CASE WHEN b.DATE < '2013-01-01' THEN 13 ELSE 14 END, CASE WHEN b.DATE < '2013-01-01' THEN 9 ELSE 10 END) THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa2,
       CASE WHEN e.MODULEID = 'M' AND COALESCE(e.VATID, 0) = 0 AND t.TAX = 0 AND t.CODE <> 'VABA' THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa3,
       CASE WHEN e.MODULEID = 'O' AND COALESCE(e.TAXID, 0) = 0 AND COALESCE(e.VATID, 0) <> 0 THEN COALESCE(e.DEBIT, 0) - COALESCE(e.CREDIT, 0) ELSE 0 END AS summa5,
       CASE WHEN e.MODULEID = 'O' AND COALESCE(e.VATID, 0) = 0 AND c.CODE <> 'FI' AND c.ValueFloat = 1 THEN COALESCE(e.DEBIT, 0) - COALESCE(e.CREDIT, 0) ELSE 0 END AS summa6,
       CASE WHEN e.MODULEID = 'M' AND COALESCE(e.VATID, 0) = 0 AND t.CODE = 'VABA' THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa8
FROM ENTRIES e
JOIN BATCHES b ON b.ID = e.BATCHID
JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID
LEFT JOIN TAXES t ON t.ID = CASE WHEN COALESCE(e.VATID, 0) = 0 THEN e.TAXID ELSE e.VATID END
LEFT JOIN COMBO c ON c.Autoinc = e.COUNTRY_ID
WHERE b.DATE >= '#BEGINDATE#' AND b.DATE <= '#ENDDATE#' AND e.MODULEID IN ('M', 'O');
