#include "payments/fPaymentWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "payments/fBanks.h"
#include "payments/fCash.h"

void RegisterPaymentWindows()
{
    RegisterWindowFactory(QStringLiteral("frmBanks"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBanks(&owner); });
    // The list mode is the type a new row takes, by the "Payment Types" entry used.
    RegisterWindowFactory(QStringLiteral("frmCash"),
                          [](TfrmMain& owner, int mode) -> TForm* { return new TfrmCash(&owner, mode); });
}
