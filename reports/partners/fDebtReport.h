#pragma once
// The debt summary with ageing: one line per partner and currency with the open debt, the open
// prepayments and the open amounts by age (not yet due, 1-7, 8-14 and over 14 days past the
// deadline) at a report date. One class serves the customers' and the vendors' window; the vendors'
// chooses bills, tax debts or both.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uOpenItems.h"

#include <memory>

class QComboBox;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmDebReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmDebReport(QWidget* owner, TDatabase& db, TReportHost host, TOpenItemSide side);
    ~TfrmDebReport() override;

    const TOpenItemSide Side;
    TDBLookupBox* edtGroups = nullptr;
    QComboBox* edtType = nullptr; // vendors only
    std::unique_ptr<TppReport> ppDeb;
    std::vector<TDebtSummaryRow> Summary;
    TQuery* queDeb = nullptr;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return true; } // the layout's no-data event answers an empty list
    TppReport& Report() override { return *ppDeb; }
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    void FormCreate() override;

private:
    void SetLabel(const QString& name, const QString& text);
    QString OpenItemPrefix() const;
};

// TfrmSalesDebReport and TfrmPurchaseDebReport: the two sides of the one class.
class TfrmSalesDebReport : public TfrmDebReport {
    Q_OBJECT
public:
    TfrmSalesDebReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebReport(owner, db, std::move(host), TOpenItemSide::Customers)
    {
    }
};
class TfrmPurchaseDebReport : public TfrmDebReport {
    Q_OBJECT
public:
    TfrmPurchaseDebReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebReport(owner, db, std::move(host), TOpenItemSide::Vendors)
    {
    }
};

// Registers both windows with the main window's command dispatch.
void RegisterDebReports();
