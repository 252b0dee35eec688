#pragma once
// TfrmSalesTaxGroups ("frmSalesTaxGroups", "Sales Tax Groups"), the list of sales tax groups. New and Edit
// open the group card (tax/fSalesTaxGroup.h); Delete refuses a group that an invoice uses.

#include "app/frames/fRegisterBase.h"

class TTable;

class TfrmSalesTaxGroups : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmSalesTaxGroups(QWidget* owner);
    ~TfrmSalesTaxGroups() override;

    TTable* tblSalesTaxGroups;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // Edit and Delete enabled exactly when the list has a row.
    void UpdateButtons();
    int FocusedGroupId() const;

    // The placement's file and section: "forms.ini", "sales-taxes-groups-form".
    static QString PlacementSection();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    // Restores or saves the window's placement under its own section.
    void PlacementInSection(bool save);
    bool FPlaced = false;
};
