/*
 * Writes the verification's log lines through a sink and runs its steps so that an error ends one
 * step and not the run. TVerificationLog decides by the development flag which lines appear;
 * RunRepairStep and RunLooseStep turn an Exception into logged lines and a false result. The row
 * helpers below them turn database values, missing ones included, into text, dates and amounts.
 */
#include "maintenance/uVerificationLog.h"

#include "platform/rtl/uStoredDate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QDate>

TVerificationLog::TVerificationLog(std::function<void(const QString&)> sink, TTranslate translate,
                                   bool development)
    : FSink(std::move(sink)), FTranslate(std::move(translate)), FDevelopment(development)
{
}

void TVerificationLog::Line(const QString& text) const
{
    if (FSink)
        FSink(text);
}

QString TVerificationLog::T(const QString& text, const QString& formName) const
{
    return FTranslate ? FTranslate(text, formName) : text;
}

void TVerificationLog::Heading(const QString& text) const
{
    if (FDevelopment)
        Line(T(text));
}

void TVerificationLog::Ok() const
{
    if (FDevelopment)
        Line(QLatin1String(VerificationText::Ok));
}

void TVerificationLog::Error(const QString& message) const
{
    Line(T(QLatin1String(VerificationText::ErrorLine)));
    Line(message);
}

// An exception from the claim, the body or the commit unwinds the unit before the handler runs, so
// the rollback is over when the error is logged. Exceptions of other types than Exception pass
// through to the caller.
bool RunRepairStep(TDatabase& db, const TVerificationLog& log, const QString& subject,
                   const std::function<void()>& body)
{
    try {
        TTransaction unit(db);
        db.ClaimWrites(subject);
        body();
        unit.Commit();
        return true;
    } catch (const Exception& e) {
        log.Error(e.Message());
        return false;
    }
}

bool RunLooseStep(const TVerificationLog& log, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Exception& e) {
        log.Error(e.Message());
        return false;
    }
}

// Only real date values are reformatted here; a date stored as text comes out as it is stored, and
// LogDate is the one that formats it.
QString LogText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    case QMetaType::QDate:
        return DateToStr(QDateToDate(value.toDate()));
    default:
        return value.toString();
    }
}

TDateTime RowDate(const QVariant& value)
{
    return StoredDay(value, EmptyDate);
}

QString LogDate(const QVariant& value)
{
    const TDateTime date = RowDate(value);
    return date == EmptyDate ? QString() : DateToStr(date);
}

double RowAmount(const QVariant& value)
{
    return value.isNull() || !value.isValid() ? 0.0 : value.toDouble();
}
