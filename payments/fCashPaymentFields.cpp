// TfrmCashPayment: the header fields' reactions (desk, partner kind and partner, currency, rate,
// amount), the looks of the header and the desk balance.
#include "payments/fCashPayment.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/fCurrencies.h"
#include "ledger/uNumberSeries.h"
#include "payments/fPaymentPartner.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPaymentFields.h"
#include "payments/uPaymentPosting.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Entering and leaving a header field, the drop-downs and other windows taking the focus aside.
class TCashFieldFocus : public QObject {
public:
    // Either callback may be empty: the rate field, for one, passes no enter callback. The filter
    // is a child of the given parent, so it goes when the window does.
    TCashFieldFocus(QObject* parent, std::function<void()> enter, std::function<void()> leave)
        : QObject(parent), FEnter(std::move(enter)), FLeave(std::move(leave))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The callbacks run before the field has handled the event itself, because the event is
        // passed on only afterwards. Dropping a list or switching to another window must not count
        // as leaving, or the desk and partner checks would run halfway through a choice.
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                if (type == QEvent::FocusIn && FEnter)
                    FEnter();
                else if (type == QEvent::FocusOut && FLeave)
                    FLeave();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FEnter;
    std::function<void()> FLeave;
};

// A click on a field that acts as a link.
class TCashFieldClick : public QObject {
public:
    TCashFieldClick(QObject* parent, std::function<void()> click) : QObject(parent), FClick(std::move(click))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release of whichever button counts, and the field still gets the event afterwards.
        if (event->type() == QEvent::MouseButtonRelease)
            FClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FClick;
};

// Enter and Tab in a header field, before the field itself sees them.
class TCashFieldKeys : public QObject {
public:
    TCashFieldKeys(QObject* parent, std::function<bool(int key)> handle)
        : QObject(parent), FHandle(std::move(handle))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Returning true swallows the key, so the field and Qt's own focus chain do not act on
            // it a second time. Combinations with Ctrl or Alt go through untouched. Shift+Tab
            // reaches Qt as Key_Backtab, which HeaderFieldKey does not take, so moving backwards
            // stays with the focus chain.
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FHandle(key->key()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int key)> FHandle;
};

void CashFieldsWatch(QWidget* field, QObject* owner, std::function<void()> enter, std::function<void()> leave)
{
    // A composite field hands its focus to an inner widget, and the focus events then arrive
    // there. A filter on the outer widget would miss them.
    QWidget* target = field->focusProxy() ? field->focusProxy() : field;
    target->installEventFilter(new TCashFieldFocus(owner, std::move(enter), std::move(leave)));
}

// The payment row's field set and posted.
void CashFieldsSet(TDataSet* header, const char* field, const QVariant& value)
{
    // Without a bound, non-empty header this does nothing, so callers need no check of their own.
    // An invalid or null value clears the field to NULL, which is how the partner is emptied. Each
    // call posts at once, because the callers go on to steps that read the row back through
    // HeaderValue.
    if (!header || !header->Active() || header->IsEmpty())
        return;
    header->Edit();
    TField* f = header->FieldByName(QLatin1String(field));
    if (value.isValid() && !value.isNull())
        f->SetAsVariant(value);
    else
        f->Clear();
    header->Post();
}

