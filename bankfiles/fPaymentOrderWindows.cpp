#include "bankfiles/fPaymentOrderWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "bankfiles/fBankCom.h"
#include "bankfiles/fBankComDetails.h"
#include "payments/fChooseBpayment.h"

void RegisterPaymentOrderWindows()
{
    // The order editor, made once and shown again for every order.
    RegisterWindowFactory(QStringLiteral("frmBankComDetails"), [](TfrmMain& owner, int) -> TForm* {
        return frmBankComDetails ? frmBankComDetails : new TfrmBankComDetails(&owner);
    });
    // The list: at most one, the command brings an open one to the front.
    // An order opened from elsewhere (the linked documents) is shown once the list is.
    RegisterWindowFactory(QStringLiteral("frmBankCom"), [](TfrmMain& owner, int) -> TForm* {
        auto* list = new TfrmBankCom(&owner);
        list->BankComOpenId = PaymentOrderToOpen;
        return list;
    });
    // A vendor added from the strip of the editor's payee list becomes the order's payee. The parts
    // are joined in the order of their names, so this one wraps the bank payment's
    // ("bankPaymentQuickAdd"), whose strip it shares, and is asked first.
    RegisterMainWindowPart(QStringLiteral("paymentOrderQuickAdd"),
                           [](TfrmMain& main) { ChainPaymentOrderQuickAdd(main.QuickAddHooks); });
}
