#pragma once
// TfrmTaxDeclarationOpen ("Tax Declarations"): the list of saved declarations over the declaration
// window's own view; the row selected here is the declaration that window shows. "Edit", Enter and a
// double click close the list; "Excel", "Refresh" and "Help" (F1) as in every register list. A
// declaration whose closing entry needs a look ("redbatch" "X") is painted red. The list lives as
// long as the declaration window: closing hides it, keeping its grid layout in "grid_opentax.ini".

#include "app/frames/fRegisterBase.h"

class QPushButton;
class TfrmTaxDeclaration;

class TfrmTaxDeclarationOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmTaxDeclarationOpen(TfrmTaxDeclaration& declaration);

    TDBGrid* cxDeclarations; // the register's grid
    QPushButton* btnRefresh;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    // A changed selection: the declaration window follows (its lines, Previous/Next, batch caption).
    void SelectionChanged();

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    TfrmTaxDeclaration& FDeclaration;
    bool FRefreshing = false;
};
