#pragma once
// The payment obligation report: what the company has to pay at a report date — open bills, open
// tax debts booked in the journal and vendor prepayments not yet used up — with the vendor's bank
// account and payment reference, for obligations due no later than N days after the date
// (prepayments whatever their deadline), all of them, those with a payment order, or the part no
// payment order covers yet.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uOpenItems.h"

#include <memory>

class QComboBox;
class QLineEdit;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmPurchaseDebToPayReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmPurchaseDebToPayReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmPurchaseDebToPayReport() override;

    QComboBox* edtType = nullptr; // purchase and tax debt, purchase debt, tax debt
    TDBLookupBox* edtGroups = nullptr;
    TDBLookupBox* edtCustomers = nullptr;
    QLineEdit* edtDays = nullptr;
    QComboBox* edtOrder = nullptr;        // deadline, vendor
    QComboBox* edtPaymentOrder = nullptr; // all, done, undone
    std::unique_ptr<TppReport> ppDeb;
    std::vector<TOpenItem> Items;
    TQuery* queDeb = nullptr;
    TDBGrid* cxDeb = nullptr;

    // Leaving the days field: empty becomes 0, a text that is no whole number 7.
    void edtDaysExit();
    // N of a run: the whole number of the field; an empty or other text becomes 0 (written back).
    int RunDays();
    // A group chosen empties the vendor.
    void edtGroupsPropertiesValidate();

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return true; }
    TppReport& Report() override { return *ppDeb; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    void FormCreate() override;
    // Enter moves along the choices: the date and the type as Tab, the group to the vendor, the
    // vendor (Tab too) to the days, then the order, the payment orders and Start.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString OpenItemPrefix() const;
    void PartnerListFilter();
};

void RegisterPurchaseDebToPayReport();