QColor CashFieldsColour(int value)
{
    // The number holds red in its lowest byte, then green, then blue, the reverse of the usual RGB
    // order: 0x102030 gives red 48, green 32 and blue 16.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void CashFieldsBase(QWidget* w, const QColor& colour)
{
    // Setting the role without a colour group changes the active, inactive and disabled looks
    // alike, so a disabled field shows the colour too.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

// The quick-add key of the partner list by the payment kind and the partner kind (none: no strip).
const char* CashFieldsQuickAddKey(int paymentKind, int partnerKind)
{
    // A null key means that no strip is shown; this is the case for customers in a tax
    // equalization. Payment kinds other than 1 and 2, including the 3 held before the first
    // set-up, take the default branch below.
    if (partnerKind == 0)
        return paymentKind == 2 ? nullptr : "CASH_CLIENT";
    switch (paymentKind) {
    case 1:
        return "CASH_VENDOR_ONLY";
    case 2:
        return "CASH_TAXCOLLECTOR";
    default:
        return "CASH_VENDOR_TAXCOLLECTOR";
    }
}

} // namespace

void ChainCashPaymentQuickAdd(TQuickAddHooks& hooks)
{
    // The hook looks the window up through the global when it runs, and captures no pointer, since
    // the hooks belong to the main window and can outlive this one.
    ChainPaymentQuickAdd(hooks, 7, 8, [](int partnerId, bool vendor) {
        if (frmCashPayment)
            frmCashPayment->PutNewPartner(partnerId, vendor);
    });
}

// Handlers are attached here once. Most of them start by testing Editing() and Header() ==
// tblPayments: the same controls show the stored payment (tblPayments1) in view mode, and
// reactions that write must touch nothing but the working copy.
void TfrmCashPayment::WireHeaderFields()
{
    // Desk.
    lstCashAccount->OnInitPopup = [this](TDBLookupBox*) {
        if (Header() != tblPayments || FormState == QLatin1String(CashPaymentState::Inserting))
            return;
        // The currency at the moment the list opens is kept, so that lstCashAccountCloseUp can
        // tell whether the chosen desk changed it and the open items need listing again.
        FCurrencyOnDropDown = HeaderValue("CURRENCYID").toInt();
        UpdateDeskListFilter();
    };
    lstCashAccount->OnCloseUp = [this](TDBLookupBox*) { lstCashAccountCloseUp(); };
    lstCashAccount->OnChange = [this](TDBLookupBox*) {
        UpdateAmountEditable();
        if (Editing() && Header() == tblPayments)
            ApplyRateRule();
    };
    CashFieldsWatch(
        lstCashAccount, this, [this] { UpdateAmountEditable(); }, [this] { lstCashAccountExit(); });

    // Partner kind and partner.
    connect(modeCustomerVendor, qOverload<int>(&QComboBox::activated), this,
            [this] { modeCustomerVendorCloseUp(); });
    lookClient->OnInitPopup = [this](TDBLookupBox* box) {
        // Notes that the list was really opened. TakePartnerFromList takes the list's key only
        // when this is set, and clears it afterwards.
        FPartnerListDropped = true;
        // No partner chosen: the list opens on its first row.
        if (HeaderValue("PARTNERID").toInt() == 0)
            if (TDataSource* list = ListSource(box->property("ListName").toByteArray().constData()))
                if (TDataSet* rows = list->DataSet(); rows && rows->Active())
                    rows->First();
        const char* key =
            CashFieldsQuickAddKey(PaymentKind, modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0);
        if (frmMain && key)
            frmMain->ShowQuickAddPanel(QLatin1String(key));
    };
    lookClient->OnCloseUp = [this](TDBLookupBox*) { TakePartnerFromList(); };
    CashFieldsWatch(
        lookClient, this, [this] { lookClientEnter(); },
        [this] {
            // Focus that moves while the list is still open is part of choosing. Running the exit
            // step then could list the items again, or move on to the notes, before a partner is
            // taken.
            if (!lookClient->DroppedDown())
                lookClientExit();
        });
    // The partner's name opens its card.
    QFont underlined = edtCustomerName->font();
    underlined.setUnderline(true);
    edtCustomerName->setFont(underlined);
    edtCustomerName->setCursor(Qt::PointingHandCursor);
    edtCustomerName->installEventFilter(new TCashFieldClick(this, [this] { paintboxPartnerClick(); }));

    // Amount, currency, rate, date.
    connect(edtSum, &QLineEdit::editingFinished, this, [this] { edtSumChanged(); });
    // The signal can come more than once for the same text, on Enter and again on leaving the
    // field. edtRateChanged compares with the stored rate, so a repeat does not list the items
    // again.
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateChanged(); });
    // The filter sees the focus-out before the line edit does, so edtRateExit runs ahead of the
    // edtRateChanged that the same focus-out may bring.
    CashFieldsWatch(edtRate, this, {}, [this] { edtRateExit(); });
    // OnChange holds a single handler. The one set before is captured and called first, as plain
    // assignment would lose it.
    datDate->OnChange = [this, previous = datDate->OnChange](TDBDateEdit* edit) {
        if (previous)
            previous(edit);
        // The base currency depends on the date.
        edtCurrencyChanged();
    };

    for (QWidget* field :
         {static_cast<QWidget*>(lstCashAccount), static_cast<QWidget*>(modeCustomerVendor),
          static_cast<QWidget*>(lookClient), static_cast<QWidget*>(edtRate), static_cast<QWidget*>(mem)}) {
        QWidget* target = field->focusProxy() ? field->focusProxy() : field;
        // The filter sits on the inner widget but passes the outer field, because HeaderFieldAfter
        // compares against the outer fields.
        target->installEventFilter(
            new TCashFieldKeys(this, [this, field](int key) { return HeaderFieldKey(field, key); }));
    }

    // Linked documents: a stored line's description, the prepayment's usages.
    View1->OnCellClick = [this, previous = View1->OnCellClick](TDBGrid* grid, int row, TGridColumn* column) {
        if (previous)
            previous(grid, row, column);
        // Descriptions act as links only while the grid shows the stored lines. Over the working
        // items srcItems points at another data set, and the click does nothing beyond the earlier
        // handler.
        if (!column || srcItems->DataSet() != tblDetails1 ||
            column->objectName().compare(QLatin1String("View1DESCRIPTION"), Qt::CaseInsensitive) != 0)
            return;
        LinkTargetId = View1->RowValue(row, QStringLiteral("ID")).toInt();
        btnInvoicesAndBillsClick();
    };
    // The caption is escaped so that a "<" or "&" in it is not read as markup. Running this twice
    // would escape the link tags themselves and show them as text, one more reason to wire the
    // window once.
    lblPrepaymentLink->setText(
        QStringLiteral("<a href=\"usages\">%1</a>").arg(lblPrepaymentLink->text().toHtmlEscaped()));
    connect(lblPrepaymentLink, &QLabel::linkActivated, this, [this] {
        LinkTargetId = SettledPrepaymentUsages;
        btnInvoicesAndBillsClick();
    });

    // The main window's quick-add strips of tags 7 and 8 fill this window's partner: chained once per
    // main window (the window may be made again).
    if (frmMain && !frmMain->property("CashPaymentQuickAdd").toBool()) {
        ChainCashPaymentQuickAdd(frmMain->QuickAddHooks);
        frmMain->setProperty("CashPaymentQuickAdd", true);
    }
    SetCurrenciesChangedHook(QStringLiteral("frmCashPayment"), [] {
        if (frmCashPayment)
            frmCashPayment->CurrenciesChanged();
    });
}

