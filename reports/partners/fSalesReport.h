#pragma once
// The sales and purchase report windows: one class with a side. Three layouts chosen in "Report
// by:" (documents, partners, items), each with its printed report and its hidden grid for the
// spreadsheet output; the filters partner, partner group, department, item and item group.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uSalesReports.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmSalesReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmSalesReport(QWidget* owner, TDatabase& db, TReportHost host, TTradeSide side = TTradeSide::Sales);
    ~TfrmSalesReport() override;

    const TTradeSide Side;
    QComboBox* edtOrder = nullptr;
    TDBLookupBox* edtGroupsCustomers = nullptr;
    TDBLookupBox* edtCustomers = nullptr;
    TDBLookupBox* edtDivisions = nullptr;
    TDBLookupBox* edtGroupsItems = nullptr;
    TDBLookupBox* edtItems = nullptr;
    TDBGrid* cxGrid3 = nullptr; // documents
    TDBGrid* cxGrid1 = nullptr; // partners
    TDBGrid* cxGrid2 = nullptr; // items
    std::unique_ptr<TppReport> repInvoices, repCustomers, repItems;
    // The last archived period's end (0: none); the open company's by default.
    std::function<TDateTime()> LastArchivedEnd;

    // The filters as Start takes them.
    TTradeFilter Filter() const;
    // Shows the item fields in the item layout only (their values stay).
    void edtOrderPropertiesChange();
    // Entering the partner or item field offers only the chosen group's partners or items.
    void edtCustomersEnter();
    void edtItemsEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override;
    QWidget* Grid() override;
    void FirstOpenDefaults() override;

private:
    void SetLabels(TppReport& report, const TTradeFilter& filter);
    void BuildDocuments(const TTradeFilter& filter);
    void BuildPartners(const TTradeFilter& filter);
    void BuildItems(const TTradeFilter& filter);
    TQuery* FRows[3] = {nullptr, nullptr, nullptr};
};

// Registers the windows with the main window's command dispatch under "frmSalesReport" and
// "frmPurchaseReport".
void RegisterSalesReports();
