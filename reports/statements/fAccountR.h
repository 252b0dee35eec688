#pragma once
// The general ledger window: the range, an account (a summary account stands for the accounts below
// it), a department, a currency and the order of the lines; prints each account's beginning
// balance, lines, turnover and ending balance, or exports the lines to a spreadsheet.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uLedgerReports.h"

#include <memory>

class QComboBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmAccountR : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmAccountR(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmAccountR() override;

    TDBLookupBox* edtAccounts = nullptr;
    TDBLookupBox* edtDivisions = nullptr;
    TDBLookupBox* edtCurrencies = nullptr;
    QComboBox* edtOrder = nullptr;
    TDBGrid* cxGrid1 = nullptr;
    std::unique_ptr<TppReport> repAccountR;
    // The rows of the last run.
    TGeneralLedgerData Ledger;
    TQuery* queRows = nullptr;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *repAccountR; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void FormShow() override;

private:
    void SetLabel(const QString& name, const QString& text);
};

// Registers the window with the main window's command dispatch under "frmAccountR".
void RegisterAccountR();
