/*
 * Builds the linked tables that follow one stored payment, and detaches a window's controls before
 * those tables go. One data source over the header drives three tables on PAYMENTDETAILS, each
 * with its own filter. No database is set and nothing is opened here.
 */
#include "payments/fPaymentStoredTables.h"

#include "platform/db/uDataSet.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QString>
#include <QWidget>

TStoredPaymentTables MakeStoredPaymentTables(QObject* owner, const char* settlementsName,
                                             const char* prepaymentName, const char* linesName)
{
    TStoredPaymentTables t;
    t.Payments = new TTable(owner);
    t.Payments->SetName(QStringLiteral("tblPayments1"));
    t.Payments->SetTableName(QStringLiteral("PAYMENTS"));
    t.Payments->SetIndexFieldNames(QStringLiteral("ID"));
    t.Source = new TDataSource(t.Payments, owner);
    // Reads t.Source when called, so the source has to be made before the first line table.
    const auto detail = [&](const char* name, const char* filter) {
        auto* lines = new TTable(owner);
        lines->SetName(QLatin1String(name));
        lines->SetTableName(QStringLiteral("PAYMENTDETAILS"));
        lines->SetIndexFieldNames(QStringLiteral("PAYMENTID;ID"));
        lines->SetMasterSource(t.Source);
        lines->SetMasterFields(QStringLiteral("ID"));
        lines->SetFilter(QLatin1String(filter));
        lines->SetFiltered(true);
        return lines;
    };
    // The file engine keeps an empty module as null: a prepayment line has neither.
    t.Settlements = detail(settlementsName, "(SUMMA <> 0) and (ACCOUNTID = 0) and (MODULEID <> null) and "
                                            "(MODULEID <> '')");
    // An amount of 25 with account 0 and an empty module lands here; with a filled module it is a
    // settlement.
    t.Prepayment = detail(prepaymentName, "(SUMMA <> 0) and (ACCOUNTID = 0) and ((MODULEID = null) or "
                                          "(MODULEID = ''))");
    t.Lines = detail(linesName, "(ACCOUNTID <> 0)");
    return t;
}

void ReleasePaymentWindowControls(TDBGrid* items, TDBGrid* lines, QWidget* partner)
{
    items->SetDataSource(nullptr);
    lines->SetDataSource(nullptr);
    // Blocking a widget does not block its children, hence the loop.
    partner->blockSignals(true);
    for (QWidget* part : partner->findChildren<QWidget*>())
        part->blockSignals(true);
}
