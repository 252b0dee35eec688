#pragma once
// TfrmVendors ("frmVendors"), the list of vendors or of tax accounts, by the main window's mode
// (TaxAccountsMode, set by the "Vendors" and "Tax Accounts" commands and followed on each
// activation). New and Edit open the vendor card (documents/purchases/fVendor.h), Delete goes
// through the code-list delete and never takes row 1, Excel exports the grid.

#include "documents/purchases/uVendors.h"
#include "documents/fRegisterList.h"

class TTable;

class TfrmVendors : public TRegisterList {
    Q_OBJECT
public:
    explicit TfrmVendors(QWidget* owner = nullptr);
    ~TfrmVendors() override;

    TTable* tblVendors;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // Whether the list shows tax accounts (the main window's mode at the last activation).
    bool TaxAccounts() const { return FTaxAccounts; }
    // The focused partner's AutoInc (0 when the list is empty).
    int FocusedVendorId() const;
    // Takes the main window's mode: caption and rows.
    void ApplyMode();
    // Each activation follows the main window's mode.
    void FormActivate() override;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void ShowVendor(int id);
    bool FTaxAccounts = false;
};

// The defaults of a new vendor (a tax account with taxAccount): relation type 1, the default
// purchase and prepayment accounts, today's base currency and the home country.
TVendorValues NewVendorValues(bool taxAccount);
