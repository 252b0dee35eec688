/*
 * Lists the bank accounts in a grid and lets the user add, edit and delete them on top of the
 * shared register list. The constructor takes the base's table and builds the form, after which
 * FormCreate opens the table and binds the columns. The button handlers ask MayChange first, work
 * on the focused row by its ID and end by updating the buttons.
 */
#include "payments/fBanks.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "payments/fEditBanks.h"
#include "payments/uBanks.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

TfrmBanks::TfrmBanks(QWidget* owner)
    : TRegisterList(owner,
                    {QStringLiteral("frmBanks"), QStringLiteral("Bank Accounts"), QStringLiteral("Banks"),
                     QStringLiteral("g_banks.ini"), QStringLiteral("forms2.ini"), QStringLiteral("68"),
                     QStringLiteral("BANKACCOUNTS"), QStringLiteral("BANKNAME")},
                    "BANK", "tblBanks", "BANKNAME")
{
    // tblBanks is set before CreateForm because FormCreate opens the table through it.
    tblBanks = Rows();
    CreateForm();
}

TfrmBanks::~TfrmBanks() = default;

void TfrmBanks::FormCreate()
{
    tblBanks->Open();
    AddColumns({{"colBankName", "BANKNAME", "Bank Name"},
                {"colAccountNr", "BANKACCOUNTNR", "Account Number"},
                {"colAccount", "ACCOUNTID", "GL Account"},
                {"colCurrency", "CURRENCYID", "Currency"},
                {"colPrinted", "ISPRINTED", "Printable"},
                {"colActive", "ACTIVEIN", "Active"},
                {"colDescription", "DESCRIPTION", "Notes"},
                {"colId", "ID", "ID"}});
    SetLookupColumn("colAccount", "ACCOUNTS");
    SetLookupColumn("colCurrency", "CURRENCIES");
    SetCheckColumn("colPrinted");
    SetCheckColumn("colActive");
    Grid->ColumnByName(QStringLiteral("colId"))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

void TfrmBanks::FormShow()
{
    UpdateButtons();
}

void TfrmBanks::FormActivate()
{
    if (tblBanks->Active() && tblBanks->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

int TfrmBanks::FocusedBankId() const
{
    return FocusedRowId("ID");
}

void TfrmBanks::btnNewClick()
{
    if (!MayChange())
        return;
    // ID 0 opens the card for a new account; a card closed without a result passes 0 on.
    ShowStoredRow(OpenBankCard(0).value_or(0), nullptr);
    UpdateButtons();
}

void TfrmBanks::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = RowIdToEdit("ID", NoBanksToEditText);
    if (id == 0)
        return;
    // A card closed without a result falls back to the edited ID, so the same row is shown again.
    ShowStoredRow(OpenBankCard(id).value_or(id), nullptr);
    UpdateButtons();
}

void TfrmBanks::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedBankId();
    // Row 1 is left alone without a message.
    if (id == 1)
        return;
    if (id == 0) {
        Say(QLatin1String(NoBanksToDeleteText));
        return;
    }
    // The question is handed over as a callback, so DeleteBank decides whether and when to ask it;
    // an answer of 1 counts as Delete.
    DeleteTellingUses([&] {
        return DeleteBank(*Data->database, id, [&] {
            return ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(BankDeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
    });
    // The shared bank list in Data is read again too, so that it follows the deletion; a closed
    // one is left closed.
    if (Data->tblBanks && Data->tblBanks->Active())
        Data->tblBanks->Refresh();
    UpdateButtons();
}
