/*
 * Loads, checks, stores and deletes the company's bank accounts, the rows of BANK. LoadBank turns
 * a row into the values an editor shows, and SaveBank normalises those values and hands the row to
 * WriteCodeRow together with CheckBank as its check. CheckBank answers the first rule broken and
 * the field to blame, or an empty refusal. The text helpers at the end decide what is stored, so
 * the check inside a save sees the cleaned name rather than the typed one.
 */
#include "payments/uBanks.h"

#include "app/uCodeRegisters.h"
#include "app/uFieldChecks.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <limits>

namespace {

QString BanksText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Throws EDatabaseError when the row is gone. The columns are read by position, so the SELECT list
// and the indexes below must change together.
TBankValues LoadBank(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT BANKNAME, BANKACCOUNTNR, IBAN, BIC_SWIFT, DESCRIPTION, "
                                      "ACCOUNTID, CURRENCYID, ISPRINTED, ACTIVEIN, PAYMENTNR "
                                      "FROM BANK WHERE ID = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(BankDeletedText));
    const QVariantList& r = rows.front();
    TBankValues v;
    v.Id = id;
    v.BankName = BanksText(r[0]);
    v.AccountNr = BanksText(r[1]);
    v.Iban = BanksText(r[2]);
    v.BicSwift = BanksText(r[3]);
    v.Description = BanksText(r[4]);
    v.AccountId = r[5].toInt();
    v.CurrencyId = r[6].toInt();
    v.Printed = r[7].toInt() == 1;
    // A row with no ACTIVEIN value counts as active; only a stored value other than 1 makes it
    // inactive.
    v.Active = r[8].isNull() || r[8].toInt() == 1;
    v.PaymentNr = r[9].isNull() ? QStringLiteral("1") : QString::number(r[9].toLongLong());
    return v;
}

// An unknown currency id gives an empty code and so false; case and surrounding spaces in the code
// do not matter.
bool IsPrintableCurrency(TDatabase& db, int currencyId, const TBankRules& rules)
{
    const QString code =
        db.ExecuteScalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE ID = ?"), {currencyId})
            .toString()
            .trimmed();
    return !code.isEmpty() && rules.PrintableCurrencyCodes.contains(code, Qt::CaseInsensitive);
}

bool BankCurrencyLocked(TDatabase& db, int bankId)
{
    // Id 0 is an account not yet stored, which no payment can use, so the query is skipped.
    return bankId != 0 &&
           db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PAYMENTS WHERE BANKID = ?)"),
                            {bankId})
               .toBool();
}

// The order of the tests decides which refusal the user sees when several apply; the tests on the
// values alone come before those that query.
TBankRefusal CheckBank(TDatabase& db, const TBankValues& v, const TBankRules& rules)
{
    using F = TBankField;
    if (v.BankName.isEmpty())
        return {QLatin1String(BankRequiredText), F::BankName};
    if (v.AccountNr.trimmed().isEmpty())
        return {QLatin1String(BankRequiredText), F::AccountNr};
    qint64 number = 0;
    // The upper bound is 2147483647, the largest 32-bit signed number.
    if (!ParseWholeCounter(v.PaymentNr, number) || number > std::numeric_limits<qint32>::max())
        return {QLatin1String(BankIncorrectNumberText), F::PaymentNr, QLatin1String(BankPaymentNrCaption)};
    if (v.AccountId == 0)
        return {QLatin1String(BankAccountMissingText), F::Account};
    if (v.CurrencyId == 0)
        return {QLatin1String(BankCurrencyMissingText), F::Currency};
    // In Estonia the GL account's cash flow row must carry NR ' RAHA'; the leading space is part
    // of the compared value.
    if (rules.CountryCode == QLatin1String("EE") &&
        !db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ACCOUNTS a JOIN REPORTDESCS r "
                                         "ON r.ID = a.CASHFLOWID WHERE a.ID = ? AND r.NR = ' RAHA')"),
                          {v.AccountId})
             .toBool())
        return {QLatin1String(BankCashAccountText), F::Account};
    // Payments are looked up only when the stored currency differs from the new one, so an account
    // in use can still be saved with its currency unchanged.
    if (v.Id != 0 &&
        db.ExecuteScalar(QStringLiteral("SELECT CURRENCYID FROM BANK WHERE ID = ?"), {v.Id}).toInt() !=
            v.CurrencyId &&
        BankCurrencyLocked(db, v.Id))
        return {QLatin1String(BankCurrencyLockedText), F::Currency};
    // Name and number compared here as typed, trimmed: both engines alike, whatever quotes they hold.
    const QString name = v.BankName.trimmed();
    const QString nr = v.AccountNr.trimmed();
    // The same name and number may exist once per currency. The row's own id is left out, or every
    // second save would collide with itself.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT BANKNAME, BANKACCOUNTNR FROM BANK WHERE CURRENCYID = ? AND ID <> ?"),
             {v.CurrencyId, v.Id}))
        if (BanksText(r[0]).trimmed() == name && BanksText(r[1]).trimmed() == nr)
            return {QLatin1String(BankTakenText), F::AccountNr};
    // Counts the other printed accounts of the currency: once they reach BankPrintLimit, this one
    // is refused.
    if (v.Printed && v.Active && IsPrintableCurrency(db, v.CurrencyId, rules) &&
        db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE ISPRINTED = 1 AND CURRENCYID = ? "
                                        "AND ID <> ?"),
                         {v.CurrencyId, v.Id})
                .toInt() >= BankPrintLimit)
        return {QLatin1String(BankPrintLimitText), F::Printed};
    return {};
}

