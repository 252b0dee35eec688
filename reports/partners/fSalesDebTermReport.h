#pragma once
// The payment-term report: at a report date, the customers' open invoices more than N days past
// their deadline and their prepayments not yet used up, by currency, ordered by deadline or by
// customer, with the unpaid rest and the days past the deadline.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uOpenItems.h"

#include <memory>

class QComboBox;
class QLineEdit;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmSalesDebTermReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmSalesDebTermReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmSalesDebTermReport() override;

    TDBLookupBox* edtGroups = nullptr;
    TDBLookupBox* edtCustomers = nullptr;
    QLineEdit* edtDays = nullptr;
    QComboBox* edtOrder = nullptr;
    std::unique_ptr<TppReport> ppDeb;
    std::vector<TOpenItem> Items;
    TQuery* queDeb = nullptr;

    // N: the whole number of the days field, 5 (written back) for any other text.
    int edtDaysPropertiesValidate();
    // A group chosen clears the customer.
    void edtGroupsPropertiesValidate();
    // The document number as printed: a long one as "..." and its last 9 characters.
    static QString DocumentNumberText(const QString& nr);

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return true; }
    TppReport& Report() override { return *ppDeb; }
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    void FormCreate() override;

private:
    void SetLabel(const QString& name, const QString& text);
    QString OpenItemPrefix() const;
};

void RegisterSalesDebTermReport();
