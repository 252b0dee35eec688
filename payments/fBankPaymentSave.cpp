// The bank payment window's part of Save and Delete (the window base runs both over the books' save
// and deletion, payments/uPaymentSave.h, uPaymentDelete.h): what the save reads of the bank window.
#include "payments/fBankPayment.h"

#include "app/uData.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/uPaymentSave.h"
// payment orders
#include "payments/uPaymentImport.h"
// end payment orders
#include "platform/db/uDatabase.h"

#include <QLineEdit>

TPaymentSavePlace TfrmBankPayment::SavePlace() const
{
    return TPaymentSavePlace();
}

const char* TfrmBankPayment::JournalRight() const
{
    return "BANKJOURNALSE";
}

bool TfrmBankPayment::PrepareSave(TPaymentSaveContext& context)
{
    // The prepayment's own check says why it refuses.
    if (!edtEttemaksSumValidate())
        return false;
    TDatabase& db = *Data->database;
    const int bankId = HeaderValue("BANKID").toInt();
    if (bankId != 0) {
        LastUsedCurrency =
            db.ExecuteScalar(QStringLiteral("select CURRENCYID from BANK where ID = ?"), {bankId}).toInt();
        lastusedbankid = QString::number(bankId);
    }
    // What the posting reads of the window: the partner kind, the edit start date, the base currency
    // and the localization (a plain one where the program made none).
    const TPaymentPostingContext posting = PaymentPostingContext();
    context.PaymentId = NewPaymentMode ? 0 : LockedPaymentId;
    context.PartnerKind = posting.PartnerKind;
    context.Prepayment = TypedPrepayment();
    context.Country = posting.Country;
    context.EuroDate = posting.EuroDate;
    context.PreEuroBase = context.EuroDate > 0 ? Data->GetBaseCurrencyId(context.EuroDate - 1) : 0;
    context.BaseCurrencyId = posting.BaseCurrencyId;
    context.EditStartDate = posting.EditStartDate;
    context.Localization = posting.Localization;
    return true;
}

TPaymentSaveResult TfrmBankPayment::RunSave(TDatabase& db, const TPaymentSaveContext& context)
{
    // payment orders
    // An imported order is deleted in the save's own unit.
    const TPaymentSaveResult result = ImportingOrderId != 0 && NewPaymentMode
                                          ? SaveImportedPayment(db, ImportingOrderId, context)
                                          : SavePayment(db, context);
    // end payment orders
    // Only the last refusal tells whether leaving drops the payment for its currency.
    CurrencyRefused = result.CurrencyRefused;
    return result;
}

void TfrmBankPayment::OpenLineSplit(bool projects)
{
    if (isVisible())
        SplitCellClick(projects);
}
