/*
 * Lists the payment types in a grid and opens their card for adding and editing, on top of the
 * shared register list. The constructor fixes the type that new rows take and filters out row 1
 * before the form opens the table. New, Edit and Delete ask MayChange first and update the buttons
 * at the end; New also waits until no cash payment is being edited.
 */
#include "payments/fCash.h"

#include "app/fDialog.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "payments/fEditCash.h"
#include "payments/uPaymentTypes.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

// A newType outside 1 to 4 becomes 1: 3 stays 3, while 0 and 5 both give 1.
TfrmCash::TfrmCash(QWidget* owner, int newType)
    : TRegisterList(owner,
                    {QStringLiteral("frmCash"), QStringLiteral("Payment Types"),
                     QStringLiteral("PaymentType"), QStringLiteral("g_cash.ini"), QStringLiteral("forms.ini"),
                     QStringLiteral("74"), QStringLiteral("PAYMENTTYPES"), QStringLiteral("NAME")},
                    "CASH", "tblCash", "NAME"),
      FNewType(newType >= 1 && newType <= 4 ? newType : 1)
{
    tblCash = Rows();
    // Row 1 is the empty payment type that documents without one point at, not one the user made.
    tblCash->SetFilter(QStringLiteral("ID <> 1"));
    tblCash->SetFiltered(true);
    CreateForm();
}

TfrmCash::~TfrmCash() = default;

void TfrmCash::FormCreate()
{
    tblCash->Open();
    AddColumns({{"colName", "NAME", "Description"},
                {"colAccount", "ACCOUNTID", "GL Account"},
                {"colCurrency", "CURRENCYID", "Currency"},
                {"colType", "CASHTYPE", "Type"},
                {"colActive", "ACTIVEIN", "Active"},
                {"colId", "ID", "ID"},
                {"colIncoming", "INCOMINGNR", "Incoming Cash Document No"},
                {"colOutgoing", "OUTGOINGNR", "Outgoing Cash Document No"}});
    SetLookupColumn("colAccount", "ACCOUNTS");
    SetLookupColumn("colCurrency", "CURRENCIES");
    QStringList captions;
    // The captions are translated once here and stored from index 0, so type 1 is captions[0] and
    // type 4 is captions[3].
    for (int type = 1; type <= 4; ++type)
        captions << T(PaymentTypeCaption(type));
    // Shows the type's caption in place of its number; a null or a number outside 1 to 4 shows as
    // blank. The list is captured by value because the handler runs long after FormCreate has
    // returned.
    Grid->ColumnByName(QStringLiteral("colType"))->OnGetDisplayText = [captions](TGridColumn* c, int,
                                                                                 QString& text) {
        const TField* f = c->Field();
        const int type = f && !f->IsNull() ? f->AsInteger() : 0;
        text = type >= 1 && type <= 4 ? captions[type - 1] : QString();
    };
    SetCheckColumn("colActive");
    for (const char* hidden : {"colId", "colIncoming", "colOutgoing"})
        Grid->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

void TfrmCash::FormShow()
{
    UpdateButtons();
}

void TfrmCash::FormActivate()
{
    if (tblCash->Active() && tblCash->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

int TfrmCash::FocusedCashId() const
{
    return FocusedRowId("ID");
}

// True when no cash payment is in work: there is no editor, nothing of it is visible, or it is not
// busy. Otherwise it tells the user which windows to close, a payment kind other than 0 meaning
// equalization, and returns false. Edit and Delete do not ask this.
bool TfrmCash::CashPaymentIdle() const
{
    TDocumentEditor* cash = DocumentEditor('C');
    if (!cash || !cash->AnyVisible() || !cash->Busy())
        return true;
    Say(cash->PaymentKind() != 0 ? QStringLiteral("Please close equalization windows")
                                 : QStringLiteral("Please close cash payment windows"));
    return false;
}

void TfrmCash::btnNewClick()
{
    if (!MayChange() || !CashPaymentIdle())
        return;
    // FNewType is the type offered for the new row; a card closed without a result passes 0 on.
    ShowStoredRow(OpenPaymentTypeCard(0, FNewType).value_or(0), nullptr);
    UpdateButtons();
}

void TfrmCash::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = RowIdToEdit("ID", NoPaymentTypesToEditText);
    if (id == 0)
        return;
    // Falls back to the edited ID when the card gives no result, so the list stays on that row.
    ShowStoredRow(OpenPaymentTypeCard(id, FNewType).value_or(id), nullptr);
    UpdateButtons();
}

void TfrmCash::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCashId();
    // The table's filter already hides row 1; this check keeps the row from deletion even if the
    // filter is changed.
    if (id == 1)
        return;
    if (id == 0) {
        Say(QLatin1String(NoPaymentTypesToDeleteText));
        return;
    }
    // DeletePaymentType gets the question as a callback and decides when to ask it; an answer of 1
    // counts as Delete.
    DeleteTellingUses([&] {
        return DeletePaymentType(*Data->database, id, [&] {
            return ShowDialog(T(QStringLiteral("Confirmation...")),
                              T(QLatin1String(PaymentTypeDeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
    });
    // The shared list in Data is a separate place that shows payment types, so it is read again as
    // well if it is open.
    if (Data->tblCash && Data->tblCash->Active())
        Data->tblCash->Refresh();
    UpdateButtons();
}
