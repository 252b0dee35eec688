#pragma once
// The account statement windows: for one partner, one currency and a period, the items open at the
// start with their payments in the period, the period's items with theirs, the total paid and the
// balance at the end. TfrmDebIncomeReport serves both sides; the customers' window is
// TfrmSalesDebIncomeReport, the vendors' and tax collectors' TfrmPurchaseDebIncomeReport (its mode is
// the chosen partner's tax-collector flag, read at each run).

#include "app/frames/fReportWindow.h"
#include "reports/partners/uAccountStatement.h"

#include <memory>

class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmDebIncomeReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmDebIncomeReport(QWidget* owner, const QString& windowName, TDatabase& db, TReportHost host,
                        bool purchase);
    ~TfrmDebIncomeReport() override;

    const bool Purchase;
    TDBLookupBox* edtCustomers = nullptr;
    TDBLookupBox* edtCurrencies = nullptr;
    std::unique_ptr<TppReport> ppDeb;
    // The last run's side and figures (the printout shows these, computed before it is laid out).
    TStatementSide Mode = TStatementSide::Customer;
    TAccountStatement Statement;
    TQuery* queLines = nullptr;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *ppDeb; }
    void FirstOpenDefaults() override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void SetLabel(const QString& name, const QString& text);
};

class TfrmSalesDebIncomeReport : public TfrmDebIncomeReport {
    Q_OBJECT
public:
    TfrmSalesDebIncomeReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebIncomeReport(owner, QStringLiteral("frmSalesDebIncomeReport"), db, std::move(host), false)
    {
    }
};

void RegisterSalesDebIncomeReport();