// ---- Looks ----

void TfrmCashPayment::SetEditLook()
{
    // A NULL amount is written as 0 before the fields open, so that the field shows a number and
    // the balance below is worked out from a value.
    if (Header() == tblPayments && tblPayments->Active() && !tblPayments->IsEmpty() &&
        tblPayments->FieldByName(QStringLiteral("SUMMA"))->IsNull())
        CashFieldsSet(tblPayments, "SUMMA", 0.0);
    const QColor window = palette().color(QPalette::Base);
    datDate->SetReadOnly(false);
    for (QLineEdit* e :
         {static_cast<QLineEdit*>(edtSum), static_cast<QLineEdit*>(edtRate), static_cast<QLineEdit*>(mem)}) {
        e->setReadOnly(false);
        CashFieldsBase(e, window);
    }
    lstCashAccount->SetReadOnly(false);
    CashFieldsBase(lstCashAccount, window);
    // Opens the partner for New and Edit alike. btnEditClick locks it again for a stored payment,
    // and must do so after this call.
    lookClient->SetReadOnly(false);
    TintPartnerField();
    // The currency is not chosen by hand even in edit: it follows the desk, and
    // lstCashAccountCloseUp writes it.
    edtCurrency->SetReadOnly(true);
    CashFieldsBase(edtCurrency, palette().color(QPalette::Button));
    // The equalizations' number is typed; a cash payment's comes from its desk.
    const bool numberTyped = PaymentKind == 1 || PaymentKind == 2;
    edtDocNr->setReadOnly(!numberTyped);
    CashFieldsBase(edtDocNr, numberTyped ? window : palette().color(QPalette::Button));
    // The partner kind is chosen while no partner is.
    const bool kindFree =
        HeaderValue("PARTNERID").toInt() == 0 && CashPaymentKindSettings(PaymentKind).PartnerKindEnabled;
    modeCustomerVendor->setEnabled(kindFree);
    CashFieldsBase(modeCustomerVendor, kindFree ? window : CashFieldsColour(CashPartnerKindReadOnlyColor));
    lblBalance->show();
    edtBalance->show();
    View1->SetReadOnly(false);
    View2->SetReadOnly(false);
    // The split columns offer their buttons while the lines can be edited; SetViewLook takes them
    // away again.
    for (const char* name : {"View2C", "View2P"})
        View2->ColumnByName(QLatin1String(name))->ShowButtons = true;
    UpdateDeskListFilter();
    UpdateAmountEditable();
    ApplyRateRule();
    btnCheckBalanceClick();
    // AddNewPayment sets Modified back to false after this call, so that an untouched new payment
    // does not count as changed. Keep that order.
    Modified = true;
}

