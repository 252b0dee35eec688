#include "documents/purchases/uBillSplits.h"

#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>

namespace {

const int BillSplitStockType = 1;

// A working line as its splits read it.
struct TBillSplitRowLine {
    int Key = 0;
    int FirstId = 0;
    int AccountId = 0;
    QString Description;
    double Quantity = 0;
    double Amount = 0; // LSUM in the base currency
    double ProjectSum = 0;
    double ExpenseSum = 0;
    bool Stock = false;
};

double BillSplitHundredths(double value)
{
    return double(Round(value * 100 + 0.0001)) / 100;
}

struct TBillSplitInsert {
    const char* Table = "SPROJECTS";
    int AccountId = 0;
    int DetailId = 0;
    int GroupId = 0;
    double Percent = 0, Quantity = 0, Summa = 0;
    QString Description;
};

void InsertBillSplitRow(TDatabase& db, const TBillSplitDocument& d, const TBillSplitInsert& r)
{
    db.Execute(
        QStringLiteral("insert into %1 (MODULEID, ACCOUNTID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, "
                       "INUSE, DOCDATE, DOCNO, CUSTOMERVENDOR, DESCRIPTION, DOCUMENTID) values (?, ?, ?, "
                       "?, ?, ?, ?, 1, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(r.Table)),
        {SplitModule::Bill, r.AccountId, r.DetailId, r.GroupId, r.Percent, r.Quantity, r.Summa,
         DateToIsoText(d.TransDate), d.BillNr.left(16), d.PartnerName.left(50), r.Description.left(100),
         d.BillId});
}

void DeleteBillLineSplits(TDatabase& db, const char* table, int firstId)
{
    db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(QLatin1String(table)),
               {SplitModule::Bill, firstId});
}

// The line's pending split brought up to date (the rows saved in the edit, else its stored shares
// laid over the open register entries) with the line's amount and quantity as they are now, then
// kept in the buffer, as the split dialog's Save would keep it. Projects take the amount negated.
std::vector<TAllocationRow> BillPendingSplit(TDatabase& db, bool projectMode, const TBillSplitRowLine& l,
                                             TDateTime date)
{
    TAllocationRequest request;
    request.ProjectMode = projectMode;
    request.Module = SplitModule::Bill;
    request.LineAmount = projectMode ? -l.Amount : l.Amount;
    request.LineQuantity = l.Quantity;
    request.Description = l.Description;
    request.MemoryLineId = l.Key;
    request.StoredLineId = l.FirstId;
    request.Date = date;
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
    CommitAllocation(db, projectMode, SplitModule::Bill, l.Key);
    return SavedAllocation(db, projectMode, SplitModule::Bill, l.Key);
}

} // namespace

