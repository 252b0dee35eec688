#pragma once
// The project and cost-centre report windows: one base (the choice box, each window's checks in its
// order, the run and the output) and the six windows on it. The project summary adds the type box
// and "Include Balances"; the project windows add a hidden grid for the spreadsheet output.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uDimensionReports.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmDimensionReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmDimensionReport(QWidget* owner, TDatabase& db, TReportHost host, TDimensionWindow kind);
    ~TfrmDimensionReport() override;

    const TDimensionWindow Kind;
    TDBLookupBox* lookup = nullptr;
    QComboBox* edtType = nullptr;     // project summary: "Ended in period", "Not ended", "All"
    QCheckBox* chkBalances = nullptr; // project summary
    TDBGrid* cxGrid1 = nullptr;       // project windows
    std::unique_ptr<TppReport> rep;
    // The last archived period's end (0: none); the open company's by default.
    std::function<TDateTime()> LastArchivedEnd;

    int Choice() const;
    bool IsProjectWindow() const;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *rep; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;

private:
    void FillRows(const std::vector<QVariantList>& rows, const QString& layout);
    void SetText(const QString& name, const QString& text);
    void Hide(const QString& name);
    TQuery* FRows = nullptr;
};

class TfrmProjectsR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmProjectsR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::ProjectSummary)
    {
    }
};
class TfrmProjectsDetailR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmProjectsDetailR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::ProjectDetail)
    {
    }
};
class TfrmExpencesR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmExpencesR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::CostCentreSummary)
    {
    }
};
class TfrmExpencesDetailR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmExpencesDetailR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::CostCentreDetail)
    {
    }
};
class TfrmExpensesTestR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmExpensesTestR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::AccountSummary)
    {
    }
};
class TfrmExpensesTestDetailR : public TfrmDimensionReport {
    Q_OBJECT
public:
    TfrmExpensesTestDetailR(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDimensionReport(owner, db, std::move(host), TDimensionWindow::AccountDetail)
    {
    }
};

// Registers the six windows with the main window's command dispatch.
void RegisterDimensionReports();
