#include "documents/sales/uInvoiceSplits.h"

#include "documents/sales/uInvoiceLines.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>
#include <cmath>

namespace {

// A working line as its splits read it.
struct TInvoiceSplitRowLine {
    int Key = 0;
    int FirstId = 0;
    int AccountId = 0;
    QString Description;
    double Quantity = 0;
    double Amount = 0; // LSUM in the base currency
    double ProjectSum = 0;
    double ExpenseSum = 0;
    bool Stock = false;
    double StockSum = 0;
    int StockAccountId = 0;
};

double InvoiceSplitHundredths(double value)
{
    return double(Round(value * 100 + 0.0001)) / 100;
}

// A stored split row of the invoice.
struct TInvoiceSplitInsert {
    const char* Table = "SPROJECTS";
    int AccountId = 0;
    int DetailId = 0;
    int GroupId = 0;
    double Percent = 0, Quantity = 0, Summa = 0;
    bool FromInventory = false;
    QString Description;
};

void InsertInvoiceSplitRow(TDatabase& db, const TInvoiceSplitDocument& d, const TInvoiceSplitInsert& r)
{
    db.Execute(
        QStringLiteral("insert into %1 (MODULEID, ACCOUNTID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, "
                       "INUSE, DOCDATE, DOCNO, CUSTOMERVENDOR, DESCRIPTION, DOCUMENTID%2) values (?, ?, ?, "
                       "?, ?, ?, ?, 1, ?, ?, ?, ?, ?%3)")
            .arg(QLatin1String(r.Table), r.FromInventory ? QStringLiteral(", FROMINVENTORY") : QString(),
                 r.FromInventory ? QStringLiteral(", 'Y'") : QString()),
        {SplitModule::Invoice, r.AccountId, r.DetailId, r.GroupId, r.Percent, r.Quantity, r.Summa,
         DateToIsoText(d.TransDate), d.BillNr.left(16), d.PartnerName.left(50), r.Description.left(100),
         d.InvoiceId});
}

void DeleteInvoiceLineSplits(TDatabase& db, const char* table, int firstId)
{
    db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(QLatin1String(table)),
               {SplitModule::Invoice, firstId});
}

// The line's pending split brought up to date (the rows saved in the edit, else its stored shares
// laid over the open register entries) with the line's amount and quantity as they are now, then
// kept in the buffer, as the split dialog's Save would keep it.
std::vector<TAllocationRow> InvoicePendingSplit(TDatabase& db, bool projectMode,
                                                const TInvoiceSplitRowLine& l, TDateTime date)
{
    TInvoiceSplitLine line;
    line.Key = l.Key;
    line.FirstId = l.FirstId;
    line.Description = l.Description;
    line.Quantity = l.Quantity;
    line.BaseAmount = l.Amount;
    const TAllocationRequest request = InvoiceSplitRequest(projectMode, line, date);
    std::vector<TAllocationRow> rows = PrepareAllocation(db, request);
    if (rows.empty())
        throw Exception(QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters));
    const TAllocationLine target = request.Line();
    TAllocationRow* last = nullptr;
    for (TAllocationRow& r : rows)
        if (r.Percent != 0) {
            RecalcAllocationRow(r, TAllocationColumn::Percent, r.Percent, target);
            last = &r;
        }
    if (last && AllocationColumnExact(AllocationTotals(rows), TAllocationColumn::Percent, target))
        AllocationRoundingStep(*last, AllocationTotals(rows), target);
    UpdateWorkingRows(db, projectMode, rows);
    CommitAllocation(db, projectMode, SplitModule::Invoice, l.Key);
    return SavedAllocation(db, projectMode, SplitModule::Invoice, l.Key);
}

} // namespace

std::vector<TCostOfGoodsShare> InvoiceCostOfGoodsShares(double quantity, double stockSum,
                                                        const std::vector<double>& percents)
{
    std::vector<TCostOfGoodsShare> shares;
    double total = 0;
    for (const double percent : percents) {
        TCostOfGoodsShare s;
        s.Quantity = double(Round(quantity * percent + 0.0001)) / 100;
        s.Summa = -InvoiceSplitHundredths(stockSum * percent / 100);
        total += s.Summa;
        shares.push_back(s);
    }
    // The rows add up to the line's cost value: the last takes what the rounding left.
    if (!shares.empty() && Round(total * 100) != Round(-stockSum * 100))
        shares.back().Summa = InvoiceSplitHundredths(shares.back().Summa + (-stockSum - total));
    return shares;
}

