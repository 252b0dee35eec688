#include "reports/statements/fCashFlowDescription.h"

TfrmCashFlowDescription::TfrmCashFlowDescription(QWidget* owner, TDatabase& db)
    : TfrmBilansiKirjeldus(owner, db, slCashFlow)
{
}
