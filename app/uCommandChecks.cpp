/*
 * Decides from the company's data and the user's rights whether a command may go ahead, and
 * settles related questions of login, user reports and opening documents. The command checks
 * return an empty TCommandRefusal to let the command through, otherwise a text and, where one is
 * offered, the command that leads to the missing data. Data is read through short existence
 * queries and rights through the TRightValue callback, which is asked only once something is found
 * missing. MarkLastLoggedInUser is the one function here that issues an update.
 */
#include "app/uCommandChecks.h"

#include "app/uRights.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

namespace {

// The query text is spliced in as it stands, so it must be built from the program's own text;
// values from outside need bound parameters, as in UserReportExists.
bool HasRow(TDatabase& database, const QString& sql)
{
    return database.ExecuteScalar(QStringLiteral("SELECT EXISTS (") + sql + QLatin1Char(')')).toInt() != 0;
}

// The template's empty first rows are placeholders that the lookups point at, not entries.
const char* const RealContact = "NOT (AUTOINC = 1 AND COALESCE(COMPANY, '') = '')";
// COALESCE makes NULL count as empty. Article 1 with neither name nor code is passed over, but
// once either is filled in it counts as a real article.
const char* const RealArticle = "NOT (ID = 1 AND COALESCE(NAME, '') = '' AND COALESCE(CODE, '') = '')";

// A contact of relation type 2 passes here and in HasVendors, so a single such contact satisfies
// both the invoice and the bill side.
bool HasCustomers(TDatabase& db)
{
    return HasRow(db,
                  QStringLiteral("SELECT 1 FROM CONTACTS WHERE (RELATIONTYPE = 0 OR RELATIONTYPE = 2) AND ") +
                      QLatin1String(RealContact));
}

bool HasVendors(TDatabase& db)
{
    return HasRow(db,
                  QStringLiteral("SELECT 1 FROM CONTACTS WHERE (RELATIONTYPE = 1 OR RELATIONTYPE = 2) AND ") +
                      QLatin1String(RealContact));
}

// The condition is put in parentheses because it may hold an OR: without them AND would bind
// tighter, and the placeholder test would apply to the last alternative only.
bool HasActiveItems(TDatabase& db, const QString& activeIn)
{
    return HasRow(db, QStringLiteral("SELECT 1 FROM ARTICLES WHERE (") + activeIn + QStringLiteral(") AND ") +
                          QLatin1String(RealArticle));
}

// Without the right the follow-up command stays empty, so the user is not sent to a register that
// is closed to them.
TCommandRefusal Refuse(const TRightValue& right, const char* field, const QString& withRight,
                       const QString& withoutRight, const char* followUp)
{
    if (RightDenied(right(QLatin1String(field))))
        return {withoutRight, {}};
    return {withRight, QLatin1String(followUp)};
}

const TCommandRefusal DefaultAccountsRefusal = {
    QStringLiteral("Please set all required accounts in Settings - Default Account Settings to continue"),
    QLatin1String(DefaultAccountsCommand)};

// Neither customers nor vendors: the vendors register when the user may edit it, else the customers.
TCommandRefusal NoPartnersRefusal(const TRightValue& right)
{
    // Both rights are read first because they decide together: with both denied there is no
    // follow-up, with VENDORS alone denied it is the customers register, and otherwise the vendors
    // register.
    const bool noCustomers = RightDenied(right(QStringLiteral("CUSTOMERS")));
    const bool noVendors = RightDenied(right(QStringLiteral("VENDORS")));
    if (noCustomers && noVendors)
        return {
            QStringLiteral("No customers and vendors found in the database. Also, you dont have permissions "
                           "to add or change them"),
            {}};
    return {QStringLiteral("No customers and vendors found in the database. Can not continue"),
            QLatin1String(noVendors ? CustomersCommand : VendorsCommand)};
}

// No active item of the kind ("invoice", "bill", "inventory").
TCommandRefusal NoItemsRefusal(const TRightValue& right, const char* kind)
{
    const QString start =
        QStringLiteral("No active %1 items or services found in the database. ").arg(QLatin1String(kind));
    return Refuse(right, "ITEMSANDSERVICES", start + QStringLiteral("Can not continue"),
                  start +
                      QStringLiteral("You have also no permission to change or add items. Can not continue"),
                  ItemsCommand);
}

// The invoice and the bill side of the shared document editor.
struct TDocumentSide {
    // Documents is a table name and ActiveIn a condition; both are spliced into SQL, so they must
    // be constants of the program.
    const char* Documents;
    const char* ActiveIn;
    const char* Kind;
    bool (*HasPartners)(TDatabase&);
    const char* PartnerRight;
    // The plural word shown in the refusal text, not a table name.
    const char* Partners;
    const char* PartnerCommand;
};

// Until the first document of the side is written an active item of the side must exist; a partner
// of the side always.
TCommandRefusal CheckDocumentCommand(TDatabase& db, const TRightValue& right, const TDocumentSide& side)
{
    // The order of the tests decides which refusal is shown when several things are missing:
    // accounts first, then items, then partners.
    if (!IsDefaultAccountSet(db))
        return DefaultAccountsRefusal;
    // Once the side has a document the item test is not run, so a company that has since made its
    // items inactive can still open the editor.
    if (!HasRow(db, QStringLiteral("SELECT 1 FROM ") + QLatin1String(side.Documents)) &&
        !HasActiveItems(db, QLatin1String(side.ActiveIn)))
        return NoItemsRefusal(right, side.Kind);
    if (!side.HasPartners(db)) {
        const QString start = QStringLiteral("No %1 found in the database").arg(QLatin1String(side.Partners));
        return Refuse(right, side.PartnerRight, start + QStringLiteral(". Can not continue"),
                      start + QStringLiteral(" and you have no permissions to add or edit them"),
                      side.PartnerCommand);
    }
    return {};
}

} // namespace

