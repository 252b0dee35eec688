#pragma once
// TfrmCustomer ("frmCustomer"), the customer card: the modal dialog through which a customer is added
// or changed, from the customer list, the invoice's partner caption and the quick-add of the customer
// look-ups. Its checks and write are the books' (documents/sales/uCustomers.h); nothing reaches
// CONTACTS before Save, Cancel leaves it untouched. The links it opens are limited to mailto, http(s)
// sites and callto with a dialable number.

#include "documents/fPartnerCard.h"
#include "documents/sales/uCustomers.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TMemTable;

class TfrmCustomer : public TPartnerCard {
    Q_OBJECT
public:
    explicit TfrmCustomer(QWidget* owner = nullptr);
    ~TfrmCustomer() override;

    QComboBox *lstInvoiceForm, *lstBank, *edtAleType;
    QLabel* lblAleRate;
    QLineEdit* edtAleRate;
    QCheckBox* chkShowDebt;

    bool FocusEmail = false;
    bool FocusBank = false;

    // Fills the editors from the values (the working row) before the card is shown.
    void LoadValues(const TCustomerValues& values, bool add);
    // The editors as Save writes them.
    TCustomerValues Values() const;
    // Whether the invoice layout choice is coloured for a layout file not found.
    bool InvoiceFormMissing() const { return FFormMissing; }
    const QList<TInvoiceFormItem>& InvoiceForms() const { return FForms; }

    void btnOKClick() override;
    void edtAleTypeChange();
    // Field validations: the texts as the fields take them.
    void edtDeadlineValidate();
    void edtAleRateValidate();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void FillLookups();
    TCustomerValues FLoaded;
    QList<TInvoiceFormItem> FForms;
    bool FFormMissing = false;
};

// The customer's working row of a card (MEMCUSTOMER_, shaped like CONTACTS) as the card's values.
TCustomerValues CustomerValuesOfRow(TMemTable& row);

// Opens the card modally by the callers' protocol (add: the values are the new customer's defaults;
// edit: the customer's row); the saved customer's AutoInc, nothing when cancelled or refused by the
// user's rights. The list of customers and the invoice list's partner names are read again after a
// save.
std::optional<int> OpenCustomerCard(const TCustomerValues& values, bool add, bool focusEmail = false,
                                    bool focusBank = false);

// Whether the user may change customers (the "CUSTOMERS" right); false with the refusal shown.
bool MayChangeCustomers();
