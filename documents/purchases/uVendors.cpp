#include "documents/purchases/uVendors.h"

#include "documents/sales/uCustomers.h"
#include "ledger/uCodeRegisters.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uHttp.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"

namespace {

constexpr double VendorsNumberMax = 100000000;

QVariant VendorsNullable(const QVariant& v)
{
    return v.isNull() ? QVariant() : v;
}

QVariant VendorsInteger(const QVariant& v)
{
    return v.isNull() ? QVariant() : QVariant(qRound64(v.toDouble()));
}

QString VendorsText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

bool VendorsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The written columns and the captions a size refusal names (empty: the column's own name).
struct TVendorsColumn {
    const char* Column;
    const char* Caption;
};
const TVendorsColumn VendorsColumns[] = {
    {"RELATIONTYPE", ""},
    {"CUSTOMERNO", "Code"},
    {"Company", "Name"},
    {"Contact", "Contact"},
    {"Address1", "Address"},
    {"Address2", "Address"},
    {"City", "City"},
    {"ZIP", "ZIP"},
    {"State", "State"},
    {"Country_id", ""},
    {"Phone", "Phone"},
    {"Phone2", "Phone 2"},
    {"Fax", "Fax"},
    {"Email", "E-mail"},
    {"Homepage", "Web Site"},
    {"VACCOUNTID", ""},
    {"VPPAccountID", ""},
    {"CreditLimit", ""},
    {"Paymentterm_days", ""},
    {"Custom9", ""},
    {"Custom3_id", ""},
    {"BusinessNo", "Business ID"},
    {"VATREG", "Tax ID"},
    {"Bank1", ""},
    {"REFERENCENR", "Reference"},
    {"GROUPID", ""},
    {"ISTAXCOLLECTOR", ""},
};

// Bills of the partner, or payment lines that are its prepayments (no account, no invoice, no
// module).
bool VendorsHasBillsOrPrepayments(TDatabase& db, int id)
{
    if (db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM BILLS WHERE PARTNERID = ?)"), {id})
            .toBool())
        return true;
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PAYMENTDETAILS WHERE PARTNERID = ? "
                                      "AND ACCOUNTID = 0 AND INVOICEID = 0 AND COALESCE(MODULEID, '') = '')"),
                       {id})
        .toBool();
}

} // namespace

TVendorValues LoadVendor(TDatabase& db, int id)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT CUSTOMERNO, Company, Contact, Address1, Address2, City, ZIP, State, Country_id, "
            "Phone, Phone2, Fax, Email, Homepage, VACCOUNTID, VPPAccountID, CreditLimit, "
            "Paymentterm_days, Custom9, Custom3_id, GROUPID, BusinessNo, VATREG, Bank1, REFERENCENR, "
            "ISTAXCOLLECTOR FROM CONTACTS WHERE AutoInc = ?"),
        {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(VendorDeletedText));
    const QVariantList& r = rows.front();
    TVendorValues v;
    v.Id = id;
    QString* texts[] = {&v.Code, &v.Name, &v.Contact, &v.Address1, &v.Address2, &v.City, &v.Zip, &v.State};
    for (int i = 0; i < 8; ++i)
        *texts[i] = VendorsText(r[i]);
    v.CountryId = VendorsInteger(r[8]);
    QString* more[] = {&v.Phone, &v.Phone2, &v.Fax, &v.Email, &v.Homepage};
    for (int i = 0; i < 5; ++i)
        *more[i] = VendorsText(r[9 + i]);
    v.AccountId = VendorsInteger(r[14]);
    v.PrepaymentAccountId = VendorsInteger(r[15]);
    v.CreditLimit = VendorsNullable(r[16]);
    v.PaymentTermDays = VendorsInteger(r[17]);
    v.Interest = VendorsNullable(r[18]);
    v.CurrencyId = VendorsInteger(r[19]);
    v.GroupId = VendorsInteger(r[20]);
    v.BusinessNo = VendorsText(r[21]);
    v.VatReg = VendorsText(r[22]);
    v.BankAccount = VendorsText(r[23]);
    v.ReferenceNr = VendorsText(r[24]);
    v.TaxAccount = !r[25].isNull() && r[25].toBool(); // null reads as a vendor
    return v;
}

bool VendorAccountTaken(TDatabase& db, const TVendorValues& v)
{
    if (v.AccountId.isNull())
        return false;
    // A vendor may share the account with vendors, never with a tax account; a tax account with no one.
    QString sql =
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM CONTACTS WHERE VACCOUNTID = ? AND AutoInc <> ? "
                       "AND RELATIONTYPE = 1");
    if (!v.TaxAccount)
        sql += QStringLiteral(" AND COALESCE(ISTAXCOLLECTOR, 0) <> 0");
    sql += QLatin1Char(')');
    return db.ExecuteScalar(sql, {v.AccountId.toInt(), v.Id}).toBool();
}

