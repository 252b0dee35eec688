#pragma once
// The statement of accounts window: for a period, each account's (and department's) opening,
// turnover and ending on its type's side, the balance-sheet and result totals, or the same rows as
// a spreadsheet.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uLedgerReports.h"

#include <memory>

class QCheckBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmRevenueR : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmRevenueR(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmRevenueR() override;

    TDBLookupBox* edtAccounts = nullptr;
    TDBLookupBox* edtDivisions = nullptr;
    TDBLookupBox* edtCurrencies = nullptr;
    QCheckBox* chkDivisions = nullptr;
    QCheckBox* chkGeneral = nullptr;
    TDBGrid* cxGrid1 = nullptr;
    std::unique_ptr<TppReport> repRevenueR;
    TStatementRequest Request;
    TStatementOfAccounts Statement;
    TQuery* queRows = nullptr;

    // The statement's rows, totals and spreadsheet table for the window's parameters.
    void doCalc();

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *repRevenueR; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void FormShow() override;
    bool HidesForPreview() const override { return false; }

private:
    void SetLabel(const QString& name, const QString& text);
};

// Registers the window with the main window's command dispatch under "frmRevenueR".
void RegisterRevenueR();
