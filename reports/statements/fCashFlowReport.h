#pragma once
// The cash-flow report window: the cash-flow layout's lines for a period, summary or detailed (each
// line with the attributed rows under it and the cash accounts' change at the end), rounded, divided
// by a rate when another currency is chosen, and closed by the change of the cash accounts.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uCashFlow.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmCashFlowReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmCashFlowReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmCashFlowReport() override;

    QComboBox* edtType = nullptr;     // 0 summary, 1 detailed
    QComboBox* edtRounding = nullptr; // crNone, crWithoutDigits, crThousands
    TDBLookupBox* edtCurrencies = nullptr;
    QLineEdit* edtRate = nullptr;
    QLabel* lblsettings = nullptr;
    TDBGrid* cxGrid1 = nullptr;   // the summary's spreadsheet
    TDBGrid* cxDetails = nullptr; // the detailed report's
    std::unique_ptr<TppReport> Layout;
    TQuery* tblFlow1 = nullptr;
    TQuery* qDetails1 = nullptr;
    TQuery* qMuutus = nullptr;
    // The last run's figures.
    TCashFlowReport Flow;
    // The last archived period's end (0: none); the window's company's by default.
    std::function<TDateTime()> LastArchivedEnd;

    // The run: the classification, the lines and the layout of the chosen type.
    void btnFlow1Click();
    // The rate and its label show only for a currency other than the base currency of date from.
    void edtCurrenciesPropertiesChange();
    // A rate that is no number becomes 1.
    void edtRatePropertiesValidate();
    // A type chosen after the summary refills the picker and applies its choice; the type is
    // remembered.
    void edtTypePropertiesChange();

protected:
    bool CheckParameters() override;
    void BuildData() override { btnFlow1Click(); }
    TppReport& Report() override { return *Layout; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    // Enter walks type, date from, date to, rounding, currency, the rate when shown, Start.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    int FLastType = 0;
    void SetLabel(const QString& name, const QString& text);
    QString AmountText(const std::optional<double>& value) const;
};

// Registers the window with the main window's command dispatch under "frmCashFlowReport".
void RegisterCashFlowReport();