void TfrmCashPayment::SetViewLook()
{
    const QColor face = palette().color(QPalette::Button);
    datDate->SetReadOnly(true);
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtSum), static_cast<QLineEdit*>(edtDocNr),
                         static_cast<QLineEdit*>(edtRate), static_cast<QLineEdit*>(mem)}) {
        e->setReadOnly(true);
        CashFieldsBase(e, face);
    }
    for (TDBLookupBox* box : {lstCashAccount, lookClient, edtCurrency}) {
        box->SetReadOnly(true);
        CashFieldsBase(box, face);
    }
    CashFieldsBase(modeCustomerVendor, CashFieldsColour(CashPartnerKindReadOnlyColor));
    // When the focus stands inside the partner field it moves to the date, rather than staying in
    // a field that has just become read-only.
    if (lookClient->isAncestorOf(focusWidget()) && datDate->isEnabled())
        datDate->setFocus();
    lblBalance->hide();
    edtBalance->hide();
    View1->SetReadOnly(true);
    View2->SetReadOnly(true);
    for (const char* name : {"View2C", "View2P"})
        View2->ColumnByName(QLatin1String(name))->ShowButtons = false;
}

// ---- Desk ----

void TfrmCashPayment::UpdateDeskListFilter()
{
    // An edited payment stays in its currency.
    lstCashAccount->ListFilter = CashDeskListFilterText(PaymentKind == 3 ? 0 : PaymentKind, EditingExisting,
                                                        HeaderValue("CURRENCYID").toInt());
}

void TfrmCashPayment::UpdateAmountEditable()
{
    if (!Editing() || Header() != tblPayments || !Data || !Data->database)
        return;
    // When no desk is found the amount stays open. While it is disabled, edtSumChanged returns at
    // once, so nothing typed earlier can overwrite an amount that comes from the items.
    const std::optional<TCashDesk> desk = LoadCashDesk(*Data->database, HeaderValue("CASHID").toInt());
    // An equalization's amount follows from the items it settles.
    edtSum->setEnabled(!desk || desk->CashType != 4);
}

void TfrmCashPayment::lstCashAccountCloseUp()
{
    if (!Editing() || Header() != tblPayments || FormState == QLatin1String(CashPaymentState::Inserting) ||
        !Data || !Data->database)
        return;
    // An empty date field gives 0, and today is used in its place. The other methods here that
    // need the payment's date do the same, so they agree on the base currency.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    const TCashDeskChoice choice =
        ChooseCashDesk(*Data->database, PaymentKind, HeaderValue("CASHID").toInt(), 0, false,
                       HeaderValue("CURRENCYRATE").toDouble(), Data->GetBaseCurrencyId(date));
    // The currency goes into the working header before any listing, because doEditMode reads it
    // from there.
    if (HeaderValue("CURRENCYID").toInt() != choice.CurrencyId)
        CashFieldsSet(tblPayments, "CURRENCYID", choice.CurrencyId);
    // The items are listed again only if the currency differs from the one held when the list
    // opened. With currency 1 then, a desk in currency 2 lists them anew, while another desk in
    // currency 1 leaves them alone. A visible, unticked box means that no items are wanted; a
    // hidden one means that a partner is settled and its items are shown.
    if (choice.CurrencyId != FCurrencyOnDropDown &&
        (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden())) {
        RecalcTotals();
        doEditMode();
    }
    // The new currency becomes the one to compare with, so a second close without a change lists
    // nothing.
    FCurrencyOnDropDown = choice.CurrencyId;
    ApplyRateRule();
    UpdateAmountEditable();
    ProposeDocumentNumber();
    RememberDesk();
}

void TfrmCashPayment::lstCashAccountExit()
{
    // Runs ahead of the test below, and has its own guard for view mode.
    UpdateAmountEditable();
    if (lstCashAccount->ReadOnly() || !Editing() || Header() != tblPayments)
        return;
    // Without a desk the focus is taken back and the list opened, and nothing is remembered. The
    // visibility test keeps this from happening while the window is hidden.
    if (HeaderValue("CASHID").toInt() == 0) {
        // A payment needs its desk.
        if (isVisible() && TakeFocusBack(lstCashAccount))
            lstCashAccount->DropDown();
        return;
    }
    RememberDesk();
}

void TfrmCashPayment::RememberDesk()
{
    // These values feed the next AddNewPayment, which starts from the last desk and currency. Desk
    // 0 leaves them as they were. Customer / vendor and tax equalizations share one remembered
    // desk; cash payments have their own.
    const int desk = HeaderValue("CASHID").toInt();
    if (desk == 0)
        return;
    btnCheckBalanceClick();
    (PaymentKind == 0 ? LastUsedCashID : LastUsedEqualizationID) = QString::number(desk);
    LastCurrencyId = HeaderValue("CURRENCYID").toInt();
}

