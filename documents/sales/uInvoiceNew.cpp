/*
 * Works out what a new sales invoice starts from: whether the company card is complete, its two
 * dates and its default interest. The functions do not depend on each other; only the card check
 * reads the database, and the test for an open period is handed in by the caller.
 */
#include "documents/sales/uInvoiceNew.h"

#include "app/uSettings.h"

TNewInvoiceCompany NewInvoiceCompanyCard(TDatabase& database)
{
    TNewInvoiceCompany card;
    card.VatTaxBound = GetUserSetting(database, QStringLiteral("vat_tax_bound")).trimmed().toInt();
    const QString name = GetUserSetting(database, QStringLiteral("company-name"));
    // The name is compared in upper case, so the template's name typed in small letters still
    // counts as unfilled.
    card.Complete = card.VatTaxBound != 0 &&
                    !GetUserSetting(database, QStringLiteral("company-regnr")).trimmed().isEmpty() &&
                    name.toUpper() != QLatin1String(UnfilledCompanyName);
    return card;
}

TNewInvoiceDates NewInvoiceDates(TDateTime shown, TDateTime today,
                                 const std::function<bool(TDateTime)>& inOpenPeriod)
{
    TNewInvoiceDates dates;
    dates.DocDate = shown == 0 || shown == EmptyDate ? today : DateOf(shown);
    const bool open = inOpenPeriod(dates.DocDate);
    dates.TransDate = open ? dates.DocDate : today;
    dates.NumberingSkip = !open;
    return dates;
}

double DefaultInterestOfText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("0"))
        return 0;
    bool ok = false;
    const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}