bool IsDefaultAccountSet(TDatabase& database)
{
    // A stored "0" means no account is chosen and counts the same as a missing or empty setting.
    const QString value = GetUserSetting(database, QStringLiteral("default-accounts-1"));
    return !value.isEmpty() && value != QLatin1String("0");
}

TCommandRefusal CheckInvoiceCommand(TDatabase& db, const TRightValue& right)
{
    // An article with ACTIVEIN 2 serves invoices and bills alike, 0 only invoices and 1 only
    // bills; an article with 3 satisfies neither side.
    return CheckDocumentCommand(db, right,
                                {"INVOICES", "ACTIVEIN = 0 OR ACTIVEIN = 2", "invoice", HasCustomers,
                                 "CUSTOMERS", "customers", CustomersCommand});
}

TCommandRefusal CheckBillCommand(TDatabase& db, const TRightValue& right)
{
    return CheckDocumentCommand(
        db, right,
        {"BILLS", "ACTIVEIN = 1 OR ACTIVEIN = 2", "bill", HasVendors, "VENDORS", "vendors", VendorsCommand});
}

TCommandRefusal CheckBankPaymentCommand(TDatabase& db, const TRightValue& right)
{
    // Payments already written open the window whatever the registers hold.
    if (HasRow(db, QStringLiteral("SELECT 1 FROM PAYMENTS WHERE CASHID = 0")))
        return {};
    // One customer or one vendor is enough here; the refusal comes only when both registers are
    // empty.
    if (!HasCustomers(db) && !HasVendors(db))
        return NoPartnersRefusal(right);
    // Bank 1 without a name is passed over like the placeholder contact and article, so a company
    // holding nothing but that row is refused.
    if (!HasRow(db, QStringLiteral("SELECT 1 FROM BANK WHERE NOT (ID = 1 AND COALESCE(BANKNAME, '') = '')")))
        return Refuse(
            right, "BANKACCOUNTS", QStringLiteral("No bank accounts found. Can not continue"),
            QStringLiteral("No bank accounts found. Also, you have no permissions to add or edit them"),
            BankAccountsCommand);
    return {};
}

