// The bank payment editor's date, currency and rate handlers, the keyboard paths through the header
// and the grids, the account lines' cell editors and split buttons, and the window's activation.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "payments/fBankPayment.h"
#include "payments/fPaymentItemsGrid.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fPaymentPartner.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPaymentFields.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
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
#include <QLineEdit>
#include <QToolButton>

namespace {

// The states in which a date outside the active financial years is refused.
bool BankFieldsDateChecked(const QString& state)
{
    // Inserting is not in the list, so leaving the date field while a new payment is still being
    // set up brings no refusal from datDateExit.
    return state == QLatin1String(PaymentWindowState::Editing) ||
           state == QLatin1String(PaymentWindowState::Edited) ||
           state == QLatin1String(PaymentWindowState::Inserted);
}

// isHidden looks at the field's own flag, not at whether the window is on screen, so a field in a
// window not yet shown still counts as reachable.
bool BankFieldsCanFocus(const QWidget* w)
{
    return w && w->isEnabled() && !w->isHidden();
}

// The light green of a split C or P cell.
const QColor BankFieldsSplitColour(208, 248, 199);

} // namespace

// ---- Date ----

void TfrmBankPayment::datDateEnter()
{
    // The mark for datDateExit, which lists the open items again only when the date left differs
    // from this one.
    FDateOnEnter = datDate->Date();
}

// Takes a new date without judging it; the refusal of a closed period waits for datDateExit. It
// ends in edtCurrencyChanged because the same currency can be the base currency on one date and a
// foreign one on another.
void TfrmBankPayment::datDateChanged()
{
    if (!Editing() || Header() != tblPayments)
        return;
    // Cleared first, so that with Save disabled or a save running the flag does not keep the
    // answer for the former date.
    DateBeforeDocument = false;
    if (btnSave->isEnabled() && !Saving && Data && Data->database)
        DateBeforeDocument = WorkingItemsDatedAfter(*Data->database, datDate->Date());
    // The base currency depends on the date.
    edtCurrencyChanged();
}

void TfrmBankPayment::datDateExit()
{
    if (!datDate->isEnabled() || Saving || !Editing() || !Data)
        return;
    const TDateTime date = TypedDate();
    // Checked before anything uses the date: a refusal returns with LastDate still at the last
    // accepted date, no balance check made and no items listed.
    if (BankFieldsDateChecked(FormState) && !Data->IsDateInOpenPeriod(date)) {
        Say(T(QStringLiteral("Date is not in the active financial year. Can not use this date")));
        TakeFocusBack(datDate);
        return;
    }
    // Must be compared before LastDate is overwritten below. LastDate decides on the balance
    // check, FDateOnEnter on the new listing.
    if (date != LastDate)
        btnCheckBalanceClick();
    LastDate = date;
    // A hidden filter box counts like a ticked one. lookClientExit hides it once partner and
    // amount are set, and the items must still follow the date then.
    if (NewPaymentMode && date != FDateOnEnter &&
        (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden()))
        doEditMode();
    // Moves the mark on, so a second exit with the same date does not list the items again.
    FDateOnEnter = date;
}

// ---- Currency and rate ----

void TfrmBankPayment::edtCurrencyChanged()
{
    // Keeps the rule that a payment in the base currency has rate 1 and a locked rate field.
    // Nothing is done while the new payment is still being filled (Inserting).
    if (!Editing() || Header() != tblPayments || FormState == QLatin1String(PaymentWindowState::Inserting))
        return;
    // An empty date is 0; today then decides which currency is the base.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    const bool foreign = HeaderValue("CURRENCYID").toInt() != Data->GetBaseCurrencyId(date);
    edtRate->setEnabled(foreign);
    // Example: a payment at rate 1.25 is switched to the base currency; foreign is false, the rate
    // field is disabled and the rate becomes 1. A rate that is already 1 is not written again.
    if (!foreign && HeaderValue("CURRENCYRATE").toDouble() != 1)
        SetHeaderValue("CURRENCYRATE", 1.0);
    // Comes after the rate is settled, because the listing of open items depends on currency and
    // rate.
    if (lblDoEdit == QLatin1String("JAH") || DebtFilterCheckBox->isChecked() ||
        DebtFilterCheckBox->isHidden())
        doEditMode();
}

