// The bank payment window's Save and Delete commands over the books' save and deletion
// (payments/uPaymentSave.h, uPaymentDelete.h).
#include "payments/fBankPayment.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fPaymentCommands.h"
#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"
// payment orders
#include "payments/uPaymentImport.h"
// end payment orders
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QToolButton>

bool TfrmBankPayment::SavePaymentCommand()
{
    if (!Data || !Data->database || !Editing())
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    // The editors' pending values first.
    View1->PostEditor();
    View2->PostEditor();
    for (TMemTable* t : {tblTempPayments, tblTempDetails, tblTempWith})
        if (t->Active())
            t->CheckBrowseMode();
    SaveFailed = false;
    // The prepayment's own check says why it refuses.
    if (!edtEttemaksSumValidate()) {
        SaveOk = false;
        SaveFailed = true;
        return false;
    }
    const int bankId = HeaderValue("BANKID").toInt();
    if (bankId != 0) {
        LastUsedCurrency =
            db.ExecuteScalar(QStringLiteral("select CURRENCYID from BANK where ID = ?"), {bankId}).toInt();
        lastusedbankid = QString::number(bankId);
    }
    // What the posting reads of the window: the partner kind, the edit start date, the base currency
    // and the localization (a plain one where the program made none).
    const TPaymentPostingContext posting = PaymentPostingContext();
    TPaymentSaveContext context;
    context.PaymentId = IsNewPayment ? 0 : LockedPaymentId;
    context.User = UserName();
    context.PartnerKind = posting.PartnerKind;
    // The field shows the partner's code: the books read the name from the register.
    context.PrepaymentCaption = edtEttemaks->text();
    context.Prepayment = StrToSum(edtEttemaksSum->text());
    context.AmountEnabled = edtSum->isEnabled();
    context.Country = posting.Country;
    context.EuroDate = posting.EuroDate;
    context.PreEuroBase = context.EuroDate > 0 ? Data->GetBaseCurrencyId(context.EuroDate - 1) : 0;
    context.BaseCurrencyId = posting.BaseCurrencyId;
    context.EditStartDate = posting.EditStartDate;
    context.Localization = posting.Localization;
    context.DeletedSplitLines = DeletedSplitLines;
    context.Translate = [this](const QString& text) { return T(text); };

    const QString stateBefore = CurrentState;
    CurrentState = QLatin1String(BankPaymentState::SavingState);
    Saving = true;
    // payment orders
    // An imported order is deleted in the save's own unit.
    const TPaymentSaveResult result = ImportingOrderId != 0 && IsNewPayment
                                          ? SaveImportedPayment(db, ImportingOrderId, context)
                                          : SavePayment(db, context);
    // end payment orders
    Saving = false;

    if (!result.Saved) {
        // Every refusal is a failed save: the edit stays open with the user's input.
        CurrentState = stateBefore;
        SaveOk = false;
        SaveFailed = true;
        CurrencyRefused = result.CurrencyRefused;
        ReopenWorking();
        if (!result.Message.isEmpty())
            Say(result.Message);
        if (result.ItemGone)
            doEditMode(); // the open items as they are now
        if (result.LineKey != 0)
            tblTempWith->Locate(QStringLiteral("AUTOINC"), result.LineKey);
        if (result.ItemKey != 0)
            tblTempDetails->Locate(QStringLiteral("ID"), result.ItemKey);
        if (result.Split != TPaymentSplitDialog::None && isVisible())
            SplitCellClick(result.Split == TPaymentSplitDialog::Projects);
        doCalcTotals();
        return false;
    }

    // Stored: the lock released, the list read again, the stored payment shown in view mode.
    const bool wasNew = result.NewPayment;
    DeletedSplitLines.clear();
    Modified = false;
    NewUnsaved = false;
    CurrencyRefused = false;
    IsNewPayment = false;
    try {
        ReleaseLock();
    } catch (const Exception& e) {
        // The save removed the lock row; only the keep-alive timer had to stop.
        qWarning().noquote() << "The payment's edit lock was not released:" << e.Message();
    }
    LockedPaymentId = 0;
    LockTag = QLatin1String(LockKind::Bank);
    CurrentState = QLatin1String(BankPaymentState::Opened);
    SaveOk = true;
    tblPayments1->Refresh();
    if (frmBankPaymentOpen) {
        if (wasNew)
            frmBankPaymentOpen->ReadRows();
        frmBankPaymentOpen->FocusPayment(result.PaymentId);
    }
    viewmodeClick();
    LocatePayment(result.PaymentId);
    doScroll();
    btnNew->show();
    btnSaveAndNew->hide();
    detailNavigation->hide();
    RightMargin->show();
    SetPrevNext();
    datDate->setEnabled(false);
    return true;
}

void TfrmBankPayment::btnDeleteClick()
{
    if (!Data || !Data->database || CurrentPaymentId() == 0)
        return;
    const THourglass busy;
    TPaymentDeleteRequest request;
    request.PaymentId = CurrentPaymentId();
    request.Number = HeaderValue("DOCNO").toString();
    request.Clock = Lock->Locks.Clock;
    request.Translate = [this](const QString& text) { return T(text); };
    const QString stateBefore = CurrentState;
    const TPaymentDeleteResult result =
        RunPaymentDeleteCommand(*Data->database, request, "BANKJOURNALSE",
                                [this] { CurrentState = QLatin1String(BankPaymentState::Deleting); });
    if (result.Outcome == TPaymentDeleteOutcome::Refused) {
        CurrentState = stateBefore;
        Say(result.Message);
        return;
    }
    if (result.Outcome == TPaymentDeleteOutcome::Declined)
        CurrentState = stateBefore;
    else
        Modified = false;
    // The list and the window follow the stored payments.
    const int shown = CurrentPaymentId();
    tblPayments1->Refresh();
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ReadRows();
    if (result.Outcome == TPaymentDeleteOutcome::Declined)
        LocatePayment(shown);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOK->hide();
    if (!tblPayments1->IsEmpty()) {
        doScroll();
    } else {
        StoredButtonsOff();
        edtSum->clear();
        edtErinevus->setText(FormatFloat(QLatin1String(BankPaymentTotalFormat), 0));
        edtTotal->clear();
    }
    const bool several = tblPayments1->RecordCount() > 1;
    btnOpen->setEnabled(several);
    SetPrevNext();
    if (!several) {
        btnPrev->setEnabled(false);
        btnNext->setEnabled(false);
    }
    if (result.Outcome == TPaymentDeleteOutcome::Gone)
        Say(result.Message);
}
