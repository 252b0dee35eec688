/*
 * Reads, checks and writes VAT rates, and finds out what uses them. A save goes through CheckTax,
 * which a card can also call beforehand to get its warnings; SaveTax runs it again inside the
 * shared row write and keeps only the refusal. The same conversions of code and rate serve both
 * the checks and the write, so what is compared is what gets stored. Uses come from the shared
 * register of uses, whose order decides which one is reported.
 */
#include "tax/uTaxes.h"

#include "app/uCodeRegisters.h"
#include "app/uRegisterUses.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uTypedNumber.h"

namespace {

QString TaxesText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Codes compared as stored: exact, without the blanks a fixed-size column pads them with.
QString TaxesCodeKey(const QString& code)
{
    // Only trailing blanks go: "A1  " equals "A1", but " A1" remains a different code.
    QString key = code;
    while (key.endsWith(QLatin1Char(' ')))
        key.chop(1);
    return key;
}

bool TaxesCodeTaken(TDatabase& db, const QString& code, int id)
{
    // The new code gets its apostrophes blanked before the comparison, as the save does: "A'1"
    // collides with a stored "A 1". Comparing here rather than in SQL keeps the test exact,
    // whatever collation the database uses. The row's own ID is left out, so an unchanged code
    // doesn't collide with itself.
    const QString key = TaxesCodeKey(TaxCodeOfText(code));
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("SELECT CODE FROM TAXES WHERE ID <> ?"), {id}))
        if (TaxesCodeKey(TaxesText(r[0])) == key)
            return true;
    return false;
}

} // namespace

QString TaxTypeListCaption(int type)
{
    static const char* const captions[] = {"VAT from sales and purchases",
                                           "VAT free transactions",
                                           "VAT from fixed assets",
                                           "VAT paid in customs",
                                           "Not taxable",
                                           "VAT special",
                                           "KMD rida 3 (v.a. 3.1) §10.4.1; §15.4.1",
                                           "C 2 (box 11)",
                                           "C 10 (box 25 & 26)",
                                           "C 12 (box 31 & 32)"};
    // Types count from 1 and the array from 0, so type 10 reads captions[9]. The texts are decoded
    // as UTF-8 because one of them contains the section sign.
    return type >= 1 && type <= 10 ? QString::fromUtf8(captions[type - 1]) : QStringLiteral("N/A");
}

QList<TTaxTypeChoice> TaxTypesOfCountry(const QString& country)
{
    QList<TTaxTypeChoice> types;
    for (int type = 1; type <= 6; ++type)
        types.append({type, TaxTypeListCaption(type), false});
    if (country == QLatin1String("EE"))
        types.append({7, TaxTypeListCaption(7), true});
    if (country == QLatin1String("PL")) {
        // The card's captions for types 8 and 9 are not those of TaxTypeListCaption, so the same
        // type reads differently in the card and in the list.
        types.append({8, QStringLiteral("VAT-7 w poz.2"), true});
        types.append({9, QStringLiteral("VAT-7 w poz. 10,11"), true});
    }
    return types;
}

TTaxValues LoadTax(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT CODE, NAME, TAX, PURCHASEACCOUNTID, SALESACCOUNTID, "
                                      "REFERENCE, TAXTYPEID FROM TAXES WHERE ID = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(TaxDeletedText));
    const QVariantList& r = rows.front();
    TTaxValues v;
    v.Id = id;
    // The padding is stripped here so that the card doesn't show it or write it back.
    v.Code = TaxesCodeKey(TaxesText(r[0]));
    v.Name = TaxesCodeKey(TaxesText(r[1]));
    v.Rate = r[2].toDouble();
    v.PurchaseAccountId = r[3].toInt();
    v.SalesAccountId = r[4].toInt();
    v.Reference = TaxesCodeKey(TaxesText(r[5]));
    v.TypeId = r[6].toInt();
    return v;
}

TTaxValues NewTaxValues(TDatabase& db)
{
    TTaxValues v;
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT SALESACCOUNTID, PURCHASEACCOUNTID FROM TAXES ORDER BY ID DESC LIMIT 1"));
    if (!rows.empty()) {
        v.SalesAccountId = rows.front()[0].toInt();
        v.PurchaseAccountId = rows.front()[1].toInt();
    }
    return v;
}

