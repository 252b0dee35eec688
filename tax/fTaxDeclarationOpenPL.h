#pragma once
// TfrmTaxDeclarationOpenPL ("Tax Declarations"): the list of the Polish declarations over the
// declaration window's own memory table, latest period first; the row focused here is the declaration
// that window shows. "Edit", Enter and a double click close the list; "Excel", "Refresh" and "Help"
// (F1, topic 16). A declaration whose closing batch showed a difference ("redbatch" "X") is painted
// red. The list lives as long as the declaration window: closing hides it, keeping its grid layout in
// "grid_opentax.ini".

#include "app/frames/fRegisterBase.h"

class QPushButton;
class TfrmTaxDeclarationPL;

class TfrmTaxDeclarationOpenPL : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmTaxDeclarationOpenPL(TfrmTaxDeclarationPL& declaration);

    TDBGrid* OpenGrid;
    QPushButton* btnRefresh;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    // Re-reads the stored declarations' totals and batches into the grid (not while one is edited).
    void btnRefreshClick();
    // The focused row moved: the declaration window follows (captions, colours, batch caption).
    void OpenGridFocusedRecordChanged();
    // Previous and Next of the declaration window: off on the grid's first and last row.
    void Button1Click();
    // The background of a row: light red for "X" (pure red while focused); invalid for the default.
    static QColor RowColour(const QString& redBatch, bool focused);

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    TfrmTaxDeclarationPL& FDeclaration;
};
