/*
 * Derives the two memory table definitions from the company structure, so a field added there to
 * AMORT or AMORTDETAIL reaches the copies with no change here. Each definition is built on its
 * first use and then kept for the life of the program. The tables have to be prepared before the
 * lookup prices are refreshed, because the refresh updates rows already in memory.
 */
#include "assets/uAmortTables.h"

#include "app/uCompanySchema.h"
#include "documents/uDocumentWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

namespace {

// A memory copy of a stored table: its fields, identities as plain integers (the copy carries the
// stored ones), no defaults, then its own fields.
TTableDef AmortTablesCopy(const char* name, const char* stored, const std::vector<TFieldDef>& own)
{
    const TTableDef* source = FindCompanyTable(QLatin1String(stored));
    // The exception leaves the caller's static definition uninitialised, so the next call tries
    // again instead of using an empty table.
    if (!source)
        throw EDatabaseFailure(
            QStringLiteral("The company structure has no table %1").arg(QLatin1String(stored)));
    TTableDef table;
    table.Name = QLatin1String(name);
    for (TFieldDef field : source->Fields) {
        field.Default = QVariant();
        if (field.DataType == ftAutoInc)
            field.DataType = ftInteger;
        table.Fields.push_back(field);
    }
    for (const TFieldDef& field : own)
        table.Fields.push_back(field);
    return table;
}

} // namespace

const TTableDef& AmortWorkingRunDef()
{
    static const TTableDef table = AmortTablesCopy(AmortWorking::Run, "AMORT", {});
    return table;
}

const TTableDef& AmortWorkingLinesDef()
{
    static const TTableDef table = [] {
        TTableDef t = AmortTablesCopy(AmortWorking::Lines, "AMORTDETAIL",
                                      {DocumentWorkingField("lookupPrice", ftFloat)});
        t.Indexes.push_back({QStringLiteral("MAmortAsset"), {QStringLiteral("ASSETID")}, false, false});
        t.Indexes.push_back({QStringLiteral("MAmortId"), {QStringLiteral("ID")}, false, false});
        return t;
    }();
    return table;
}

void PrepareAmortWorkingTables(TDatabase& db, bool emptyRows)
{
    PrepareDocumentWorkingTables(db, {&AmortWorkingLinesDef(), &AmortWorkingRunDef()}, emptyRows);
}

void RefreshAmortLookupPrices(TDatabase& db, bool missingOnly)
{
    // A line whose asset is gone, or whose asset has no PRICE, stays NULL, so each later
    // missingOnly call looks it up again.
    db.Execute(
        QStringLiteral("UPDATE memory.MAMORTDETAIL AS m SET lookupPrice = (SELECT f.PRICE FROM FASSETS f "
                       "WHERE f.ID = m.ASSETID)") +
        (missingOnly ? QStringLiteral(" WHERE lookupPrice IS NULL") : QString()));
}
