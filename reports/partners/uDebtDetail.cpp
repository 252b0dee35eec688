/*
 * Turns company settings and open items into what the letters and the customer list print. The
 * functions share no state: settings and translations come in as callbacks, and the sorted rows go
 * back by value. The notification text filters its settings through Present first, while the
 * address line joins the raw values.
 */
#include "reports/partners/uDebtDetail.h"

#include <algorithm>

namespace {

// Folds blank and "0" into an empty string, so the isEmpty tests of the contact block need only
// one check for an unset value.
QString Present(const TSettingReader& setting, const char* name)
{
    const QString value = setting(QLatin1String(name)).trimmed();
    return value == QLatin1String("0") ? QString() : value;
}

} // namespace

QString BalanceNotificationDefaultText(const TSettingReader& setting, const TTextTranslator& translate)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString phone = Present(setting, "company-phone"), phone2 = Present(setting, "company-phone2");
    const QString fax = Present(setting, "company-fax"), email = Present(setting, "company-email");
    const QString address = Present(setting, "company-address"),
                  address2 = Present(setting, "company-address2");
    const QString index = Present(setting, "company-index"), city = Present(setting, "company-city");
    const QString country = Present(setting, "company-country");

    QString contact;
    // Two phones share one label, as "Phone: 11, 22; ", and a single one is printed alone,
    // whichever of the two settings holds it.
    if (!phone.isEmpty() && !phone2.isEmpty())
        contact += translate(QStringLiteral("Phone:")) + QLatin1Char(' ') + phone + QStringLiteral(", ") +
                   phone2 + QStringLiteral("; ");
    else if (!phone.isEmpty() || !phone2.isEmpty())
        contact += translate(QStringLiteral("Phone:")) + QLatin1Char(' ') +
                   (phone.isEmpty() ? phone2 : phone) + QStringLiteral("; ");
    if (!fax.isEmpty())
        contact += translate(QStringLiteral("Fax:")) + QLatin1Char(' ') + fax + QStringLiteral("; ");
    if (!email.isEmpty())
        contact += translate(QStringLiteral("E-mail:")) + QLatin1Char(' ') + email + QStringLiteral("; ");
    // The address opens with its own line break, which puts it below the phones, fax and e-mail.
    if (!address.isEmpty())
        contact +=
            crlf + translate(QStringLiteral("Address:")) + QLatin1Char(' ') + address + QStringLiteral(", ");
    if (!address2.isEmpty())
        contact += address2 + QStringLiteral(", ");
    if (!index.isEmpty())
        contact += index + QLatin1Char(' ');
    if (!city.isEmpty())
        contact += city + QStringLiteral(", ");
    if (!country.isEmpty())
        contact += country + QLatin1Char(' ');

    return translate(
               QStringLiteral("Please inform us if the balance is not equal with your accounting data")) +
           crlf + contact + crlf + crlf + crlf + translate(QStringLiteral("Thank you!")) +
           QString(22, QLatin1Char(' ')) + QLatin1Char('/') + QString(27, QLatin1Char('_')) +
           QLatin1Char('/');
}

QString CompanyAddressLine(const TSettingReader& setting)
{
    return setting(QStringLiteral("company-address")) + QStringLiteral(", ") +
           setting(QStringLiteral("company-address2")) + QStringLiteral(", ") +
           setting(QStringLiteral("company-index")) + QLatin1Char(' ') +
           setting(QStringLiteral("company-city")) + QStringLiteral(", ") +
           setting(QStringLiteral("company-country"));
}

std::vector<TOpenItem> LetterOrder(std::vector<TOpenItem> items)
{
    // The sort must be stable: rows equal in name, partner id and currency keep their incoming
    // order. The id is compared before the currency, so the sections of two partners with the same
    // name do not mix.
    std::stable_sort(items.begin(), items.end(), [](const TOpenItem& a, const TOpenItem& b) {
        if (a.Company != b.Company)
            return a.Company < b.Company;
        if (a.PartnerId != b.PartnerId)
            return a.PartnerId < b.PartnerId;
        return a.CurrencyCode < b.CurrencyCode;
    });
    return items;
}

QString ShortDocumentNumber(const QString& nr)
{
    // "INV20240001234" has 14 characters and becomes "...240001234"; a number of exactly 11 is
    // left whole.
    return nr.size() > 11 ? QStringLiteral("...") + nr.right(9) : nr;
}
