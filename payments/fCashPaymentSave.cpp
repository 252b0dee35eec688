// The cash payment window's part of Save and Delete (the window base runs both over the books' save
// and deletion, payments/uPaymentSave.h, uPaymentDelete.h) and its transaction button over the
// shared transaction printout (fPaymentCommands.h).
#include "payments/fCashPayment.h"

#include "app/fMain.h"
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
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

const char* const NoCashAccountsText =
    "There is no cash account to pay from yet. Cash accounts are payment types, added under Payment Types. "
    "Open Payment Types now?";

const TLocalization& CashSaveLocalization()
{
    return PaymentWindowLocalization();
}

// Reads only the first ten characters as yyyy-MM-dd, so a time after them is ignored. Text that is
// not a valid date gives 0.
TDateTime CashSaveDate(const QString& sqlDate)
{
    const QDate d = QDate::fromString(sqlDate.left(10), Qt::ISODate);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

} // namespace

TPaymentSavePlace TfrmCashPayment::SavePlace() const
{
    return CashPaymentSavePlace(PaymentKind);
}

const char* TfrmCashPayment::JournalRight() const
{
    return "CASHJOURNALSE";
}

// Collects the window's state into the context that SavePayment receives through RunSave. Data and
// its database must exist here. It returns true in every case, so it never stops a save itself.
bool TfrmCashPayment::PrepareSave(TPaymentSaveContext& context)
{
    TDatabase& db = *Data->database;
    // The desk is remembered for the next new payment of the kind, refused or not.
    const int deskId = HeaderValue("CASHID").toInt();
    // Desk id 0, or a desk whose currency comes back null, leaves the remembered desk and currency
    // as they were.
    if (deskId != 0) {
        const QVariant currency =
            db.ExecuteScalar(QStringLiteral("select CURRENCYID from CASH where ID = ?"), {deskId});
        if (!currency.isNull()) {
            (CashPaymentKindSettings(PaymentKind).UsesEqualizationDesk ? LastUsedEqualizationID
                                                                       : LastUsedCashID) =
                QString::number(deskId);
            // The conditional above picks which member is assigned, so equalization desks and cash
            // desks are remembered apart. This currency is shared: the last desk of either sort
            // sets it.
            LastCurrencyId = currency.toInt();
        }
    }
    const TLocalization& localization = CashSaveLocalization();
    // An empty date box falls back to today, which here affects only the choice of base currency.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    context.Place = SavePlace();
    // Id 0 stands for a payment not stored yet; a stored one is saved under the id held in
    // LockedPaymentId.
    context.PaymentId = IsNewPayment ? 0 : LockedPaymentId;
    context.PartnerKind = modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0;
    context.PartnerName = edtCustomerName->text();
    context.Prepayment = TypedPrepayment();
    context.Country = localization.CountryCode();
    context.EuroDate = localization.EuroDate;
    // Asks for the base currency on the day before the euro date, the last day of the old one. A
    // country whose euro date is 0 gets 0 and no lookup.
    context.PreEuroBase = context.EuroDate > 0 ? Data->GetBaseCurrencyId(context.EuroDate - 1) : 0;
    context.BaseCurrencyId = Data->GetBaseCurrencyId(date);
    // The date text kept from before the edit is turned into SQL form and then into a date value;
    // an empty text gives 0.
    context.EditStartDate =
        lblDatDealBeforeEdit.isEmpty() ? 0 : CashSaveDate(TData::DateTextToSql(lblDatDealBeforeEdit));
    context.Localization = &localization;
    return true;
}

// Passes on the result of SavePayment, changing only its message, and only when no desk of the
// needed type exists. The refusal is recognised by comparing translated texts, so both sides must
// use the same wording.
TPaymentSaveResult TfrmCashPayment::RunSave(TDatabase& db, const TPaymentSaveContext& context)
{
    TPaymentSaveResult result = SavePayment(db, context);
    // A currency refusal stays until the payment is saved or dropped.
    if (result.CurrencyRefused)
        CurrencyRefused = true;
    // No cash account to choose at all: said once, with the register where one is added.
    if (!result.Saved && result.Message == T(QLatin1String(PaymentSaveText::NoCashDesk)) &&
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from CASH where ID > 1 and CASHTYPE = ?"),
                         {CashPaymentKindSettings(PaymentKind).UsesEqualizationDesk ? 4 : 1})
                .toInt() == 0) {
        // Emptied because the question below takes its place; the result still says the payment
        // was not saved. If a suitable desk does exist, the message is left for the caller.
        result.Message.clear();
        if (TModalHub::MessageDlg(T(QLatin1String(NoCashAccountsText)), TMsgDlgType::mtConfirmation,
                                  mbYes | mbNo, T(QStringLiteral("Confirmation..."))) == mrYes &&
            frmMain)
            frmMain->RunCommand(QStringLiteral("menPaymentTypesClick"));
    }
    return result;
}

// Does nothing until a function has been assigned to LineSplitDialog.
void TfrmCashPayment::OpenLineSplit(bool projects)
{
    if (LineSplitDialog)
        LineSplitDialog(projects);
}

// New and changed payments are treated alike: the list rereads its rows and then returns to the
// row it was on.
void TfrmCashPayment::ListAfterSave(bool newPayment)
{
    (void)newPayment;
    if (CashPaymentList)
        CashPaymentList->RefreshRows();
}

void TfrmCashPayment::ListAfterDelete()
{
    if (CashPaymentList)
        CashPaymentList->RefreshRows();
}

// The answer is only as current as the list's rows, so the list has to be refreshed after the
// deletion and before this is asked. Without a list it is 0.
int TfrmCashPayment::PaymentAfterDelete() const
{
    // The payment the list moves to is shown.
    return CashPaymentList ? CashPaymentList->FocusedPaymentId() : 0;
}

void TfrmCashPayment::btnBatchClick()
{
    btnBatchPrint(TJournalPrintAction::Preview);
}

// Shared end of the button and its menu entries, which differ only in the action passed.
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
        // The handler copies the action, so it stays valid after this method returns, and naming
        // this as context ends the connection with the window.
        connect(a, &QAction::triggered, this, [this, action] { btnBatchPrint(action); });
    };
    item("dxBarButton5", "Print", TJournalPrintAction::PrintNow);
    item("dxBarButton6", "Save As JPG", TJournalPrintAction::Jpeg);
    item("dxBarButton7", "Save As PDF", TJournalPrintAction::Pdf);
    btnBatch->setMenu(menu);
    // This mode keeps the arrow apart from the button, so a plain click still previews and does
    // not open the menu.
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
}
