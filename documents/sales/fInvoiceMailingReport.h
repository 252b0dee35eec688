#pragma once
// TfrmInvoiceMailingReport, "Mailing / Printing Invoices": the period, the output (e-mail or printer)
// and whether only invoices made from contracts count; "Preview" opens the mailing window.

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class TDBDateEdit;
class TfrmInvoiceMailing;
class TQuickPeriod;
class TQuickPeriodBinding;

class TfrmInvoiceMailingReport : public TForm {
    Q_OBJECT
public:
    explicit TfrmInvoiceMailingReport(QWidget* owner = nullptr);
    ~TfrmInvoiceMailingReport() override;

    // The period with its quick-period picker ("GENERAL-PERIOD-EINVOICES", the first choice applied).
    QComboBox* cbQuickPeriod;
    TDBDateEdit* datFrom;
    TDBDateEdit* datTo;
    std::unique_ptr<TQuickPeriod> QuickPeriod;
    QComboBox* edtOutput; // 0 "Email", 1 "Printer"
    QCheckBox* chkContractsOnly;
    QPushButton* btnOK;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    void SetPeriod(TDateTime from, TDateTime to);
    void btnOKClick();
    // Whether a new mailing may start (the main window asks the mailer); unset: the main window's.
    std::function<bool()> ConfirmNewMailing;
    // Called with the mailing window before it is shown modally (tests set it up there).
    std::function<void(TfrmInvoiceMailing&)> BeforeMailingShown;

protected:
    void FormClose(TCloseAction& action) override;

private:
    QString T(const QString& text) const;
    std::unique_ptr<TQuickPeriodBinding> FPicker;
};
