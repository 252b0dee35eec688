-- The monitoring report: the entries behind each computed position, grouped by the position
-- (jrknr, rida), with the document, its date, the declaration date, the transaction, the partner,
-- the base (summa) and the tax (vat).
SELECT r.jrknr, r.rida, r.dokument2, r.kuupaev, r.deklarkuupaev, r.kanne, r.viide, r.summa, r.vat
FROM (
  SELECT 10 AS jrknr, 'Poz. 10' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 2 AND ABROAD = 0
  UNION ALL
  SELECT 11 AS jrknr, 'Poz. 11' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 8
  UNION ALL
  SELECT 13 AS jrknr, 'Poz. 13' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX = 0 AND ABROAD = 0
  UNION ALL
  SELECT 15 AS jrknr, 'Poz. 15/16' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX IN (3, 5) AND ABROAD = 0
  UNION ALL
  SELECT 15 AS jrknr, 'Poz. 15/16' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         0 AS summa, CREDIT - DEBIT AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE TURNOVER = 0 AND SALESVAT = 1 AND TAX IN (3, 5)
  UNION ALL
  SELECT 17 AS jrknr, 'Poz. 17/18' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX IN (7, 8) AND ABROAD = 0
  UNION ALL
  SELECT 17 AS jrknr, 'Poz. 17/18' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         0 AS summa, CREDIT - DEBIT AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE TURNOVER = 0 AND SALESVAT = 1 AND TAX IN (7, 8)
  UNION ALL
  SELECT 19 AS jrknr, 'Poz. 19/20' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX IN (22, 23) AND ABROAD = 0
  UNION ALL
  SELECT 19 AS jrknr, 'Poz. 19/20' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         0 AS summa, CREDIT - DEBIT AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE TURNOVER = 0 AND SALESVAT = 1 AND TAX IN (22, 23)
  UNION ALL
  SELECT 21 AS jrknr, 'Poz. 21' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX = 0 AND EUABROAD = 1 AND ARTICLETYPEID IN (1, 3)
  UNION ALL
  SELECT 22 AS jrknr, 'Poz. 22' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         CREDIT - DEBIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'M' AND TURNOVER = 1 AND TAXTYPE = 1 AND TAX = 0 AND ABROAD = 1 AND EUABROAD = 0 AND ARTICLETYPEID IN (1, 3)
  UNION ALL
  SELECT 23 AS jrknr, 'Poz. 23/24' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, (DEBIT - CREDIT) * TAX / 100 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE = 1 AND EUABROAD = 1 AND ARTICLETYPEID IN (1, 3)
  UNION ALL
  SELECT 25 AS jrknr, 'Poz. 25/26' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, (DEBIT - CREDIT) * TAX / 100 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE = 9
  UNION ALL
  SELECT 27 AS jrknr, 'Poz. 27/28' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, (DEBIT - CREDIT) * TAX / 100 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE = 1 AND ABROAD = 1 AND ARTICLETYPEID = 2
  UNION ALL
  SELECT 31 AS jrknr, 'Poz. 31/32' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, (DEBIT - CREDIT) * TAX / 100 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE = 10
  UNION ALL
  SELECT 39 AS jrknr, 'Poz. 39/40' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE = 3
  UNION ALL
  SELECT 39 AS jrknr, 'Poz. 39/40' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         0 AS summa, DEBIT - CREDIT AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE TURNOVER = 0 AND PURCHASEVAT = 1 AND TAXTYPE = 3
  UNION ALL
  SELECT 41 AS jrknr, 'Poz. 41/42' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         DEBIT - CREDIT AS summa, 0 AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE MODULEID = 'O' AND TURNOVER = 1 AND TAXTYPE IN (1, 9, 10)
  UNION ALL
  SELECT 41 AS jrknr, 'Poz. 41/42' AS rida, DOCUMENT AS dokument2, DOCDATE AS kuupaev,
         DECLDATE AS deklarkuupaev, TRANSACTIONNR AS kanne, PARTNER AS viide,
         0 AS summa, DEBIT - CREDIT AS vat, ENTRYID AS entryid
  FROM memory.KDDetails WHERE TURNOVER = 0 AND PURCHASEVAT = 1 AND TAXTYPE <> 3
) r
ORDER BY r.jrknr, r.kuupaev, r.entryid
