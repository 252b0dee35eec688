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

TfrmCash::TfrmCash(QWidget* owner, int newType)
    : TfrmRegisterBase(owner, {QStringLiteral("frmCash"), QStringLiteral("Payment Types"),
                               QStringLiteral("PaymentType"), QStringLiteral("g_cash.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("74"),
                               QStringLiteral("PAYMENTTYPES"), QStringLiteral("NAME")}),
      FNewType(newType >= 1 && newType <= 4 ? newType : 1)
{
    tblCash = new TTable(Data ? Data->database : nullptr, QStringLiteral("CASH"), this);
    tblCash->setObjectName(QStringLiteral("tblCash"));
    tblCash->SetIndexFieldNames(QStringLiteral("NAME"));
    tblCash->SetReadOnly(true);
    BindDataSet(tblCash);
    CreateForm();
}

TfrmCash::~TfrmCash() = default;

void TfrmCash::FormCreate()
{
    tblCash->Open();
    struct Column {
        const char* Name;
        const char* Field;
        const char* Caption;
    };
    const Column columns[] = {{"colName", "NAME", "Description"},
                              {"colAccount", "ACCOUNTID", "GL Account"},
                              {"colCurrency", "CURRENCYID", "Currency"},
                              {"colType", "CASHTYPE", "Type"},
                              {"colActive", "ACTIVEIN", "Active"},
                              {"colId", "ID", "ID"},
                              {"colIncoming", "INCOMINGNR", "Incoming Cash Document No"},
                              {"colOutgoing", "OUTGOINGNR", "Outgoing Cash Document No"}};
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
    QStringList captions;
    for (int type = 1; type <= 4; ++type)
        captions << T(PaymentTypeCaption(type));
    Grid->ColumnByName(QStringLiteral("colType"))->OnGetDisplayText = [captions](TGridColumn* c, int,
                                                                                 QString& text) {
        const TField* f = c->Field();
        const int type = f && !f->IsNull() ? f->AsInteger() : 0;
        text = type >= 1 && type <= 4 ? captions[type - 1] : QString();
    };
    TGridColumn* active = Grid->ColumnByName(QStringLiteral("colActive"));
    active->SetKind(TColumnKind::ckCheck);
    active->ValueChecked = 1;
    active->ValueUnchecked = 0;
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

void TfrmCash::UpdateButtons()
{
    const bool rows = tblCash->Active() && tblCash->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

int TfrmCash::FocusedCashId() const
{
    if (!tblCash->Active() || tblCash->RecordCount() == 0)
        return 0;
    return tblCash->FieldByName(QStringLiteral("ID"))->AsInteger();
}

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
    ShowStoredRow(OpenPaymentTypeCard(0, FNewType).value_or(0), nullptr);
    UpdateButtons();
}

void TfrmCash::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCashId();
    if (id == 0) {
        Say(QLatin1String(NoPaymentTypesToEditText));
        return;
    }
    ShowStoredRow(OpenPaymentTypeCard(id, FNewType).value_or(id), nullptr);
    UpdateButtons();
}

void TfrmCash::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCashId();
    if (id == 1)
        return;
    if (id == 0) {
        Say(QLatin1String(NoPaymentTypesToDeleteText));
        return;
    }
    DeleteKeepingRow([&] {
        const TDeleteResult r = DeletePaymentType(*Data->database, id, [&] {
            return ShowDialog(T(QStringLiteral("Confirmation...")),
                              T(QLatin1String(PaymentTypeDeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
        for (const QString& message : r.Messages)
            Say(message);
        return r.Outcome == TDeleteOutcome::Deleted;
    });
    if (Data->tblCash && Data->tblCash->Active())
        Data->tblCash->Refresh();
    UpdateButtons();
}