void WriteBillSplits(TDatabase& db, const TBillSplitDocument& document,
                     const std::vector<int>& deletedSplitLines)
{
    std::vector<TBillSplitRowLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select AUTOINC, FIRSTID, ACCOUNTID, DESCRIPTION, QUANTITY, LSUM, PROJECTSUM, "
                            "EXPENSESUM, ARTICLETYPEID from memory.MBILLDETAILS "
                            "order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, "
                            "AUTOINC"))) {
        TBillSplitRowLine l;
        l.Key = r[0].toInt();
        l.FirstId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.Description = r[3].toString();
        l.Quantity = r[4].toDouble();
        l.Amount = CalcCurrency(document.Currency, r[5].toDouble());
        l.ProjectSum = r[6].toDouble();
        l.ExpenseSum = r[7].toDouble();
        l.Stock = r[8].toInt() == BillSplitStockType;
        lines.push_back(l);
    }
    for (const int key : deletedSplitLines)
        ForgetLineSplits(db, SplitModule::Bill, key);

    // Projects: a stock line never carries any.
    const bool headerProject = document.HeaderProjectId > 0;
    if (headerProject) {
        db.Execute(QStringLiteral("delete from SPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
                   {document.BillId, SplitModule::Bill});
        for (const TBillSplitRowLine& l : lines) {
            DeleteBillLineSplits(db, "SPROJECTS", l.FirstId);
            if (l.Stock)
                continue;
            TBillSplitInsert row;
            row.AccountId = l.AccountId;
            row.DetailId = l.FirstId;
            row.GroupId = document.HeaderProjectId;
            row.Percent = 100;
            row.Quantity = l.Quantity;
            row.Summa = -l.Amount;
            row.Description = l.Description;
            InsertBillSplitRow(db, document, row);
        }
    } else {
        for (const TBillSplitRowLine& l : lines)
            if (document.EditMode == TProjectMode::InHeader ||
                (document.EditMode == TProjectMode::InLines &&
                 (l.Stock || BillSplitHundredths(l.ProjectSum) == 0)))
                DeleteBillLineSplits(db, "SPROJECTS", l.FirstId);
    }

    for (const bool projectMode : {true, false}) {
        if (projectMode && headerProject)
            continue;
        const char* table = projectMode ? "SPROJECTS" : "SEXPENSES";
        EnsureSplitMemoryTables(db, projectMode);
        for (const TBillSplitRowLine& l : lines) {
            if (projectMode && l.Stock)
                continue;
            std::vector<TAllocationRow> pending =
                (projectMode ? l.ProjectSum : l.ExpenseSum) != 0
                    ? BillPendingSplit(db, projectMode, l, document.TransDate)
                    : SavedAllocation(db, projectMode, SplitModule::Bill, l.Key);
            if (pending.empty())
                continue;
            DeleteBillLineSplits(db, table, l.FirstId);
            for (const TAllocationRow& p : pending) {
                if (p.IsZero())
                    continue;
                TBillSplitInsert row;
                row.Table = table;
                row.AccountId = l.AccountId;
                row.DetailId = l.FirstId;
                row.GroupId = p.GroupId;
                row.Percent = p.Percent;
                row.Quantity = p.Quantity;
                row.Summa = p.Summa;
                row.Description = l.Description;
                InsertBillSplitRow(db, document, row);
            }
        }
    }

    // The rows of lines no longer on the bill.
    QVariantList kept;
    QStringList marks;
    for (const TBillSplitRowLine& l : lines) {
        kept << l.FirstId;
        marks << QStringLiteral("?");
    }
    for (const char* table : {"SPROJECTS", "SEXPENSES"}) {
        QVariantList params{SplitModule::Bill, document.BillId};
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

void LinkBillSplits(TDatabase& db, int billId)
{
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select D.FIRSTID, D.ENTRYID, A.UNIT from BILLDETAILS D left join ARTICLES A on "
                            "(A.ID = D.ARTICLEID) where D.BILLID = ? order by D.ID"),
             {billId}))
        for (const char* table : {"SPROJECTS", "SEXPENSES"})
            db.Execute(
                QStringLiteral("update %1 set ENTRYID = ?, UNIT = ?, DOCUMENTID = ? where MODULEID = ? and "
                               "DETAILID = ? and ENTRYID IS DISTINCT FROM ?")
                    .arg(QLatin1String(table)),
                {r[1], r[2].toString().left(8), billId, SplitModule::Bill, r[0].toInt(), r[1]});
}

void RemoveBillSplits(TDatabase& db, int billId)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and (DOCUMENTID = ? or DETAILID in (select "
                           "FIRSTID from BILLDETAILS where BILLID = ? and FIRSTID <> 0))")
                .arg(QLatin1String(table)),
            {SplitModule::Bill, billId, billId});
}

void ClearBillWorkingSplits(TDatabase& db)
{
    for (const bool projectMode : {true, false}) {
        EnsureSplitMemoryTables(db, projectMode);
        for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ?").arg(table), {SplitModule::Bill});
    }
}
