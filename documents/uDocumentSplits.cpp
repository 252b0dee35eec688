/*
 * Keeps the project (SPROJECTS) and cost centre (SEXPENSES) rows of a document's lines in step
 * with its working copy. WriteDocumentSplits reads the working lines, takes either the header's
 * one project for the whole document or each line's own shares from the split buffer, replaces the
 * stored rows line by line and finally drops rows of lines that are gone. Rows are tied to a line
 * by its FIRSTID, so the working lines must carry it before the write. LinkDocumentSplits later
 * copies each stored line's ENTRYID onto its rows, and RemoveDocumentSplits clears both tables for
 * a document.
 */
#include "documents/uDocumentSplits.h"

#include "documents/uDocumentSave.h"

#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>

namespace {

// A working line as its splits read it.
struct TDocumentSplitLine {
    // AUTOINC of the working line, the key of its rows in the split buffer; it differs from
    // FirstId, which keys the stored rows.
    int Key = 0;
    // The line's lasting id, written as DETAILID on its split rows.
    int FirstId = 0;
    int AccountId = 0;
    QString Description;
    double Quantity = 0;
    double Amount = 0; // LSUM in the base currency
    // Not zero means the line is split, and its shares are then recalculated at save; ExpenseSum
    // works the same way for cost centres.
    double ProjectSum = 0;
    double ExpenseSum = 0;
    bool Stock = false;
    // Filled, like StockAccountId, only for a stock line under rules where stock carries projects;
    // otherwise both stay 0.
    double StockSum = 0;
    int StockAccountId = 0;
};

const int DocumentSplitStockType = 1;

// Reads the working lines in the editor's order. The eleventh column, itemstocksum, is selected
// only when rules.StockCarriesProjects is set, so r[10] may be touched only under that same
// condition.
std::vector<TDocumentSplitLine> ReadDocumentSplitLines(TDatabase& db, const TDocumentTables& tables,
                                                       const TDocumentSplitRules& rules,
                                                       const TDocumentSplitWrite& write)
{
    std::vector<TDocumentSplitLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select AUTOINC, FIRSTID, ACCOUNTID, DESCRIPTION, QUANTITY, LSUM, PROJECTSUM, "
                            "EXPENSESUM, ARTICLETYPEID, ARTICLEID%1 from %2 order by ")
                 .arg(rules.StockCarriesProjects ? QStringLiteral(", itemstocksum") : QString(),
                      QLatin1String(tables.WorkingLines)) +
             DocumentLineOrder())) {
        TDocumentSplitLine l;
        l.Key = r[0].toInt();
        l.FirstId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.Description = r[3].toString();
        l.Quantity = r[4].toDouble();
        // Converted here once, so the split sums made from Amount are all in the base currency.
        l.Amount = write.ToBase(r[5].toDouble());
        l.ProjectSum = r[6].toDouble();
        l.ExpenseSum = r[7].toDouble();
        l.Stock = r[8].toInt() == DocumentSplitStockType;
        if (l.Stock && rules.StockCarriesProjects) {
            l.StockSum = r[10].toDouble();
            l.StockAccountId =
                db.ExecuteScalar(QStringLiteral("select COSTACCOUNTID from ARTICLES where ID = ?"),
                                 {r[9].toInt()})
                    .toInt();
        }
        lines.push_back(l);
    }
    return lines;
}

// The line's pending split brought up to date (the rows saved in the edit, else its stored shares
// laid over the open register entries) with the line's amount and quantity as they are now, then
// kept in the buffer, as the split dialog's Save would keep it.
std::vector<TAllocationRow> DocumentSplitPending(TDatabase& db, const TDocumentSplitRules& rules,
                                                 const TDocumentSplitWrite& write, bool projectMode,
                                                 const TDocumentSplitLine& l)
{
    // The sign depends on the register: projects take ProjectSign and cost centres its opposite.
    // With ProjectSign 1 a line of 100.00 is shared out as 100.00 over projects and as -100.00
    // over cost centres; with ProjectSign -1 the two swap.
    TAllocationRequest request;
    request.ProjectMode = projectMode;
    request.Module = write.Header.Module;
    request.LineAmount = (projectMode ? rules.ProjectSign : -rules.ProjectSign) * l.Amount;
    request.LineQuantity = l.Quantity;
    request.Description = l.Description;
    request.MemoryLineId = l.Key;
    request.StoredLineId = l.FirstId;
    request.Date = write.Header.TransDate;
    return DocumentPendingSplit(db, request);
}

} // namespace

