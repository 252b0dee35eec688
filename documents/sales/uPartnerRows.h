#pragma once
// What customers and vendors (both CONTACTS rows) share in the books: the columns of the name,
// address, communication, accounts, terms and currency, read and written in one order; the first
// checks of a card (accounts, currency, country, code, name); and the code or name another partner of
// the same relation type holds. Each kind adds its own columns and checks.

#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;

// A cell as the card's value: null stays null, numbers of ids rounded to whole numbers, text empty for
// null.
QVariant PartnerRowsNullable(const QVariant& cell);
QVariant PartnerRowsInteger(const QVariant& cell);
QString PartnerRowsText(const QVariant& cell);

// The shared columns from CUSTOMERNO to Custom3_id in their order (accountColumn and prepaymentColumn
// the kind's own account columns), comma-separated for a SELECT; PartnerRowsReadCount of them.
QString PartnerRowsSelectList(const char* accountColumn, const char* prepaymentColumn);
inline constexpr int PartnerRowsReadCount = 20;

// The columns written first (RELATIONTYPE, then the shared columns) and the captions a size refusal
// names (empty: the column's own name).
QStringList PartnerRowsWriteColumns(const char* accountColumn, const char* prepaymentColumn);
QStringList PartnerRowsWriteCaptions();

// Whether another row of the relation type (not id) has the code (compared as every code of the
// program) or exactly the name.
bool PartnerCodeOrNameTaken(TDatabase& database, int relationType, int id, const QString& code,
                            const QString& name);

// The texts of the shared first checks, in their order.
struct TPartnerCheckTexts {
    const char* AccountMissing;
    const char* PrepaymentMissing;
    const char* CurrencyMissing;
    const char* CountryMissing;
    const char* CodeEmpty;
    const char* NameEmpty;
};
// Which of the shared first checks refuses.
enum class TPartnerCheck { None, Account, Prepayment, Currency, Country, Code, Name };

// The shared first checks of values (a customer's or a vendor's): the first that refuses.
template <class V> TPartnerCheck FirstPartnerRefusal(const V& v)
{
    if (v.AccountId.isNull())
        return TPartnerCheck::Account;
    if (v.PrepaymentAccountId.isNull())
        return TPartnerCheck::Prepayment;
    if (v.CurrencyId.isNull())
        return TPartnerCheck::Currency;
    if (v.CountryId.isNull())
        return TPartnerCheck::Country;
    if (v.Code.trimmed().isEmpty())
        return TPartnerCheck::Code;
    if (v.Name.trimmed().isEmpty())
        return TPartnerCheck::Name;
    return TPartnerCheck::None;
}
// The text of a refusal of the shared first checks (empty for None).
QString PartnerCheckText(TPartnerCheck check, const TPartnerCheckTexts& texts);

// The shared columns of a row read with PartnerRowsSelectList (from its first cell) into values.
template <class V> void ReadPartnerRow(const QVariantList& r, V& v)
{
    QString* texts[] = {&v.Code, &v.Name, &v.Contact, &v.Address1, &v.Address2, &v.City, &v.Zip, &v.State};
    for (int i = 0; i < 8; ++i)
        *texts[i] = PartnerRowsText(r[i]);
    v.CountryId = PartnerRowsInteger(r[8]);
    QString* more[] = {&v.Phone, &v.Phone2, &v.Fax, &v.Email, &v.Homepage};
    for (int i = 0; i < 5; ++i)
        *more[i] = PartnerRowsText(r[9 + i]);
    v.AccountId = PartnerRowsInteger(r[14]);
    v.PrepaymentAccountId = PartnerRowsInteger(r[15]);
    v.CreditLimit = PartnerRowsNullable(r[16]);
    v.PaymentTermDays = PartnerRowsInteger(r[17]);
    v.Interest = PartnerRowsNullable(r[18]);
    v.CurrencyId = PartnerRowsInteger(r[19]);
}

// The values of PartnerRowsWriteColumns.
template <class V> QVariantList PartnerWriteValues(int relationType, const V& v)
{
    return {relationType,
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
            v.CurrencyId};
}
