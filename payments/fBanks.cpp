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
    : TfrmRegisterBase(owner,
                       {QStringLiteral("frmBanks"), QStringLiteral("Bank Accounts"), QStringLiteral("Banks"),
                        QStringLiteral("g_banks.ini"), QStringLiteral("forms2.ini"), QStringLiteral("68"),
                        QStringLiteral("BANKACCOUNTS"), QStringLiteral("BANKNAME")})
{
    tblBanks = new TTable(Data ? Data->database : nullptr, QStringLiteral("BANK"), this);
    tblBanks->setObjectName(QStringLiteral("tblBanks"));
    tblBanks->SetIndexFieldNames(QStringLiteral("BANKNAME"));
    tblBanks->SetReadOnly(true);
    BindDataSet(tblBanks);
    CreateForm();
}

TfrmBanks::~TfrmBanks() = default;

void TfrmBanks::FormCreate()
{
    tblBanks->Open();
    struct Column {
        const char* Name;
        const char* Field;
        const char* Caption;
    };
    const Column columns[] = {
        {"colBankName", "BANKNAME", "Bank Name"},   {"colAccountNr", "BANKACCOUNTNR", "Account Number"},
        {"colAccount", "ACCOUNTID", "GL Account"},  {"colCurrency", "CURRENCYID", "Currency"},
        {"colPrinted", "ISPRINTED", "Printable"},   {"colActive", "ACTIVEIN", "Active"},
        {"colDescription", "DESCRIPTION", "Notes"}, {"colId", "ID", "ID"}};
    for (const Column& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    const auto lookup = [this](const char* column, const char* table) {
        auto* list = new TTable(Data ? Data->database : nullptr, QLatin1String(table), this);
        list->SetReadOnly(true);
        list->Open();
        TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListDataSet = list;
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
    };
    lookup("colAccount", "ACCOUNTS");
    lookup("colCurrency", "CURRENCIES");
    for (const char* check : {"colPrinted", "colActive"}) {
        TGridColumn* c = Grid->ColumnByName(QLatin1String(check));
        c->SetKind(TColumnKind::ckCheck);
        c->ValueChecked = 1;
        c->ValueUnchecked = 0;
    }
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

void TfrmBanks::UpdateButtons()
{
    const bool rows = tblBanks->Active() && tblBanks->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

int TfrmBanks::FocusedBankId() const
{
    if (!tblBanks->Active() || tblBanks->RecordCount() == 0)
        return 0;
    return tblBanks->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmBanks::btnNewClick()
{
    if (!MayChange())
        return;
    ShowStoredRow(OpenBankCard(0).value_or(0), nullptr);
    UpdateButtons();
}

void TfrmBanks::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedBankId();
    if (id == 0) {
        Say(QLatin1String(NoBanksToEditText));
        return;
    }
    ShowStoredRow(OpenBankCard(id).value_or(id), nullptr);
    UpdateButtons();
}

void TfrmBanks::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedBankId();
    if (id == 1)
        return;
    if (id == 0) {
        Say(QLatin1String(NoBanksToDeleteText));
        return;
    }
    DeleteKeepingRow([&] {
        const TDeleteResult r = DeleteBank(*Data->database, id, [&] {
            return ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(BankDeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
        for (const QString& message : r.Messages)
            Say(message);
        return r.Outcome == TDeleteOutcome::Deleted;
    });
    if (Data->tblBanks && Data->tblBanks->Active())
        Data->tblBanks->Refresh();
    UpdateButtons();
}
