#include "bankfiles/fPaymentOrderWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "bankfiles/fBankComDetails.h"

void RegisterPaymentOrderWindows()
{
    // The order editor, made once and shown again for every order.
    RegisterWindowFactory(QStringLiteral("frmBankComDetails"), [](TfrmMain& owner, int) -> TForm* {
        return frmBankComDetails ? frmBankComDetails : new TfrmBankComDetails(&owner);
    });
}