// Shares a line's cost value out by the project percents, with the sign turned, one result per
// percent in the same order. Each sum is rounded on its own and the last one takes the difference:
// 10.00 over 33.33, 33.33 and 33.34 percent gives -3.33 three times, a total of -9.99, so the last
// becomes -3.34. Quantities are rounded share by share and get no such adjustment. No percents
// give an empty result.
std::vector<TCostOfGoodsShare> DocumentCostOfGoodsShares(double quantity, double stockSum,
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

// Order matters: old rows of a line are deleted before its new ones go in, and dropped lines are
// cleared last. DocumentPendingSplit can throw after earlier lines have been rewritten, so the
// caller has to undo the whole write when an exception comes out.
void WriteDocumentSplits(TDatabase& db, const TDocumentTables& tables, const TDocumentSplitRules& rules,
                         const TDocumentSplitWrite& write, const std::vector<int>& deletedSplitLines)
{
    const TDocumentSplitHeader& header = write.Header;
    const int module = header.Module;
    const std::vector<TDocumentSplitLine> lines = ReadDocumentSplitLines(db, tables, rules, write);
    for (const int key : deletedSplitLines)
        ForgetLineSplits(db, module, key);
    // A stock line of a kind whose stock carries no projects is left out of them.
    const auto noProjects = [&rules](const TDocumentSplitLine& l) {
        return l.Stock && !rules.StockCarriesProjects;
    };

    // Projects.
    const bool headerProject = write.HeaderProjectId > 0;
    // One project for the whole document: every line gets a single 100 percent row, and the lines'
    // own project shares are not consulted.
    if (headerProject) {
        db.Execute(QStringLiteral("delete from SPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
                   {header.DocumentId, module});
        for (const TDocumentSplitLine& l : lines) {
            // Goes by DETAILID, so it also reaches rows of the line that do not carry this
            // DOCUMENTID, which the delete above leaves.
            DeleteDocumentLineSplits(db, module, "SPROJECTS", l.FirstId);
            if (noProjects(l))
                continue;
            TDocumentSplitRow row;
            row.AccountId = l.AccountId;
            row.DetailId = l.FirstId;
            row.GroupId = write.HeaderProjectId;
            row.Percent = 100;
            row.Quantity = l.Quantity;
            row.Summa = rules.ProjectSign * l.Amount;
            row.Description = l.Description;
            InsertDocumentSplitRow(db, header, row);
            // The cost value goes in as a second row on the article's cost account with the
            // opposite sign: a StockSum of 40.00 is written as -40.00. StockSum is known here,
            // since stock lines without projects were skipped above.
            if (l.Stock) {
                row.AccountId = l.StockAccountId;
                row.Summa = -l.StockSum;
                InsertDocumentSplitRow(db, header, row);
            }
        }
    } else {
        // Without a header project, a line's old project rows go when the project has just left
        // the header, or when projects are kept on the lines and this line has none: its stock
        // carries no projects, or its sum rounds to 0.00. This runs before the loop below, which
        // writes rows again for lines that do have shares.
        for (const TDocumentSplitLine& l : lines)
            if (write.ProjectLeftHeader ||
                (write.ProjectsInLines && (noProjects(l) || DocumentSplitHundredths(l.ProjectSum) == 0)))
                DeleteDocumentLineSplits(db, module, "SPROJECTS", l.FirstId);
    }

    // Projects first, then cost centres. A header project has already written the project rows, so
    // only the cost centre pass runs then.
    for (const bool projectMode : {true, false}) {
        if (projectMode && headerProject)
            continue;
        const char* table = projectMode ? "SPROJECTS" : "SEXPENSES";
        EnsureSplitMemoryTables(db, projectMode);
        for (const TDocumentSplitLine& l : lines) {
            if (projectMode && noProjects(l))
                continue;
            // A line with a split sum has its shares recalculated for its present amount and
            // quantity; one without takes just what the buffer holds.
            std::vector<TAllocationRow> pending = (projectMode ? l.ProjectSum : l.ExpenseSum) != 0
                                                      ? DocumentSplitPending(db, rules, write, projectMode, l)
                                                      : SavedAllocation(db, projectMode, module, l.Key);
            // Nothing pending means nothing to replace, so the line's stored rows stay as they
            // are. The delete must therefore come after this test.
            if (pending.empty())
                continue;
            DeleteDocumentLineSplits(db, module, table, l.FirstId);
            std::vector<TAllocationRow> written;
            std::vector<double> percents;
            // Zero shares are not stored. The percents are gathered from the same rows, so that
            // costs[k] below belongs to written[k].
            for (const TAllocationRow& p : pending)
                if (!p.IsZero()) {
                    written.push_back(p);
                    percents.push_back(p.Percent);
                }
            // A stock line's cost of goods follows its project shares, a row after each share.
            const std::vector<TCostOfGoodsShare> costs =
                projectMode && l.Stock ? DocumentCostOfGoodsShares(l.Quantity, l.StockSum, percents)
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
                // Empty for cost centres and for lines that are not stock, which get the share row
                // alone.
                if (costs.empty())
                    continue;
                // Reuses the share's row, so the cost row keeps its project, percent and
                // description; account, quantity and sum change, and FromInventory marks it.
                row.AccountId = l.StockAccountId;
                row.Quantity = costs[k].Quantity;
                row.Summa = costs[k].Summa;
                row.FromInventory = true;
                InsertDocumentSplitRow(db, header, row);
            }
        }
    }

    // The rows of lines no longer on the document.
    std::vector<int> kept;
    for (const TDocumentSplitLine& l : lines)
        kept.push_back(l.FirstId);
    DeleteDocumentDroppedSplits(db, header, kept);
}

double DocumentSplitHundredths(double value)
{
    return RoundMoney(value);
}

// Inserts one row into the table named by row.Table. FROMINVENTORY is named only for a cost of
// goods row, otherwise the column is left to its default. Number, partner name and description are
// cut to 16, 50 and 100 characters. ENTRYID and UNIT are not set here; LinkDocumentSplits fills
// them.
void InsertDocumentSplitRow(TDatabase& db, const TDocumentSplitHeader& header, const TDocumentSplitRow& row)
{
    db.Execute(
        QStringLiteral("insert into %1 (MODULEID, ACCOUNTID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, "
                       "INUSE, DOCDATE, DOCNO, CUSTOMERVENDOR, DESCRIPTION, DOCUMENTID%2) values (?, ?, ?, "
                       "?, ?, ?, ?, 1, ?, ?, ?, ?, ?%3)")
            .arg(QLatin1String(row.Table), row.FromInventory ? QStringLiteral(", FROMINVENTORY") : QString(),
                 row.FromInventory ? QStringLiteral(", 'Y'") : QString()),
        {header.Module, row.AccountId, row.DetailId, row.GroupId, row.Percent, row.Quantity, row.Summa,
         DateToIsoText(header.TransDate), header.Number.left(16), header.PartnerName.left(50),
         row.Description.left(100), header.DocumentId});
}

void DeleteDocumentLineSplits(TDatabase& db, int module, const char* table, int firstId)
{
    db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(QLatin1String(table)),
               {module, firstId});
}

