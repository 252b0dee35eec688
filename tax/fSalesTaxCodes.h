#pragma once
// TfrmSalesTaxCodes ("frmSalesTaxCodes", "Sales Tax Codes"), the list of sales tax codes. New and Edit
// open the code card (tax/fSalesTaxCode.h); Delete refuses a code that a group or an invoice uses.

#include "app/frames/fRegisterBase.h"

class TTable;

class TfrmSalesTaxCodes : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmSalesTaxCodes(QWidget* owner);
    ~TfrmSalesTaxCodes() override;

    TTable* tblSalesTaxCodes;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // Edit and Delete enabled exactly when the list has a row.
    void UpdateButtons();
    int FocusedCodeId() const;

protected:
    void FormCreate() override;
    void FormShow() override;
};