// Text that the field refuses as a number ends here: the header keeps its former rate, Modified is
// not set and the items are not listed again.
void TfrmBankPayment::edtRateChanged()
{
    if (!Editing() || Header() != tblPayments || FormState == QLatin1String(PaymentWindowState::Inserting) ||
        !edtRate->NumberRefusal().isEmpty())
        return;
    // 0, blank text and a rate above 100000000 become 1 (text that is no number was refused); a negative
    // one stays.
    const double rate = CashRateFromText(edtRate->text());
    SetHeaderValue("CURRENCYRATE", rate);
    Modified = true;
    // The open items' amounts in the payment currency follow the rate.
    doEditMode();
}

// Puts back rate 1 when the payment is in the base currency of its date, whatever was typed. It
// applies the same rule as edtCurrencyChanged, but leaves the field's enabled state alone.
void TfrmBankPayment::edtRateExit()
{
    if (!Editing() || Header() != tblPayments || !Data)
        return;
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    if (Data->IsBaseCurrency(HeaderValue("CURRENCYID").toInt(), date) &&
        HeaderValue("CURRENCYRATE").toDouble() != 1)
        SetHeaderValue("CURRENCYRATE", 1.0);
}

// ---- Partner ----

void TfrmBankPayment::lookClientEnter()
{
    FPartnerOnEnter = HeaderValue("PARTNERID").toInt();
}

void TfrmBankPayment::lookClientExit()
{
    if (!Editing() || Header() != tblPayments)
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    // The items follow a changed partner, unless they were listed for it when it was chosen.
    if (partner != FPartnerOnEnter && partner != ListedPartnerId)
        doEditMode();
    // Once the box is hidden, datDateExit and edtCurrencyChanged treat the filter as on, whatever
    // its tick says.
    if (partner != 0 && HeaderValue("SUMMA").toDouble() != 0)
        DebtFilterCheckBox->hide();
}

// Only watches: whichever branch runs, the event still goes on to TForm::eventFilter, and that
// result is returned.
bool TfrmBankPayment::eventFilter(QObject* watched, QEvent* event)
{
    // Only FocusIn and FocusOut arrive as QFocusEvent, so the type is tested before the cast
    // below; other events get a neutral reason.
    const QEvent::Type type = event->type();
    // The window previews every event of the program (key preview), so the focus of the boxes' line
    // editors comes here too. A field's own drop-down list, or another window, taking the focus is no
    // leaving of the field.
    const Qt::FocusReason reason = type == QEvent::FocusIn || type == QEvent::FocusOut
                                       ? static_cast<QFocusEvent*>(event)->reason()
                                       : Qt::OtherFocusReason;
    const bool focusMove = (type == QEvent::FocusIn || type == QEvent::FocusOut) &&
                           reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    // The focus may be reported for the box or for its inner editor, the focus proxy. The test for
    // a null watched keeps it from matching a missing proxy.
    const bool date = watched == datDate || (watched && watched == datDate->focusProxy());
    const bool partner = watched && watched == lookClient->focusProxy();
    // The date and partner branches need focusMove, so switching windows does not trigger them.
    // Those for edtRate and edtSum run on any focus change. An open partner list also keeps
    // lookClientExit from running, since the choice is not finished.
    if (focusMove && type == QEvent::FocusIn && date)
        datDateEnter();
    else if (focusMove && type == QEvent::FocusOut && date)
        datDateExit();
    else if (focusMove && type == QEvent::FocusIn && partner)
        lookClientEnter();
    else if (focusMove && type == QEvent::FocusOut && partner && !lookClient->DroppedDown())
        lookClientExit();
    else if (type == QEvent::FocusOut && watched == edtRate)
        edtRateExit();
    else if (type == QEvent::FocusIn && watched == edtSum)
        FAmountOnEnter = TypedOrHeldAmount();
    return TForm::eventFilter(watched, event);
}

// ---- Keyboard paths ----

