/*
 * Builds the report from the invoices' tax rows in two memory tables of the company database, then
 * folds them into result rows and copies those into a third table for the layout.
 * ComputeSalesTaxLiability drops any earlier tables of the base name, lets SQL sum the code rows,
 * and gathers per-collector figures in a hash keyed by collector ID. One ordered pass over the
 * code rows then fills the rows, the adjustments and the grand totals together. The two rate
 * functions work out how many decimals the rate column needs and the number format for them.
 */
#include "tax/uSalesTaxLiability.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uMath.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

// RoundMoney takes the rounding step rather than a count of decimals: 2 decimals become a step of
// 0.01, 0 decimals a step of 1.
double SalesTaxLiabilityRound(double value, int decimals)
{
    return RoundMoney(value, std::pow(10.0, -decimals));
}

// Opening to NonTaxable come from SQL before the row loop. The Code... fields start at 0 and grow
// with each code row, so they are complete only at the collector's last row, where the adjustments
// are taken from the difference.
struct TSalesTaxCollectorSums {
    double Opening = 0, Closing = 0, Sales = 0, Taxable = 0, NonTaxable = 0;
    double CodeSales = 0, CodeTaxable = 0, CodeNonTaxable = 0;
};

} // namespace

int SalesTaxRateDecimals(double rate)
{
    // The tolerance keeps binary noise in the rounded doubles from counting as a further decimal.
    const auto differs = [rate](int a, int b) {
        return std::fabs(SalesTaxLiabilityRound(rate, a) - SalesTaxLiabilityRound(rate, b)) > 1e-9;
    };
    // The finest pair is tested first, because a coarser pair may differ too. 7.25 is the same at
    // 3 and 2 decimals but becomes 7.3 at 1, so it needs 2; 20 passes all three tests and needs 0.
    if (differs(2, 3))
        return 3;
    if (differs(1, 2))
        return 2;
    if (differs(0, 1))
        return 1;
    return 0;
}

QString SalesTaxRateFormat(int decimals)
{
    const QString places =
        decimals > 0 ? QStringLiteral(".") + QString(decimals, QLatin1Char('0')) : QString();
    // The one arg call fills both halves of the format, positive and negative: 2 decimals give "#
    // ### ##0.00%;-# ### ##0.00%".
    return QStringLiteral("# ### ##0%1%;-# ### ##0%1%").arg(places);
}

void DropSalesTaxLiabilityTables(TDatabase& db, const QString& base)
{
    // The work tables live where the company's statements reach them; the report rows in the program's.
    for (const char* suffix : {"", "_abiks"})
        DropMemoryTable(&db, base + QLatin1String(suffix));
    DropMemoryTable(TDatabase::MemoryDatabase(), base + QStringLiteral("_tulemus"));
}

