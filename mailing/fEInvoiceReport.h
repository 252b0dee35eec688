#pragma once
// TfrmEInvoiceReport ("Summary file of E-Invoices"): a period and a bank account choose the invoices
// of the batch e-invoice file (SelectEInvoiceBatch); Preview shows them in TfrmEInvoicesPreview.

#include "platform/ui/uForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;
struct TEInvoiceBatch;

class TfrmEInvoiceReport : public TForm {
    Q_OBJECT
public:
    explicit TfrmEInvoiceReport(QWidget* owner = nullptr);

    QDateEdit* datFrom;
    QDateEdit* datTo;
    QComboBox* lstBankAccount; // active banks, the id as data
    QPushButton* btnOK;
    QPushButton* btnClose;
    // The customer card of a customer without an e-invoice bank; unset: only the warning.
    std::function<void(int customerId)> OpenCustomerCard;
    // The preview of a selection; unset: TfrmEInvoicesPreview shown modally.
    std::function<void(const TEInvoiceBatch& batch, const QString& periodText)> ShowPreview;

    void FillBanks();
    void btnOKClick();

private:
    QString T(const QString& text) const;
};
