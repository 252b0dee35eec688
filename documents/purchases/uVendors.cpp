/*
 * Loads, checks, saves and deletes the vendor and tax account rows of CONTACTS, and holds the
 * small rules for what the card's text fields accept. A row comes in through LoadVendor as a
 * TVendorValues; CheckVendor can be run on it for a refusal and a field to go to, and SaveVendor
 * passes the same check to WriteCodeRow. The TaxAccount flag steers nearly everything: which texts
 * are shown, who may share the purchase account and which columns are written as null. The
 * functions keep no state between calls, so the caller must remember which type the card was
 * opened with and pass it as wasTaxAccount.
 */
#include "documents/purchases/uVendors.h"

#include "app/uCodeRegisters.h"
#include "documents/sales/uCustomers.h"
#include "documents/sales/uPartnerRows.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uHttp.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"

namespace {

// The vendor's own columns after the shared ones, and the captions a size refusal names (empty: the
// column's own name).
struct TVendorsColumn {
    const char* Column;
    const char* Caption;
};
// SaveVendor appends its values by position, so this order must match the values streamed there:
// business number, VAT number, bank, reference, group, tax flag. LoadVendor selects the same
// columns in another order of its own.
const TVendorsColumn VendorsColumns[] = {
    {"BusinessNo", "Business ID"}, {"VATREG", "Tax ID"}, {"Bank1", ""},
    {"REFERENCENR", "Reference"},  {"GROUPID", ""},      {"ISTAXCOLLECTOR", ""},
};

// Bills of the partner, or payment lines that are its prepayments (no account, no invoice, no
// module).
bool VendorsHasBillsOrPrepayments(TDatabase& db, int id)
{
    if (db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM BILLS WHERE PARTNERID = ?)"), {id})
            .toBool())
        return true;
    // A null MODULEID counts as empty here; without the COALESCE such prepayment lines would be
    // missed and the type change let through.
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PAYMENTDETAILS WHERE PARTNERID = ? "
                                      "AND ACCOUNTID = 0 AND INVOICEID = 0 AND COALESCE(MODULEID, '') = '')"),
                       {id})
        .toBool();
}

} // namespace

TVendorValues LoadVendor(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT ") + PartnerRowsSelectList("VACCOUNTID", "VPPAccountID") +
                           QStringLiteral(", GROUPID, BusinessNo, VATREG, Bank1, REFERENCENR, "
                                          "ISTAXCOLLECTOR FROM CONTACTS WHERE AutoInc = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(VendorDeletedText));
    const QVariantList& r = rows.front();
    TVendorValues v;
    v.Id = id;
    ReadPartnerRow(r, v);
    // The vendor's own columns start at 20, right after the shared select list. A column added to
    // that list shifts all six positions below.
    v.GroupId = PartnerRowsInteger(r[20]);
    v.BusinessNo = PartnerRowsText(r[21]);
    v.VatReg = PartnerRowsText(r[22]);
    v.BankAccount = PartnerRowsText(r[23]);
    v.ReferenceNr = PartnerRowsText(r[24]);
    v.TaxAccount = !r[25].isNull() && r[25].toBool(); // null reads as a vendor
    return v;
}

// An unset account is never taken. The row's own AutoInc is left out, so an unchanged vendor does
// not collide with itself.
bool VendorAccountTaken(TDatabase& db, const TVendorValues& v)
{
    if (v.AccountId.isNull())
        return false;
    // A vendor may share the account with vendors, never with a tax account; a tax account with no one.
    QString sql =
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM CONTACTS WHERE VACCOUNTID = ? AND AutoInc <> ? "
                       "AND RELATIONTYPE = 1");
    // Narrows the search for a vendor to tax accounts. If ordinary vendor A holds account 5,
    // vendor B gets false for it, while a tax account gets true.
    if (!v.TaxAccount)
        sql += QStringLiteral(" AND COALESCE(ISTAXCOLLECTOR, 0) <> 0");
    sql += QLatin1Char(')');
    return db.ExecuteScalar(sql, {v.AccountId.toInt(), v.Id}).toBool();
}