QWidget* TfrmBankPayment::NextOnEnter(QWidget* from)
{
    // Looked up only when a path needs it. The result can be null, which the partner path below
    // tests for.
    const auto amountColumn = [this] { return PaymentItemsAmountCell(View1); };
    if (from == lstBankAccount)
        return datDate;
    // Takes the first of number, amount and partner that can have the focus. Example: with the
    // number field disabled and the amount enabled, Enter on the date leads to the amount.
    if (from == datDate) {
        for (QWidget* w : {static_cast<QWidget*>(edtDocNr), static_cast<QWidget*>(edtSum),
                           static_cast<QWidget*>(lookClient)})
            if (BankFieldsCanFocus(w))
                return w;
        return nullptr;
    }
    if (from == edtDocNr)
        return edtSum;
    if (from == edtSum || from == edtRate)
        return BankFieldsCanFocus(lookClient) ? lookClient : amountColumn();
    if (from == modeCustomerVendor)
        return lookClient;
    // Example in a visible window: with no partner the list opens and null is returned, so no next
    // field is named; with a partner and amount 0 the path goes to the amount; with amount 250 it
    // goes to the open items, or to the amount if they offer no cell.
    if (from == lookClient) {
        // No partner yet: its list opens.
        if (HeaderValue("PARTNERID").toInt() == 0 && isVisible()) {
            // A read-only field opens no list, but the path still stops here, as the payment has
            // no partner.
            if (!lookClient->ReadOnly())
                lookClient->DropDown();
            return nullptr;
        }
        if (HeaderValue("SUMMA").toDouble() != 0 || !isVisible())
            if (QWidget* grid = amountColumn())
                return grid;
        return edtSum;
    }
    if (from == edtEttemaks)
        return edtEttemaksSum;
    // Positions the grid before handing it back, so that entry starts at the first line's
    // description. With no lines, only the column is set.
    if (from == edtEttemaksSum) {
        if (View2->DataSet() && View2->DataSet()->Active() && !View2->DataSet()->IsEmpty())
            View2->SetFocusedRow(0);
        View2->SetFocusedColumn(View2->ColumnByName(QStringLiteral("View2DESCRIPTION")));
        return View2;
    }
    return nullptr;
}

// With Save disabled the result is false before the grid helper is reached, so the key is not
// taken over here.
bool TfrmBankPayment::View1EnterKey()
{
    return btnSave->isEnabled() && PaymentItemsGridEnter(View1, edtEttemaks);
}

// doAppendWith goes along as a callback: the helper walks the grid and leaves the making of a new
// line to this window.
bool TfrmBankPayment::View2EnterKey()
{
    return btnSave->isEnabled() && PaymentLinesGridEnter(View2, [this] { doAppendWith(); });
}

// ---- Account lines: cell editors, splits ----

