#include "documents/sales/fCustomers.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uQuickAdd.h"
#include "documents/sales/fCustomer.h"
#include "ledger/fDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

namespace {

struct TCustomerListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
};

// The payment-card columns (Cardholder, Cardnumber, Expires1, Expires2, Securitycode) are none of
// them: the list and its export never carry them.
const TCustomerListColumn CustomerListColumns[] = {
    {"colCode", "CUSTOMERNO", "Code"},
    {"colName", "Company", "Name"},
    {"colContact", "Contact", "Contact"},
    {"colAccount", "CACCOUNTID", "GL Sales Account"},
    {"colPrepayment", "CPPAccountID", "Prepayment Account"},
    {"colAddress1", "Address1", "Address"},
    {"colAddress2", "Address2", "Address 2"},
    {"colCity", "City", "City"},
    {"colZip", "ZIP", "ZIP"},
    {"colState", "State", "State"},
    {"colCountry", "Country_id", "Country"},
    {"colPhone", "Phone", "Phone"},
    {"colPhone2", "Phone2", "Phone 2"},
    {"colFax", "Fax", "Fax"},
    {"colEmail", "Email", "E-mail"},
    {"colHomepage", "Homepage", "Web Site"},
    {"colTerm", "Paymentterm_days", "Payment Term In Days"},
    {"colCreditLimit", "CreditLimit", "Credit limit"},
    {"colFine", "Custom9", "Interests %"},
    {"colBusinessNo", "BusinessNo", "Business ID"},
    {"colVatReg", "VATREG", "Tax ID"},
    {"colBank1", "Bank1", "Bank Account"},
    {"colBankName", "CustomerBankID", "Bank Name"},
    {"colGroup", "GROUPID", "Customer Group"},
    {"colAleType", "ALETYPE", "Discount Type"},
    {"colAleRate", "ALERATE", "Discount Rate"},
    {"colTaxGroup", "TAXGROUPID", "Tax Group"},
    {"colReference", "REFERENCENR", "Reference Base"},
};

} // namespace

TCustomerValues NewCustomerValues()
{
    TCustomerValues v;
    if (!Data || !Data->database)
        return v;
    TDatabase& db = *Data->database;
    const TNewPartnerDefaults d = NewPartnerDefaults(db, false, Data->GetBaseCurrencyId(Date()),
                                                     Localization ? Localization->CountryCode() : QString());
    v.AccountId = d.AccountId;
    v.PrepaymentAccountId = d.PrepaymentAccountId;
    v.CurrencyId = d.CurrencyId;
    // No country row of the home country: the card asks for one.
    v.CountryId = d.CountryId > 0 ? QVariant(d.CountryId) : QVariant();
    return v;
}

TfrmCustomers::TfrmCustomers(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmCustomers"), QStringLiteral("Customers"),
                               QStringLiteral("Customer"), QStringLiteral("g_customers.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("82"), QStringLiteral("CUSTOMERS"),
                               QStringLiteral("CUSTOMERNO")})
{
    tblCustomers = new TTable(Data ? Data->database : nullptr, QStringLiteral("CONTACTS"), this);
    tblCustomers->setObjectName(QStringLiteral("tblCustomers"));
    tblCustomers->SetFilter(QStringLiteral("(RELATIONTYPE = 0 OR RELATIONTYPE = 2) OR AUTOINC = 1"));
    tblCustomers->SetFiltered(true);
    tblCustomers->SetIndexFieldNames(QStringLiteral("CUSTOMERNO"));
    tblCustomers->SetReadOnly(true);
    BindDataSet(tblCustomers);
    CreateForm();
}

TfrmCustomers::~TfrmCustomers() = default;

void TfrmCustomers::FormCreate()
{
    tblCustomers->Open();
    for (const TCustomerListColumn& c : CustomerListColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    const auto lookup = [this](const char* column, const char* table, const char* key, const char* field) {
        auto* list = new TTable(Data ? Data->database : nullptr, QLatin1String(table), this);
        list->SetReadOnly(true);
        list->Open();
        TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListDataSet = list;
        c->ListKeyField = QLatin1String(key);
        c->ListFieldName = QLatin1String(field);
    };
    lookup("colAccount", "ACCOUNTS", "ID", "CODE");
    lookup("colPrepayment", "ACCOUNTS", "ID", "CODE");
    lookup("colCountry", "COMBO", "Autoinc", "Value1");
    lookup("colBankName", "BANK", "ID", "BANKNAME");
    lookup("colGroup", "GROUPS", "ID", "CODE");
    Grid->ColumnByName(QStringLiteral("colAleType"))->OnGetDisplayText = [this](TGridColumn* c, int,
                                                                                QString& text) {
        const TField* f = c->Field();
        text = TranslatedText(DiscountTypeText(f && !f->IsNull() ? f->AsVariant() : QVariant()),
                              QStringLiteral("Data"));
    };
    Grid->ColumnByName(QStringLiteral("colAleRate"))->OnGetDisplayText = [](TGridColumn* c, int,
                                                                            QString& text) {
        const TField* f = c->Field();
        text = FormatFloat(QStringLiteral("0.00"), f && !f->IsNull() ? f->AsVariant().toDouble() : 0.0) +
               QLatin1Char('%');
    };
    for (const char* hidden : {"colCreditLimit", "colTaxGroup"})
        Grid->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

void TfrmCustomers::FormShow()
{
    if (tblCustomers->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
    UpdateButtons();
}

void TfrmCustomers::UpdateButtons()
{
    const bool rows = tblCustomers->Active() && tblCustomers->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

int TfrmCustomers::FocusedCustomerId() const
{
    if (!tblCustomers->Active() || tblCustomers->RecordCount() == 0)
        return 0;
    return tblCustomers->FieldByName(QStringLiteral("AutoInc"))->AsInteger();
}

void TfrmCustomers::ShowCustomer(int id)
{
    ShowStoredRow(0, Data ? Data->tblCustomers : nullptr);
    if (id != 0 && tblCustomers->Active())
        tblCustomers->Locate(QStringLiteral("AutoInc"), id);
    UpdateButtons();
}

void TfrmCustomers::btnNewClick()
{
    if (!MayChange())
        return;
    const std::optional<int> saved = OpenCustomerCard(NewCustomerValues(), true);
    ShowCustomer(saved.value_or(0));
}

void TfrmCustomers::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCustomerId();
    if (id == 0) {
        Say(QLatin1String(NoCustomersToEditText));
        return;
    }
    TCustomerValues row;
    try {
        row = LoadCustomer(*Data->database, id);
    } catch (const EDatabaseError& e) {
        if (e.Message() != QLatin1String(CustomerDeletedText))
            throw;
        Say(e.Message()); // deleted by another workstation meanwhile
        ShowCustomer(0);
        return;
    }
    ShowCustomer(OpenCustomerCard(row, false).value_or(id));
}

void TfrmCustomers::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCustomerId();
    if (id == 0 || id == NoPartnerId)
        return;
    DeleteKeepingRow(
        [&] { return DeleteCodeListRow(QLatin1String(CodeList::Customers), id, Setup().Section); });
    if (Data->tblCustomers && Data->tblCustomers->Active())
        Data->tblCustomers->Refresh();
    UpdateButtons();
}