TSalesTaxLiability ComputeSalesTaxLiability(TDatabase& db, TDateTime from, TDateTime to, int collectorId,
                                            const QString& base)
{
    // The CREATE TABLE further down has no IF NOT EXISTS, so a report table left from an earlier
    // run under the same base name would make it fail.
    DropSalesTaxLiabilityTables(db, base);
    const QString fromText = TData::DateToSql(from);
    const QString toText = TData::DateToSql(to);
    // The inner joins leave out tax rows without a matching code or invoice. The left join keeps
    // codes without a matching collector contact; their collector name is then null.
    const QString joins = QStringLiteral(
        " FROM INVOICES_TAXRATES r JOIN SALESTAXCODES s ON s.ID = r.SALESTAXCODEID "
        "JOIN INVOICES i ON i.ID = r.INVOICEID LEFT JOIN CONTACTS c ON c.AUTOINC = s.TAXOWNER ");
    // This condition ends the WHERE clause in each statement that uses it, so its placeholder is
    // the last one and withCollector must append the ID after the dates.
    const QString collector = collectorId > 0 ? QStringLiteral(" AND s.TAXOWNER = ?") : QString();
    const auto withCollector = [&](QVariantList values) {
        if (collectorId > 0)
            values << collectorId;
        return values;
    };

    // The code rows of the period: one per collector, code and rate.
    SelectIntoMemory(&db, base,
                     QStringLiteral("SELECT s.TAXOWNER AS GROUPEDID, MAX(c.COMPANY) AS TAXCOLLECTORNAME, "
                                    "r.SALESTAXCODEID AS SALESTAXCODEID, MAX(s.NAME) AS TAXCODENAME, "
                                    "r.TAXRATE AS TAXRATE, SUM(r.TAXSUM) AS SUM_TAXES, "
                                    "SUM(i.TOTALSUM) AS SUM_TOTALSUM, SUM(i.TAXABLESUM) AS SUM_TAXABLE, "
                                    "SUM(i.TOTALSUM - i.TAXABLESUM) AS SUM_NONTAXABLE") +
                         joins + QStringLiteral("WHERE i.TRANSDATE >= ? AND i.TRANSDATE <= ?") + collector +
                         QStringLiteral(" GROUP BY s.TAXOWNER, r.SALESTAXCODEID, r.TAXRATE"),
                     withCollector({fromText, toText}));
    // The period's invoices, once per collector.
    SelectIntoMemory(
        &db, base + QStringLiteral("_abiks"),
        QStringLiteral("SELECT DISTINCT s.TAXOWNER AS TAXOWNER, i.ID AS INVOICEID, i.TRANSDATE AS "
                       "TRANSDATE, i.TOTALSUM AS TOTALSUM, i.TAXABLESUM AS TAXABLESUM") +
            joins + QStringLiteral("WHERE i.TRANSDATE >= ? AND i.TRANSDATE <= ?") + collector,
        withCollector({fromText, toText}));

    QHash<int, TSalesTaxCollectorSums> sums;
    // There is no lower date bound here: the CASE picks the tax before the period, and the plain
    // sum takes everything up to its end. Tax of 100 before the period and 30 within it gives
    // opening 100 and closing 130. The first date belongs to the CASE, the second to the WHERE.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT s.TAXOWNER, SUM(CASE WHEN i.TRANSDATE < ? THEN r.TAXSUM ELSE 0 END), "
                            "SUM(r.TAXSUM)") +
                 joins + QStringLiteral("WHERE i.TRANSDATE <= ?") + collector +
                 QStringLiteral(" GROUP BY s.TAXOWNER"),
             withCollector({fromText, toText}))) {
        TSalesTaxCollectorSums& s = sums[r[0].toInt()];
        s.Opening = r[1].toDouble();
        s.Closing = r[2].toDouble();
    }
    // Summing the distinct invoices rather than the tax rows counts an invoice once for a
    // collector, even if it carries several of that collector's codes.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "SELECT TAXOWNER, SUM(TOTALSUM), SUM(TAXABLESUM), SUM(TOTALSUM - TAXABLESUM) FROM "
                 "memory.%1_abiks GROUP BY TAXOWNER")
                 .arg(base))) {
        TSalesTaxCollectorSums& s = sums[r[0].toInt()];
        s.Sales = r[1].toDouble();
        s.Taxable = r[2].toDouble();
        s.NonTaxable = r[3].toDouble();
    }

    TSalesTaxLiability out;
    const auto addCollectorFigures = [&](TSalesTaxLiabilityRow& row) {
        const TSalesTaxCollectorSums& s = sums[row.CollectorId];
        row.OpeningBalance = s.Opening;
        row.ClosingBalance = s.Closing;
        row.CollectorTotalSales = s.Sales;
        row.CollectorTaxable = s.Taxable;
        row.CollectorNonTaxable = s.NonTaxable;
    };
    // GROUPEDID follows the name in the order so that two collectors with the same name don't
    // interleave; the loop below recognises a collector's last row by the change of ID.
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT GROUPEDID, TAXCOLLECTORNAME, TAXCODENAME, TAXRATE, SUM_TAXES, SUM_TOTALSUM, "
                       "SUM_TAXABLE, SUM_NONTAXABLE FROM memory.%1 ORDER BY TAXCOLLECTORNAME, GROUPEDID, "
                       "TAXCODENAME, TAXRATE")
            .arg(base));
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const QVariantList& r = rows[at];
        TSalesTaxLiabilityRow row;
        row.CollectorId = r[0].toInt();
        row.CollectorName = r[1].isNull() ? QString() : r[1].toString().trimmed();
        row.CodeName = r[2].toString();
        row.TaxRate = r[3].toDouble();
        row.Taxes = r[4].toDouble();
        row.TotalSales = r[5].toDouble();
        row.Taxable = r[6].toDouble();
        row.NonTaxable = r[7].toDouble();
        addCollectorFigures(row);
        out.RateDecimals = std::max(out.RateDecimals, SalesTaxRateDecimals(row.TaxRate));
        // This reference stays valid through the rest of the pass because addCollectorFigures
        // looks up the same key, which now exists. Inserting another key while it is held could
        // move the entries.
        TSalesTaxCollectorSums& s = sums[row.CollectorId];
        s.CodeSales += row.TotalSales;
        s.CodeTaxable += row.Taxable;
        s.CodeNonTaxable += row.NonTaxable;
        out.Rows.push_back(row);
        // After a collector's last code row: its adjustments and its share of the grand totals.
        if (at + 1 == rows.size() || rows[at + 1][0].toInt() != row.CollectorId) {
            TSalesTaxLiabilityRow adjust;
            adjust.CollectorId = row.CollectorId;
            adjust.CollectorName = row.CollectorName;
            adjust.CodeName = QLatin1String(SalesTaxAdjustmentsName);
            adjust.Adjustment = true;
            // An invoice of 100 with two codes of this collector adds 100 to both code rows, 200
            // in all, while its sales are 100; the adjustment is -100.
            adjust.TotalSales = s.Sales - s.CodeSales;
            adjust.Taxable = s.Taxable - s.CodeTaxable;
            adjust.NonTaxable = s.NonTaxable - s.CodeNonTaxable;
            addCollectorFigures(adjust);
            out.Rows.push_back(adjust);
            // The tax total adds up closing balances, so it includes tax from before the period.
            // The sales totals count an invoice once per collector, hence twice if it has codes of
            // two collectors.
            out.TotalTaxes += s.Closing;
            out.TotalSales += s.Sales;
            out.TotalTaxable += s.Taxable;
            out.TotalNonTaxable += s.NonTaxable;
        }
    }

    // The report rows, as the layout reads them, in the program's memory database.
    TDatabase* memory = TDatabase::MemoryDatabase();
    const QString result = QStringLiteral("memory.%1_tulemus").arg(base);
    TTransaction unit(memory);
    memory->Execute(
        QStringLiteral("CREATE TABLE %1 (ROWNO INTEGER, GROUPEDID INTEGER, TAXCOLLECTORNAME TEXT, "
                       "TAXCODENAME TEXT, TAXRATE REAL, SUM_TAXES REAL, SUM_TOTALSUM REAL, "
                       "SUM_TAXABLE REAL, SUM_NONTAXABLE REAL, ALGSALDO REAL, LOPPSALDO REAL, "
                       "LOPPSALDO_TOTALSALES REAL, LOPPSALDO_TAXABLE REAL, LOPPSALDO_NONTAXABLE REAL)")
            .arg(result));
    // ROWNO runs from 1 in the order of out.Rows and is what preserves that order in the table.
    // The Adjustment flag has no column; there the row is told apart by its code name.
    int rowNo = 0;
    for (const TSalesTaxLiabilityRow& row : out.Rows)
        memory->Execute(
            QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(result),
            {++rowNo, row.CollectorId, row.CollectorName, row.CodeName, row.TaxRate, row.Taxes,
             row.TotalSales, row.Taxable, row.NonTaxable, row.OpeningBalance, row.ClosingBalance,
             row.CollectorTotalSales, row.CollectorTaxable, row.CollectorNonTaxable});
    unit.Commit();
    return out;
}
