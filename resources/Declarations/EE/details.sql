-- The period's turnover and VAT entries of invoices (M) and bills (O), each with its rate and
-- whether its country is abroad or another member state of the EU. A turnover entry has no VATID
-- (its rate is the TAXID row); a VAT entry of a bill has no TAXID (its rate is the VATID row).
-- A rate's type tells exempt turnover (2, or the older code VABA) and turnover outside the tax (5)
-- from taxable turnover; a rate without a type counts as taxable. An invoice line without an item
-- has no item type: a zero-rated sale on it counts as goods, the supply that the zero rate is for.
DROP TABLE IF EXISTS memory.KDDetails;
CREATE TABLE memory.KDDetails AS
SELECT e.MODULEID AS MODULEID,
       CASE WHEN COALESCE(e.VATID, 0) = 0 THEN 1 ELSE 0 END AS TURNOVER,
       CASE WHEN COALESCE(e.TAXID, 0) = 0 AND COALESCE(e.VATID, 0) <> 0 THEN 1 ELSE 0 END AS VATENTRY,
       COALESCE(e.DEBIT, 0) AS DEBIT,
       COALESCE(e.CREDIT, 0) AS CREDIT,
       COALESCE(e.ARTICLETYPEID, 0) AS ARTICLETYPEID,
       t.TAX AS TAX,
       COALESCE(t.CODE, '') AS TAXCODE,
       COALESCE(t.TAXTYPEID, 1) AS TAXTYPE,
       CASE WHEN t.TAXTYPEID = 2 OR t.CODE = 'VABA' THEN 1 ELSE 0 END AS EXEMPT,
       CASE WHEN c.CODE IS NOT NULL AND c.CODE <> 'EE' THEN 1 ELSE 0 END AS ABROAD,
       CASE WHEN c.CODE IS NOT NULL AND c.CODE <> 'EE' AND c.ValueFloat = 1 THEN 1 ELSE 0 END AS EUABROAD
FROM ENTRIES e
JOIN BATCHES b ON b.ID = e.BATCHID
LEFT JOIN TAXES t ON t.ID = CASE WHEN COALESCE(e.VATID, 0) = 0 THEN e.TAXID ELSE e.VATID END
LEFT JOIN COMBO c ON c.Autoinc = e.COUNTRY_ID
WHERE b.DATE >= '#BEGINDATE#' AND b.DATE <= '#ENDDATE#' AND e.MODULEID IN ('M', 'O');
