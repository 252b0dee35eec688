#include "documents/purchases/uBillSplits.h"

#include "documents/uDocumentSave.h"
#include "documents/uDocumentSplits.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>

namespace {

const int BillSplitWriterStockType = 1;

// A working line as its splits read it.
struct TBillSplitWriterLine {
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

TDocumentSplitHeader BillSplitWriterHeader(const TBillSplitDocument& d)
{
    TDocumentSplitHeader h;
    h.Module = SplitModule::Bill;
    h.DocumentId = d.BillId;
    h.TransDate = d.TransDate;
    h.Number = d.BillNr;
    h.PartnerName = d.PartnerName;
    return h;
}

// The line's pending split brought up to date (the rows saved in the edit, else its stored shares
// laid over the open register entries) with the line's amount and quantity as they are now, then
// kept in the buffer, as the split dialog's Save would keep it. Projects take the amount negated.
std::vector<TAllocationRow> BillSplitWriterPending(TDatabase& db, bool projectMode,
                                                   const TBillSplitWriterLine& l, TDateTime date)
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
    return DocumentPendingSplit(db, request);
}

} // namespace

void WriteBillSplits(TDatabase& db, const TBillSplitDocument& document,
                     const std::vector<int>& deletedSplitLines)
{
    const TDocumentSplitHeader header = BillSplitWriterHeader(document);
    std::vector<TBillSplitWriterLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select AUTOINC, FIRSTID, ACCOUNTID, DESCRIPTION, QUANTITY, LSUM, PROJECTSUM, "
                            "EXPENSESUM, ARTICLETYPEID from memory.MBILLDETAILS order by ") +
             DocumentLineOrder())) {
        TBillSplitWriterLine l;
        l.Key = r[0].toInt();
        l.FirstId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.Description = r[3].toString();
        l.Quantity = r[4].toDouble();
        l.Amount = CalcCurrency(document.Currency, r[5].toDouble());
        l.ProjectSum = r[6].toDouble();
        l.ExpenseSum = r[7].toDouble();
        l.Stock = r[8].toInt() == BillSplitWriterStockType;
        lines.push_back(l);
    }
    for (const int key : deletedSplitLines)
        ForgetLineSplits(db, SplitModule::Bill, key);

    // Projects: a stock line never carries any.
    const bool headerProject = document.HeaderProjectId > 0;
    if (headerProject) {
        db.Execute(QStringLiteral("delete from SPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
                   {document.BillId, SplitModule::Bill});
        for (const TBillSplitWriterLine& l : lines) {
            DeleteDocumentLineSplits(db, SplitModule::Bill, "SPROJECTS", l.FirstId);
            if (l.Stock)
                continue;
            TDocumentSplitRow row;
            row.AccountId = l.AccountId;
            row.DetailId = l.FirstId;
            row.GroupId = document.HeaderProjectId;
            row.Percent = 100;
            row.Quantity = l.Quantity;
            row.Summa = -l.Amount;
            row.Description = l.Description;
            InsertDocumentSplitRow(db, header, row);
        }
    } else {
        for (const TBillSplitWriterLine& l : lines)
            if (document.EditMode == TProjectMode::InHeader ||
                (document.EditMode == TProjectMode::InLines &&
                 (l.Stock || DocumentSplitHundredths(l.ProjectSum) == 0)))
                DeleteDocumentLineSplits(db, SplitModule::Bill, "SPROJECTS", l.FirstId);
    }

    for (const bool projectMode : {true, false}) {
        if (projectMode && headerProject)
            continue;
        const char* table = projectMode ? "SPROJECTS" : "SEXPENSES";
        EnsureSplitMemoryTables(db, projectMode);
        for (const TBillSplitWriterLine& l : lines) {
            if (projectMode && l.Stock)
                continue;
            std::vector<TAllocationRow> pending =
                (projectMode ? l.ProjectSum : l.ExpenseSum) != 0
                    ? BillSplitWriterPending(db, projectMode, l, document.TransDate)
                    : SavedAllocation(db, projectMode, SplitModule::Bill, l.Key);
            if (pending.empty())
                continue;
            DeleteDocumentLineSplits(db, SplitModule::Bill, table, l.FirstId);
            for (const TAllocationRow& p : pending) {
                if (p.IsZero())
                    continue;
                TDocumentSplitRow row;
                row.Table = table;
                row.AccountId = l.AccountId;
                row.DetailId = l.FirstId;
                row.GroupId = p.GroupId;
                row.Percent = p.Percent;
                row.Quantity = p.Quantity;
                row.Summa = p.Summa;
                row.Description = l.Description;
                InsertDocumentSplitRow(db, header, row);
            }
        }
    }

    // The rows of lines no longer on the bill.
    std::vector<int> kept;
    for (const TBillSplitWriterLine& l : lines)
        kept.push_back(l.FirstId);
    DeleteDocumentDroppedSplits(db, header, kept);
}

void LinkBillSplits(TDatabase& db, int billId)
{
    LinkDocumentSplits(db, BillDocumentTables, SplitModule::Bill, billId);
}

void RemoveBillSplits(TDatabase& db, int billId)
{
    RemoveDocumentSplits(db, BillDocumentTables, SplitModule::Bill, billId);
}

void ClearBillWorkingSplits(TDatabase& db)
{
    for (const bool projectMode : {true, false}) {
        EnsureSplitMemoryTables(db, projectMode);
        for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ?").arg(table), {SplitModule::Bill});
    }
}
