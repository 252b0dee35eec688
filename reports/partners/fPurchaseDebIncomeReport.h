#pragma once
// The vendors' and tax collectors' account statement window, opened by both "Vendor Payments Report"
// and "Tax Payments Report".

#include "reports/partners/fSalesDebIncomeReport.h"

class TfrmPurchaseDebIncomeReport : public TfrmDebIncomeReport {
    Q_OBJECT
public:
    TfrmPurchaseDebIncomeReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebIncomeReport(owner, QStringLiteral("frmPurchaseDebIncomeReport"), db, std::move(host), true)
    {
    }
};

void RegisterPurchaseDebIncomeReport();
