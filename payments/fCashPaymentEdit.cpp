// TfrmCashPayment: starting a new payment, taking a stored one into edit under its lock, the save
// question before leaving a payment, Cancel, Open and the save short-cuts.
#include "payments/fCashPayment.h"

#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/fBankPayment.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

namespace {

const TLocalization& CashEditLocalization()
{
    static const TLocalization plain;
    return Localization ? *Localization : plain;
}

bool CashEditDatabaseOpen()
{
    return Data && Data->database && Data->database->Connected();
}

} // namespace

QString TfrmCashPayment::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

bool TfrmCashPayment::RightDenied(const char* right) const
{
    return frmUserLogin && frmUserLogin->UserValue(QLatin1String(right)) == QLatin1String("-");
}

void TfrmCashPayment::ReopenWorking()
{
    for (TMemTable* t : {tblPayments, tblDetails, tblWith}) {
        if (t->Active())
            t->Refresh();
        else
            t->Open();
    }
    if (tblPayments->Active())
        tblPayments->Last();
}

void TfrmCashPayment::EditModeCommands()
{
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnOK->setEnabled(true);
    btnOK->show();
    for (QToolButton* b : {btnOpen, btnPrev, btnNext, btnNew, btnEdit, btnDelete})
        b->setEnabled(false);
    btnNew->hide();
    btnSaveAndNew->show();
    btnSaveAndNew->setEnabled(true);
    lblPrepaymentLink->hide();
    RightMargin->hide();
    detailNavigation->show();
    popSaveAndNewPopup();
}

// ---- New ----

void TfrmCashPayment::btnAddNewClick()
{
    AddNewPayment();
}

void TfrmCashPayment::AddNewPayment()
{
    EditingExisting = false;
    if (RightDenied("CASHJOURNALSE")) {
        Say(T(QStringLiteral("You do not have the permission to add new document")));
        return;
    }
    if (CashPaymentList)
        CashPaymentList->ClearGridFilter();
    AskSave();
    if (!CanProceed) {
        CanProceed = true;
        return;
    }
    if (!CashEditDatabaseOpen())
        return;
    // The working header first, by the currency rule, the date shown and the period of today: a
    // failure to write it leaves the window as it was.
    TNewCashPaymentSource source;
    source.Kind = PaymentKind;
    source.LastDeskId =
        (CashPaymentKindSettings(PaymentKind).UsesEqualizationDesk ? LastUsedEqualizationID : LastUsedCashID)
            .toInt();
    source.LastCurrencyId = LastCurrencyId;
    if (tblPayments1->Active() && !tblPayments1->IsEmpty())
        source.ShownPayment =
            std::make_pair(tblPayments1->FieldByName(QStringLiteral("CASHID"))->AsInteger(),
                           tblPayments1->FieldByName(QStringLiteral("CURRENCYID"))->AsInteger());
    const TCashDeskAndCurrency desk = NewCashPaymentDesk(*Data->database, source);
    LastDate = NewPaymentDate(datDate->Date());
    TNewBankPaymentHeader header;
    header.Account.CurrencyId = desk.CurrencyId;
    header.CashId = desk.CashId;
    header.Date = LastDate;
    header.PeriodId = Data->GetPeriodIdOfDate(Now());
    StartNewBankPayment(*Data->database, header, TPaymentWindow::Cash);
    // The set-up writes the working rows too (the desk's values, the first account line): when one
    // fails the new payment is dropped, so the window is never left half in edit.
    try {
        FormState = QLatin1String(CashPaymentState::Inserting);
        NewPaymentMode = true;
        lblDatDealBeforeEdit.clear();
        lblDoEdit = QStringLiteral("EI");
        for (QString* label :
             {&LastUsedCashID, &LastUsedEqualizationID, &lblCashDebtFilter, &edtOldPaid, &edtEttemaksPaidId})
            if (label->isEmpty())
                *label = QStringLiteral("0");
        AmountBeforeEdit = 0;
        lstCashAccountCloseUp();
        btnBatch->setEnabled(false);
        btnBatch->setText(QString());
        IsNewPayment = true;

        ReopenWorking();
        const int partnerKind = modeCustomerVendor->findData(PaymentKind == 0 ? 0 : 1);
        if (partnerKind >= 0)
            modeCustomerVendor->setCurrentIndex(partnerKind);
        DebtFilterCheckBox->show();
        editmodeClick();

        PrepaymentAmount = 0;
        edtEttemaks->clear();
        edtOldPaid = QStringLiteral("0");
        edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
        edtEttemaksPaidId = QStringLiteral("0");

        FormState = QLatin1String(CashPaymentState::Inserted);
        SetEditLook();
        EditModeCommands();
        Modified = false;
        if (lstCashAccount->isEnabled() && lstCashAccount->isVisible())
            lstCashAccount->setFocus();
        ItemsLoaded = false;
        tmrToAvoidButtonDoubleClick->SetEnabled(true);
        if (DebtFilterCheckBox->isChecked()) {
            doEditMode();
            // Listing what the partner owes is no change of the new payment: untouched, it is still
            // dropped without a question.
            FormState = QLatin1String(CashPaymentState::Inserted);
            Modified = false;
        }
        RecalcTotals();
    } catch (const Exception&) {
        // A row left in edit by the failed write would be posted over the next New's rows.
        for (TDataSet* working : {static_cast<TDataSet*>(tblPayments), static_cast<TDataSet*>(tblDetails),
                                  static_cast<TDataSet*>(tblWith)})
            if (working->State() == TDataSetState::dsEdit || working->State() == TDataSetState::dsInsert)
                working->Cancel();
        doCancelChanges();
        throw;
    }
}

