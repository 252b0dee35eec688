#include "ledger/uAccounts.h"

#include "ledger/uCodeRegisters.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

TAccountValues LoadAccount(TDatabase& db, int id)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT ID, CODE, NAME, TYPEID, ISPARENT, PARENTID, REPORTDESCID, CASHFLOWID, DECLAREDBY, "
            "VATTYPEID, CREQUIRED, PREQUIRED FROM ACCOUNTS WHERE ID = ?"),
        {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(AccountDeletedText));
    const QVariantList& r = rows.front();
    TAccountValues v;
    v.Id = r[0].toInt();
    v.Code = r[1].toString();
    v.Name = r[2].toString();
    int* numbers[] = {&v.TypeId,     &v.IsParent,  &v.ParentId,  &v.ReportDescId, &v.CashFlowId,
                      &v.DeclaredBy, &v.VatTypeId, &v.CRequired, &v.PRequired};
    for (int i = 0; i < int(std::size(numbers)); ++i)
        *numbers[i] = r[i + 3].toInt(); // empty becomes 0
    return v;
}

QString AccountCodeAsStored(const QString& typed)
{
    QString code = typed;
    code.replace(QLatin1Char('\''), QLatin1Char(' '));
    return code;
}

int CountAccountEntries(TDatabase& db, int accountId)
{
    return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE ACCOUNTID = ?"), {accountId})
        .toInt();
}

int DeriveParentId(TDatabase& db, const QString& code, int current)
{
    int parent = current;
    int best = 0;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS WHERE ISPARENT = 1 ORDER BY ID"))) {
        const QString candidate = r[1].toString();
        if (candidate.isEmpty() || candidate.size() < best || !code.startsWith(candidate))
            continue;
        if (candidate != code) {
            parent = r[0].toInt();
            best = int(candidate.size());
        }
    }
    return parent;
}

namespace {

// The statement line's type (2 carries accounts) and text; -1 and empty when there is none.
struct TAccountsLine {
    int TypeId = -1;
    QString Description;
};
TAccountsLine AccountsLine(TDatabase& db, int id)
{
    if (id == 0)
        return {};
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT TYPEID, DESCRIPTION FROM REPORTDESCS WHERE ID = ?"), {id});
    if (rows.empty())
        return {};
    return {rows.front()[0].isNull() ? -1 : rows.front()[0].toInt(), rows.front()[1].toString()};
}

bool AccountsCodeTaken(TDatabase& db, const QString& code, int ownId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ACCOUNTS WHERE CODE = ? AND ID <> ?)"),
                       {code, ownId})
        .toBool();
}

} // namespace

QString CheckAccountCard(TDatabase& db, const TAccountCardSave& save, bool* clearDescription)
{
    const TAccountValues& v = save.Values;
    const bool balance = IsBalanceSheetType(v.TypeId);
    const bool detail = v.IsParent != 1; // the description lines are enabled for a detail account only
    const TAccountsLine line = AccountsLine(db, v.ReportDescId);
    if (clearDescription)
        *clearDescription = false;
    // 1. A detail account's statement line must be one that carries accounts.
    if (detail && line.TypeId != 2) {
        if (clearDescription)
            *clearDescription = true;
        return balance ? QStringLiteral("Please make selection for Balance Sheet Description")
                       : QStringLiteral("Please make selection for Income Statement Description");
    }
    // 2. The code is free: an edit keeping its own code passes.
    const QString code = AccountCodeAsStored(v.Code);
    const bool ownCode = !save.Adding && code == AccountCodeAsStored(save.OriginalCode);
    if (!ownCode && AccountsCodeTaken(db, code, save.Adding ? 0 : v.Id))
        return QLatin1String(AccountCodeExistsText);
    const QString selectLine = balance ? QStringLiteral("Select Balance Sheet description")
                                       : QStringLiteral("Select Income Statement description");
    if (detail && v.ReportDescId == 0)
        return selectLine;
    if (code.trimmed().isEmpty())
        return QStringLiteral("Please enter code");
    if (v.Name.trimmed().isEmpty())
        return QStringLiteral("Please enter name");
    if (detail && line.Description.isEmpty())
        return selectLine;
    // 7. Estonia reports cash flows: a detail account needs its cash-flow line.
    if (save.Country == QLatin1String("EE") && detail &&
        AccountsLine(db, v.CashFlowId).Description.trimmed().isEmpty())
        return QStringLiteral("Select Cash Flow description");
    return {};
}

int SaveAccount(TDatabase& db, const TAccountValues& v)
{
    // The check sees the code as it is stored.
    const QString code = FitToColumn("ACCOUNTS", "CODE", AccountCodeAsStored(v.Code));
    TTransaction unit(db);
    // The claim before the check, so that two workstations saving one code at once give one row
    // and one refusal.
    db.ClaimWrites(QStringLiteral("ACCOUNTS"));
    if (AccountsCodeTaken(db, code, v.Id))
        throw EDatabaseError(QLatin1String(AccountCodeExistsText));
    const QString name = FitToColumn("ACCOUNTS", "NAME", v.Name);
    const QVariantList values{code,        name,           v.TypeId,     v.IsParent,
                              v.ParentId,  v.ReportDescId, v.CashFlowId, v.DeclaredBy,
                              v.VatTypeId, v.CRequired,    v.PRequired};
    int id = v.Id;
    if (v.Id == 0) {
        db.Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, PARENTID, REPORTDESCID, "
                           "CASHFLOWID, DECLAREDBY, VATTYPEID, CREQUIRED, PREQUIRED, ISDELETED) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            values);
        id = int(db.LastInsertId());
    } else {
        QVariantList withId = values;
        withId << v.Id;
        if (db.Execute(QStringLiteral("UPDATE ACCOUNTS SET CODE = ?, NAME = ?, TYPEID = ?, ISPARENT = ?, "
                                      "PARENTID = ?, REPORTDESCID = ?, CASHFLOWID = ?, DECLAREDBY = ?, "
                                      "VATTYPEID = ?, CREQUIRED = ?, PREQUIRED = ? WHERE ID = ?"),
                       withId) == 0)
            throw EDatabaseError(QLatin1String(AccountDeletedText));
    }
    unit.Commit();
    return id;
}
