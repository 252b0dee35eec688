/*
 * Finds out whether a code-list record is still referred to, and deletes it when it is not. The
 * list name picks a table, a key column and a register; the register's uses are queried and the
 * hits become refusal texts. DeleteCodeListRecord runs these checks twice, before the question and
 * again inside the transaction once the write claims are held; only the second run guards the
 * delete. Items take their uses from an array here instead of the register, and an account needs
 * IsAccountFree as well as CodeListUses, since each skips a kind of use the other reads.
 */
#include "ledger/uDeleteRecords.h"

#include "app/uRegisterUses.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <algorithm>

namespace {

// Where a list's records live: Table and Key go into the DELETE statement, Register selects the
// uses to query and claim.
struct TDeleteRecordsTarget {
    const char* Table;
    const char* Key;
    TRegister Register;
    bool Items = false; // the items' uses are listed below, not in the register table of uses
};

// The uses of an item, in the order the item list checks them, with the claims of the saves that
// write them (the register's use claim rule: a using save's claim before the register's own).
struct TDeleteRecordsItemUse {
    TRegisterUse Use;
    const char* Message;
};
// The order is visible to the user: the search stops at the first hit, so an item on both an
// inventory document and a bill is refused with the inventory text only.
const TDeleteRecordsItemUse DeleteRecordsItemUses[] = {
    {{TRegister::Groups, "INVENTORYDETAILS", "ARTICLEID", false, nullptr, "INVENTORY", TUseCheck::Listed},
     ItemOnInventoryText},
    {{TRegister::Groups, "INVOICEDETAILS", "ARTICLEID", true, nullptr, "INVOICES", TUseCheck::Listed},
     ItemOnInvoicesText},
    {{TRegister::Groups, "BILLDETAILS", "ARTICLEID", true, nullptr, "BILLS", TUseCheck::Listed},
     ItemOnBillsText},
    {{TRegister::Groups, "CONTRACTDETAILS", "ARTICLEID", false, nullptr, "CONTRACTS", TUseCheck::Listed},
     ItemOnContractsText},
};

// Gives at most one message, unlike the register checks below, which can add one for each use
// found.
QStringList DeleteRecordsItemUsesFound(TDatabase& db, int id)
{
    // The reserved row stands for "no item" on every line.
    if (id == 1)
        return {QLatin1String(ItemReservedText)};
    for (const TDeleteRecordsItemUse& use : DeleteRecordsItemUses)
        if (UseFinds(db, use.Use, id))
            return {QLatin1String(use.Message)};
    return {};
}

// Must run inside the caller's transaction and before the final check; a use added between that
// check and the delete would otherwise go unnoticed.
void DeleteRecordsClaim(TDatabase& db, const TDeleteRecordsTarget& target)
{
    // Register lists leave both the using saves' claims and the table's own to ClaimRegisterUses;
    // items have to collect theirs by hand.
    if (!target.Items) {
        ClaimRegisterUses(db, target.Register, QLatin1String(target.Table));
        return;
    }
    QStringList claims;
    for (const TDeleteRecordsItemUse& use : DeleteRecordsItemUses)
        claims << QLatin1String(use.Use.Claim);
    // Sorting gives BILLS, CONTRACTS, INVENTORY, INVOICES whatever the order of the array, so
    // reordering the messages does not change the order of the claims. Transactions that take
    // shared claims in one order cannot end up waiting for each other.
    std::sort(claims.begin(), claims.end());
    for (const QString& claim : claims)
        db.ClaimWrites(claim);
    // The item table's own claim comes last, after those of the using saves, as the use claim rule
    // asks.
    db.ClaimWrites(QLatin1String(target.Table));
}

// Maps a list name to its row in the database. A new list needs a branch here and one in
// CodeListUses; without the latter it would fall into the groups branch there.
TDeleteRecordsTarget DeleteRecordsTargetOf(const QString& listName)
{
    if (listName == QLatin1String(CodeList::Accounts))
        return {"ACCOUNTS", "ID", TRegister::Accounts};
    if (listName == QLatin1String(CodeList::Divisions))
        return {"DIVISIONS", "ID", TRegister::Divisions};
    if (listName == QLatin1String(CodeList::Currencies))
        return {"CURRENCIES", "ID", TRegister::Currencies};
    if (listName == QLatin1String(CodeList::BatchCodes))
        return {"BATCHCODES", "ID", TRegister::BatchCodes};
    // Customers and vendors are rows of one table and share the Partners uses; only the checks and
    // texts in CodeListUses tell them apart.
    if (listName == QLatin1String(CodeList::Customers) || listName == QLatin1String(CodeList::Vendors))
        return {"CONTACTS", "AUTOINC", TRegister::Partners};
    if (listName == QLatin1String(CodeList::Countries))
        return {"COMBO", "AUTOINC", TRegister::Countries};
    if (listName == QLatin1String(CodeList::Comments))
        return {"COMMENTS", "ID", TRegister::Comments};
    if (listName == QLatin1String(CodeList::Projects))
        return {"PROJECTS", "ID", TRegister::Projects};
    if (listName == QLatin1String(CodeList::CostCentres))
        return {"EXPENSES", "ID", TRegister::CostCentres};
    if (listName == QLatin1String(CodeList::Groups))
        return {"GROUPS", "ID", TRegister::Groups};
    if (listName == QLatin1String(CodeList::BankAccounts))
        return {"BANK", "ID", TRegister::BankAccounts};
    if (listName == QLatin1String(CodeList::PaymentTypes))
        return {"CASH", "ID", TRegister::PaymentTypes};
    if (listName == QLatin1String(CodeList::Taxes))
        return {"TAXES", "ID", TRegister::Taxes};
    // The register value is only a filler: with Items set, neither CodeListUses nor
    // DeleteRecordsClaim reads it.
    if (listName == QLatin1String(CodeList::Items))
        return {"ARTICLES", "ID", TRegister::Groups, true};
    throw EDatabaseError(QStringLiteral("Unknown code list '%1'").arg(listName));
}

// Compares the characters; comparing the two pointers would not do, as equal literals need not
// share an address.
bool DeleteRecordsIsTable(const TRegisterUse* use, const char* table)
{
    return QLatin1String(use->Table) == QLatin1String(table);
}

// The register's uses that pass `keep`, one message for each found.
template <class Keep>
void DeleteRecordsCheck(TDatabase& db, TRegister reg, int id, const QString& message, QStringList& out,
                        Keep keep)
{
    // No stop at the first hit: a currency found in three uses puts the same message into the list
    // three times.
    for (const TRegisterUse* use : UsesOf(reg))
        if (keep(use) && UseFinds(db, *use, id))
            out << message;
}

// One message when any use of the register (of that table only, when one is given) is found.
void DeleteRecordsCheckAny(TDatabase& db, TRegister reg, int id, const char* message, QStringList& out,
                           const char* table = nullptr)
{
    // Stops at the first hit, so a record with many uses gives one message and the remaining
    // queries are not run.
    for (const TRegisterUse* use : UsesOf(reg))
        if ((!table || DeleteRecordsIsTable(use, table)) && UseFinds(db, *use, id)) {
            out << QLatin1String(message);
            return;
        }
}

// A partner's uses that have steps of their own.
bool DeleteRecordsPartnerStep(const TRegisterUse* use)
{
    // These tables are left out of the vendor branch's closing check. A table added here needs its
    // own step in that branch, or a vendor's uses in it are no longer found.
    for (const char* table : {"BILLS", "INVOICES", "PAYMENTS", "TAXDECLARATION", "PAID2"})
        if (DeleteRecordsIsTable(use, table))
            return true;
    return false;
}

} // namespace