void TfrmCashPayment::ProposeDocumentNumber()
{
    if (PaymentKind != 0 || !IsNewPayment || !Editing() || Header() != tblPayments || !Data ||
        !Data->database)
        return;
    // The series depends on the sign: changing 50 to -50 moves the proposal from the desk's
    // receipt counter to its expense counter. At 0 there is no series, and the number already in
    // the row stays.
    const std::optional<TCashDesk> desk = LoadCashDesk(*Data->database, HeaderValue("CASHID").toInt());
    const std::optional<TNumberSeries> series = CashDeskSeriesOf(HeaderValue("SUMMA").toDouble());
    if (!desk || desk->CashType == 4 || !series)
        return;
    // The refusal is caught and said here instead of passing to the caller. edtSumChanged still
    // has to clear FAmountChanging after this call, or later amounts would be ignored.
    try {
        const QString number = PeekDocumentNumber(*Data->database, *series, desk->Id).Text;
        if (HeaderValue("DOCNO").toString() != number)
            CashFieldsSet(tblPayments, "DOCNO", number);
    } catch (const ENumberSeriesRefused& e) {
        Say(T(e.Message()));
    }
}

void TfrmCashPayment::btnCheckBalanceClick()
{
    if (!Data || !Data->database)
        return;
    // The balance is taken from the ledger account behind the desk, for the payment's date and
    // currency, and then adjusted for the payment being entered. A desk that is 0 or gives no
    // account reads as account 0.
    const int desk = HeaderValue("CASHID").toInt();
    const int account =
        Data->database->ExecuteScalar(QStringLiteral("SELECT ACCOUNTID FROM CASH WHERE ID = ?"), {desk})
            .toInt();
    if (account == 0) {
        // No general-ledger account: no balance, rather than the one of the desk shown before.
        edtBalance->clear();
        return;
    }
    TBankBalanceQuery q;
    q.AccountId = account;
    q.Date = datDate->Date() > 0 ? datDate->Date() : Date();
    q.CurrencyId = HeaderValue("CURRENCYID").toInt();
    q.BaseCurrencyOfDate = Data->GetBaseCurrencyId(q.Date);
    q.Country = Localization ? Localization->CountryCode() : QString();
    q.EuroDate = Localization ? Localization->EuroDate : 0;
    q.BaseCurrencyOnEuro = Data->GetBaseCurrencyId(q.EuroDate);
    const double balance = GetCashDeskBalance(*Data->database, q);
    // While a payment is entered, what it will add: all of a new one or of one moved to another desk,
    // else the change of its amount.
    const QVariant summa = HeaderValue("SUMMA");
    // A new payment has no stored desk, so its own stands in and it does not count as moved. An
    // edited payment stored at desk 3 and now at desk 5 does. The adjustment also uses
    // AmountBeforeEdit, which is why btnEditClick calls this method again once that is set.
    const int storedDesk = !IsNewPayment && tblPayments1->Active() && !tblPayments1->IsEmpty()
                               ? tblPayments1->FieldByName(QStringLiteral("CASHID"))->AsInteger()
                               : desk;
    const double shown =
        balance + BankBalanceAdjustment(
                      Editing(), summa.isNull() ? std::nullopt : std::optional<double>(summa.toDouble()),
                      IsNewPayment, storedDesk != desk, AmountBeforeEdit);
    ShowBalance(shown);
}

// ---- Currency and rate ----

void TfrmCashPayment::ApplyRateRule()
{
    if (!Data || Header() != tblPayments || !Editing())
        return;
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    // The base currency can differ by date, so the same desk may need a rate on one date and none
    // on another. That is why a changed date leads here as well.
    const bool foreign = HeaderValue("CURRENCYID").toInt() != Data->GetBaseCurrencyId(date);
    edtRate->setEnabled(foreign);
    // The row is written only when the rate is not already 1. A NULL rate reads as 0 and so
    // becomes 1 too.
    if (!foreign && HeaderValue("CURRENCYRATE").toDouble() != 1)
        CashFieldsSet(tblPayments, "CURRENCYRATE", 1.0);
}

