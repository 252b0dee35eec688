#include "documents/sales/uInvoiceSplits.h"

#include "documents/sales/uInvoiceLines.h"
#include "documents/uDocumentSave.h"
#include "documents/uDocumentSplits.h"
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

TDocumentSplitHeader InvoiceSplitRowHeader(const TInvoiceSplitDocument& d)
{
    TDocumentSplitHeader h;
    h.Module = SplitModule::Invoice;
    h.DocumentId = d.InvoiceId;
    h.TransDate = d.TransDate;
    h.Number = d.BillNr;
    h.PartnerName = d.PartnerName;
    return h;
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
    return DocumentPendingSplit(db, InvoiceSplitRequest(projectMode, line, date));
}

} // namespace

std::vector<TCostOfGoodsShare> InvoiceCostOfGoodsShares(double quantity, double stockSum,
                                                        const std::vector<double>& percents)
{
    std::vector<TCostOfGoodsShare> shares;
    double total = 0;
    for (const double percent : percents) {
        TCostOfGoodsShare s;
        s.Quantity = RoundMoney(quantity * percent / 100);
        s.Summa = -DocumentSplitHundredths(stockSum * percent / 100);
        total += s.Summa;
        shares.push_back(s);
    }
    // The rows add up to the line's cost value: the last takes what the rounding left.
    if (!shares.empty() && MoneyCents(total) != MoneyCents(-stockSum))
        shares.back().Summa = DocumentSplitHundredths(shares.back().Summa + (-stockSum - total));
    return shares;
}

void WriteInvoiceSplits(TDatabase& db, const TInvoiceSplitDocument& document,
                        const std::vector<int>& deletedSplitLines)
{
    const TDocumentSplitHeader header = InvoiceSplitRowHeader(document);
    std::vector<TInvoiceSplitRowLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select AUTOINC, FIRSTID, ACCOUNTID, description, QUANTITY, LSUM, PROJECTSUM, EXPENSESUM, "
                 "ARTICLEID, ARTICLETYPEID, itemstocksum from memory.MINVOICEDETAILS order by ") +
             DocumentLineOrder())) {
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
            DeleteDocumentLineSplits(db, SplitModule::Invoice, "SPROJECTS", l.FirstId);
            TDocumentSplitRow row;
            row.AccountId = l.AccountId;
            row.DetailId = l.FirstId;
            row.GroupId = document.HeaderProjectId;
            row.Percent = 100;
            row.Quantity = l.Quantity;
            row.Summa = l.Amount;
            row.Description = l.Description;
            InsertDocumentSplitRow(db, header, row);
            if (l.Stock) {
                row.AccountId = l.StockAccountId;
                row.Summa = -l.StockSum;
                InsertDocumentSplitRow(db, header, row);
            }
        }
    } else {
        for (const TInvoiceSplitRowLine& l : lines)
            if (document.EditMode == TProjectMode::InHeader ||
                (document.EditMode == TProjectMode::InLines && DocumentSplitHundredths(l.ProjectSum) == 0))
                DeleteDocumentLineSplits(db, SplitModule::Invoice, "SPROJECTS", l.FirstId);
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
            DeleteDocumentLineSplits(db, SplitModule::Invoice, table, l.FirstId);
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
                if (costs.empty())
                    continue;
                row.AccountId = l.StockAccountId;
                row.Quantity = costs[k].Quantity;
                row.Summa = costs[k].Summa;
                row.FromInventory = true;
                InsertDocumentSplitRow(db, header, row);
            }
        }
    }

    // The rows of lines no longer on the invoice.
    std::vector<int> kept;
    for (const TInvoiceSplitRowLine& l : lines)
        kept.push_back(l.FirstId);
    DeleteDocumentDroppedSplits(db, header, kept);
}

void LinkInvoiceSplits(TDatabase& db, int invoiceId)
{
    LinkDocumentSplits(db, InvoiceDocumentTables, SplitModule::Invoice, invoiceId);
}

void RemoveInvoiceSplits(TDatabase& db, int invoiceId)
{
    RemoveDocumentSplits(db, InvoiceDocumentTables, SplitModule::Invoice, invoiceId);
}
