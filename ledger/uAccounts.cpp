/*
 * Reads, checks and writes rows of the ACCOUNTS table. CheckAccountCard answers with the text of
 * the first rule the card breaks, or an empty string, and writes nothing; SaveAccount throws its
 * refusals and writes inside one transaction. Both compare codes in the form AccountCodeAsStored
 * gives, so what is checked is what is stored. SaveAccount repeats the duplicate-code test under
 * its claims but not the statement-line and cash-flow rules, so those hold only if
 * CheckAccountCard ran first. It also stores ParentId as given: DeriveParentId only proposes one.
 */
#include "ledger/uAccounts.h"

#include "app/uCodeRegisters.h"
#include "app/uRegisterUses.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <tuple>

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
    // Pairs by position with the SELECT list from its fourth column, TYPEID, onwards. A column
    // added or moved in the query must be moved here too, or values land in the wrong fields
    // without an error.
    int* numbers[] = {&v.TypeId,     &v.IsParent,  &v.ParentId,  &v.ReportDescId, &v.CashFlowId,
                      &v.DeclaredBy, &v.VatTypeId, &v.CRequired, &v.PRequired};
    for (int i = 0; i < int(std::size(numbers)); ++i)
        *numbers[i] = r[i + 3].toInt(); // empty becomes 0
    return v;
}

// Each apostrophe becomes a blank, so 4'10 is stored as "4 10" and the length stays the same.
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

// Finds the parent account with the longest code that is a proper prefix of the given code. With
// parents 1, 12 and 1210, the code 1210 gets 12: an equal code is passed over, which also keeps an
// account from becoming its own parent. When nothing matches, current is returned unchanged.
int DeriveParentId(TDatabase& db, const QString& code, int current)
{
    int parent = current;
    int best = 0;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS WHERE ISPARENT = 1 ORDER BY ID"))) {
        const QString candidate = r[1].toString();
        // Only shorter candidates are dropped, so of two parents with the same code the one with
        // the higher ID wins. An empty code is skipped because it would be a prefix of everything.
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
    // A NULL type reads as -1, not as 0, the same as a line that does not exist.
    return {rows.front()[0].isNull() ? -1 : rows.front()[0].toInt(), rows.front()[1].toString()};
}

bool AccountsCodeTaken(TDatabase& db, const QString& code, int ownId)
{
    return CodeTaken(db, "ACCOUNTS", "ID", code, ownId);
}

} // namespace

// The rules run in a fixed order and the first one broken decides the message. clearDescription
// may be null; it becomes true only when the statement line itself is refused in step 1.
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
    // Both sides are compared in stored form, so retyping an apostrophe where the stored code has
    // a blank still counts as keeping the code.
    const bool ownCode = !save.Adding && code == AccountCodeAsStored(save.OriginalCode);
    if (!ownCode && AccountsCodeTaken(db, code, save.Adding ? 0 : v.Id))
        return QLatin1String(AccountCodeExistsText);
    const QString selectLine = balance ? QStringLiteral("Select Balance Sheet description")
                                       : QStringLiteral("Select Income Statement description");
    if (detail && v.ReportDescId == 0)
        return selectLine;
    // Tests the converted code, so a code typed as a single apostrophe counts as empty.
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

// Id 0 inserts a new account, any other Id updates that row; the row's id is returned. Each
// refusal is thrown before Commit is reached.
int SaveAccount(TDatabase& db, const TAccountValues& v)
{
    // The check sees the code as it is stored.
    const QString code = AccountCodeAsStored(v.Code);
    // Runs before the transaction opens, so a text refused here takes no claims.
    for (const auto& [column, caption, text] : {std::tuple{"CODE", "Code", code}, {"NAME", "Name", v.Name}}) {
        const QString refusal = CheckColumnText("ACCOUNTS", column, QLatin1String(caption), text);
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    TTransaction unit(db);
    // The claims before the checks, so that two workstations saving one code at once give one row and
    // one refusal, and a document posting on the account meets the locks below. An edit reads the
    // account's uses: it claims the writes of their saves first.
    if (v.Id == 0)
        db.ClaimWrites(QStringLiteral("ACCOUNTS"));
    else
        ClaimRegisterUses(db, TRegister::Accounts, QStringLiteral("ACCOUNTS"));
    if (AccountsCodeTaken(db, code, v.Id))
        throw EDatabaseError(QLatin1String(AccountCodeExistsText));
    if (v.Id != 0) {
        const auto stored =
            db.ExecuteRows(QStringLiteral("SELECT CODE, ISPARENT FROM ACCOUNTS WHERE ID = ?"), {v.Id});
        if (stored.empty())
            throw EDatabaseError(QLatin1String(AccountDeletedText));
        // The card's locks, again under the claims: the card may have opened before the first entry.
        const bool posted = CountAccountEntries(db, v.Id) > 0;
        // Once entries exist the code is fixed, while the name and the other fields can still
        // change.
        if (posted && stored.front()[0].toString() != code)
            throw EDatabaseError(QLatin1String(AccountCodeLockedText));
        // Only the value 1 means a parent account, so a change between two other values is no
        // change of kind. A real change is refused when the account has entries or IsAccountFree
        // says no.
        if ((stored.front()[1].toInt() == 1) != (v.IsParent == 1) && (posted || !IsAccountFree(db, v.Id)))
            throw EDatabaseError(QLatin1String(AccountKindLockedText));
    }
    // The order matches the column lists of both the INSERT and the UPDATE; the UPDATE takes the
    // id as one more value at the end for its WHERE.
    const QVariantList values{code,        v.Name,         v.TypeId,     v.IsParent,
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
        // No row updated means the account is gone, which is reported as deleted instead of
        // passing as a successful save.
        if (db.Execute(QStringLiteral("UPDATE ACCOUNTS SET CODE = ?, NAME = ?, TYPEID = ?, ISPARENT = ?, "
                                      "PARENTID = ?, REPORTDESCID = ?, CASHFLOWID = ?, DECLAREDBY = ?, "
                                      "VATTYPEID = ?, CREQUIRED = ?, PREQUIRED = ? WHERE ID = ?"),
                       withId) == 0)
            throw EDatabaseError(QLatin1String(AccountDeletedText));
    }
    unit.Commit();
    return id;
}
