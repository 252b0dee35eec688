#pragma once
// The debt detail report: each partner's open documents and prepayments at a report date, one line
// each with its number, dates, amount, unpaid rest and days past the deadline, by currency. One class
// serves the customers' window (with a department) and the vendors' (bills, tax debts or both, and a
// vendor group). Either prints instead one balance notification letter per partner from the same
// rows, with a free text the user edits in its own dialog.

#include "app/frames/fReportWindow.h"
#include "reports/partners/uOpenItems.h"

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;
class TfrmBalanceNotoficationText;

class TfrmDebDetailReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmDebDetailReport(QWidget* owner, TDatabase& db, TReportHost host, TOpenItemSide side);
    ~TfrmDebDetailReport() override;

    const TOpenItemSide Side;
    QComboBox* edtType = nullptr;
    TDBLookupBox* edtCustomers = nullptr;
    TDBLookupBox* edtDivisions = nullptr; // customers
    TDBLookupBox* edtGroups = nullptr;    // vendors
    QPushButton* lblsettings = nullptr;   // "Balance Notification Text", shown for the letter
    // The letter's free text (lines joined by CR LF), kept with the window's parameters.
    QString Memo1;
    bool chkTeade = false; // the run prints letters
    std::unique_ptr<TppReport> ppDeb, ppSaldo;
    std::vector<TOpenItem> Items; // the rows of the last run, in their printed order
    TQuery* queDeb = nullptr;
    TDBGrid* cxDeb = nullptr;
    // Shows the text dialog (modally by default; tests answer it).
    std::function<void(TfrmBalanceNotoficationText&)> RunTextDialog;

    // The type item of the letter: customers 1, vendors 3.
    int LetterType() const;
    bool IsLetter() const;
    void edtTypePropertiesChange();
    void lblsettingsClick();
    // A group chosen empties the partner.
    void edtGroupsPropertiesValidate();
    // The default letter text from the company's settings.
    QString DefaultLetterText();

protected:
    bool CheckParameters() override;
    void BuildData() override;
    bool HasData() const override { return true; } // the layouts' no-data event answers an empty list
    TppReport& Report() override;
    QWidget* Grid() override;
    void FirstOpenDefaults() override;
    void DropMemoryTables() override;
    void FormCreate() override;
    // Enter moves along the choices: the date to the partner (the vendors' date and type as Tab),
    // the group to the partner, the partner (Tab too) to the department when shown, else to Start,
    // the department to Start.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString OpenItemPrefix() const;
    void PartnerListFilter();
    QString Setting(const QString& name);
    void FillRows();
    void ReportTexts(const TOpenItemRequest& request);
    void LetterTexts();
};

class TfrmSalesDebDetailReport : public TfrmDebDetailReport {
    Q_OBJECT
public:
    TfrmSalesDebDetailReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebDetailReport(owner, db, std::move(host), TOpenItemSide::Customers)
    {
    }
};
class TfrmPurchaseDebDetailReport : public TfrmDebDetailReport {
    Q_OBJECT
public:
    TfrmPurchaseDebDetailReport(QWidget* owner, TDatabase& db, TReportHost host)
        : TfrmDebDetailReport(owner, db, std::move(host), TOpenItemSide::Vendors)
    {
    }
};

void RegisterDebDetailReports();