void TfrmCashPayment::edtCurrencyChanged()
{
    // While the window switches mode or sets up a new payment, the fields change without the user;
    // reacting then would list items from a half-filled header.
    if (!Editing() || Header() != tblPayments || SwitchingMode ||
        FormState == QLatin1String(CashPaymentState::Inserting))
        return;
    // The rate is settled first, because the listing below reads it from the working header.
    ApplyRateRule();
    // The open items' amounts in the payment currency follow; an unticked "Show all debts" of a new
    // payment lists none.
    if (!NewPaymentMode || DebtFilterCheckBox->isHidden() || DebtFilterCheckBox->isChecked())
        doEditMode();
}

void TfrmCashPayment::edtRateChanged()
{
    if (!Editing() || Header() != tblPayments || SwitchingMode ||
        FormState == QLatin1String(CashPaymentState::Inserting) || !edtRate->NumberRefusal().isEmpty())
        return;
    // 0, blank text and a rate above the limit become 1; text that is no number was refused.
    const double rate = CashRateFromText(edtRate->text());
    // Read before the write below, so that the later test compares with the rate as it was.
    const QVariant before = HeaderValue("CURRENCYRATE");
    // With 1.5 stored, typing "1.50" rewrites the row and tidies the text, but the value is equal
    // and the method stops at the next test. Typing "0" gives rate 1, which differs from 1.5, so
    // the items are listed again.
    if (edtRate->text() != before.toString() || before.toDouble() != rate) {
        CashFieldsSet(tblPayments, "CURRENCYRATE", rate);
        // Text that was no rate shows the rate taken.
        edtRate->setText(tblPayments->FieldByName(QStringLiteral("CURRENCYRATE"))->Text());
    }
    // A row that had no rate yet takes one without being marked as changed.
    if (before.isNull() || before.toDouble() == rate)
        return; // leaving the field unchanged lists nothing again
    Modified = true;
    // The open items' amounts in the payment currency follow the rate.
    if (!NewPaymentMode || DebtFilterCheckBox->isHidden() || DebtFilterCheckBox->isChecked())
        doEditMode();
}

void TfrmCashPayment::edtRateExit()
{
    if (!Editing() || Header() != tblPayments || !Data)
        return;
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    if (Data->IsBaseCurrency(HeaderValue("CURRENCYID").toInt(), date) &&
        HeaderValue("CURRENCYRATE").toDouble() != 1)
        CashFieldsSet(tblPayments, "CURRENCYRATE", 1.0);
}

double TfrmCashPayment::CalcCurrency(double amount) const
{
    // With no data module or country settings nothing is converted and the amount is only rounded
    // to cents: 12.344 gives 12.34.
    if (!Data || !Localization)
        return TData::RoundToStep(amount, 0.01);
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    return CashPaymentCalcCurrency(*Localization, date, HeaderValue("CURRENCYID").toInt(),
                                   Data->GetBaseCurrencyId(date), HeaderValue("CURRENCYRATE").toDouble(),
                                   amount);
}

// ---- Amount ----

void TfrmCashPayment::edtSumChanged()
{
    if (!Editing() || Header() != tblPayments || !edtSum->isEnabled() || SwitchingMode || FAmountChanging ||
        FormState == QLatin1String(CashPaymentState::OpeningForm) || !edtSum->NumberRefusal().isEmpty())
        return;
    // Blocks a nested run while the steps below write the row, the text and the totals. It is
    // cleared on the last line, so an early return added in between would leave the amount field
    // without effect.
    FAmountChanging = true;
    // Kept in whole cents as shown; the field has refused what the payment cannot take, and blank text
    // or a lone "-" is 0.
    const QString text = edtSum->text();
    const TTypedAmount typed = PaymentTypedAmount(text, PaymentPostingText::AmountField);
    const double amount = typed.Value;
    // Typing an amount lists the items if this has not been done yet. btnEditClick sets
    // ItemsLoaded, so a stored payment's items are not listed again from here.
    if (DebtFilterCheckBox->isChecked() && amount != FAmountOnEnter && !ItemsLoaded)
        doEditMode();
    // NULL converts to 0, so without the first test a typed 0 would seem already stored and the
    // row would keep its NULL.
    if (HeaderValue("SUMMA").isNull() || HeaderValue("SUMMA").toDouble() != amount)
        CashFieldsSet(tblPayments, "SUMMA", amount);
    // Brings the text into line with the amount kept: a lone "-" shows 0, and "12.344" shows
    // 12.34. Blank text is left blank although the row holds 0.
    if (text.trimmed() == QLatin1String("-"))
        edtSum->setText(QStringLiteral("0"));
    else if (!typed.Empty && ReadTypedNumber(text).Value != amount)
        edtSum->setText(HeaderValue("SUMMA").toString());
    // Comes after the amount is posted, since the balance reads it back from the row.
    RecalcTotals();
    btnCheckBalanceClick();
    // While no partner is chosen the partner kind follows the sign.
    if (HeaderValue("PARTNERID").toInt() == 0 && lookClient->isEnabled() && amount != 0) {
        lookClient->SetReadOnly(false);
        const bool kindFree = CashPaymentKindSettings(PaymentKind).PartnerKindEnabled;
        modeCustomerVendor->setEnabled(kindFree);
        CashFieldsBase(modeCustomerVendor, kindFree ? palette().color(QPalette::Base)
                                                    : CashFieldsColour(CashPartnerKindReadOnlyColor));
        if (kindFree)
            if (const std::optional<int> kind = CashPartnerKindForAmount(amount)) {
                const int item = modeCustomerVendor->findData(*kind);
                if (item >= 0 && item != modeCustomerVendor->currentIndex()) {
                    // setCurrentIndex does not send the activated signal that
                    // modeCustomerVendorCloseUp listens to, so the matching partner list has to be
                    // bound here.
                    modeCustomerVendor->setCurrentIndex(item);
                    BindPartnerList(*kind == 0 ? "layGrid_Customers"
                                               : CashPaymentPartnerList(PaymentKind, 1));
                }
            }
    }
    // Comes after the partner kind is settled, because the warning depends on both the sign and
    // the kind.
    TintPartnerField();
    ProposeDocumentNumber();
    FAmountChanging = false;
}

