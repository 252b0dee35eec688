#pragma once
// TfrmFAssetsReport ("frmFAssetsReport"), the fixed-asset report: for a period, the assets' cost,
// depreciation and book value at the start and at the end with what moved between, as a summary by
// asset account or asset by asset (optionally of one asset account). The figures are the books
// routine's (assets/uFAssetsReport.h) in this window's own memory tables, dropped when the window is
// made and when it closes; the landscape layouts and the export grids go to the main window's output.

#include "app/frames/fReportWindow.h"
#include "assets/uFAssetsReport.h"

#include <memory>

class QComboBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmFAssetsReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmFAssetsReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmFAssetsReport() override;

    QComboBox* cbType = nullptr; // 0 "Summary", 1 "Detailed"
    TDBLookupBox* cbAssetAccount = nullptr;
    std::unique_ptr<TppReport> DetailedReport, SummaryReport;
    TDBGrid* cxGridDetailed = nullptr; // hidden: the spreadsheet exports
    TDBGrid* cxGridSummary = nullptr;
    // The installation's country and changeover date (Estonia refuses a start before it).
    bool Estonian = false;
    QDate EuroDate{2011, 1, 1};
    // The last run's figures.
    std::vector<TFAssetsReportLine> Lines;
    std::vector<TFAssetsReportAccount> Accounts;

    bool Detailed() const;
    void cbTypeChange();
    // The suffix of this window's working tables.
    QString TableSuffix() const;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override;
    QWidget* Grid() override;
    void DropMemoryTables() override;

private:
    QString T(const char* text) const;
    // The period, the country's limits and the chosen account as the books routine takes them.
    TFAssetsReportQuery Query() const;
    void SetLabel(TppReport& report, const QString& name, const QString& text);
    TQuery* FDetailedRows = nullptr;
    TQuery* FSummaryRows = nullptr;
};

// Registers "frmFAssetsReport" with the command dispatch.
void RegisterFAssetsReportWindow();
