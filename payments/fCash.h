#pragma once
// TfrmCash ("frmCash", "Payment Types"), the list of payment types. The main window's "Payment Types"
// commands pass the type a new row takes (1 cash desk, 2 invoice, 3 bill, 4 equalization payment).
// New and Edit open the payment type card (payments/fEditCash.h); Delete never takes row 1, nor a type
// a bill, invoice or payment (archived too) uses; Excel exports the grid.

#include "documents/fRegisterList.h"

class TTable;

class TfrmCash : public TRegisterList {
    Q_OBJECT
public:
    TfrmCash(QWidget* owner, int newType);
    ~TfrmCash() override;

    TTable* tblCash;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    int NewType() const { return FNewType; }
    // The focused type's ID (0 when the list is empty).
    int FocusedCashId() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;

private:
    // Refused while a cash payment is being created or edited.
    bool CashPaymentIdle() const;
    int FNewType;
};