// ---- Partner kind and partner ----

void TfrmCashPayment::modeCustomerVendorCloseUp()
{
    if (lookClient->ReadOnly() || !Editing() || Header() != tblPayments)
        return;
    const int kind = modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0;
    BindPartnerList(kind == 0 ? "layGrid_Customers" : CashPaymentPartnerList(PaymentKind, 1));
    TintPartnerField();
    // The chosen partner belongs to the other kind's list, so it is cleared together with the name
    // shown beside it.
    if (!HeaderValue("PARTNERID").isNull())
        CashFieldsSet(tblPayments, "PARTNERID", QVariant());
    edtCustomerName->clear();
    // The items of the partner that was chosen go; with "Show all debts" ticked every partner's are
    // listed again.
    if (DebtFilterCheckBox->isHidden() && tblDetails->Active() && !tblDetails->IsEmpty() && Data &&
        Data->database) {
        const THourglass busy;
        // Empties the working items in one statement, past the data set, which therefore has to be
        // refreshed to stop showing the old rows. The hidden check box tells that a partner was
        // settled, so this has to come before the box is shown again.
        Data->database->Execute(QStringLiteral("DELETE FROM memory.TEMP_PAYMENTDETAILSC"));
        tblDetails->Refresh();
    }
    DebtFilterCheckBox->show();
    if (DebtFilterCheckBox->isChecked())
        doEditMode();
}

void TfrmCashPayment::lookClientEnter()
{
    // lookClientExit compares with this to list the items only when the partner has changed.
    FPartnerOnEnter = HeaderValue("PARTNERID").toInt();
    FPartnerKindOnEnter = modeCustomerVendor->currentData().toInt();
}

void TfrmCashPayment::lookClientExit()
{
    if (!Editing() || Header() != tblPayments)
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    if (partner != FPartnerOnEnter) {
        // Updated before the listing, so that leaving the field again without a new choice lists
        // nothing.
        FPartnerOnEnter = partner;
        doEditMode();
    }
    if (partner != 0 && HeaderValue("SUMMA").toDouble() != 0) {
        // With both a partner and an amount, "Show all debts" no longer applies. Other methods
        // read the hidden box as leave to list this partner's items.
        DebtFilterCheckBox->hide();
        // A refused field taking the focus back (the partner field left on the way) keeps it.
        const auto* refused = qobject_cast<const TDBEdit*>(QApplication::focusWidget());
        if (mem->isVisible() && !(refused && !refused->NumberRefusal().isEmpty()))
            mem->setFocus();
    }
}

void TfrmCashPayment::ShowPartnerName()
{
    const int partner = HeaderValue("PARTNERID").toInt();
    edtCustomerName->setText(
        partner && Data && Data->database
            ? Data->database
                  ->ExecuteScalar(QStringLiteral("SELECT Company FROM CONTACTS WHERE AutoInc = ?"), {partner})
                  .toString()
            : QString());
}

