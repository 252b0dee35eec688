#pragma once
// TfrmEInvoiceReport ("Summary file of E-Invoices"): a period (with the quick-period picker of the
// report windows) and a bank account choose the invoices of the batch e-invoice file
// (SelectEInvoiceBatch); Preview shows them in TfrmEInvoicesPreview.

#include "platform/ui/uForm.h"

#include <functional>
#include <memory>

class QComboBox;
class TDBDateEdit;
class TQuickPeriod;
class TQuickPeriodBinding;
class QPushButton;
struct TEInvoiceBatch;

class TfrmEInvoiceReport : public TForm {
    Q_OBJECT
public:
    explicit TfrmEInvoiceReport(QWidget* owner = nullptr);
    ~TfrmEInvoiceReport() override;

    QComboBox* cbQuickPeriod;
    TDBDateEdit* datFrom;
    TDBDateEdit* datTo;
    std::unique_ptr<TQuickPeriod> QuickPeriod;
    QComboBox* lstBankAccount; // active banks, the id as data
    QPushButton* btnOK;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    // The customer card of a customer without an e-invoice bank; unset: only the warning.
    std::function<void(int customerId)> OpenCustomerCard;
    // The preview of a selection; unset: TfrmEInvoicesPreview shown modally.
    std::function<void(const TEInvoiceBatch& batch, const QString& periodText)> ShowPreview;

    void FillBanks();
    // A preset chosen in the picker: fills both dates.
    void cbQuickPeriodChange();
    void btnOKClick();

private:
    QString T(const QString& text) const;
    std::unique_ptr<TQuickPeriodBinding> FPicker;
};
