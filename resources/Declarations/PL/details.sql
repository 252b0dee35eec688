-- The VAT-7 working rows: every entry declared in the period, taken by its declaration date as the
-- closing batch takes it (the declarations' own closing batches left out). A turnover entry has no
-- VATID (its rate is the TAXID row); a VAT entry carries its rate in VATID. SALESVAT and
-- PURCHASEVAT mark the entries on the VAT accounts the closing batch moves, so that positions 16,
-- 18 and 20 meet the sales VAT accounts' balance.
DROP TABLE IF EXISTS memory.KDDetails;
CREATE TABLE memory.KDDetails AS
SELECT e.ID AS ENTRYID,
       COALESCE(e.MODULEID, b.MODULEID) AS MODULEID,
       CASE WHEN COALESCE(e.VATID, 0) = 0 THEN 1 ELSE 0 END AS TURNOVER,
       CASE WHEN e.ACCOUNTID IN (SELECT SALESACCOUNTID FROM TAXES WHERE SALESACCOUNTID <> PURCHASEACCOUNTID
                                 AND COALESCE(TAXTYPEID, 0) <> 6) THEN 1 ELSE 0 END AS SALESVAT,
       CASE WHEN e.ACCOUNTID IN (SELECT PURCHASEACCOUNTID FROM TAXES WHERE SALESACCOUNTID <> PURCHASEACCOUNTID)
            THEN 1 ELSE 0 END AS PURCHASEVAT,
       COALESCE(e.DEBIT, 0) AS DEBIT,
       COALESCE(e.CREDIT, 0) AS CREDIT,
       COALESCE(e.ARTICLETYPEID, 0) AS ARTICLETYPEID,
       COALESCE(t.TAX, 0) AS TAX,
       COALESCE(t.TAXTYPEID, 0) AS TAXTYPE,
       CASE WHEN c.CODE IS NOT NULL AND c.CODE <> 'PL' THEN 1 ELSE 0 END AS ABROAD,
       CASE WHEN c.CODE IS NOT NULL AND c.CODE <> 'PL' AND c.ValueFloat = 1 THEN 1 ELSE 0 END AS EUABROAD,
       COALESCE(b.DOCUMENT, '') AS DOCUMENT,
       b.DATE AS DOCDATE,
       e.DeclarationDate AS DECLDATE,
       COALESCE(k.CODE, '') || ' - ' || CAST(COALESCE(b.NR, 0) AS VARCHAR(12)) AS TRANSACTIONNR,
       COALESCE(e.COMPANYNAME, e.MEMO, '') AS PARTNER
FROM ENTRIES e
JOIN BATCHES b ON b.ID = e.BATCHID
LEFT JOIN BATCHCODES k ON k.ID = b.BATCHCODEID
LEFT JOIN TAXES t ON t.ID = CASE WHEN COALESCE(e.VATID, 0) = 0 THEN e.TAXID ELSE e.VATID END
LEFT JOIN COMBO c ON c.Autoinc = e.COUNTRY_ID
WHERE e.DeclarationDate >= '#BEGINDATE#' AND e.DeclarationDate <= '#ENDDATE#'
  AND COALESCE(b.MODULEID, '') <> 'D';
