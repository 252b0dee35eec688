/*
 * Reads, checks and writes rows of the project and cost-centre registers through one code path,
 * with the kind choosing a fixed set of table names and texts. LoadDimension turns a stored row
 * into TDimensionValues. SaveDimension brings the code into its stored form and hands WriteCodeRow
 * the columns together with a callback to CheckDimension, so the same rules serve a check on its
 * own and the check made while writing. CheckDimension reports a refusal as text, and an empty
 * result means none was found.
 */
#include "ledger/uProjectsRegister.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

// Both setups are built once and live until the program ends, so the returned reference may be
// kept.
const TDimensionSetup& DimensionSetup(TDimensionKind kind)
{
    static const TDimensionSetup project{"PROJECTS",
                                         "SPROJECTS",
                                         CodeList::Projects,
                                         "Project Detail",
                                         "Project with the same code already exists. Can not save",
                                         "Cannot end the project as it has future transactions",
                                         "No projects found to edit",
                                         "No projects found to delete",
                                         "Are you sure you want to delete selected project?",
                                         "70"};
    static const TDimensionSetup costCentre{"EXPENSES",
                                            "SEXPENSES",
                                            CodeList::CostCentres,
                                            "Cost Center Detail",
                                            "Cost Center with the same code already exists. Can not save",
                                            "Cannot end the cost center as it has future transactions",
                                            "No cost centers found to edit",
                                            "No cost centers found to delete",
                                            "Are you sure you want to delete selected cost center?",
                                            "69"};
    return kind == TDimensionKind::Project ? project : costCentre;
}

TDimensionValues LoadDimension(TDatabase& db, TDimensionKind kind, int id)
{
    // A table name cannot be a bound parameter, so it is put into the text from the fixed setup;
    // the id is bound.
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT CODE, NAME, ENDED FROM %1 WHERE ID = ?")
                                         .arg(QLatin1String(DimensionSetup(kind).Table)),
                                     {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(DimensionDeletedText));
    TDimensionValues v;
    v.Id = id;
    v.Code = rows.front()[0].toString();
    v.Name = rows.front()[1].toString();
    TDateTime ended = EmptyDate;
    // Text that does not parse leaves v.Ended at its EmptyDate default, which means open.
    if (TryIsoTextToDateTime(rows.front()[2].toString(), ended) &&
        DateToIsoText(ended) != DateToIsoText(EmptyDate))
        v.Ended = DateOf(ended);
    return v;
}

// The end date test is strict: an allocation dated 2024-03-10 refuses an end on 2024-03-09 but
// allows one on 2024-03-10.
QString CheckDimension(TDatabase& db, TDimensionKind kind, const TDimensionValues& v)
{
    const TDimensionSetup& setup = DimensionSetup(kind);
    if (v.Name.trimmed().isEmpty())
        return QLatin1String(DimensionNameText);
    // The code is tested in its stored form, where apostrophes are blanks: a code of apostrophes
    // alone is refused as missing.
    const QString code = AccountCodeAsStored(v.Code);
    if (code.trimmed().isEmpty())
        return QLatin1String(DimensionCodeText);
    if (CodeRegisterCodeTaken(db, setup.Table, code, v.Id))
        return QLatin1String(setup.TakenText);
    // A new row has no allocations: the unassigned split rows (GROUPID 0) are not its own.
    if (v.Ended != EmptyDate && v.Id != 0 &&
        db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE DOCDATE > ? AND GROUPID = ?)")
                             .arg(QLatin1String(setup.Allocations)),
                         {DateToIsoText(v.Ended), v.Id})
            .toBool())
        return QLatin1String(setup.FutureText);
    return {};
}

int SaveDimension(TDatabase& db, TDimensionKind kind, const TDimensionValues& typed)
{
    // The checks see the code as it is stored.
    TDimensionValues v = typed;
    v.Code = AccountCodeAsStored(v.Code);
    // An open row stores NULL, and the validity of this value also decides below whether BATCHES
    // is named.
    const QVariant ended = v.Ended == EmptyDate ? QVariant() : QVariant(DateToIsoText(v.Ended));
    // The callback captures v by reference, so it may run only during this call.
    return WriteCodeRow(
        db,
        {DimensionSetup(kind).Table,
         "ID",
         v.Id,
         {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("ENDED")},
         {v.Code, v.Name, ended},
         DimensionDeletedText,
         {},
         // An end date is checked against the allocations, which the documents write.
         v.Id != 0 && ended.isValid() ? QStringList{QStringLiteral("BATCHES")} : QStringList{}},
        [&] { return CheckDimension(db, kind, v); });
}
