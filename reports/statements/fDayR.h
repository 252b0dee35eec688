#pragma once
// The transactions report window: the journal of a range batch by batch, optionally of one batch
// code, with each batch's totals, the report's totals and the counts of entries and transactions.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uLedgerReports.h"

#include <memory>

class QComboBox;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmDayR : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmDayR(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmDayR() override;

    TDBLookupBox* edtBatchCode = nullptr;
    TDBLookupBox* edtCurrencies = nullptr;
    QComboBox* edtOrder = nullptr;
    TDBGrid* cxGrid1 = nullptr;
    std::unique_ptr<TppReport> repDayR;
    TTransactionsData Transactions;
    TQuery* queRows = nullptr;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return !Transactions.Lines.empty(); }
    TppReport& Report() override { return *repDayR; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;

private:
    void SetLabel(const QString& name, const QString& text);
};

// Registers the window with the main window's command dispatch under "frmDayR".
void RegisterDayR();
