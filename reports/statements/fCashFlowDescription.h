#pragma once
// The cash-flow layout's list and its line editor: the statement layout windows over layout 2, with
// the accounts tied through their cash-flow line and the reserved lines " RAHA", "EI" and "PUUDUB"
// kept from the editor. The list stores its columns in "grid_bdescription.ini" when it closes (the
// balance sheet list's file) and restores none; the editor of a new line keeps its placement in
// "forms2.ini" under "CashFlowDescription", the editor of an existing line none.

#include "reports/statements/fBilansiKirjeldus.h"

class TfrmCashFlowDescription : public TfrmBilansiKirjeldus {
    Q_OBJECT
public:
    // privateFolder: the user's settings folder, ending with a separator; empty keeps nothing.
    TfrmCashFlowDescription(QWidget* owner, TDatabase& db, const QString& privateFolder = {});

    const QString PrivateFolder;

protected:
    void FormClose(TCloseAction& action) override;
    void ShowEditor(TfrmBilansikirjeldus_detail& editor) override;
};
