#pragma once
// TfrmTaxes ("frmTaxes", "Taxes"), the list of VAT rates. New and Edit open the rate card
// (tax/fEditTaxes.h); Delete refuses a rate that items or documents (archived too) use; Excel exports
// the grid.

#include "app/frames/fRegisterBase.h"

class TTable;

class TfrmTaxes : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmTaxes(QWidget* owner);
    ~TfrmTaxes() override;

    TTable* tblTaxes;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused rate's ID (0 when the list is empty).
    int FocusedTaxId() const;
    // The uses of a rate as the list reads them (tax/uTaxes.h GetTaxUsage).
    int GetTaxUsage(int taxId) const;

protected:
    void FormCreate() override;
    void FormActivate() override;
};
