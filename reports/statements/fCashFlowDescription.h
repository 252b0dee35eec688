#pragma once
// The cash-flow layout's list and its line editor: the statement layout windows over layout 2, with
// the accounts tied through their cash-flow line and the reserved lines " RAHA", "EI" and "PUUDUB"
// kept from the editor.

#include "reports/statements/fBilansiKirjeldus.h"

class TfrmCashFlowDescription : public TfrmBilansiKirjeldus {
    Q_OBJECT
public:
    TfrmCashFlowDescription(QWidget* owner, TDatabase& db);
};
