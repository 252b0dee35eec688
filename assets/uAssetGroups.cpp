/*
 * Answers which depreciation methods a country offers, and checks, stores, reads and deletes asset
 * groups. A save runs the checks first and passes a group that holds up to the shared code-row
 * writer; a load fills the same value structure, so a loaded group can be edited and saved again
 * under its id. The method lists come from fixed comparisons with the country code and need no
 * database.
 */
#include "assets/uAssetGroups.h"

#include "app/uCodeRegisters.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QVariant>

std::vector<TDepreciationMethodName> DepreciationMethods(const QString& country)
{
    const TDepreciationMethodName straight{DepreciationMethod::StraightLine, "Straight-Line"},
        sum{DepreciationMethod::Sum, "Sum"}, proportional{DepreciationMethod::Proportional, "Proportional"};
    if (country == QLatin1String("EE"))
        return {straight, sum};
    if (country == QLatin1String("FI"))
        return {straight, proportional};
    if (country == QLatin1String("PL"))
        return {straight, sum, proportional};
    return {};
}

// Each default is one of the methods DepreciationMethods lists for the same country, so the two
// functions have to change together.
int DefaultDepreciationMethod(const QString& country)
{
    if (country == QLatin1String("EE"))
        return DepreciationMethod::StraightLine;
    if (country == QLatin1String("FI"))
        return DepreciationMethod::Proportional;
    return DepreciationMethod::None;
}

QString DepreciationMethodName(int id)
{
    // Poland's list holds all three methods and so serves as the id-to-name table; a method added
    // only for another country would get no name here.
    for (const TDepreciationMethodName& m : DepreciationMethods(QStringLiteral("PL")))
        if (m.Id == id)
            return QLatin1String(m.Name);
    return {};
}

QString CheckAssetGroup(const TAssetGroupValues& v)
{
    if (v.Description.trimmed().isEmpty())
        return QLatin1String(AssetGroupDescriptionText);
    for (const int account : {v.CostAccountId, v.AmortAccountId, v.AssetAccountId})
        if (account <= 0)
            return QLatin1String(AssetGroupAccountsText);
    // The description goes in untrimmed, because it is stored as typed and its outer blanks take
    // up room in the column too.
    return CheckColumnText("FAssetGroups", "Description", QStringLiteral("Description"), v.Description);
}

int SaveAssetGroup(TDatabase& db, const TAssetGroupValues& v)
{
    const QString refusal = CheckAssetGroup(v);
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    // Fields and values pair up by position, and the rate stands before the method here, unlike in
    // LoadAssetGroup's SELECT.
    const TCodeRowWrite row{
        "FAssetGroups",
        "ID",
        v.Id,
        {QStringLiteral("Description"), QStringLiteral("Percent"), QStringLiteral("CostAccountID"),
         QStringLiteral("AmortAccountID"), QStringLiteral("AssetAccountID"), QStringLiteral("MethodID")},
        {v.Description, v.Percent, v.CostAccountId, v.AmortAccountId, v.AssetAccountId, v.MethodId},
        AssetGroupDeletedText,
        {QStringLiteral("Description")}};
    return WriteCodeRow(db, row, [] { return QString(); });
}

TAssetGroupValues LoadAssetGroup(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT Description, MethodID, Percent, CostAccountID, "
                                      "AmortAccountID, AssetAccountID FROM FAssetGroups WHERE ID = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(AssetGroupDeletedText));
    const QVariantList& r = rows.front();
    TAssetGroupValues v;
    v.Id = id;
    v.Description = r[0].toString();
    v.MethodId = r[1].toInt();
    v.Percent = r[2].toDouble();
    v.CostAccountId = r[3].toInt();
    v.AmortAccountId = r[4].toInt();
    v.AssetAccountId = r[5].toInt();
    return v;
}

bool DeleteAssetGroup(TDatabase& db, int id)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("FAssetGroups"));
    // Zero deleted rows means the group was already gone; the unit is still committed and the
    // caller gets false.
    const bool gone = db.Execute(QStringLiteral("DELETE FROM FAssetGroups WHERE ID = ?"), {id}) > 0;
    unit.Commit();
    return gone;
}
