#pragma once
// The balance sheet window: the balance-sheet layout at a date, optionally beside a comparison date,
// with the current-period and previous-periods profit rows on the profit accounts' lines.

#include "reports/statements/fStatementWindow.h"

class TfrmBalance3 : public TfrmStatementWindow {
    Q_OBJECT
public:
    TfrmBalance3(QWidget* owner, TDatabase& db, TReportHost host);

    TDBDateEdit* edtDate1 = nullptr; // the balance date (the frame's end date)
    TDBDateEdit* edtDate2 = nullptr; // the comparison date, when given

protected:
    bool CheckParameters() override;
    TFinancialRequest MakeRequest() override;
    QString LayoutFile() const override { return QStringLiteral("Balance3.json"); }
    QString Header(bool comparison) const override;
    QString SettingsCommand() const override { return QStringLiteral("menBalanceDescClick"); }
    void SetTitleLabels() override;
    std::vector<QVariantList> ExtraSheetAccounts() override;
    void SheetCaptions(bool comparison) override;
    void FirstOpenDefaults() override;
    void FormCreate() override;

private:
    std::unique_ptr<TQuickPeriodDateBox> FDateView, FDate2View;
};

// Registers the window with the main window's command dispatch under "frmBalance3".
void RegisterBalance3();
