#include "app/uPeriods.h"

#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"

#include <QDebug>

TDateTime GetLastArchivedPeriodEnd()
{
    // A guard for the callers that refuse a date on or before the archive's end: with no company, or
    // when the periods cannot be read, nothing counts as archived (0). The failure is logged.
    if (!Data || !Data->database->Connected())
        return 0;
    try {
        const QVariant end = Data->database->ExecuteScalar(
            QStringLiteral("select max(finish) as maxdate from periods where transactionid > 0"));
        TDateTime result = 0;
        if (!end.isNull() && !TryIsoTextToDateTime(end.toString(), result))
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(end.toString()));
        return result;
    } catch (const Exception& e) {
        qWarning().noquote() << "Reading the last archived period failed:" << e.ClassName() << e.Message();
        return 0;
    }
}

bool IsDateInArchivedPeriod(TDataSet* periods, TDateTime date)
{
    // Compared by day, as the stored dates are: a time of day on the last day still lies in it.
    const TDateTime day = DateOf(date);
    periods->First();
    while (!periods->Eof()) {
        if (periods->FieldByName(QStringLiteral("start"))->AsDateTime() <= day &&
            periods->FieldByName(QStringLiteral("finish"))->AsDateTime() >= day)
            return periods->FieldByName(QStringLiteral("transactionid"))->AsInteger() > 0;
        periods->Next();
    }
    return false;
}
