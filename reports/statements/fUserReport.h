#pragma once
// The run window of a user report: the report's name as caption, a period beside an optional
// comparison period, a department; Start computes the report (each period's sums read once) and
// prints it, one period with the layout "UserReport.json" (hidden lines left out), two with
// "UserReport2.json" (hidden lines printed, the change in percent). Several run windows may be open,
// each with its own memory tables. The parameters are kept per report: "params<report name>.ini".

#include "app/frames/fReportWindow.h"
#include "reports/statements/uUserReports.h"

#include <memory>

class TDBGrid;
class TDBLookupBox;
class TQuery;
class TfrmMain;
class TppReport;

class TfrmUserReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmUserReport(QWidget* owner, TDatabase& db, TReportHost host, const QString& reportName);
    ~TfrmUserReport() override;

    TDBDateEdit* datFrom2 = nullptr;
    TDBDateEdit* datTo2 = nullptr;
    TDBLookupBox* edtDivision = nullptr;
    TDBGrid* cxGrid1 = nullptr;
    std::unique_ptr<TppReport> rep;
    std::unique_ptr<TppReport> rep2;
    TUserReportResult Result;
    TQuery* queRows = nullptr;

    QString ReportName() const { return FReportName; }
    bool Comparison() const;

protected:
    void BuildData() override;
    TppReport& Report() override;
    QWidget* Grid() override;
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    TfrmUserReport(QWidget* owner, TDatabase& db, TReportHost host, const QString& reportName,
                   std::shared_ptr<bool> computed);
    void SetLabel(TppReport& report, const QString& name, const QString& text, bool visible = true);
    QString UserParamsFile() const;
    void RestoreUserParams();
    void StoreUserParams();

    QString FReportName;
    QString FPrivateFolder;
    std::function<bool(const QString&)> FIsFirstOpenInRun;
    std::shared_ptr<bool> FComputed;
    std::unique_ptr<TQuickPeriodDateBox> FFrom2View, FTo2View;
};

// Opens the run window of a report for the main window (its user-report commands).
TfrmUserReport* OpenUserReportWindow(TfrmMain& main, const QString& reportName);