void TfrmCashPayment::TakePartnerFromList()
{
    if (FPartnerListDropped && Editing() && Header() == tblPayments) {
        const QVariant chosen = lookClient->KeyValue();
        // Closing the list without a choice keeps the partner. The items are not listed here: that
        // follows in lookClientExit, which finds the partner changed.
        if (chosen.isValid() && !chosen.isNull() && HeaderValue("PARTNERID") != chosen)
            CashFieldsSet(tblPayments, "PARTNERID", chosen);
        ShowPartnerName();
        TintPartnerField();
    }
    FPartnerListDropped = false;
}

void TfrmCashPayment::PutNewPartner(int partnerId, bool vendor)
{
    if (!Editing() || Header() != tblPayments || !Data || !Data->database)
        return;
    const int item = modeCustomerVendor->findData(vendor ? 1 : 0);
    if (item < 0)
        return; // a customer in a tax equalization
    // Set from code, this does not run modeCustomerVendorCloseUp, so the partner list is bound by
    // hand below.
    modeCustomerVendor->setCurrentIndex(item);
    const char* listName = vendor ? CashPaymentPartnerList(PaymentKind, 1) : "layGrid_Customers";
    BindPartnerList(listName);
    // The shared partner list shows the new partner.
    if (TDataSource* source = ListSource(listName))
        if (TDataSet* list = source->DataSet(); list && list->Active())
            list->Refresh();
    // Written after the list has been refreshed, so that the field can find the new partner among
    // its rows.
    CashFieldsSet(tblPayments, "PARTNERID", partnerId);
    ShowPartnerName();
    Modified = true;
    TintPartnerField();
    RecalcTotals();
    // Marks the partner as already handled; otherwise leaving the field would list the same items
    // a second time.
    FPartnerOnEnter = partnerId;
    doEditMode();
}

bool TfrmCashPayment::IsPartnerTaxCollector(int partnerId) const
{
    // The "::" is needed because the member hides the free function of the same name.
    return Data && Data->database && ::IsPartnerTaxCollector(*Data->database, partnerId);
}

// ---- Currencies saved in the register ----

void TfrmCashPayment::CurrenciesChanged()
{
    // While a payment is being edited, the stored rows and the payment list are left alone and
    // only the currency look-up is read again.
    if (!Editing()) {
        if (tblPayments1->Active())
            tblPayments1->Refresh();
        if (CashPaymentList)
            CashPaymentList->RefreshRows();
    }
    // The currency look-up shows the code as it is now.
    if (TGridView* view = edtCurrency->ListView())
        edtCurrency->SetListView(view);
}

// ---- Keyboard paths ----

QWidget* TfrmCashPayment::HeaderFieldAfter(QWidget* field)
{
    // isHidden tests the field's own state, so a field still counts as reachable while the whole
    // window is not shown.
    const auto can = [](const QWidget* w) { return w && w->isEnabled() && !w->isHidden(); };
    const auto amountColumn = [this] { return PaymentItemsAmountCell(View1); };
    const auto itemsOrNotes = [&]() -> QWidget* {
        if (QWidget* grid = amountColumn())
            return grid;
        return can(mem) ? mem : nullptr;
    };
    if (field == lstCashAccount)
        return datDate;
    if (field == modeCustomerVendor)
        return lookClient;
    if (field == mem)
        return amountColumn();
    // A locked partner field can still take the focus, since it is read-only and not disabled. The
    // notes, and then the items, come next only when it is disabled or hidden.
    if (field == edtRate) {
        if (can(lookClient))
            return lookClient;
        return can(mem) ? mem : amountColumn();
    }
    if (field == lookClient) {
        // No partner yet: its list opens.
        if (HeaderValue("PARTNERID").toInt() == 0 && isVisible()) {
            lookClient->DropDown();
            return nullptr;
        }
        // An amount of 0 sends Enter to the amount field. With an amount present, Enter goes to
        // the items, or to the notes if there is no item cell. The same holds in edit, where New
        // is disabled, if the amount field cannot be reached, as at an equalization desk.
        if (HeaderValue("SUMMA").toDouble() != 0 || !isVisible() || (!btnNew->isEnabled() && !can(edtSum)))
            return itemsOrNotes();
        return edtSum;
    }
    return nullptr;
}

bool TfrmCashPayment::HeaderFieldKey(QWidget* field, int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Tab)
        return false;
    // Tab in the partner field is the focus chain's; Enter moves on by the partner and the amount.
    if (field == lookClient && !enter)
        return false;
    QWidget* next = HeaderFieldAfter(field);
    if (next)
        next->setFocus();
    // Enter in the partner field is swallowed even without a next field, because its list may just
    // have been opened and should not get the same key. In the other fields, such as the notes
    // with no item to go to, the key stays with the field.
    return next != nullptr || field == lookClient;
}
