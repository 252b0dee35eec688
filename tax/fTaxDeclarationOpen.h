#pragma once
// TfrmTaxDeclarationOpen ("Tax Declarations"): the list of saved declarations over the declaration
// window's own view; the row selected here is the declaration that window shows. "Edit", Enter and a
// double click close the list.

#include "platform/ui/uForm.h"

class QToolButton;
class TDBGrid;
class TfrmTaxDeclaration;

class TfrmTaxDeclarationOpen : public TForm {
    Q_OBJECT
public:
    explicit TfrmTaxDeclarationOpen(TfrmTaxDeclaration& declaration);

    TDBGrid* cxDeclarations;
    QToolButton* btnEdit;
    QToolButton* btnRefresh;

    void btnEditClick();
    void btnRefreshClick();
    // A changed selection: the declaration window follows (its lines, Previous/Next, batch caption).
    void SelectionChanged();

private:
    TfrmTaxDeclaration& FDeclaration;
    bool FRefreshing = false;
};
