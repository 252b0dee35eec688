#pragma once
// What the income statement and balance sheet windows share: the rounding, currency and "Detailed
// Report" choices, the run over a layout's figures, the printed lines with their accounts (expanded
// by "Detailed Report" or a click) and entries (read when a click opens them), and the spreadsheet
// grids.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uFinancialStatements.h"

#include <memory>
#include <set>

class QCheckBox;
class QComboBox;
class QLabel;
class TDBDateEdit;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmStatementWindow : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmStatementWindow(QWidget* owner, const QString& windowName, TDatabase& db, TReportHost host,
                        int reportId);
    ~TfrmStatementWindow() override;

    QComboBox* edtRounding = nullptr;
    TDBLookupBox* edtCurrencies = nullptr;
    QCheckBox* chkDetails = nullptr;
    QLabel* lblSettings = nullptr; // "Report settings": the layout's list
    TDBGrid* cxGrid1 = nullptr;    // the printed lines
    TDBGrid* cxGrid2 = nullptr;    // the accounts, for the detailed spreadsheet
    std::unique_ptr<TppReport> Layout;
    TQuery* tblSummary = nullptr;
    TQuery* tblAccounts = nullptr;
    TQuery* tblDetails = nullptr;
    TQuery* tblExcelAccounts = nullptr;

    // The last run's request and figures.
    TFinancialRequest Request;
    TFinancialStatement Statement;

    // Lists the entries of an account under it (the drill-down of an account line).
    void OpenEntries(int accountId);

protected:
    // The run's request from the window's choices.
    virtual TFinancialRequest MakeRequest() = 0;
    virtual QString LayoutFile() const = 0;
    virtual QString Header(bool comparison) const = 0;
    virtual void SetTitleLabels() = 0;
    // Rows added to the detailed spreadsheet's accounts after the statement's own.
    virtual std::vector<QVariantList> ExtraSheetAccounts() { return {}; }
    // The captions of the accounts grid's amount columns.
    virtual void SheetCaptions(bool comparison) = 0;

    // The main window's command that opens the layout's list.
    virtual QString SettingsCommand() const = 0;
    // Escape does not close a statement window; Enter in a date box moves on.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    void BuildData() override;
    TppReport& Report() override { return *Layout; }
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    // The chosen currency, the base currency of the date when none is chosen.
    int CurrencyFor(TDateTime date);

    void SetLabel(const QString& name, const QString& text);
    void ShowLabel(const QString& name, bool visible);
    QString AmountText(const std::optional<double>& value) const;

    const int FReportId;

private:
    void FillAccounts(const std::vector<QVariantList>& extra);
    std::vector<QVariantList> FEntries;
    std::set<int> FOpened;
};