int SaveBank(TDatabase& db, const TBankValues& v, const TBankRules& rules)
{
    // An inactive account, or one in a currency that is not printable, is stored as not printed
    // and so takes no place in the print limit.
    const bool printed = v.Printed && v.Active && IsPrintableCurrency(db, v.CurrencyId, rules);
    TCodeRowWrite row{"BANK", "ID", v.Id, {}, {}, BankDeletedText};
    row.Columns = {QStringLiteral("BANKNAME"),   QStringLiteral("BANKACCOUNTNR"), QStringLiteral("IBAN"),
                   QStringLiteral("BIC_SWIFT"),  QStringLiteral("DESCRIPTION"),   QStringLiteral("ACCOUNTID"),
                   QStringLiteral("CURRENCYID"), QStringLiteral("ISPRINTED"),     QStringLiteral("PAYMENTNR"),
                   QStringLiteral("EXPORTID"),   QStringLiteral("ACTIVEIN")};
    row.Captions = {QStringLiteral("Bank Name"), QStringLiteral("Account number (IBAN)"),
                    QStringLiteral("IBAN"), QStringLiteral("BIC/SWIFT")};
    // Values pair with Columns by position. EXPORTID is written as 0 on every save.
    row.Values = {BankNameOfText(v.BankName),
                  v.AccountNr.trimmed(),
                  v.Iban,
                  v.BicSwift,
                  BankDescriptionOfText(v.Description),
                  v.AccountId,
                  v.CurrencyId,
                  printed ? 1 : 0,
                  PaymentOrderNumberOfText(v.PaymentNr),
                  0,
                  v.Active ? 1 : 0};
    // The currency check reads the payments: their saves' lock comes first.
    row.ClaimsFirst = {QStringLiteral("BATCHES")};
    // The name is cleaned before the check so that duplicates are sought for the stored form:
    // "O'Bank" is compared as "O Bank".
    return WriteCodeRow(db, row, [&] {
        TBankValues checked = v;
        checked.BankName = BankNameOfText(v.BankName);
        return CheckBank(db, checked, rules).Text;
    });
}

TDeleteResult DeleteBank(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    // Account 1 is never deleted: the empty result returns before confirm is asked.
    if (id == 1)
        return {};
    return DeleteCodeListRecord(db, QLatin1String(CodeList::BankAccounts), id, {}, confirm);
}

QString BankNameOfText(const QString& text)
{
    QString name = text;
    return name.replace(QLatin1Char('\''), QLatin1Char(' '));
}

QString BankDescriptionOfText(const QString& text)
{
    QStringList kept;
    // Drops blank lines and one trailing carriage return per line, keeping indentation:
    // "A\r\n\r\nB" splits into "A\r", "\r" and "B" and becomes "A\nB".
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept << (line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line);
    return kept.join(QLatin1Char('\n'));
}

qint64 PaymentOrderNumberOfText(const QString& text)
{
    qint64 number = 0;
    // Unreadable text, numbers below 1 and numbers past the 32-bit range all fall back to 1, so
    // "0" gives 1.
    if (!ParseWholeCounter(text, number) || number < 1 || number > std::numeric_limits<qint32>::max())
        return 1;
    return number;
}
