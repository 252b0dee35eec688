#pragma once
// The cash income and expenditure window: a period and optionally an account, printed by account in
// detail (one line per movement) or as a summary (one total per account).

#include "app/frames/fReportWindow.h"
#include "reports/statements/uCashRevenue.h"

#include <memory>

class QComboBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmCashRevenueReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmCashRevenueReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmCashRevenueReport() override;

    QComboBox* edtOrder = nullptr; // 0 summary, 1 detail
    TDBLookupBox* edtAccounts = nullptr;
    TDBLookupBox* edtBank = nullptr; // hidden: restored from the parameters only
    TDBLookupBox* edtCash = nullptr; // hidden, likewise
    TDBGrid* cxGrid1 = nullptr;      // the summary's spreadsheet
    TDBGrid* cxGrid2 = nullptr;      // the detail's
    std::unique_ptr<TppReport> Layout;
    TQuery* queRows = nullptr;
    TQuery* queTotals = nullptr;
    std::vector<TCashRevenueRow> Rows; // the last run's
    // The last archived period's end (0: none); the window's company's by default.
    std::function<TDateTime()> LastArchivedEnd;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return !Rows.empty(); }
    TppReport& Report() override { return *Layout; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    // Enter walks date from, date to, the account, the type, Start.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void SetLabel(const QString& name, const QString& text);
    void ShowLabel(const QString& name, bool visible);
};

void RegisterCashRevenueReport();
