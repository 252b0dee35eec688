#pragma once
// TfrmBanks ("frmBanks", "Bank Accounts"), the list of the company's own bank accounts. New and Edit
// open the bank card (payments/fEditBanks.h); Delete never takes row 1, nor an account a payment
// (archived too) or a customer uses; Excel exports the grid.

#include "documents/fRegisterList.h"

class TTable;

class TfrmBanks : public TRegisterList {
    Q_OBJECT
public:
    explicit TfrmBanks(QWidget* owner = nullptr);
    ~TfrmBanks() override;

    TTable* tblBanks;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused account's ID (0 when the list is empty).
    int FocusedBankId() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
};