int GetTaxUsage(TDatabase& db, int taxId)
{
    // The loop stops at the first use found, so the order of UsesOf decides the result when a rate
    // has several.
    for (const TRegisterUse* use : UsesOf(TRegister::Taxes)) {
        if (!UseFinds(db, *use, taxId))
            continue;
        const QLatin1String table(use->Table);
        if (table == QLatin1String("ARTICLES"))
            return 3;
        // Everything that is neither ARTICLES nor a table starting with BILL counts as an invoice
        // line; a use registered for another kind of table would be reported as one too.
        return table.startsWith(QLatin1String("BILL")) ? 1 : 2;
    }
    return 0;
}

QString TaxCodeOfText(const QString& text)
{
    QString code = text;
    return code.replace(QLatin1Char('\''), QLatin1Char(' '));
}

double TaxRateOfValue(double rate)
{
    // The limit itself is kept: 100000000 stays, 100000001 becomes 0.
    return rate > TaxRateLimit ? 0.0 : rate;
}

double TaxRateOfText(const QString& text)
{
    double rate = 0;
    if (!TryReadTypedNumber(text, rate))
        return 0;
    return TaxRateOfValue(rate);
}

TTaxCheck CheckTax(TDatabase& db, const TTaxValues& v)
{
    TTaxCheck check;
    if (v.Code.isEmpty() || v.Name.isEmpty()) {
        check.Refusal = QLatin1String(TaxRequiredText);
        // When both fields are empty the flag points to the code; it is false only if the name
        // alone is missing.
        check.CodeField = v.Code.isEmpty();
        return check;
    }
    if (v.PurchaseAccountId == 0)
        check.Warnings << QLatin1String(TaxNoInputAccountText);
    if (v.SalesAccountId == 0)
        check.Warnings << QLatin1String(TaxNoPayableAccountText);
    // The warnings are collected before this test, so a refusal for a taken code may carry them as
    // well, whereas the refusal for an empty field never does.
    if (TaxesCodeTaken(db, v.Code, v.Id)) {
        check.Refusal = QLatin1String(TaxTakenText);
        check.CodeField = true;
        return check;
    }
    // The card disables the rate of a rate in use; another workstation may have added the use since.
    if (v.Id != 0) {
        const QVariant stored =
            db.ExecuteScalar(QStringLiteral("SELECT TAX FROM TAXES WHERE ID = ?"), {v.Id});
        // The entered rate is compared in its accepted form, so an entry above the limit counts as
        // a change to 0. The use lookup comes last and runs only if the rate really differs.
        if (!stored.isNull() && stored.toDouble() != TaxRateOfValue(v.Rate) && GetTaxUsage(db, v.Id) != 0)
            check.Refusal = QLatin1String(TaxRateLockedText);
    }
    return check;
}

int SaveTax(TDatabase& db, const TTaxValues& v)
{
    // Columns, Captions and Values below belong together by position, seven of each; a new column
    // needs an entry at the same place in all three.
    TCodeRowWrite row{"TAXES", "ID", v.Id, {}, {}, TaxDeletedText};
    row.Columns = {QStringLiteral("CODE"),
                   QStringLiteral("NAME"),
                   QStringLiteral("TAX"),
                   QStringLiteral("PURCHASEACCOUNTID"),
                   QStringLiteral("SALESACCOUNTID"),
                   QStringLiteral("REFERENCE"),
                   QStringLiteral("TAXTYPEID")};
    row.Captions = {QStringLiteral("Code"), QStringLiteral("Name"), {}, {}, {}, QStringLiteral("Reference")};
    row.Values = {
        TaxCodeOfText(v.Code), v.Name,  TaxRateOfValue(v.Rate), v.PurchaseAccountId, v.SalesAccountId,
        v.Reference,           v.TypeId};
    // The rate lock reads the items and the documents: their saves' locks come first.
    QStringList claims = RegisterUseClaims(TRegister::Taxes, QStringLiteral("TAXES"));
    claims.removeLast();
    row.ClaimsFirst = claims;
    // The check is handed over as a callback so that it runs within the write, under its locks; a
    // check made earlier by the card could be out of date by then. Warnings are dropped here.
    return WriteCodeRow(db, row, [&] { return CheckTax(db, v).Refusal; });
}

TDeleteResult DeleteTax(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    return DeleteCodeListRecord(db, QLatin1String(CodeList::Taxes), id, {}, confirm);
}
