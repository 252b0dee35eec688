#pragma once
// TfrmCustomers ("frmCustomers", "Customers"), the customer list: the customers (relation type 0 or
// 2, and the "no partner" row 1) with their accounts, addresses, terms and discounts; New and Edit open
// the customer card (documents/sales/fCustomer.h), Delete goes through the code-list delete and never
// takes row 1, Excel exports the grid. The payment-card columns of the table are never shown.

#include "documents/sales/uCustomers.h"
#include "documents/fRegisterList.h"

class TTable;

class TfrmCustomers : public TRegisterList {
    Q_OBJECT
public:
    explicit TfrmCustomers(QWidget* owner = nullptr);
    ~TfrmCustomers() override;

    TTable* tblCustomers;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused customer's AutoInc (0 when the list is empty).
    int FocusedCustomerId() const;
    // The rows read again (and the shared customer view), the customer id focused.
    void ShowCustomer(int id);

protected:
    void FormCreate() override;
    void FormShow() override;
};

// The defaults of a new customer: relation type 0, the default receivable and prepayment accounts,
// today's base currency and the home country.
TCustomerValues NewCustomerValues();