TCommandRefusal CheckCashPaymentCommand(TDatabase& db, const TRightValue& right)
{
    // The mirror of the bank test: here it is BANKID = 0 that marks the payments which open the
    // window.
    if (HasRow(db, QStringLiteral("SELECT 1 FROM PAYMENTS WHERE BANKID = 0")))
        return {};
    if (!HasCustomers(db) && !HasVendors(db))
        return NoPartnersRefusal(right);
    // Rows of CASH with another CASHTYPE do not help: a company that has only those is still told
    // that it has no payment types.
    if (!HasRow(db, QStringLiteral("SELECT 1 FROM CASH WHERE CASHTYPE = 1")))
        return Refuse(
            right, "PAYMENTTYPES", QStringLiteral("No payment types found. Can not continue"),
            QStringLiteral("No payment types found. Also, you dont have permissions to add or change "
                           "them"),
            PaymentTypesCommand);
    return {};
}

TCommandRefusal CheckInventoryCommand(TDatabase& db, const TRightValue& right)
{
    // Either an inventory document or one article of type 1 is enough. An article whose ACTIVEIN
    // is NULL does not count, because the comparison with 3 is then not true.
    if (HasRow(db, QStringLiteral("SELECT 1 FROM INVENTORY")) ||
        HasRow(db, QStringLiteral("SELECT ID FROM ARTICLES WHERE TYPEID = 1 AND ACTIVEIN <> 3")))
        return {};
    return NoItemsRefusal(right, "inventory");
}

// No right is asked for, so the fixed assets command is offered to every user who is refused.
TCommandRefusal CheckDepreciationCommand(TDatabase& db)
{
    if (HasRow(db, QStringLiteral("SELECT 1 FROM FASSETS")))
        return {};
    return {QStringLiteral("You have no fixed assets to depreciate"), QLatin1String(FixedAssetsCommand)};
}

// The clicked menu matters only when the sender is menPaymentTypes: "popSales" then gives 2, and
// an unknown menu gives 1. For other senders the two settlement commands give 4 and the rest 1.
// Letter case is ignored throughout.
int PaymentTypesListMode(const QString& clickedIn, const QString& senderCommand)
{
    if (senderCommand.compare(QLatin1String("menPaymentTypes"), Qt::CaseInsensitive) == 0) {
        static const QHash<QString, int> byMenu = {{QStringLiteral("popcash"), 1},
                                                   {QStringLiteral("popsales"), 2},
                                                   {QStringLiteral("poppurchases"), 3},
                                                   {QStringLiteral("popbank"), 4}};
        return byMenu.value(clickedIn.toLower(), 1);
    }
    const QString sender = senderCommand.toLower();
    return sender == QLatin1String("mensettlement") || sender == QLatin1String("mentaxsettlement") ? 4 : 1;
}

QStringList UserReportEntries(TDatabase& db)
{
    QStringList names;
    // Position 0 keeps a report out of the list. Where reports share a position the lowest ID
    // wins: IDs 7 and 4 at position 3 and ID 9 at position 5 give the names of 4 and 9, in that
    // order.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT r.NAME FROM USER_REPORTS r WHERE r.\"position\" <> 0 AND r.ID = (SELECT MIN(s.ID) FROM "
             "USER_REPORTS s WHERE s.\"position\" = r.\"position\") ORDER BY r.\"position\" LIMIT 10")))
        names << row.value(0).toString();
    return names;
}

bool UserReportExists(TDatabase& db, const QString& name)
{
    return db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM USER_REPORTS WHERE NAME = ?)"),
                            {name})
               .toInt() != 0;
}