TVendorRefusal CheckVendor(TDatabase& db, const TVendorValues& v, bool wasTaxAccount)
{
    using F = TVendorField;
    const bool tax = v.TaxAccount;
    if (v.AccountId.isNull())
        return {QLatin1String(VendorAccountMissingText)};
    if (v.PrepaymentAccountId.isNull())
        return {QLatin1String(VendorPrepaymentMissingText)};
    if (v.CurrencyId.isNull())
        return {QLatin1String(VendorCurrencyMissingText)};
    if (v.CountryId.isNull())
        return {QLatin1String(VendorCountryMissingText)};
    if (VendorsBlank(v.Code))
        return {QLatin1String(tax ? TaxAccountCodeEmptyText : VendorCodeEmptyText), F::Code};
    if (VendorsBlank(v.Name))
        return {QLatin1String(tax ? TaxAccountNameEmptyText : VendorNameEmptyText), F::Name};
    if (tax && v.PaymentTermDays.isNull())
        return {QLatin1String(TaxPaydayEmptyText), F::PaymentTerm};
    if (tax && v.AccountId.toInt() == v.PrepaymentAccountId.toInt())
        return {QLatin1String(TaxAccountSameAccountsText), F::Account};
    if (VendorAccountTaken(db, v))
        return {QLatin1String(VendorAccountInUseText), F::Account};
    if (v.Id != 0 && tax != wasTaxAccount && VendorsHasBillsOrPrepayments(db, v.Id))
        return {QLatin1String(VendorTypeLockedText), F::Name};
    // Codes compared here, so that both engines fold letter case alike; the name as it stands.
    const QString code = CodeKey(v.Code);
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT CUSTOMERNO, Company FROM CONTACTS "
                                                    "WHERE RELATIONTYPE = 1 AND AutoInc <> ?"),
                                     {v.Id});
    for (const QVariantList& r : rows)
        if (CodeKey(r[0].toString()) == code || r[1].toString() == v.Name)
            return {QLatin1String(tax ? TaxAccountTakenText : VendorTakenText), F::Name};
    return {};
}

int SaveVendor(TDatabase& db, const TVendorValues& v, bool wasTaxAccount)
{
    const bool tax = v.TaxAccount;
    TCodeRowWrite row{"CONTACTS", "AutoInc", v.Id, {}, {}, VendorDeletedText};
    row.Values = {1,
                  v.Code,
                  v.Name,
                  v.Contact,
                  v.Address1,
                  v.Address2,
                  v.City,
                  v.Zip,
                  v.State,
                  v.CountryId,
                  v.Phone,
                  v.Phone2,
                  v.Fax,
                  v.Email,
                  v.Homepage,
                  v.AccountId,
                  v.PrepaymentAccountId,
                  v.CreditLimit,
                  v.PaymentTermDays,
                  v.Interest,
                  v.CurrencyId,
                  tax ? QVariant() : QVariant(v.BusinessNo),
                  tax ? QVariant() : QVariant(v.VatReg),
                  v.BankAccount.trimmed(),
                  v.ReferenceNr,
                  v.GroupId,
                  tax};
    for (const TVendorsColumn& c : VendorsColumns) {
        row.Columns << QLatin1String(c.Column);
        row.Captions << QLatin1String(c.Caption);
    }
    // The type check reads bills and payment lines: their saves' lock comes first.
    row.ClaimsFirst = {QStringLiteral("BATCHES")};
    return WriteCodeRow(db, row, [&] { return CheckVendor(db, v, wasTaxAccount).Text; });
}

TDeleteResult DeleteVendor(TDatabase& db, int id, const QString& vatAccountCode,
                           const std::function<bool()>& confirm)
{
    if (id == NoPartnerId)
        return {};
    return DeleteCodeListRecord(db, QLatin1String(CodeList::Vendors), id, vatAccountCode, confirm);
}

bool AccountHasTaxEntries(TDatabase& db, int accountId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ENTRIES WHERE ACCOUNTID = ? "
                                      "AND COALESCE(TAXENTRY, 0) <> 0)"),
                       {accountId})
        .toBool();
}

int TaxPaydayOfText(const QString& text)
{
    int day = 0;
    if (!TryStrToInt(text.trimmed(), day) || day < 1 || day > 31)
        return 1;
    return day;
}

QVariant VendorPaymentTermOfText(const QString& text)
{
    int days = 0;
    if (!TryStrToInt(text.trimmed(), days) || days < 0 || days > VendorsNumberMax)
        return {};
    return days;
}

bool IsValidEstonianReference(const QString& reference)
{
    if (reference.size() < 2)
        return false;
    for (const QChar c : reference)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    static const int weights[] = {7, 3, 1};
    int sum = 0;
    int w = 0;
    for (qsizetype i = reference.size() - 2; i >= 0; --i, ++w)
        sum += (reference.at(i).unicode() - '0') * weights[w % 3];
    const int check = (10 - sum % 10) % 10;
    return reference.back().unicode() - '0' == check;
}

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
