#include "ledger/uDeleteRecords.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

namespace {

// One kind of use: rows of `table` (and of its archive, when there is one) whose `column` holds the
// record's key.
struct TDeleteRecordsUse {
    const char* Table;
    const char* Column;
    bool Archived;
};

bool DeleteRecordsFinds(TDatabase& db, const TDeleteRecordsUse& use, int id)
{
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(QLatin1String(use.Table), QLatin1String(use.Column));
    QVariantList values{id};
    if (use.Archived) {
        sql += QStringLiteral(" UNION ALL SELECT 1 FROM %1_ARCHIVE WHERE %2 = ?")
                   .arg(QLatin1String(use.Table), QLatin1String(use.Column));
        values << id;
    }
    return db.ExecuteScalar(QStringLiteral("SELECT EXISTS (%1)").arg(sql), values).toBool();
}

// Runs the uses in order, one message for each found.
void DeleteRecordsCheck(TDatabase& db, std::initializer_list<TDeleteRecordsUse> uses, int id,
                        const char* message, QStringList& out)
{
    for (const TDeleteRecordsUse& use : uses)
        if (DeleteRecordsFinds(db, use, id))
            out << QLatin1String(message);
}

// One message when any of the uses is found.
void DeleteRecordsCheckAny(TDatabase& db, std::initializer_list<TDeleteRecordsUse> uses, int id,
                           const char* message, QStringList& out)
{
    for (const TDeleteRecordsUse& use : uses)
        if (DeleteRecordsFinds(db, use, id)) {
            out << QLatin1String(message);
            return;
        }
}

const TDeleteRecordsUse PartnerBills{"BILLS", "PARTNERID", true};
const TDeleteRecordsUse PartnerInvoices{"INVOICES", "PARTNERID", true};
const TDeleteRecordsUse PartnerPayments{"PAYMENTS", "PARTNERID", true};

struct TDeleteRecordsTarget {
    const char* Table;
    const char* Key;
};

TDeleteRecordsTarget DeleteRecordsTargetOf(const QString& listName)
{
    if (listName == QLatin1String(CodeList::Accounts))
        return {"ACCOUNTS", "ID"};
    if (listName == QLatin1String(CodeList::Divisions))
        return {"DIVISIONS", "ID"};
    if (listName == QLatin1String(CodeList::Currencies))
        return {"CURRENCIES", "ID"};
    if (listName == QLatin1String(CodeList::BatchCodes))
        return {"BATCHCODES", "ID"};
    if (listName == QLatin1String(CodeList::Customers) || listName == QLatin1String(CodeList::Vendors))
        return {"CONTACTS", "AUTOINC"};
    if (listName == QLatin1String(CodeList::Countries))
        return {"COMBO", "AUTOINC"};
    if (listName == QLatin1String(CodeList::Comments))
        return {"COMMENTS", "ID"};
    if (listName == QLatin1String(CodeList::Projects))
        return {"PROJECTS", "ID"};
    if (listName == QLatin1String(CodeList::CostCentres))
        return {"EXPENSES", "ID"};
    if (listName == QLatin1String(CodeList::Groups))
        return {"GROUPS", "ID"};
    throw EDatabaseError(QStringLiteral("Unknown code list '%1'").arg(listName));
}

} // namespace