QStringList CodeListUses(TDatabase& db, const QString& listName, int id, const QString& vatAccountCode)
{
    // Raises for an unknown name, and items return just below, so the last else of the chain is
    // reached by Groups alone.
    const TDeleteRecordsTarget target = DeleteRecordsTargetOf(listName);
    if (target.Items)
        return DeleteRecordsItemUsesFound(db, id);
    const TRegister reg = target.Register;
    QStringList out;
    const auto all = [](const TRegisterUse*) { return true; };
    const auto only = [](const char* table) {
        return [table](const TRegisterUse* use) { return DeleteRecordsIsTable(use, table); };
    };
    if (listName == QLatin1String(CodeList::Accounts)) {
        // Uses marked Named are skipped here because IsAccountFree reads them;
        // DeleteRecordsAllUses calls it first for accounts.
        DeleteRecordsCheck(db, reg, id, QLatin1String(AccountInUseText), out,
                           [](const TRegisterUse* use) { return use->Check != TUseCheck::Named; });
    } else if (listName == QLatin1String(CodeList::Divisions)) {
        DeleteRecordsCheck(db, reg, id, QStringLiteral("Department is in use. Can not delete"), out, all);
    } else if (listName == QLatin1String(CodeList::Currencies)) {
        DeleteRecordsCheck(db, reg, id, QStringLiteral("Currency is in use. Can not delete"), out, all);
    } else if (listName == QLatin1String(CodeList::BatchCodes)) {
        const QString message = QStringLiteral("Transaction Code is in use. Can not delete");
        DeleteRecordsCheck(db, reg, id, message, out, all);
        // The built-in batch codes begin with a blank.
        if (db.ExecuteScalar(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"), {id})
                .toString()
                .startsWith(QLatin1Char(' ')))
            out << message;
    } else if (listName == QLatin1String(CodeList::Customers)) {
        // Bills, invoices, payments first, then every other use.
        DeleteRecordsCheck(db, reg, id, QStringLiteral("Customer is in use. Can not delete"), out, all);
    } else if (listName == QLatin1String(CodeList::Vendors)) {
        const QString vendorText = QStringLiteral("Vendor is in use. Can not delete");
        const QString taxText = QStringLiteral("Tax account is in use. Can not delete");
        const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT ISTAXCOLLECTOR, CUSTOMERNO FROM CONTACTS WHERE AUTOINC = ?"), {id});
        // A row that is gone counts as an ordinary vendor with an empty code, so the checks still
        // run by id.
        const bool collector = !rows.empty() && rows.front()[0].toBool();
        const QString code = rows.empty() ? QString() : rows.front()[1].toString();
        if (!collector)
            for (const char* table : {"BILLS", "INVOICES"})
                DeleteRecordsCheck(db, reg, id, vendorText, out, only(table));
        // Payments are looked up for both kinds of partner; only the wording differs.
        DeleteRecordsCheck(db, reg, id, collector ? taxText : vendorText, out, only("PAYMENTS"));
        // From here to the closing check a step runs only while nothing was found, so a collector
        // with payments gets no further messages for declarations or PAID2.
        if (out.isEmpty() && collector)
            DeleteRecordsCheck(db, reg, id, taxText, out, only("TAXDECLARATION"));
        if (out.isEmpty()) {
            DeleteRecordsCheck(db, reg, id, taxText, out, only("PAID2"));
            // The code is raised to upper case but vatAccountCode is not, so the caller must pass
            // it in upper case: "vat1" in the row matches "VAT1". The test for an empty
            // vatAccountCode keeps vendors without a CUSTOMERNO from matching it.
            if (!vatAccountCode.isEmpty() && code.toUpper() == vatAccountCode)
                out << taxText;
        }
        // A declaration naming an ordinary vendor keeps it too.
        if (out.isEmpty() && !collector)
            DeleteRecordsCheck(db, reg, id, taxText, out, only("TAXDECLARATION"));
        // Contracts, payment lines, payment orders, open items and the rest.
        DeleteRecordsCheck(db, reg, id, collector ? taxText : vendorText, out,
                           [](const TRegisterUse* use) { return !DeleteRecordsPartnerStep(use); });
    } else if (listName == QLatin1String(CodeList::Countries)) {
        DeleteRecordsCheck(db, reg, id, QStringLiteral("Country is in use. Can not delete"), out, all);
    } else if (listName == QLatin1String(CodeList::Comments)) {
        DeleteRecordsCheckAny(db, reg, id, "Comment is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Projects)) {
        DeleteRecordsCheckAny(db, reg, id, "Project is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::CostCentres)) {
        DeleteRecordsCheckAny(db, reg, id, "Cost Center is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::BankAccounts)) {
        // The first use found: a payment (archived too), else a customer printing the account.
        const auto use = [&](const char* table, const char* message) {
            // Makes the second call below do nothing once the first has found a payment.
            if (out.isEmpty())
                DeleteRecordsCheckAny(db, reg, id, message, out, table);
        };
        use("PAYMENTS", "Selected bank account is in use. Can not delete");
        use("CONTACTS", "Selected bank is attached to the customer. Can not delete");
    } else if (listName == QLatin1String(CodeList::PaymentTypes)) {
        DeleteRecordsCheckAny(db, reg, id, "Payment type is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Taxes)) {
        // The first use found decides: items, bill lines, invoice lines, archived ones last.
        for (const TRegisterUse* use : UsesOf(reg))
            if (UseFinds(db, *use, id)) {
                // The table name picks the text: ARTICLES means items, a name beginning with BILL
                // means bills, and everything else is reported as invoices.
                const QLatin1String table(use->Table);
                out << QLatin1String(
                    table == QLatin1String("ARTICLES")        ? "Tax is used on items. Can not delete"
                    : table.startsWith(QLatin1String("BILL")) ? "Tax is used on bills. Can not delete"
                                                              : "Tax is used on invoices. Can not delete");
                break;
            }
    } else {
        // One message, whether items or partners (or both) use the group.
        DeleteRecordsCheckAny(db, reg, id, "This group is in use. Can not delete", out);
    }
    return out;
}

// Only accountId is bound; table and column are pasted into the statement, so they must never come
// from user input.
int CountAccountRefs(TDatabase& db, const QString& table, const QString& column, int accountId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {accountId})
        .toInt();
}

// Reads every account use except those marked Listed, the Named ones included. A use that is
// neither Named nor Listed is read by CodeListUses too.
bool IsAccountFree(TDatabase& db, int accountId)
{
    for (const TRegisterUse* use : UsesOf(TRegister::Accounts))
        if (use->Check != TUseCheck::Listed && UseFinds(db, *use, accountId))
            return false;
    return true;
}

namespace {
// The full check that both passes of the delete share. An account that is not free gives its
// single message and CodeListUses is not asked, so the text is not repeated.
QStringList DeleteRecordsAllUses(TDatabase& db, const QString& listName, int id,
                                 const QString& vatAccountCode)
{
    if (listName == QLatin1String(CodeList::Accounts) && !IsAccountFree(db, id))
        return {QLatin1String(AccountInUseText)};
    return CodeListUses(db, listName, id, vatAccountCode);
}
} // namespace

TDeleteResult DeleteCodeListRecord(TDatabase& db, const QString& listName, int id,
                                   const QString& vatAccountCode, const std::function<bool()>& confirm,
                                   const std::function<void()>& beforeDelete,
                                   const std::function<void()>& afterDelete)
{
    // Resolved first, so that an unknown list name raises before any query or question.
    const TDeleteRecordsTarget target = DeleteRecordsTargetOf(listName);
    TDeleteResult result;
    // This pass only spares the user a pointless question; its result may be out of date by the
    // time confirm() returns.
    result.Messages = DeleteRecordsAllUses(db, listName, id, vatAccountCode);
    if (!result.Messages.isEmpty()) {
        result.Outcome = TDeleteOutcome::InUse;
        return result;
    }
    // Without a confirm function nothing is deleted; the result keeps its initial Declined and no
    // messages.
    if (!confirm || !confirm())
        return result;
    // Opened after the answer, so no claim is held while the question is on the screen.
    TTransaction unit(db);
    // The claims first: of the saves that add a use of the record, then of the register, so that no
    // other workstation adds a use or changes the record between the checks and the delete.
    DeleteRecordsClaim(db, target);
    // Repeats the same checks under the claims. A use added while the question was open ends the
    // delete here, before the hooks run and without a commit.
    result.Messages = DeleteRecordsAllUses(db, listName, id, vatAccountCode);
    if (!result.Messages.isEmpty()) {
        result.Outcome = TDeleteOutcome::InUse;
        return result;
    }
    // The row still exists at this point, so the hook can read it and whatever depends on it.
    if (beforeDelete)
        beforeDelete();
    // Table and key come from the fixed targets above, never from the caller; only the id is
    // bound.
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                   .arg(QLatin1String(target.Table), QLatin1String(target.Key)),
               {id});
    // Runs before the commit, so an exception from the hook also keeps the delete from being
    // committed.
    if (afterDelete)
        afterDelete();
    unit.Commit();
    // Set only after the commit has succeeded; a commit that raises never reports Deleted.
    result.Outcome = TDeleteOutcome::Deleted;
    return result;
}