// ---- Edit ----

void TfrmCashPayment::btnEditClick()
{
    EditingExisting = true;
    if (RightDenied("CASHJOURNALSE")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    if (!btnEdit->isEnabled() || CurrentPaymentId() == 0 || !CashEditDatabaseOpen())
        return;
    // A payment before 2011 whose invoice or bill went to the archives stays as it is.
    if (PaymentSettlesArchivedItem(*Data->database, CurrentPaymentId(), datDate->Date())) {
        Say(T(QStringLiteral("Related document is archived, cannot edit")));
        if (tblDetails1->Active())
            tblDetails1->First();
        return;
    }
    DebtFilterCheckBox->hide();
    if (CashPaymentList)
        CashPaymentList->ClearGridFilter();
    const int id = CurrentPaymentId();
    const bool started = StartShownPaymentEdit(
        *tblPayments1, id, HeaderValue("DOCNO").toString(),
        [this, id] {
            return StartCashPaymentEdit(*Data->database, *Lock, id, UserName(), CashEditLocalization(),
                                        [this](const QString& text) { return T(text); });
        },
        [this] {
            StoredButtonsOff();
            edtSum->clear();
        },
        [this](const QString& text) { return T(text); });
    if (!started)
        return;
    LockedPaymentId = id;
    FormState = QLatin1String(CashPaymentState::Editing);
    NewPaymentMode = false;
    IsNewPayment = false;
    lblDatDealBeforeEdit = datDate->Text();
    lblDoEdit = QStringLiteral("JAH");
    const THourglass busy;
    ReopenWorking();
    editmodeClick();
    SetEditLook();
    // The partner's other open items around the payment's own lines.
    doEditMode();
    FormState = QLatin1String(CashPaymentState::Edited);
    EditModeCommands();
    AmountBeforeEdit = HeaderValue("SUMMA").toDouble();
    btnCheckBalanceClick();
    // The partner of a stored payment stays; grey unless it warns of the amount's sign.
    lookClient->SetReadOnly(true);
    if (!lookClient->property("Warning").toBool()) {
        QPalette p = lookClient->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::Base, p.color(QPalette::Button));
        lookClient->setPalette(p);
    }
    // Leaving a stored payment in edit always asks, changed or not.
    Modified = true;
    if (lstCashAccount->isEnabled() && lstCashAccount->isVisible())
        lstCashAccount->setFocus();
    ItemsLoaded = true;
    RecalcTotals();
}

// ---- Leaving a payment ----

void TfrmCashPayment::AskSave()
{
    TPaymentLeave leave;
    leave.Modified = Modified;
    leave.SaveEnabled = btnSave->isEnabled();
    leave.NewUnsaved = IsNewPayment;
    leave.Save = [this] { btnSaveClick(); };
    leave.SaveFailed = [this] { return SaveFailed; };
    leave.CurrencyRefused = [this] { return CurrencyRefusal != 3; };
    leave.Drop = [this] { doCancelChanges(); };
    leave.Translate = [this](const QString& text) { return T(text); };
    // A refused save keeps the payment in the editor.
    if (!LeavePaymentInEdit(leave))
        CanProceed = false;
}

void TfrmCashPayment::doCancelChanges()
{
    CurrencyRefusal = 3;
    IsNewPayment = false;
    // A stored payment's lock goes with its edit (only the own row: a lock taken over stays).
    Lock->Release();
    viewmodeClick();
    Modified = false;
}

void TfrmCashPayment::btnCancelClick()
{
    FormState = QLatin1String(CashPaymentState::Cancelling);
    doCancelChanges();
    edtRate->setEnabled(true);
    DebtFilterCheckBox->hide();
    LastDate = datDate->Date();
    tblPayments1AfterScroll();
    const bool any = tblPayments1->Active() && !tblPayments1->IsEmpty();
    if (any)
        doScroll();
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
    if (!any) {
        StoredButtonsOff();
        edtSum->clear();
        btnNew->show();
        btnSaveAndNew->hide();
        lblPrepaymentLink->hide();
        btnGridToView();
    }
    RightMargin->show();
    detailNavigation->hide();
    FormState = QLatin1String(CashPaymentState::Ok);
}

void TfrmCashPayment::btnOpenClick()
{
    AskSave();
    if (!CanProceed) {
        CanProceed = true;
        return;
    }
    FormState = QLatin1String(CashPaymentState::Opened);
    if (!CashPaymentList) {
        NotAvailable("The cash payment list is not available");
        return;
    }
    CashPaymentList->FocusPayment(CurrentPaymentId());
    if (TForm* list = dynamic_cast<TForm*>(CashPaymentList))
        list->Show();
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
}

// ---- Saving ----

void TfrmCashPayment::btnSaveClick()
{
    if (!btnSave->isEnabled())
        return;
    SaveFailed = true;
    SaveFailed = !(SaveCommand ? SaveCommand() : SavePaymentCommand());
}

void TfrmCashPayment::btnOKClick()
{
    btnSaveClick();
    if (!SaveFailed)
        btnAddNewClick();
}

void TfrmCashPayment::btnSaveAndNewClick()
{
    // The second click of a double click on "Save + Add New" would save the new payment just started.
    if (tmrToAvoidButtonDoubleClick->Enabled())
        return;
    btnSaveClick();
    if (!btnSave->isEnabled() && !SaveFailed)
        AddNewPayment();
}

void TfrmCashPayment::popSaveAndNewPopup()
{
    // A recurring payment or an import fills a new payment, never a stored one in edit.
    btnRecurring->setEnabled(!EditingExisting);
    btnBImport2->setEnabled(!EditingExisting);
}
