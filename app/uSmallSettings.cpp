/*
 * Checks and saves the inventory number series, turns contact texts into links and formats a file
 * time. The series travel as three parallel lists, keys, loaded texts and typed texts, which are
 * matched by position and handed to SaveParams. The link and time routines work on their arguments
 * alone and need no database.
 */
#include "app/uSmallSettings.h"

#include "app/uFieldChecks.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

namespace {

const char* const StockInKey = "stockin-nr";
const char* const StockOutKey = "stockout-nr";
const char* const ProductionKey = "production-nr";

// The order must match InventoryNumberSeriesKeys, since the save pairs texts and keys by index.
QStringList SmallSettingsTexts(const TInventoryNumberSeries& series)
{
    return {series.StockIn, series.StockOut, series.Production};
}

} // namespace

bool IsNumberSeriesText(const QString& text)
{
    qint64 value = 0;
    // The trim comparison refuses blanks around the number: "42" passes, " 42" does not. 100000000
    // is the last value accepted.
    return text.isEmpty() || (text == text.trimmed() && ParseWholeCounter(text, value) && value <= 100000000);
}

const QStringList& InventoryNumberSeriesKeys()
{
    static const QStringList keys{QLatin1String(StockInKey), QLatin1String(StockOutKey),
                                  QLatin1String(ProductionKey)};
    return keys;
}

TInventoryNumberSeries ReadInventoryNumberSeries(TDatabase& database)
{
    return {GetUserSetting(database, QLatin1String(StockInKey)),
            GetUserSetting(database, QLatin1String(StockOutKey)),
            GetUserSetting(database, QLatin1String(ProductionKey))};
}

TParamsSaveResult SaveInventoryNumberSeries(TDatabase& database, const TInventoryNumberSeries& loaded,
                                            const TInventoryNumberSeries& typed)
{
    const QStringList before = SmallSettingsTexts(loaded);
    const QStringList after = SmallSettingsTexts(typed);
    // All the texts are checked before SaveParams is called, so a bad third one cannot leave the
    // first two written.
    for (const QString& text : after)
        if (!IsNumberSeriesText(text))
            throw EDatabaseError(QLatin1String(NumberSeriesRefusedText));
    const QStringList& keys = InventoryNumberSeriesKeys();
    TParamsValues stored, values;
    for (int i = 0; i < keys.size(); ++i) {
        stored.insert(keys[i], before[i]);
        const bool changed = after[i] != before[i];
        // Loaded "17", "", "5" and typed "17", "8", "" give "17", "8", "0": an untouched series
        // keeps its loaded text, and only an emptied one turns into "0".
        values.insert(keys[i], !changed ? before[i] : after[i].isEmpty() ? QStringLiteral("0") : after[i]);
    }
    return SaveParams(database, keys, stored, stored, values);
}

QString AboutLinkTarget(TAboutLink kind, const QString& text)
{
    const QString trimmed = text.trimmed();
    switch (kind) {
    case TAboutLink::WebSite: {
        // The language tables write the site without a scheme ("zolbek.example/et"): a web address.
        static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        const QUrl url(hasScheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("https://") + trimmed,
                       QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return {};
        return url.toString(QUrl::FullyEncoded);
    }
    case TAboutLink::Email: {
        // Neither side may contain "@", so "a@b@c" yields no link.
        static const QRegularExpression address(QStringLiteral("^[^\\s?&<>\"'@:/]+@[^\\s?&<>\"'@:/]+$"));
        if (!address.match(trimmed).hasMatch())
            return {};
        return QStringLiteral("mailto:") + trimmed;
    }
    case TAboutLink::Phone: {
        QString number;
        // "+372 555-0101" becomes "callto:+3725550101". The limit of 128 matters because isDigit
        // also accepts the digits of other scripts.
        for (const QChar c : trimmed)
            if (c.isDigit() && c.unicode() < 128)
                number += c;
            else if (c == QLatin1Char('+'))
                number += c;
        if (number.isEmpty())
            return {};
        return QStringLiteral("callto:") + number;
    }
    }
    return {};
}

QString CompilationTimeText(const QDateTime& writtenUtc, const QTimeZone& zone)
{
    // The zone is applied before date and time are split, as it can change the day: 22:30 UTC is
    // 01:30 of the next day at UTC+3.
    const QDateTime local = writtenUtc.toTimeZone(zone);
    // The date is the whole part and the time the fraction of a day, so noon adds 0.5;
    // milliseconds are dropped.
    const TDateTime value = QDateToDate(local.date()) +
                            EncodeTime(local.time().hour(), local.time().minute(), local.time().second(), 0);
    return FormatDateTime(QStringLiteral("ddddd tt"), value);
}
