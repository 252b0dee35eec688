/*
 * Loads, checks and saves the default accounts, kept as user settings, and builds the lookup
 * filter for each. A value belongs to the key at the same position in DefaultAccountKeys, so lists
 * must keep that order.
 */
#include "ledger/uDefaultAccounts.h"

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

QStringList LoadDefaultAccounts(TDatabase& db)
{
    QStringList values;
    for (const char* key : DefaultAccountKeys) {
        const QString value = GetUserSetting(db, QLatin1String(key));
        // An unset account reads as "0", which CheckDefaultAccounts refuses, so the set can not be
        // saved until it is chosen.
        values << (value.isEmpty() ? QStringLiteral("0") : value);
    }
    return values;
}

bool HasMoneyAccount(TDatabase& db, const QStringList& ids)
{
    QStringList marks;
    QVariantList values;
    for (const QString& id : ids) {
        marks << QStringLiteral("?");
        values << id.trimmed().toInt();
    }
    // An empty list would produce "IN ()", which standard SQL does not accept.
    if (marks.isEmpty())
        return false;
    // The blank before RAHA is part of the compared value. The inner join drops accounts whose
    // CASHFLOWID matches no REPORTDESCS row.
    return db
        .ExecuteScalar(
            QStringLiteral("SELECT EXISTS (SELECT 1 FROM ACCOUNTS JOIN REPORTDESCS ON REPORTDESCS.ID = "
                           "ACCOUNTS.CASHFLOWID WHERE ACCOUNTS.ID IN (%1) AND REPORTDESCS.NR = ' RAHA')")
                .arg(marks.join(QStringLiteral(", "))),
            values)
        .toBool();
}

QString CheckDefaultAccounts(TDatabase& db, const QStringList& values)
{
    // The size test also protects SaveDefaultAccounts, which indexes the values by key position.
    if (values.size() != int(DefaultAccountKeys.size()))
        return QLatin1String(DefaultAccountsIncompleteText);
    for (const QString& value : values) {
        bool number = false;
        const int id = value.trimmed().toInt(&number);
        // 0 is an unset account and 1 the reserved "no account"; neither can serve as a default.
        if (!number || id == 0 || id == 1)
            return QLatin1String(DefaultAccountsIncompleteText);
    }
    // A failed query becomes a refusal text, so callers get one kind of answer;
    // SaveDefaultAccounts raises it again as EDatabaseError.
    try {
        if (HasMoneyAccount(db, values))
            return QLatin1String(DefaultAccountsMoneyText);
    } catch (const EDatabaseError& e) {
        return QLatin1String(DefaultAccountsCheckFailedText).arg(e.Message());
    }
    return {};
}

void SaveDefaultAccounts(TDatabase& db, const QStringList& values)
{
    TTransaction unit(db);
    // The claim first: two workstations' sets are written one after the other, each whole.
    db.ClaimWrites(QStringLiteral("USERSETTINGS"));
    const QString refusal = CheckDefaultAccounts(db, values);
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    for (int i = 0; i < int(DefaultAccountKeys.size()); ++i)
        SetUserSetting(db, QLatin1String(DefaultAccountKeys[i]), values[i].trimmed());
    // The commit follows the last key, so the set is stored whole.
    unit.Commit();
}

QString DefaultAccountLookupFilter(int index, int cppaId)
{
    // With cppaId 57, index 3 gives "ID <> 1 AND ISPARENT = 0 AND TYPEID = 0 AND ID <> 57". Index
    // 0 gives "ID <> 57" alone, and an empty filter when cppaId is 0.
    const QString notProfit = cppaId > 0 ? QStringLiteral("ID <> %1").arg(cppaId) : QString();
    QStringList c;
    switch (index) {
    case 0: // sales
    case 1: // cost / inventory
        break;
    case 2: // cost of sales: the profit account stays offered
        return QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID = 3");
    case 3:
        c << QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID = 0");
        break;
    case 4:
        c << QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID = 1");
        break;
    case 5:
    case 6:
        c << QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID IN (0, 1)");
        break;
    default:
        // Types 2 and 3 are the income statement's accounts; any index without a case of its own
        // ends here.
        c << QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID IN (2, 3)");
        break;
    }
    if (!notProfit.isEmpty())
        c << notProfit;
    return c.join(QStringLiteral(" AND "));
}
