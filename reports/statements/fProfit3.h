#pragma once
// The income statement window: the income-statement layout for a period, optionally beside a
// comparison period, of all departments or one.

#include "reports/statements/fStatementWindow.h"

class TfrmProfit3 : public TfrmStatementWindow {
    Q_OBJECT
public:
    TfrmProfit3(QWidget* owner, TDatabase& db, TReportHost host);

    TDBDateEdit* edtDateFrom2 = nullptr;
    TDBDateEdit* edtDateTo2 = nullptr;
    TDBLookupBox* edtDivisions = nullptr;

protected:
    bool CheckParameters() override;
    TFinancialRequest MakeRequest() override;
    QString LayoutFile() const override { return QStringLiteral("Profit3.json"); }
    QString Header(bool comparison) const override;
    QString SettingsCommand() const override { return QStringLiteral("menProfitDescClick"); }
    void SetTitleLabels() override;
    void SheetCaptions(bool comparison) override;
    void FirstOpenDefaults() override;
    void FormShow() override;
    void FormCreate() override;

private:
    bool HasComparison() const;
    std::unique_ptr<TQuickPeriodDateBox> FFrom2View, FTo2View;
};

// Registers the window with the main window's command dispatch under "frmProfit3".
void RegisterProfit3();
