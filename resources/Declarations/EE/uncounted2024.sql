-- The period's turnover at a rate that no line of the declaration counts (its sales, and its
-- purchases from other member states), by rate: what the declaration would leave out.
SELECT TAXCODE AS CODE, TAX,
       SUM(CASE WHEN MODULEID = 'M' THEN CREDIT - DEBIT ELSE DEBIT - CREDIT END) AS AMOUNT
FROM memory.KDDetails
WHERE TURNOVER = 1 AND EXEMPT = 0 AND TAXTYPE <> 5 AND TAX IS NOT NULL AND TAX NOT IN (24, 22, 9, 13, 0)
  AND (MODULEID = 'M' OR EUABROAD = 1)
GROUP BY TAXCODE, TAX
HAVING SUM(CASE WHEN MODULEID = 'M' THEN CREDIT - DEBIT ELSE DEBIT - CREDIT END) <> 0
ORDER BY TAXCODE
