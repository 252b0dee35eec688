#pragma once
// TfrmInvoiceMailingReport, "Mailing / Printing Invoices": the period, the output (e-mail or printer)
// and whether only invoices made from contracts count; "Preview" opens the mailing window.

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class TfrmInvoiceMailing;

class TfrmInvoiceMailingReport : public TForm {
    Q_OBJECT
public:
    explicit TfrmInvoiceMailingReport(QWidget* owner = nullptr);

    QDateEdit* datFrom;
    QDateEdit* datTo;
    QComboBox* edtOutput; // 0 "Email", 1 "Printer"
    QCheckBox* chkContractsOnly;
    QPushButton* btnOK;
    QPushButton* btnClose;

    void SetPeriod(TDateTime from, TDateTime to);
    void btnOKClick();
    // Whether a new mailing may start (the main window asks the mailer); unset: the main window's.
    std::function<bool()> ConfirmNewMailing;
    // Called with the mailing window before it is shown modally (tests set it up there).
    std::function<void(TfrmInvoiceMailing&)> BeforeMailingShown;

private:
    QString T(const QString& text) const;
};
