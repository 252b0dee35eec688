/*
 * Passes a purchase bill's project and cost-object splits to the document split routines, which
 * work on the tables of BillDocumentTables under module Bill. The calls follow the save: write the
 * rows, post the bill, then link the rows to the entries of the posting.
 */
#include "documents/purchases/uBillSplits.h"

#include "documents/uDocumentSave.h"
#include "documents/uDocumentSplits.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QVariant>

void WriteBillSplits(TDatabase& db, const TBillSplitDocument& document,
                     const std::vector<int>& deletedSplitLines)
{
    // A stock line's cost stays with its receipt: it carries no projects.
    const TDocumentSplitWrite write{
        {SplitModule::Bill, document.BillId, document.TransDate, document.BillNr, document.PartnerName},
        document.HeaderProjectId,
        document.EditMode == TProjectMode::InHeader,
        document.EditMode == TProjectMode::InLines,
        [&document](double amount) { return CalcCurrency(document.Currency, amount); }};
    // The signs differ by kind: a line worth 100.00 in the base currency gives project rows
    // totalling -100.00 and cost-object rows totalling +100.00.
    WriteDocumentSplits(db, BillDocumentTables, TDocumentSplitRules{-1, false}, write, deletedSplitLines);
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
        // Comes before the deletes, which need the tables to exist; their module filter spares
        // other modules' rows.
        EnsureSplitMemoryTables(db, projectMode);
        for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ?").arg(table), {SplitModule::Bill});
    }
}