void TfrmBankPayment::BuildLineColumns()
{
    // Changes arriving while the form or a payment opens, or while a new one is filled, are not
    // the user's and must not mark the payment as modified.
    const auto markChanged = [this] {
        if (FormState != QLatin1String(PaymentWindowState::OpeningForm) &&
            FormState != QLatin1String(PaymentWindowState::Opening) &&
            FormState != QLatin1String(PaymentWindowState::Inserting))
            Modified = true;
    };
    View2->ColumnByName(QStringLiteral("View2DESCRIPTION"))->SetMaxLength(100);
    for (const char* name : {"View2QUANTITY", "View2PRICE"}) {
        TGridColumn* factor = View2->ColumnByName(QLatin1String(name));
        // "View2" has five characters, so index 5 is the first letter after it: P for View2PRICE,
        // Q for View2QUANTITY.
        const bool isPrice = name[5] == 'P';
        factor->OnValidate = [this, isPrice](TGridColumn*, QVariant& value, bool& accept) {
            accept = View2FactorValue(isPrice, value);
        };
        // The order matters: the row is posted first so that doCalc2 and RecalcTotals find the new
        // factor in tblWith, and the totals come last because they follow the line's amount.
        factor->OnChange = [this, markChanged](TGridColumn*) {
            tblWith->Post();
            markChanged();
            doCalc2();
            RecalcTotals();
        };
    }
    View2->ColumnByName(QStringLiteral("View2SUMMA"))->SetReadOnly(true);
    View2->ColumnByName(QStringLiteral("View2DESCRIPTION"))->OnChange = [markChanged](TGridColumn*) {
        markChanged();
    };
    // OnChange reads the account from tblWith and not from the cell editor, so the choice has to
    // be posted at once.
    TGridColumn* account = View2->ColumnByName(QStringLiteral("View2ACCOUNTID"));
    account->SetImmediatePost(true);
    account->DropDownOnEdit = true;
    account->OnChange = [this](TGridColumn*) {
        View2AccountChosen(tblWith->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger());
    };
    TGridColumn* division = View2->ColumnByName(QStringLiteral("View2DIVISIONID"));
    division->SetKind(TColumnKind::ckLookup);
    division->ListDataSet = Data ? Data->tblDivisions : nullptr;
    division->ListKeyField = QStringLiteral("ID");
    division->ListFieldName = QStringLiteral("CODE");
    division->SetImmediatePost(true);
    division->OnChange = [markChanged](TGridColumn*) { markChanged(); };
    // The column is made for every country and merely hidden outside PL, so code that looks it up
    // by name or styles it needs no special case.
    TGridColumn* declared =
        View2->AddColumn(QStringLiteral("View2DeclarationDate"), QStringLiteral("DeclarationDate"),
                         QStringLiteral("Declared"), 80);
    declared->SetKind(TColumnKind::ckDate);
    declared->SetVisible(Localization && Localization->CountryCode() == QLatin1String("PL"));
    // Only a line to be declared takes a declaration date.
    declared->OnValidate = [this](TGridColumn*, QVariant&, bool& accept) {
        // The same ShouldDeclared test greys the cell in OnCellStyle below; change both together.
        accept = Editing() && tblWith->Active() && !tblWith->IsEmpty() &&
                 tblWith->FieldByName(QStringLiteral("ShouldDeclared"))->AsInteger() == 1;
    };
    // These columns have no field of their own. The caption is the name from index 5 on, "C" or
    // "P", and the same letter decides which kind of split the button opens.
    for (const char* name : {"View2C", "View2P"}) {
        TGridColumn* split = View2->AddColumn(QLatin1String(name), QString(), QLatin1String(name + 5), 24);
        split->SetKind(TColumnKind::ckButton);
        split->ButtonCaption = QStringLiteral("...");
        split->SetReadOnly(true);
        const bool projects = name[5] == 'P';
        split->OnButtonClick = [this, projects](TGridColumn*) { SplitCellClick(projects); };
    }
    // Hidden carriers: OnCellStyle reads these values row by row to colour the visible cells.
    for (const char* field : {"ShouldDeclared", "PROJECTSUM", "EXPENSESUM"})
        View2->AddColumn(QLatin1String(field), QLatin1String(field), QString())->SetVisible(false);
    View2->OnCellStyle = [this](TDBGrid* grid, int row, TGridColumn* column, QColor& background, QColor& text,
                                QFont&) {
        const QString name = column->objectName();
        if ((name == QLatin1String("View2C") &&
             grid->RowValue(row, QStringLiteral("EXPENSESUM")).toDouble() != 0) ||
            (name == QLatin1String("View2P") &&
             grid->RowValue(row, QStringLiteral("PROJECTSUM")).toDouble() != 0))
            background = BankFieldsSplitColour;
        // Text and background get the same grey, so a date in a line that is not to be declared
        // cannot be read while editing.
        if (Editing() && name == QLatin1String("View2DeclarationDate") &&
            grid->RowValue(row, QStringLiteral("ShouldDeclared")).toInt() != 1) {
            background = QColor(Qt::lightGray);
            text = QColor(Qt::lightGray);
        }
    };
    // Other keys leave handled as it came. For these three a false from View2EnterKey leaves the
    // key to the grid's own handling.
    View2->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)
            handled = View2EnterKey();
    };
    View1->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)
            handled = View1EnterKey();
    };
}

void TfrmBankPayment::ShowSplitColumns()
{
    if (!Data || !Data->database)
        return;
    // A table name cannot be a bound parameter, so it is put into the statement text; pass only
    // fixed names, as the three calls below do.
    const auto has = [this](const char* table) {
        return Data->database
                   ->ExecuteScalar(QStringLiteral("select COUNT(*) from %1").arg(QLatin1String(table)))
                   .toInt() > 0;
    };
    View2->ColumnByName(QStringLiteral("View2DIVISIONID"))->SetVisible(has("DIVISIONS"));
    View2->ColumnByName(QStringLiteral("View2C"))->SetVisible(has("EXPENSES"));
    View2->ColumnByName(QStringLiteral("View2P"))->SetVisible(has("PROJECTS"));
}

