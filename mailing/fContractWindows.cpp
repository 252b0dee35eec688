#include "mailing/fContractWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "mailing/fContracts.h"

void RegisterContractWindows()
{
    // "Recurring Invoices": the contract list, one at a time.
    RegisterWindowFactory(QStringLiteral("frmContracts"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmContracts(&owner); });
}
