-- The general journal's part of the account-based lines 1, 2 and 3 ("-1" stands for a line without
-- accounts).
DROP TABLE IF EXISTS memory.KDRepAccountDetails;
CREATE TABLE memory.KDRepAccountDetails AS
SELECT a.CODE AS kood, b.DATE AS kuupaev, b.DOCUMENT AS dokument, e.MEMO AS viide,
       CASE WHEN e.ACCOUNTID IN (#LINE1#) THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa1,
       CASE WHEN e.ACCOUNTID IN (#LINE2#) THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa2,
       CASE WHEN e.ACCOUNTID IN (#LINE3#) THEN COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) ELSE 0 END AS summa3,
       0.0 AS summa5, 0.0 AS summa6, 0.0 AS summa8
FROM ENTRIES e
JOIN BATCHES b ON b.ID = e.BATCHID
JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID
WHERE b.MODULEID = 'P' AND b.DATE >= '#BEGINDATE#' AND b.DATE <= '#ENDDATE#'
  AND (e.ACCOUNTID IN (#LINE1#) OR e.ACCOUNTID IN (#LINE2#) OR e.ACCOUNTID IN (#LINE3#));
