// TfrmCashPayment: starting a new payment, taking a stored one into edit under its lock, Open and
// the save short-cuts.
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
    return PaymentWindowLocalization();
}

bool CashEditDatabaseOpen()
{
    return Data && Data->database && Data->database->Connected();
}

} // namespace

void TfrmCashPayment::ReopenWorking()
{
    TfrmPaymentWindow::ReopenWorking();
    if (tblPayments->Active())
        tblPayments->Last();
}

void TfrmCashPayment::EditModeCommands()
{
    EditModeButtons();
    btnOK->show();
    btnSaveAndNew->setEnabled(true);
    RightMargin->hide();
    detailNavigation->show();
    popSaveAndNewPopup();
}

// ---- New ----

void TfrmCashPayment::AddNewPayment()
{
    if (!MayStartNew())
        return;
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
             {&LastUsedCashID, &LastUsedEqualizationID, &lblDebtFilter, &edtOldPaid, &edtEttemaksPaidId})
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

        ClearPrepayment();

        FormState = QLatin1String(CashPaymentState::Inserted);
        SetEditLook();
        EditModeCommands();
        Modified = false;
        if (lstCashAccount->isEnabled() && lstCashAccount->isVisible())
            lstCashAccount->setFocus();
        ItemsLoaded = false;
        tmrToAvoidButtonDoubleClick->SetEnabled(true);
        ListDebtsOfNew();
    } catch (const Exception&) {
        // A row left in edit by the failed write goes with the payment (not posted over the next
        // New's rows).
        doCancelChanges();
        throw;
    }
}

// ---- Edit ----

void TfrmCashPayment::btnEditClick()
{
    const bool started = StartStoredEdit("CASHJOURNALSE", [this] {
        return StartCashPaymentEdit(*Data->database, *Lock, CurrentPaymentId(), UserName(),
                                    CashEditLocalization(), [this](const QString& text) { return T(text); });
    });
    if (!started)
        return;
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

// ---- Saving ----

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

bool TfrmCashPayment::ShowPaymentList()
{
    if (!CashPaymentList) {
        NotAvailable("The cash payment list is not available");
        return false;
    }
    CashPaymentList->FocusPayment(CurrentPaymentId());
    if (TForm* list = dynamic_cast<TForm*>(CashPaymentList))
        list->Show();
    return true;
}

void TfrmCashPayment::popSaveAndNewPopup()
{
    // A recurring payment or an import fills a new payment, never a stored one in edit.
    btnRecurring->setEnabled(!EditingExisting);
    btnBImport2->setEnabled(!EditingExisting);
}
