#include "app/uPeriods.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"

TDateTime GetLastArchivedPeriodEnd()
{
    try {
        if (!Data)
            return 0;
        TQuery* query = Data->queCheck;
        query->Close();
        query->SetSQL(QStringLiteral("select max(finish) as maxdate from periods where transactionid > 0"));
        query->Open();
        TField* field = query->FieldByName(QStringLiteral("maxdate"));
        const TDateTime result = field->IsNull() ? 0 : field->AsDateTime();
        query->Close();
        return result;
    } catch (const Exception&) {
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

bool TfrmMain::IsDateInArchivedPeriod(TDateTime date)
{
    return Data && ::IsDateInArchivedPeriod(Data->tblPeriods, date);
}
