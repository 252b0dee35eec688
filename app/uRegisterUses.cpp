/*
 * Answers two questions about a shared register's record from one fixed list of uses: does
 * anything still hold its key, and which write claims must be taken before asking. Uses is the
 * source for both. UsesOf picks out one register's entries, UseFinds turns a single entry into an
 * existence query, and RegisterUseClaims reduces the entries to an ordered list of claims that
 * ClaimRegisterUses then takes. A caller takes the claims first and runs the queries afterwards,
 * since a save that writes a use could otherwise slip in between. The look-alikes are kept beside
 * the list but play no part in queries or claims.
 */
#include "app/uRegisterUses.h"

#include "platform/db/uDatabase.h"

#include <algorithm>

namespace {

using R = TRegister;
using C = TUseCheck;

// The claim of the saves that post: every document that writes a journal batch, its lines, shares
// and open items takes the journal's claim.
const char* const Posting = "BATCHES";
// Serves both as the claim of the settings entries and as the table name by which UseFinds
// recognises a setting. The entries in Uses spell the table out as a literal, so the two spellings
// have to stay equal; if they differed, a setting would be tested like an ordinary numeric key
// column.
const char* const Settings = "USERSETTINGS";

// Grouped by register; a register's uses in the order its checks run and its messages are shown.
const std::vector<TRegisterUse> Uses = {
    // Accounts: the documents' check first names entries, items, bill and invoice lines; the chart's
    // own check stops at the first card or setting that names the account.
    {R::Accounts, "ENTRIES", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "ARTICLES", "PROFITACCOUNTID", false, nullptr, "ARTICLES", C::Both},
    {R::Accounts, "ARTICLES", "LOSSACCOUNTID", false, nullptr, "ARTICLES", C::Both},
    {R::Accounts, "BILLDETAILS", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "INVOICEDETAILS", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "CASH", "ACCOUNTID", false, nullptr, "CASH", C::Named},
    {R::Accounts, "BANK", "ACCOUNTID", false, nullptr, "BANK", C::Named},
    {R::Accounts, "TAXES", "SALESACCOUNTID", false, nullptr, "TAXES", C::Named},
    {R::Accounts, "TAXES", "PURCHASEACCOUNTID", false, nullptr, "TAXES", C::Named},
    {R::Accounts, "CONTACTS", "CACCOUNTID", false, nullptr, "CONTACTS", C::Named},
    {R::Accounts, "CONTACTS", "VACCOUNTID", false, nullptr, "CONTACTS", C::Named},
    {R::Accounts, "CONTACTS", "CPPACCOUNTID", false, nullptr, "CONTACTS", C::Named},
    {R::Accounts, "CONTACTS", "VPPACCOUNTID", false, nullptr, "CONTACTS", C::Named},
    {R::Accounts, "USERSETTINGS", "VALUE", false,
     "NAME LIKE 'default-accounts%' OR NAME = 'cppa' OR NAME = 'pppa'", Settings, C::Named},
    {R::Accounts, "FASSETGROUPS", "COSTACCOUNTID", false, nullptr, "FASSETGROUPS", C::Named},
    {R::Accounts, "FASSETGROUPS", "AMORTACCOUNTID", false, nullptr, "FASSETGROUPS", C::Named},
    {R::Accounts, "FASSETGROUPS", "ASSETACCOUNTID", false, nullptr, "FASSETGROUPS", C::Named},
    {R::Accounts, "ARTICLES", "COSTACCOUNTID", false, nullptr, "ARTICLES", C::Named},
    {R::Accounts, "FASSETS", "LOSSACCOUNTID", false, nullptr, "FASSETS", C::Named},
    {R::Accounts, "FASSETS", "AMORTACCOUNTID", false, nullptr, "FASSETS", C::Named},
    {R::Accounts, "FASSETS", "ASSETACCOUNTID", false, nullptr, "FASSETS", C::Named},
    {R::Accounts, "PAYMENT_TYPES", "ACCOUNTID", false, nullptr, "PAYMENT_TYPES", C::Named},
    {R::Accounts, "SALESTAXCODES", "ACCOUNTID", false, nullptr, "SALESTAXCODES", C::Named},
    {R::Accounts, "TAXDECLARATION_DETAILS", "ACCOUNTID", false, nullptr, "TAXDECLARATION", C::Named},
    // A summary account with accounts under it.
    {R::Accounts, "ACCOUNTS", "PARENTID", false, nullptr, "ACCOUNTS", C::Named},
    {R::Accounts, "CONTRACTDETAILS", "ACCOUNTID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Accounts, "CONTRACTDETAILS", "ITEMSTOCKACCOUNTID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Accounts, "PAID2", "ACCOUNTID", false, nullptr, Posting, C::Listed},
    {R::Accounts, "PAYMENTDETAILS", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "BPAYMENTDETAILS", "ACCOUNTID", false, nullptr, "BPAYMENTS", C::Listed},
    {R::Accounts, "INVENTORYDETAILS", "ACCOUNTID", false, nullptr, Posting, C::Listed},
    {R::Accounts, "AMORTDETAIL", "LOSSACCOUNTID", false, nullptr, Posting, C::Listed},
    {R::Accounts, "AMORTDETAIL", "AMORTACCOUNTID", false, nullptr, Posting, C::Listed},
    {R::Accounts, "AMORTDETAIL", "ASSETACCOUNTID", false, nullptr, Posting, C::Listed},
    {R::Accounts, "ENTRIES", "INVENTORY_ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "INVOICEDETAILS", "ITEMSTOCKACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "SPROJECTS", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "SEXPENSES", "ACCOUNTID", true, nullptr, Posting, C::Listed},
    {R::Accounts, "CONTRACTPROJECTS", "ACCOUNTID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Accounts, "BIMPORTDETAILS", "ACCOUNTID", false, nullptr, "BIMPORT", C::Listed},
    {R::Accounts, "BIMPORTPROJECTS", "ACCOUNTID", false, nullptr, "BIMPORT", C::Listed},
    {R::Accounts, "MATCHED_PAYMENTDETAILS", "ACCOUNTID", false, nullptr, "MATCHED_PAYMENTS", C::Listed},

    {R::Divisions, "ENTRIES", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "BILLS", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "USERS", "DIVISIONID", false, nullptr, "USERS", C::Listed},
    {R::Divisions, "INVOICES", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "ENTRIES", "INVENTORY_DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "BILLDETAILS", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "INVOICEDETAILS", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "PAYMENTDETAILS", "DIVISIONID", true, nullptr, Posting, C::Listed},
    {R::Divisions, "INVENTORY", "DIVISIONID", false, nullptr, Posting, C::Listed},
    {R::Divisions, "INVENTORYDETAILS", "DIVISIONID", false, nullptr, Posting, C::Listed},
    {R::Divisions, "CONTRACTS", "DIVISIONID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Divisions, "CONTRACTDETAILS", "DIVISIONID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Divisions, "FASSETS", "DIVISIONID", false, nullptr, "FASSETS", C::Listed},
    {R::Divisions, "AMORTDETAIL", "DIVISIONID", false, nullptr, Posting, C::Listed},
    {R::Divisions, "BPAYMENTDETAILS", "DIVISIONID", false, nullptr, "BPAYMENTS", C::Listed},
    {R::Divisions, "BIMPORTDETAILS", "DIVISIONID", false, nullptr, "BIMPORT", C::Listed},
    {R::Divisions, "MATCHED_PAYMENTDETAILS", "DIVISIONID", false, nullptr, "MATCHED_PAYMENTS", C::Listed},

    {R::Currencies, "BANK", "CURRENCYID", false, nullptr, "BANK", C::Listed},
    {R::Currencies, "BILLS", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "CASH", "CURRENCYID", false, nullptr, "CASH", C::Listed},
    {R::Currencies, "CURRENCYRATES", "CURRENCYID", false, nullptr, "CURRENCYRATES", C::Listed},
    {R::Currencies, "ENTRIES", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "INVOICES", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "PAYMENTS", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "BATCHES", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "CONTRACTS", "CURRENCYID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Currencies, "PAID", "CURRENCYID", true, nullptr, Posting, C::Listed},
    {R::Currencies, "PAID2", "CURRENCYID", false, nullptr, Posting, C::Listed},
    {R::Currencies, "BPAYMENTS", "CURRENCYID", false, nullptr, "BPAYMENTS", C::Listed},
    {R::Currencies, "PAYMENT_TYPES", "CURRENCYID", false, nullptr, "PAYMENT_TYPES", C::Listed},
    {R::Currencies, "ARCHIVES", "CURRENCYID", false, nullptr, Posting, C::Listed},
    {R::Currencies, "BIMPORT", "CURRENCYID", false, nullptr, "BIMPORT", C::Listed},
    {R::Currencies, "MATCHED_PAYMENTS", "CURRENCYID", false, nullptr, "MATCHED_PAYMENTS", C::Listed},
    {R::Currencies, "USERSETTINGS", "VALUE", false, "NAME = 'primary-currency'", Settings, C::Listed},

    {R::BatchCodes, "BATCHES", "BATCHCODEID", true, nullptr, Posting, C::Listed},
    // The transaction codes each kind of document posts under.
    {R::BatchCodes, "USERSETTINGS", "VALUE", false, "NAME LIKE '%-batchcodeid'", Settings, C::Listed},

    // Partners: the bills, invoices, payments, declarations and tax obligations have their own steps
    // (ledger/uDeleteRecords.cpp); the rest follow in this order.
    {R::Partners, "BILLS", "PARTNERID", true, nullptr, Posting, C::Listed},
    {R::Partners, "INVOICES", "PARTNERID", true, nullptr, Posting, C::Listed},
    {R::Partners, "PAYMENTS", "PARTNERID", true, nullptr, Posting, C::Listed},
    {R::Partners, "TAXDECLARATION", "TAXID", false, nullptr, "TAXDECLARATION", C::Listed},
    {R::Partners, "PAID2", "PARTNERID", false, nullptr, Posting, C::Listed},
    {R::Partners, "CONTRACTS", "PARTNERID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Partners, "PAYMENTDETAILS", "PARTNERID", true, nullptr, Posting, C::Listed},
    {R::Partners, "PAID", "PARTNERID", true, nullptr, Posting, C::Listed},
    {R::Partners, "BPAYMENTS", "PARTNERID", false, nullptr, "BPAYMENTS", C::Listed},
    {R::Partners, "BPAYMENTDETAILS", "PARTNERID", false, nullptr, "BPAYMENTS", C::Listed},
    {R::Partners, "SALESTAXCODES", "TAXOWNER", false, nullptr, "SALESTAXCODES", C::Listed},
    {R::Partners, "BIMPORT", "PARTNERID", false, nullptr, "BIMPORT", C::Listed},
    {R::Partners, "MATCHED_PAYMENTS", "PARTNERID", false, nullptr, "MATCHED_PAYMENTS", C::Listed},

    {R::Countries, "CONTACTS", "COUNTRY_ID", false, nullptr, "CONTACTS", C::Listed},
    {R::Countries, "ENTRIES", "COUNTRY_ID", true, nullptr, Posting, C::Listed},
    {R::Countries, "USERSETTINGS", "VALUE", false, "NAME = 'company-country_id'", Settings, C::Listed},

    {R::Comments, "INVOICES", "COMMENT1ID", true, nullptr, Posting, C::Listed},
    {R::Comments, "INVOICES", "COMMENT2ID", true, nullptr, Posting, C::Listed},
    {R::Comments, "BILLS", "COMMENT1ID", true, nullptr, Posting, C::Listed},
    {R::Comments, "BILLS", "COMMENT2ID", true, nullptr, Posting, C::Listed},
    {R::Comments, "CONTRACTS", "COMMENT1ID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Comments, "CONTRACTS", "COMMENT2ID", false, nullptr, "CONTRACTS", C::Listed},

    // The shares of contract lines and bank import lines tell a project (0) from a cost centre (1).
    {R::Projects, "SPROJECTS", "GROUPID", true, nullptr, Posting, C::Listed},
    {R::Projects, "INVOICES", "PROJECTID", true, nullptr, Posting, C::Listed},
    {R::Projects, "BILLS", "PROJECTID", true, nullptr, Posting, C::Listed},
    {R::Projects, "CONTRACTS", "PROJECTID", false, nullptr, "CONTRACTS", C::Listed},
    {R::Projects, "CONTRACTPROJECTS", "GROUPID", false, "TYPEID IS DISTINCT FROM 1", "CONTRACTS", C::Listed},
    {R::Projects, "BIMPORTPROJECTS", "GROUPID", false, "TYPEID IS DISTINCT FROM 1", "BIMPORT", C::Listed},

    {R::CostCentres, "SEXPENSES", "GROUPID", true, nullptr, Posting, C::Listed},
    {R::CostCentres, "CONTRACTPROJECTS", "GROUPID", false, "TYPEID = 1", "CONTRACTS", C::Listed},
    {R::CostCentres, "BIMPORTPROJECTS", "GROUPID", false, "TYPEID = 1", "BIMPORT", C::Listed},

    {R::Groups, "ARTICLES", "GROUPID", false, nullptr, "ARTICLES", C::Listed},
    {R::Groups, "CONTACTS", "GROUPID", false, nullptr, "CONTACTS", C::Listed},

    // The company's own bank accounts: payments first, then the customers that print one.
    {R::BankAccounts, "PAYMENTS", "BANKID", true, nullptr, Posting, C::Listed},
    {R::BankAccounts, "CONTACTS", "CUSTOMERBANKID", false, nullptr, "CONTACTS", C::Listed},

    {R::PaymentTypes, "BILLS", "CASHID", true, nullptr, Posting, C::Listed},
    {R::PaymentTypes, "INVOICES", "CASHID", true, nullptr, Posting, C::Listed},
    {R::PaymentTypes, "PAYMENTS", "CASHID", true, nullptr, Posting, C::Listed},

    // VAT rates: items, then bill and invoice lines, then their archived twins; the first use found
    // names the message.
    {R::Taxes, "ARTICLES", "TAXID", false, nullptr, "ARTICLES", C::Listed},
    {R::Taxes, "BILLDETAILS", "TAXID", false, nullptr, Posting, C::Listed},
    {R::Taxes, "INVOICEDETAILS", "TAXID", false, nullptr, Posting, C::Listed},
    {R::Taxes, "BILLDETAILS_ARCHIVE", "TAXID", false, nullptr, Posting, C::Listed},
    {R::Taxes, "INVOICEDETAILS_ARCHIVE", "TAXID", false, nullptr, Posting, C::Listed},
};

// An entry here changes no check and no claim; it only records why a column is absent from Uses.
// There is no archive flag as in TRegisterUse, so an archive table needs an entry of its own, as
// INVOICES and INVOICES_ARCHIVE have for TAXGROUPID.
const std::vector<TUseLookalike> Lookalikes = {
    {"FASSETS", "GROUPID", "the fixed asset's group of FASSETGROUPS, which has no register window"},
    {"CONTACTS", "TAXGROUPID", "a VAT group of SALESTAXGROUPS"},
    {"INVOICES", "TAXGROUPID", "a VAT group of SALESTAXGROUPS"},
    {"INVOICES_ARCHIVE", "TAXGROUPID", "a VAT group of SALESTAXGROUPS"},
    {"CONTACTS", "DEPARTMENT_ID", "a pick-list field of the contact that nothing reads or writes"},
    {"BPAYMENTS", "CUSTOMERVENDOR", "1 for a vendor or tax collector, 0 for a customer: a kind, not a key"},
    {"TEMP_BPAYMENTS", "*", "a window's working rows, emptied by data verification"},
    {"TEMP_PAYMENTDETAILS", "*", "a window's working rows, emptied by data verification"},
    {"TEMP_WITH", "*", "a window's working rows, emptied by data verification"},
    {"TEMP_WITH2", "*", "a window's working rows, emptied by data verification"},
};

} // namespace

// Hands out the one shared list by reference, so nothing is copied and the entries keep their
// addresses for the life of the program. The list is filled while this file's static objects are
// initialised, so a static initialiser in another file cannot count on finding it complete.
const std::vector<TRegisterUse>& RegisterUses()
{
    return Uses;
}

// The pointers lead into the shared list: the caller must not delete them, and they stay valid
// after the returned vector is gone. Both Named and Listed entries come back, so a caller that
// runs only one of the account checks has to look at Check itself. A register without entries
// would give an empty vector.
std::vector<const TRegisterUse*> UsesOf(TRegister reg)
{
    std::vector<const TRegisterUse*> out;
    // The loop variable has to be a reference. With a copy, the address stored below would point
    // at a local object that ends with each pass.
    for (const TRegisterUse& use : Uses)
        if (use.Register == reg)
            out.push_back(&use);
    return out;
}

// Builds one query from the entry and runs it. For ENTRIES.ACCOUNTID and key 42 it asks SELECT
// EXISTS (SELECT 1 FROM ENTRIES WHERE ACCOUNTID = ? UNION ALL SELECT 1 FROM ENTRIES_ARCHIVE WHERE
// ACCOUNTID = ?) with the values 42 and 42. Table, Column and Where go into the text as written,
// because a placeholder can stand only for a value; the key is bound. Rows whose column is NULL do
// not match. Register, Claim and Check are not looked at here.
bool UseFinds(TDatabase& db, const TRegisterUse& use, int key)
{
    // Wrapping both sides compares the characters; a plain == on two const char pointers would
    // compare addresses. The comparison is case-sensitive, so a setting's entry must give the
    // table in capitals.
    const bool setting = QLatin1String(use.Table) == QLatin1String(Settings);
    // A setting holds the key as text.
    const QVariant value = setting ? QVariant(QString::number(key)) : QVariant(key);
    // TRIM lets a stored value with spaces around it still match, so " 42 " counts as key 42. The
    // comparison remains one of text: "042" would not match.
    const QString test = setting ? QStringLiteral("TRIM(%1) = ?").arg(QLatin1String(use.Column))
                                 : QStringLiteral("%1 = ?").arg(QLatin1String(use.Column));
    // The parentheses keep a condition with OR in one piece. Without them, the accounts setting
    // would read as key AND first name OR 'cppa' OR 'pppa', and a row named 'cppa' would match
    // whatever key it held.
    const QString where = use.Where ? QStringLiteral(" AND (%1)").arg(QLatin1String(use.Where)) : QString();
    // The three parts go in through a single arg call, which replaces the markers in one pass.
    // Chained calls would search the inserted text again, and the conditions contain percent signs
    // of their own from LIKE patterns.
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2%3").arg(QLatin1String(use.Table), test, where);
    QVariantList values{value};
    // The archive twin gets the same test and the same further condition, so both must be valid
    // for its columns too. The Taxes entries list their archive tables as separate uses with this
    // flag false, which lets both current tables be checked before either archive.
    if (use.Archived) {
        sql += QStringLiteral(" UNION ALL SELECT 1 FROM %1_ARCHIVE WHERE %2%3")
                   .arg(QLatin1String(use.Table), test, where);
        // The placeholders are positional, so the second SELECT needs its own copy of the key.
        values << value;
    }
    // EXISTS yields one row whether or not a use is found, so the answer is read from the value
    // and not from the presence of a row. UNION ALL spares the removal of duplicates, which would
    // not change the answer.
    return db.ExecuteScalar(QStringLiteral("SELECT EXISTS (%1)").arg(sql), values).toBool();
}

// Collects the distinct claims of the register's uses, sorts them and puts ownTable at the end.
// For Countries the uses name CONTACTS, BATCHES and USERSETTINGS, so the result is BATCHES,
// CONTACTS, USERSETTINGS, ownTable. It touches no database, so the order can be examined without
// taking a claim.
QStringList RegisterUseClaims(TRegister reg, const QString& ownTable)
{
    QStringList claims;
    for (const TRegisterUse* use : UsesOf(reg)) {
        const QString claim = QLatin1String(use->Claim);
        // Drops repeats, since many uses share the posting claim: the three uses of PaymentTypes
        // leave a single BATCHES. The own table is left out here because it is added last;
        // ACCOUNTS, for instance, also appears as the claim of its own PARENTID use and would
        // otherwise be listed twice.
        if (claim.compare(ownTable, Qt::CaseInsensitive) != 0 && !claims.contains(claim, Qt::CaseInsensitive))
            claims << claim;
    }
    // Sorting makes the order the same for all registers, whatever the order of their checks. In
    // list order, Countries would take CONTACTS before BATCHES while BankAccounts takes BATCHES
    // before CONTACTS, and two such transactions could each wait for the other.
    std::sort(claims.begin(), claims.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // This has to follow the sort. Sorted in with the rest, ACCOUNTS would move to the front,
    // ahead of the claims of the saves that use accounts. As it is added without a condition, the
    // result is never empty.
    claims << ownTable;
    return claims;
}

// Belongs before the first UseFinds of the same save or delete: a result obtained earlier may be
// out of date by the time the claims are held.
void ClaimRegisterUses(TDatabase& db, TRegister reg, const QString& ownTable)
{
    // Takes the claims one at a time in list order. An exception from ClaimWrites is not caught
    // here, so it reaches the caller with the later claims not yet requested.
    for (const QString& claim : RegisterUseClaims(reg, ownTable))
        db.ClaimWrites(claim);
}

// Returns the shared list by reference, under the same initialisation rule as RegisterUses. A
// reader has to treat "*" in Column as covering the whole table, since nothing here expands it.
const std::vector<TUseLookalike>& UseLookalikes()
{
    return Lookalikes;
}
