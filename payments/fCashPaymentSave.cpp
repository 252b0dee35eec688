// The cash payment window's Save, Delete and transaction button over the books' save, deletion and
// the shared transaction printout (payments/uPaymentSave.h, uPaymentDelete.h, fPaymentCommands.h).
#include "payments/fCashPayment.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "ledger/fJournalPrint.h"
#include "payments/fPaymentCommands.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

const TLocalization& CashSaveLocalization()
{
    static const TLocalization plain;
    return Localization ? *Localization : plain;
}

TDateTime CashSaveDate(const QString& sqlDate)
{
    const QDate d = QDate::fromString(sqlDate.left(10), Qt::ISODate);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

} // namespace

bool TfrmCashPayment::SavePaymentCommand()
{
    if (!Data || !Data->database || !Editing())
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    // The editors' pending values first.
    View1->PostEditor();
    View2->PostEditor();
    for (TMemTable* t : {tblPayments, tblDetails, tblWith})
        if (t->Active())
            t->CheckBrowseMode();
    SaveFailed = false;
    // The desk is remembered for the next new payment of the kind, refused or not.
    const int deskId = HeaderValue("CASHID").toInt();
    if (deskId != 0) {
        const QVariant currency =
            db.ExecuteScalar(QStringLiteral("select CURRENCYID from CASH where ID = ?"), {deskId});
        if (!currency.isNull()) {
            (CashPaymentKindSettings(PaymentKind).UsesEqualizationDesk ? LastUsedEqualizationID
                                                                       : LastUsedCashID) =
                QString::number(deskId);
            LastCurrencyId = currency.toInt();
        }
    }
    const TLocalization& localization = CashSaveLocalization();
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    TPaymentSaveContext context;
    context.Place = CashPaymentSavePlace(PaymentKind);
    context.PaymentId = IsNewPayment ? 0 : LockedPaymentId;
    context.User = UserName();
    context.PartnerKind = modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0;
    context.PartnerName = edtCustomerName->text();
    context.PrepaymentCaption = edtEttemaks->text();
    context.Prepayment = BankPaymentStrToSum(edtEttemaksSum->text()).value_or(0);
    context.AmountEnabled = edtSum->isEnabled();
    context.Country = localization.CountryCode();
    context.EuroDate = localization.EuroDate;
    context.PreEuroBase = context.EuroDate > 0 ? Data->GetBaseCurrencyId(context.EuroDate - 1) : 0;
    context.BaseCurrencyId = Data->GetBaseCurrencyId(date);
    context.EditStartDate =
        lblDatDealBeforeEdit.isEmpty() ? 0 : CashSaveDate(TData::DateTextToSql(lblDatDealBeforeEdit));
    context.Localization = &localization;
    context.DeletedSplitLines = DeletedSplitLines;
    context.Translate = [this](const QString& text) { return T(text); };

    const QString stateBefore = FormState;
    FormState = QLatin1String(CashPaymentState::SavingState);
    Saving = true;
    const TPaymentSaveResult result = SavePayment(db, context);
    Saving = false;

    if (!result.Saved) {
        // Every refusal is a failed save: the edit stays open with the user's input.
        FormState = stateBefore;
        CanProceed = false;
        SaveFailed = true;
        if (result.CurrencyRefused)
            CurrencyRefusal = 2;
        ReopenWorking();
        if (!result.Message.isEmpty())
            Say(result.Message);
        if (result.ItemGone)
            doEditMode(); // the open items as they are now
        if (result.LineKey != 0)
            tblWith->Locate(QStringLiteral("ID"), result.LineKey);
        if (result.ItemKey != 0)
            tblDetails->Locate(QStringLiteral("ID"), result.ItemKey);
        if (result.Split != TPaymentSplitDialog::None && LineSplitDialog)
            LineSplitDialog(result.Split == TPaymentSplitDialog::Projects);
        RecalcTotals();
        return false;
    }

    // Stored: the lock row went with the save (only its keep-alive timer is left), the list read
    // again, the stored payment shown in view mode.
    DeletedSplitLines.clear();
    Modified = false;
    CurrencyRefusal = 3;
    IsNewPayment = false;
    NewPaymentMode = false;
    EditingExisting = false;
    try {
        Lock->Release();
    } catch (const Exception& e) {
        qWarning().noquote() << "The cash payment's edit lock was not released:" << e.Message();
    }
    LockedPaymentId = 0;
    if (!result.Info.isEmpty())
        Say(result.Info);
    FormState = QLatin1String(CashPaymentState::Opened);
    CanProceed = true;
    tblPayments1->Refresh();
    if (CashPaymentList) {
        CashPaymentList->RefreshRows();
        CashPaymentList->FocusPayment(result.PaymentId);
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

void TfrmCashPayment::btnDeleteClick()
{
    if (!Data || !Data->database || CurrentPaymentId() == 0)
        return;
    const THourglass busy;
    TPaymentDeleteRequest request;
    request.Place = CashPaymentSavePlace(PaymentKind);
    request.PaymentId = CurrentPaymentId();
    request.Number = HeaderValue("DOCNO").toString();
    request.Clock = Lock->Locks.Clock;
    request.Translate = [this](const QString& text) { return T(text); };
    const QString stateBefore = FormState;
    const TPaymentDeleteResult result =
        RunPaymentDeleteCommand(*Data->database, request, "CASHJOURNALSE",
                                [this] { FormState = QLatin1String(CashPaymentState::Deleting); });
    if (result.Outcome == TPaymentDeleteOutcome::Refused) {
        FormState = stateBefore;
        Say(result.Message);
        return;
    }
    if (result.Outcome == TPaymentDeleteOutcome::Declined)
        FormState = stateBefore;
    else
        Modified = false;
    // The list and the window follow the stored payments: the payment the list moves to is shown.
    const int shown = CurrentPaymentId();
    tblPayments1->Refresh();
    if (CashPaymentList)
        CashPaymentList->RefreshRows();
    const int next = result.Outcome == TPaymentDeleteOutcome::Declined ? shown
                     : CashPaymentList                                 ? CashPaymentList->FocusedPaymentId()
                                                                       : 0;
    if (next != 0)
        LocatePayment(next);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOK->setEnabled(false);
    btnOK->hide();
    if (tblPayments1->Active() && !tblPayments1->IsEmpty()) {
        doScroll();
    } else {
        StoredButtonsOff();
        edtSum->clear();
    }
    const bool several = tblPayments1->Active() && tblPayments1->RecordCount() > 1;
    btnOpen->setEnabled(several);
    SetPrevNext();
    if (!several) {
        btnPrev->setEnabled(false);
        btnNext->setEnabled(false);
    }
    if (result.Outcome == TPaymentDeleteOutcome::Gone)
        Say(result.Message);
}

void TfrmCashPayment::btnBatchClick()
{
    btnBatchPrint(TJournalPrintAction::Preview);
}

void TfrmCashPayment::btnBatchPrint(TJournalPrintAction action)
{
    PrintShownPaymentBatch(*this, "C", action);
}

void TfrmCashPayment::WirePaymentPosting()
{
    // The button previews the transaction; its drop-down prints it or saves it as a JPG or PDF.
    auto* menu = new QMenu(btnBatch);
    const auto item = [this, menu](const char* name, const char* text, TJournalPrintAction action) {
        QAction* a = menu->addAction(T(QLatin1String(text)));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, action] { btnBatchPrint(action); });
    };
    item("dxBarButton5", "Print", TJournalPrintAction::PrintNow);
    item("dxBarButton6", "Save As JPG", TJournalPrintAction::Jpeg);
    item("dxBarButton7", "Save As PDF", TJournalPrintAction::Pdf);
    btnBatch->setMenu(menu);
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
}
