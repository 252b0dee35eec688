/*
 * Lists the TAXES table in a grid and starts the actions on its rows. The list's own table is
 * read-only: New and Edit go through OpenTaxCard and Delete through DeleteListRecord, each after
 * MayChange has agreed. An ID of 0 stands for no rate: FocusedTaxId returns it for an empty list,
 * and New passes it to the card.
 */
#include "tax/fTaxes.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "ledger/fCodeListDelete.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fEditTaxes.h"
#include "tax/uTaxes.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>

TfrmTaxes::TfrmTaxes(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmTaxes"), QStringLiteral("Taxes"), QStringLiteral("Taxes"),
                               QStringLiteral("g_taxes.ini"), QStringLiteral("forms2.ini"),
                               QStringLiteral("119"), QString(), QStringLiteral("CODE")})
{
    // The table has to exist before FormCreate runs, since that opens it at once.
    tblTaxes = new TTable(Data ? Data->database : nullptr, QStringLiteral("TAXES"), this);
    tblTaxes->setObjectName(QStringLiteral("tblTaxes"));
    tblTaxes->SetIndexFieldNames(QStringLiteral("CODE"));
    tblTaxes->SetReadOnly(true);
    BindDataSet(tblTaxes);
    CreateForm();
}

TfrmTaxes::~TfrmTaxes() = default;

void TfrmTaxes::FormCreate()
{
    tblTaxes->Open();
    struct TaxesColumn {
        const char* Name;
        const char* Field;
        const char* Caption;
    };
    const TaxesColumn columns[] = {{"colCode", "CODE", "Code"},
                                   {"colName", "NAME", "Name"},
                                   {"colReference", "REFERENCE", "Reference"},
                                   {"colRate", "TAX", "Rate"},
                                   {"colPurchaseAccount", "PURCHASEACCOUNTID", "Input Tax Account"},
                                   {"colSalesAccount", "SALESACCOUNTID", "Payable Account"},
                                   {"colType", "TAXTYPEID", "Type"}};
    for (const TaxesColumn& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    Grid->ColumnByName(QStringLiteral("colRate"))->SetDisplayFormat(QStringLiteral(",0.00 ;-,0.00 "));
    // The form owns this table and leaves it open, because both account columns look their text up
    // in it. A stored account ID is matched to ID and the grid shows that account's CODE.
    auto* accounts = new TTable(Data ? Data->database : nullptr, QStringLiteral("ACCOUNTS"), this);
    accounts->SetReadOnly(true);
    accounts->Open();
    for (const char* column : {"colPurchaseAccount", "colSalesAccount"}) {
        TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListDataSet = accounts;
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
    }
    // Captions are translated once, with N/A in slot 0, so a type number is also its index. The
    // handler below copies the list because it runs after this method has returned.
    QStringList captions;
    for (int type = 0; type <= 10; ++type)
        captions << (type >= 1 && type <= 10 ? T(TaxTypeListCaption(type)) : T(QStringLiteral("N/A")));
    Grid->ColumnByName(QStringLiteral("colType"))->OnGetDisplayText = [captions](TGridColumn* c, int,
                                                                                 QString& text) {
        // A null type, or one outside 1 to 10, falls back to slot 0: type 12 shows N/A, while type
        // 6 shows caption 6.
        const TField* f = c->Field();
        const int type = f && !f->IsNull() ? f->AsInteger() : 0;
        text = captions[type >= 1 && type <= 10 ? type : 0];
    };
    TfrmRegisterBase::FormCreate();
}

void TfrmTaxes::FormActivate()
{
    if (tblTaxes->Active() && tblTaxes->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

int TfrmTaxes::FocusedTaxId() const
{
    if (!tblTaxes->Active() || tblTaxes->RecordCount() == 0)
        return 0;
    return tblTaxes->FieldByName(QStringLiteral("ID"))->AsInteger();
}

int TfrmTaxes::GetTaxUsage(int taxId) const
{
    if (!Data || !Data->database)
        return 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on leaving the method, even when the query throws.
    struct TaxesCursorBack {
        ~TaxesCursorBack() { QApplication::restoreOverrideCursor(); }
    } back;
    // The leading :: selects the free function; without it the name would find this one-argument
    // method and not compile.
    return ::GetTaxUsage(*Data->database, taxId);
}

void TfrmTaxes::btnNewClick()
{
    if (!MayChange())
        return;
    // A card that returns no ID gives 0 here, whereas btnEditClick falls back to the rate that was
    // being edited.
    ShowStoredRow(OpenTaxCard(0).value_or(0), Data ? Data->tblTaxes : nullptr);
}

void TfrmTaxes::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedTaxId();
    if (id == 0) {
        Say(QLatin1String(NoTaxesToEditText));
        return;
    }
    ShowStoredRow(OpenTaxCard(id).value_or(id), Data ? Data->tblTaxes : nullptr);
}

void TfrmTaxes::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedTaxId();
    if (id == 0) {
        Say(QLatin1String(NoTaxesToDeleteText));
        return;
    }
    // The lambda answers yes only for dialog result 1, so any other way of ending the dialog
    // counts as no.
    DeleteListRecord(
        *this, QLatin1String(CodeList::Taxes), id, Setup().Section,
        [this] {
            return ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(TaxDeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        },
        Data ? Data->tblTaxes : nullptr);
}