// Stops at the first refusal, so the order of the tests decides which message the user sees. An
// empty Text means that all of them passed.
TVendorRefusal CheckVendor(TDatabase& db, const TVendorValues& v, bool wasTaxAccount)
{
    using F = TVendorField;
    const bool tax = v.TaxAccount;
    const TPartnerCheckTexts texts{VendorAccountMissingText,
                                   VendorPrepaymentMissingText,
                                   VendorCurrencyMissingText,
                                   VendorCountryMissingText,
                                   tax ? TaxAccountCodeEmptyText : VendorCodeEmptyText,
                                   tax ? TaxAccountNameEmptyText : VendorNameEmptyText};
    const TPartnerCheck first = FirstPartnerRefusal(v);
    // Only a missing code or name points at a field; the other shared refusals answer None and
    // leave the choice of focus to the caller.
    if (first != TPartnerCheck::None)
        return {PartnerCheckText(first, texts), first == TPartnerCheck::Code   ? F::Code
                                                : first == TPartnerCheck::Name ? F::Name
                                                                               : F::None};
    if (tax && v.PaymentTermDays.isNull())
        return {QLatin1String(TaxPaydayEmptyText), F::PaymentTerm};
    // toInt turns a null account into 0, so two unset accounts would count as equal; the shared
    // check above has to report missing accounts first.
    if (tax && v.AccountId.toInt() == v.PrepaymentAccountId.toInt())
        return {QLatin1String(TaxAccountSameAccountsText), F::Account};
    if (VendorAccountTaken(db, v))
        return {QLatin1String(VendorAccountInUseText), F::Account};
    // A new row has no history to protect, and an unchanged type skips the two queries on bills
    // and payments.
    if (v.Id != 0 && tax != wasTaxAccount && VendorsHasBillsOrPrepayments(db, v.Id))
        return {QLatin1String(VendorTypeLockedText), F::Name};
    if (PartnerCodeOrNameTaken(db, 1, v.Id, v.Code, v.Name))
        return {QLatin1String(tax ? TaxAccountTakenText : VendorTakenText), F::Name};
    return {};
}

// An Id of 0 writes a new row, any other Id updates that row.
int SaveVendor(TDatabase& db, const TVendorValues& v, bool wasTaxAccount)
{
    const bool tax = v.TaxAccount;
    TCodeRowWrite row{"CONTACTS", "AutoInc", v.Id, {}, {}, VendorDeletedText};
    row.Columns = PartnerRowsWriteColumns("VACCOUNTID", "VPPAccountID");
    row.Captions = PartnerRowsWriteCaptions();
    for (const TVendorsColumn& c : VendorsColumns) {
        row.Columns << QLatin1String(c.Column);
        row.Captions << QLatin1String(c.Caption);
    }
    row.Values = PartnerWriteValues(1, v);
    // A tax account gets null for both numbers even when the values still carry text from its time
    // as a vendor.
    row.Values << (tax ? QVariant() : QVariant(v.BusinessNo)) << (tax ? QVariant() : QVariant(v.VatReg))
               << v.BankAccount.trimmed() << v.ReferenceNr << v.GroupId << tax;
    // The type check reads bills and payment lines: their saves' lock comes first.
    row.ClaimsFirst = {QStringLiteral("BATCHES")};
    // Only the text is handed on; the field is dropped, so a caller that wants to place the cursor
    // calls CheckVendor itself beforehand.
    return WriteCodeRow(db, row, [&] { return CheckVendor(db, v, wasTaxAccount).Text; });
}

TDeleteResult DeleteVendor(TDatabase& db, int id, const QString& vatAccountCode,
                           const std::function<bool()>& confirm)
{
    if (id == NoPartnerId)
        return {};
    return DeleteCodeListRecord(db, QLatin1String(CodeList::Vendors), id, vatAccountCode, confirm);
}

// A null TAXENTRY counts as not flagged.
bool AccountHasTaxEntries(TDatabase& db, int accountId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ENTRIES WHERE ACCOUNTID = ? "
                                      "AND COALESCE(TAXENTRY, 0) <> 0)"),
                       {accountId})
        .toBool();
}

// "31" gives 31, while "0", "32" and "abc" all give 1, so the result can be used as a day without
// another range check.
int TaxPaydayOfText(const QString& text)
{
    int day = 0;
    if (!TryStrToInt(text.trimmed(), day) || day < 1 || day > 31)
        return 1;
    return day;
}

QVariant VendorPaymentTermOfText(const QString& text)
{
    return PaymentTermOfText(text); // the customers' rule
}

bool IsValidEstonianReference(const QString& reference)
{
    if (reference.size() < 2)
        return false;
    // Compares with the plain digits 0 to 9, so digits of other scripts are refused and the
    // subtraction of '0' below stays within 0 to 9.
    for (const QChar c : reference)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    static const int weights[] = {7, 3, 1};
    int sum = 0;
    int w = 0;
    // Starts at the digit left of the check digit and walks to the front. For "1232" the sum is
    // 3*7 + 2*3 + 1*1 = 28, so the check digit must be 2.
    for (qsizetype i = reference.size() - 2; i >= 0; --i, ++w)
        sum += (reference.at(i).unicode() - '0') * weights[w % 3];
    // The outer remainder turns 10 into 0 when the sum is a multiple of 10: "110" gives 1*7 + 1*3
    // = 10 and so the check digit 0.
    const int check = (10 - sum % 10) % 10;
    return reference.back().unicode() - '0' == check;
}

// A missing address and a failed request both answer an empty string, so the caller cannot tell
// them apart.
QString FetchCreditInfoTemplate(const QString& address, const THttpSettings& settings)
{
    if (address.isEmpty())
        return {};
    THttpClient client(settings);
    const THttpResult answer = client.Get(address);
    if (!answer.Ok)
        return {};
    return CreditInfoTemplateOfAnswer(answer.Body);
}