void WriteInvoiceSplits(TDatabase& db, const TInvoiceSplitDocument& document,
                        const std::vector<int>& deletedSplitLines)
{
    std::vector<TInvoiceSplitRowLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select AUTOINC, FIRSTID, ACCOUNTID, description, QUANTITY, LSUM, PROJECTSUM, EXPENSESUM, "
             "ARTICLEID, ARTICLETYPEID, itemstocksum from memory.MINVOICEDETAILS "
             "order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC"))) {
        TInvoiceSplitRowLine l;
        l.Key = r[0].toInt();
        l.FirstId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.Description = r[3].toString();
        l.Quantity = r[4].toDouble();
        l.Amount = CalcCurrency(document.Currency, r[5].toDouble());
        l.ProjectSum = r[6].toDouble();
        l.ExpenseSum = r[7].toDouble();
        l.Stock = r[9].toInt() == StockItemType;
        l.StockSum = r[10].toDouble();
        if (l.Stock)
            l.StockAccountId =
                db.ExecuteScalar(QStringLiteral("select COSTACCOUNTID from ARTICLES where ID = ?"),
                                 {r[8].toInt()})
                    .toInt();
        lines.push_back(l);
    }
    for (const int key : deletedSplitLines)
        ForgetLineSplits(db, SplitModule::Invoice, key);

    // Projects.
    const bool headerProject = document.HeaderProjectId > 0;
    if (headerProject) {
        db.Execute(QStringLiteral("delete from SPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
                   {document.InvoiceId, SplitModule::Invoice});
        for (const TInvoiceSplitRowLine& l : lines) {
            DeleteInvoiceLineSplits(db, "SPROJECTS", l.FirstId);
            TInvoiceSplitInsert row;
            row.AccountId = l.AccountId;
            row.DetailId = l.FirstId;
            row.GroupId = document.HeaderProjectId;
            row.Percent = 100;
            row.Quantity = l.Quantity;
            row.Summa = l.Amount;
            row.Description = l.Description;
            InsertInvoiceSplitRow(db, document, row);
            if (l.Stock) {
                row.AccountId = l.StockAccountId;
                row.Summa = -l.StockSum;
                InsertInvoiceSplitRow(db, document, row);
            }
        }
    } else {
        for (const TInvoiceSplitRowLine& l : lines)
            if (document.EditMode == TProjectMode::InHeader ||
                (document.EditMode == TProjectMode::InLines && InvoiceSplitHundredths(l.ProjectSum) == 0))
                DeleteInvoiceLineSplits(db, "SPROJECTS", l.FirstId);
    }

    for (const bool projectMode : {true, false}) {
        if (projectMode && headerProject)
            continue;
        const char* table = projectMode ? "SPROJECTS" : "SEXPENSES";
        EnsureSplitMemoryTables(db, projectMode);
        for (const TInvoiceSplitRowLine& l : lines) {
            std::vector<TAllocationRow> pending =
                (projectMode ? l.ProjectSum : l.ExpenseSum) != 0
                    ? InvoicePendingSplit(db, projectMode, l, document.TransDate)
                    : SavedAllocation(db, projectMode, SplitModule::Invoice, l.Key);
            if (pending.empty())
                continue;
            DeleteInvoiceLineSplits(db, table, l.FirstId);
            std::vector<TAllocationRow> written;
            std::vector<double> percents;
            for (const TAllocationRow& p : pending)
                if (!p.IsZero()) {
                    written.push_back(p);
                    percents.push_back(p.Percent);
                }
            // A stock line's cost of goods follows its project shares, a row after each share.
            const std::vector<TCostOfGoodsShare> costs =
                projectMode && l.Stock ? InvoiceCostOfGoodsShares(l.Quantity, l.StockSum, percents)
                                       : std::vector<TCostOfGoodsShare>{};
            for (size_t k = 0; k < written.size(); ++k) {
                const TAllocationRow& p = written[k];
                TInvoiceSplitInsert row;
                row.Table = table;
                row.AccountId = l.AccountId;
                row.DetailId = l.FirstId;
                row.GroupId = p.GroupId;
                row.Percent = p.Percent;
                row.Quantity = p.Quantity;
                row.Summa = p.Summa;
                row.Description = l.Description;
                InsertInvoiceSplitRow(db, document, row);
                if (costs.empty())
                    continue;
                row.AccountId = l.StockAccountId;
                row.Quantity = costs[k].Quantity;
                row.Summa = costs[k].Summa;
                row.FromInventory = true;
                InsertInvoiceSplitRow(db, document, row);
            }
        }
    }

    // The rows of lines no longer on the invoice.
    QVariantList kept;
    QStringList marks;
    for (const TInvoiceSplitRowLine& l : lines) {
        kept << l.FirstId;
        marks << QStringLiteral("?");
    }
    for (const char* table : {"SPROJECTS", "SEXPENSES"}) {
        QVariantList params{SplitModule::Invoice, document.InvoiceId};
        params << kept;
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and DOCUMENTID = ?%2")
                .arg(QLatin1String(table),
                     marks.isEmpty()
                         ? QString()
                         : QStringLiteral(" and DETAILID not in (%1)").arg(marks.join(QStringLiteral(", ")))),
            params);
    }
}

void LinkInvoiceSplits(TDatabase& db, int invoiceId)
{
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select D.FIRSTID, D.ENTRYID, A.UNIT from INVOICEDETAILS D left join ARTICLES A on "
                 "(A.ID = D.ARTICLEID) where D.INVOICEID = ? order by D.ID"),
             {invoiceId}))
        for (const char* table : {"SPROJECTS", "SEXPENSES"})
            db.Execute(
                QStringLiteral("update %1 set ENTRYID = ?, UNIT = ?, DOCUMENTID = ? where MODULEID = ? and "
                               "DETAILID = ? and ENTRYID IS DISTINCT FROM ?")
                    .arg(QLatin1String(table)),
                {r[1], r[2].toString().left(8), invoiceId, SplitModule::Invoice, r[0].toInt(), r[1]});
}

void RemoveInvoiceSplits(TDatabase& db, int invoiceId)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and (DOCUMENTID = ? or DETAILID in (select "
                           "FIRSTID from INVOICEDETAILS where INVOICEID = ? and FIRSTID <> 0))")
                .arg(QLatin1String(table)),
            {SplitModule::Invoice, invoiceId, invoiceId});
}