// Sets the lock both ways, so it must run again after a split changes. It is separate from the
// enabling in edtCurrencyChanged: a rate can be typed only when the field is both enabled and not
// read-only. Needs an open database.
void TfrmBankPayment::ApplySplitRateLock()
{
    // A split line fixes the base amounts: the rate cannot change while one exists.
    edtRate->setReadOnly(WorkingBankLinesSplit(*Data->database));
}

// Hands the current account line to the split dialog, then stores the sum that comes back in the
// working row. A cancelled dialog leaves the sums and Modified as they were.
void TfrmBankPayment::SplitCellClick(bool projects)
{
    if (!Editing() || !tblWith->Active() || tblWith->IsEmpty())
        return;
    // A value still in the cell editor is brought into the row and the row is posted. Otherwise
    // the dialog would split the old amount, and the update below would meet a row still in edit.
    View2->PostEditor();
    tblWith->CheckBrowseMode();
    // Remembered now, because the row has to be found again after the refresh.
    const int key = tblWith->FieldByName(QStringLiteral("AUTOINC"))->AsInteger();
    TAllocationRequest request;
    request.ProjectMode = projects;
    request.Module = SplitModule::BankPayment;
    const TField* summa = tblWith->FieldByName(QStringLiteral("summa"));
    // The split is made over the line's amount converted by CalcCurrency, which is why a later
    // change of rate is locked. An empty amount counts as 0.
    const double base = summa->IsNull() ? 0 : CalcCurrency(summa->AsFloat());
    request.LineAmount = BankLineSplitAmount(base, HeaderValue("SUMMA").toDouble(),
                                             modeCustomerVendor->currentIndex() == 1, projects);
    request.LineQuantity = tblWith->FieldByName(QStringLiteral("QUANTITY"))->AsFloat();
    request.Description = tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    // Two keys go along: AUTOINC names the working row, FIRSTID the stored line.
    request.MemoryLineId = key;
    request.StoredLineId = tblWith->FieldByName(QStringLiteral("FIRSTID"))->AsInteger();
    request.Date = datDate->Date();
    double sum = 0;
    try {
        if (!EditLineSplit(this, request, sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to split over: the dialog has said so
    }
    // Writes past tblWith straight into the working table, hence the refresh below. Example: a
    // project split with sum 120 sets PROJECTSUM to 120, and after the refresh the P cell turns
    // green.
    Data->database->Execute(QStringLiteral("update memory.TEMP_WITHB set %1 = ? where AUTOINC = ?")
                                .arg(projects ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
                            {sum, key});
    Modified = true;
    tblWith->Refresh();
    tblWith->Locate(QStringLiteral("AUTOINC"), key);
    // Runs after the update, since the split just made may be the first one, or the last one may
    // have been removed.
    ApplySplitRateLock();
}

// ---- Activation ----

void TfrmBankPayment::FormActivate()
{
    // With both New and Edit disabled, activation leaves the window as it is.
    if (!btnNew->isEnabled() && !btnEdit->isEnabled())
        return;
    if (!Data || !Data->database)
        return;
    try {
        if (!tblPayments1->Active())
            opentablesClick();
        if (tblPayments1->IsEmpty())
            return;
        // A payment being entered or edited is not read again, so returning to the window does not
        // disturb the user's input.
        if (!Editing()) {
            // Another workstation may have changed the open items or the lines meanwhile.
            for (TTable* t : {tblPrePaid1, tblDetails1})
                if (t->Active())
                    t->Refresh();
            // The tables are refreshed before these two calls, so the payment is shown from the
            // fresh rows.
            tblPayments1AfterScroll();
            doScroll();
            // Lasts only while New is disabled; otherwise the end of the method disables the date
            // again.
            datDate->setEnabled(true);
        }
    } catch (const Exception&) {
        // A failed re-read leaves the shown payment; the buttons follow the list below.
    }
    // Reached after a failed re-read too, but not when the payment table is empty.
    SetPrevNext();
    if (btnNew->isEnabled())
        datDate->setEnabled(false);
}