void MarkLastLoggedInUser(TDatabase& db, int userId)
{
    TTransaction transaction(db);
    // One statement sets the mark and clears all others, so at most one user carries it if IDs are
    // unique. An ID that no user has clears every mark.
    db.Execute(QStringLiteral("UPDATE USERS SET JUSTFORHELP = CASE WHEN ID = ? THEN '1' ELSE '0' END"),
               {userId});
    transaction.Commit();
}

int LastLoggedInUser(TDatabase& db)
{
    // Without a marked user MIN gives NULL, which becomes 0.
    return db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM USERS WHERE JUSTFORHELP = '1'")).toInt();
}

TLoginDecision DecideLogin(TDatabase& db)
{
    // Two rows are enough to tell a single user from several, so the rest of the table need not be
    // read.
    const std::vector<QVariantList> rows =
        db.ExecuteRows(QStringLiteral("SELECT ISADMIN, COALESCE(PASSWORD, '') FROM USERS LIMIT 2"));
    if (rows.size() != 1)
        return {};
    const bool admin = rows[0].value(0).toInt() != 0;
    const bool noPassword = rows[0].value(1).toString().isEmpty();
    // Nobody to choose and nothing to type: the only user is in. A password, though, is always asked.
    if (noPassword)
        return {false, admin};
    // A single user with a password gets the same default decision as an empty table or several
    // users.
    return {};
}

// The letter is compared with its case, so "m" finds nothing, nor does an empty or longer text.
// The rule returned lies in a static table: it stays valid while the program runs and must not be
// deleted.
const TOpenDocumentRule* OpenDocumentRule(const QString& letter)
{
    static const char* const otherBusy =
        "To open the document, please finish the current document you are editing or adding right now";
    static const TOpenDocumentRule rules[] = {
        {'M', "INVOICESV", false, true,
         "To open the document, please finish the current invoice you are editing or adding right now",
         "Your user account has no rights to access invoices"},
        {'O', "BILLSV", false, true,
         "To open the document, please finish the current bill you are editing or adding right now",
         "Your user account has no rights to access bills"},
        {'L', "INVENTORYJOURNALSV", true, false, otherBusy,
         "Your user account has no rights to access inventory documents"},
        {'V', "FIXEDASSETDEPRECIATIONSV", true, false, otherBusy,
         "Your user account has no rights to access depreciation runs"},
        {'C', "CASHJOURNALSV", false, true, otherBusy,
         "Your user account has no rights to access cash payments"},
        {'B', "BANKJOURNALSV", true, false, otherBusy,
         "Your user account has no rights to access bank payments"},
        {'P', "GENERALJOURNALSV", false, true, otherBusy,
         "Your user account has no rights to access journal transactions"},
        {'D', "DECLARATIONSV", false, true,
         "!!!To open the document, please finish the current tax declaration you are editing or adding right "
         "now",
         "!!!Your user account has no rights to access tax declarations"},
    };
    if (letter.size() != 1)
        return nullptr;
    for (const TOpenDocumentRule& rule : rules)
        if (letter.at(0) == QLatin1Char(rule.Letter))
            return &rule;
    return nullptr;
}

// The rule's order matters only when the editor is busy and the right is also denied: with
// RightFirst the answer is NoRight, without it Busy. In the other cases both orders give the same
// outcome.
TOpenOutcome DecideOpenDocument(const TOpenDocumentRule& rule, bool busy, bool rightDenied)
{
    if (rule.RightFirst && rightDenied)
        return TOpenOutcome::NoRight;
    if (busy)
        return TOpenOutcome::Busy;
    return rightDenied ? TOpenOutcome::NoRight : TOpenOutcome::Open;
}

// Both the ID and the module must match, so a batch that exists under another module's letter
// gives false.
bool BatchOfModuleExists(TDatabase& db, const QString& letter, int batchId)
{
    return db.ExecuteScalar(
                 QStringLiteral("SELECT EXISTS (SELECT 1 FROM BATCHES WHERE ID = ? AND MODULEID = ?)"),
                 {batchId, letter})
               .toInt() != 0;
}