QStringList CodeListUses(TDatabase& db, const QString& listName, int id, const QString& vatAccountCode)
{
    QStringList out;
    if (listName == QLatin1String(CodeList::Accounts)) {
        DeleteRecordsCheck(db,
                           {{"ENTRIES", "ACCOUNTID", true},
                            {"ARTICLES", "PROFITACCOUNTID", false},
                            {"ARTICLES", "LOSSACCOUNTID", false},
                            {"BILLDETAILS", "ACCOUNTID", true},
                            {"INVOICEDETAILS", "ACCOUNTID", true}},
                           id, AccountInUseText, out);
    } else if (listName == QLatin1String(CodeList::Divisions)) {
        DeleteRecordsCheck(db,
                           {{"ENTRIES", "DIVISIONID", true},
                            {"BILLS", "DIVISIONID", true},
                            {"USERS", "DIVISIONID", false},
                            {"INVOICES", "DIVISIONID", true}},
                           id, "Department is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Currencies)) {
        DeleteRecordsCheck(db,
                           {{"BANK", "CURRENCYID", false},
                            {"BILLS", "CURRENCYID", true},
                            {"CASH", "CURRENCYID", false},
                            {"CURRENCYRATES", "CURRENCYID", false},
                            {"ENTRIES", "CURRENCYID", true},
                            {"INVOICES", "CURRENCYID", true},
                            {"PAYMENTS", "CURRENCYID", true}},
                           id, "Currency is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::BatchCodes)) {
        const char* message = "Transaction Code is in use. Can not delete";
        DeleteRecordsCheck(db, {{"BATCHES", "BATCHCODEID", true}}, id, message, out);
        // The built-in batch codes begin with a blank.
        if (db.ExecuteScalar(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"), {id})
                .toString()
                .startsWith(QLatin1Char(' ')))
            out << QLatin1String(message);
    } else if (listName == QLatin1String(CodeList::Customers)) {
        DeleteRecordsCheck(db, {PartnerBills, PartnerInvoices, PartnerPayments}, id,
                           "Customer is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Vendors)) {
        const char* vendorText = "Vendor is in use. Can not delete";
        const char* taxText = "Tax account is in use. Can not delete";
        const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT ISTAXCOLLECTOR, CUSTOMERNO FROM CONTACTS WHERE AUTOINC = ?"), {id});
        const bool collector = !rows.empty() && rows.front()[0].toBool();
        const QString code = rows.empty() ? QString() : rows.front()[1].toString();
        if (!collector)
            DeleteRecordsCheck(db, {PartnerBills, PartnerInvoices}, id, vendorText, out);
        DeleteRecordsCheck(db, {PartnerPayments}, id, collector ? taxText : vendorText, out);
        if (out.isEmpty() && collector)
            DeleteRecordsCheck(db, {{"TAXDECLARATION", "TAXID", false}}, id, taxText, out);
        if (out.isEmpty()) {
            DeleteRecordsCheck(db, {{"PAID2", "PARTNERID", false}}, id, taxText, out);
            if (!vatAccountCode.isEmpty() && code.toUpper() == vatAccountCode)
                out << QLatin1String(taxText);
        }
    } else if (listName == QLatin1String(CodeList::Countries)) {
        DeleteRecordsCheck(db, {{"CONTACTS", "COUNTRY_ID", false}}, id, "Country is in use. Can not delete",
                           out);
    } else if (listName == QLatin1String(CodeList::Comments)) {
        // Bills carry the same two comments as invoices.
        DeleteRecordsCheckAny(db,
                              {{"INVOICES", "COMMENT1ID", true},
                               {"INVOICES", "COMMENT2ID", true},
                               {"BILLS", "COMMENT1ID", true},
                               {"BILLS", "COMMENT2ID", true}},
                              id, "Comment is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Projects)) {
        DeleteRecordsCheckAny(db, {{"SPROJECTS", "GROUPID", true}}, id, "Project is in use. Can not delete",
                              out);
    } else if (listName == QLatin1String(CodeList::CostCentres)) {
        DeleteRecordsCheckAny(db, {{"SEXPENSES", "GROUPID", true}}, id,
                              "Cost Center is in use. Can not delete", out);
    } else if (listName == QLatin1String(CodeList::Groups)) {
        // One message, whether items or partners (or both) use the group.
        QStringList uses;
        DeleteRecordsCheck(db, {{"ARTICLES", "GROUPID", false}, {"CONTACTS", "GROUPID", false}}, id,
                           "This group is in use. Can not delete", uses);
        if (!uses.isEmpty())
            out << uses.front();
    } else {
        DeleteRecordsTargetOf(listName); // raises
    }
    return out;
}

int CountAccountRefs(TDatabase& db, const QString& table, const QString& column, int accountId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {accountId})
        .toInt();
}

bool IsAccountFree(TDatabase& db, int accountId)
{
    static const char* const refs[][2] = {{"ARTICLES", "PROFITACCOUNTID"},
                                          {"ARTICLES", "LOSSACCOUNTID"},
                                          {"CASH", "ACCOUNTID"},
                                          {"BANK", "ACCOUNTID"},
                                          {"TAXES", "SALESACCOUNTID"},
                                          {"TAXES", "PURCHASEACCOUNTID"},
                                          {"CONTACTS", "CACCOUNTID"},
                                          {"CONTACTS", "VACCOUNTID"},
                                          {"CONTACTS", "CPPACCOUNTID"},
                                          {"CONTACTS", "VPPACCOUNTID"},
                                          {"FASSETGROUPS", "COSTACCOUNTID"},
                                          {"FASSETGROUPS", "AMORTACCOUNTID"},
                                          {"FASSETGROUPS", "ASSETACCOUNTID"}};
    for (const auto& ref : refs) {
        if (CountAccountRefs(db, QLatin1String(ref[0]), QLatin1String(ref[1]), accountId) > 0)
            return false;
        // The settings come after the partners, before the asset groups.
        if (QLatin1String(ref[1]) == QLatin1String("VPPACCOUNTID") &&
            db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE (NAME LIKE "
                                            "'default-accounts%' OR NAME = 'cppa' OR NAME = 'pppa') AND "
                                            "TRIM(VALUE) = ?"),
                             {QString::number(accountId)})
                    .toInt() > 0)
            return false;
    }
    return true;
}

namespace {
QStringList DeleteRecordsAllUses(TDatabase& db, const QString& listName, int id,
                                 const QString& vatAccountCode)
{
    if (listName == QLatin1String(CodeList::Accounts) && !IsAccountFree(db, id))
        return {QLatin1String(AccountInUseText)};
    return CodeListUses(db, listName, id, vatAccountCode);
}
} // namespace

TDeleteResult DeleteCodeListRecord(TDatabase& db, const QString& listName, int id,
                                   const QString& vatAccountCode, const std::function<bool()>& confirm)
{
    const TDeleteRecordsTarget target = DeleteRecordsTargetOf(listName);
    TDeleteResult result;
    result.Messages = DeleteRecordsAllUses(db, listName, id, vatAccountCode);
    if (!result.Messages.isEmpty()) {
        result.Outcome = TDeleteOutcome::InUse;
        return result;
    }
    if (!confirm || !confirm())
        return result;
    TTransaction unit(db);
    // The claim first, so that no other workstation writes between the checks and the delete.
    db.ClaimWrites(QLatin1String(target.Table));
    result.Messages = DeleteRecordsAllUses(db, listName, id, vatAccountCode);
    if (!result.Messages.isEmpty()) {
        result.Outcome = TDeleteOutcome::InUse;
        return result;
    }
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                   .arg(QLatin1String(target.Table), QLatin1String(target.Key)),
               {id});
    unit.Commit();
    result.Outcome = TDeleteOutcome::Deleted;
    return result;
}