// Takes the split through the steps of the dialog without showing it: prepare the rows, share the
// line out by percent, put them in the working rows, commit to the buffer. The result is read back
// from the buffer, so what gets stored is what the buffer keeps. Throws when there is no register
// entry to split over, with the message for projects or cost centres.
std::vector<TAllocationRow> DocumentPendingSplit(TDatabase& db, const TAllocationRequest& request)
{
    std::vector<TAllocationRow> rows = PrepareAllocation(db, request);
    if (rows.empty())
        throw Exception(
            QLatin1String(request.ProjectMode ? SplitText::NoProjects : SplitText::NoCostCenters));
    AllocateByPercent(rows, request.Line());
    UpdateWorkingRows(db, request.ProjectMode, rows);
    CommitAllocation(db, request.ProjectMode, request.Module, request.MemoryLineId);
    return SavedAllocation(db, request.ProjectMode, request.Module, request.MemoryLineId);
}

// Deletes the document's rows whose DETAILID is not among kept. With kept empty the "not in"
// condition is left out altogether, since an empty list is not valid SQL, and all rows of the
// document go.
void DeleteDocumentDroppedSplits(TDatabase& db, const TDocumentSplitHeader& header,
                                 const std::vector<int>& kept)
{
    QVariantList ids;
    QStringList marks;
    for (const int firstId : kept) {
        ids << firstId;
        marks << QStringLiteral("?");
    }
    for (const char* table : {"SPROJECTS", "SEXPENSES"}) {
        // The values follow the question marks: module, document, then one id for each mark in the
        // list.
        QVariantList params{header.Module, header.DocumentId};
        params << ids;
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and DOCUMENTID = ?%2")
                .arg(QLatin1String(table),
                     marks.isEmpty()
                         ? QString()
                         : QStringLiteral(" and DETAILID not in (%1)").arg(marks.join(QStringLiteral(", ")))),
            params);
    }
}

// Run it once the stored lines have their ENTRYID. The left join keeps lines without an article,
// whose UNIT becomes empty. IS DISTINCT FROM also matches rows whose ENTRYID is still null, which
// a plain <> would pass over; rows already holding the line's ENTRYID are not touched, their UNIT
// and DOCUMENTID included.
void LinkDocumentSplits(TDatabase& db, const TDocumentTables& tables, int module, int id)
{
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select D.FIRSTID, D.ENTRYID, A.UNIT from %1 D left join ARTICLES A on "
                            "(A.ID = D.ARTICLEID) where D.%2 = ? order by D.ID")
                 .arg(QLatin1String(tables.Lines), QLatin1String(tables.OwnId)),
             {id}))
        for (const char* table : {"SPROJECTS", "SEXPENSES"})
            db.Execute(
                QStringLiteral("update %1 set ENTRYID = ?, UNIT = ?, DOCUMENTID = ? where MODULEID = ? and "
                               "DETAILID = ? and ENTRYID IS DISTINCT FROM ?")
                    .arg(QLatin1String(table)),
                {r[1], r[2].toString().left(8), id, module, r[0].toInt(), r[1]});
}

// Finds rows by DOCUMENTID and also through the FIRSTID of the document's stored lines, so it must
// run while those lines still exist. FIRSTID 0 is left out because it names no particular line:
// matching DETAILID 0 could take rows of other documents in the module.
void RemoveDocumentSplits(TDatabase& db, const TDocumentTables& tables, int module, int id)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and (DOCUMENTID = ? or DETAILID in (select "
                           "FIRSTID from %2 where %3 = ? and FIRSTID <> 0))")
                .arg(QLatin1String(table), QLatin1String(tables.Lines), QLatin1String(tables.OwnId)),
            {module, id, id});
}
