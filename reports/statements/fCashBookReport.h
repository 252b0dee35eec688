#pragma once
// The cash book window: a cash desk and a period, printed as the desk's income and expense lines
// between its beginning and ending balance, with the signature lines and the document counts.

#include "app/frames/fReportWindow.h"
#include "reports/statements/uCashBook.h"

#include <memory>

class QComboBox;
class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmCashBookReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmCashBookReport(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmCashBookReport() override;

    TDBLookupBox* edtCash = nullptr;
    QComboBox* edtOrder = nullptr; // kept, hidden: it does not change the report
    std::unique_ptr<TppReport> Layout;
    TQuery* queCashBookReport = nullptr;
    TCashBook Book; // the last run's
    // The last archived period's end (0: none); the window's company's by default.
    std::function<TDateTime()> LastArchivedEnd;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *Layout; }
    void FirstOpenDefaults() override;
    // Enter walks date from, date to, the cash desk; in the desk, Enter or Tab goes on to Start once a
    // desk is chosen and drops the list down while none is; other keys drop it down too.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void SetLabel(const QString& name, const QString& text);
};

void RegisterCashBookReport();
