#include "documents/uDocumentSplits.h"

#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>

double DocumentSplitHundredths(double value)
{
    return RoundMoney(value);
}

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

std::vector<TAllocationRow> DocumentPendingSplit(TDatabase& db, const TAllocationRequest& request)
{
    std::vector<TAllocationRow> rows = PrepareAllocation(db, request);
    if (rows.empty())
        throw Exception(
            QLatin1String(request.ProjectMode ? SplitText::NoProjects : SplitText::NoCostCenters));
    const TAllocationLine target = request.Line();
    TAllocationRow* last = nullptr;
    for (TAllocationRow& r : rows)
        if (r.Percent != 0) {
            RecalcAllocationRow(r, TAllocationColumn::Percent, r.Percent, target);
            last = &r;
        }
    if (last && AllocationColumnExact(AllocationTotals(rows), TAllocationColumn::Percent, target))
        AllocationRoundingStep(*last, AllocationTotals(rows), target);
    UpdateWorkingRows(db, request.ProjectMode, rows);
    CommitAllocation(db, request.ProjectMode, request.Module, request.MemoryLineId);
    return SavedAllocation(db, request.ProjectMode, request.Module, request.MemoryLineId);
}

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

void RemoveDocumentSplits(TDatabase& db, const TDocumentTables& tables, int module, int id)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and (DOCUMENTID = ? or DETAILID in (select "
                           "FIRSTID from %2 where %3 = ? and FIRSTID <> 0))")
                .arg(QLatin1String(table), QLatin1String(tables.Lines), QLatin1String(tables.OwnId)),
            {module, id, id});
}
