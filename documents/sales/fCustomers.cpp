/*
 * Lists the customers of CONTACTS in a grid and turns New, Edit and Delete into calls of the
 * customer card and the code-list delete. The constructor binds and filters the dataset;
 * FormCreate opens it, then adds the columns and attaches lookups and display texts to them. The
 * three commands check the user's right first. New and Edit hand the card a TCustomerValues copy,
 * made from defaults or loaded by id, so the grid's own row is not what gets edited. Afterwards
 * ShowCustomer reads the rows again and finds the customer by AutoInc.
 */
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

// The payment-card columns (Cardholder, Cardnumber, Expires1, Expires2, Securitycode) are none of
// them: the list and its export never carry them.
const std::initializer_list<TRegisterListColumn> CustomerListColumns = {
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

// Without an open database the structure's own initial values come back, with no accounts or
// currency filled in. The base currency is asked for today's date, and a missing Localization
// passes an empty country code.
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
    : TRegisterList(owner,
                    {QStringLiteral("frmCustomers"), QStringLiteral("Customers"), QStringLiteral("Customer"),
                     QStringLiteral("g_customers.ini"), QStringLiteral("forms.ini"), QStringLiteral("82"),
                     QStringLiteral("CUSTOMERS"), QStringLiteral("CUSTOMERNO")},
                    "CONTACTS", "tblCustomers", "CUSTOMERNO")
{
    // FormCreate works through tblCustomers, so the pointer and its filter are set before
    // CreateForm is called.
    tblCustomers = Rows();
    // The empty partner (AutoInc 1) that documents name when they have none is no customer to list.
    tblCustomers->SetFilter(QStringLiteral("(RELATIONTYPE = 0 OR RELATIONTYPE = 2) AND AUTOINC <> 1"));
    tblCustomers->SetFiltered(true);
    CreateForm();
}

TfrmCustomers::~TfrmCustomers() = default;

// The order matters: SetLookupColumn and ColumnByName find columns by name, so AddColumns has to
// come first. The inherited FormCreate runs last, over a grid whose columns are complete.
void TfrmCustomers::FormCreate()
{
    tblCustomers->Open();
    AddColumns(CustomerListColumns);
    SetLookupColumn("colAccount", "ACCOUNTS", "ID", "CODE");
    SetLookupColumn("colPrepayment", "ACCOUNTS", "ID", "CODE");
    SetLookupColumn("colCountry", "COMBO", "Autoinc", "Value1");
    SetLookupColumn("colBankName", "BANK", "ID", "BANKNAME");
    SetLookupColumn("colGroup", "GROUPS", "ID", "CODE");
    Grid->ColumnByName(QStringLiteral("colAleType"))->OnGetDisplayText = [this](TGridColumn* c, int,
                                                                                QString& text) {
        const TField* f = c->Field();
        text = TranslatedText(DiscountTypeText(f && !f->IsNull() ? f->AsVariant() : QVariant()),
                              QStringLiteral("Data"));
    };
    Grid->ColumnByName(QStringLiteral("colAleRate"))->OnGetDisplayText = [](TGridColumn* c, int,
                                                                            QString& text) {
        // A null rate counts as zero, so an empty field shows 0.00% rather than a bare percent
        // sign, and a stored 7.5 shows as 7.50%.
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

int TfrmCustomers::FocusedCustomerId() const
{
    return FocusedRowId("AutoInc");
}

// An id of 0 means no particular customer: the rows are read again but no row is looked for. Both
// the failed edit and the cancelled New use it that way.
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
    const int id = RowIdToEdit("AutoInc", NoCustomersToEditText);
    if (id == 0)
        return;
    // The row is loaded afresh by id instead of being taken from the grid, because another user
    // may have changed or deleted it since the list was read. A deleted one leaves the card
    // unopened and the list read again.
    TCustomerValues row;
    if (!LoadUnlessDeleted([&] { row = LoadCustomer(*Data->database, id); }, CustomerDeletedText)) {
        ShowCustomer(0);
        return;
    }
    // A cancelled card returns nothing, so the id being edited is used and the focus stays on the
    // same customer.
    ShowCustomer(OpenCustomerCard(row, false).value_or(id));
}

void TfrmCustomers::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCustomerId();
    // The "no partner" row is filtered out of the list, and this check refuses it once more, since
    // documents without a partner refer to it.
    if (id == 0 || id == NoPartnerId)
        return;
    DeleteKeepingRow(
        [&] { return DeleteCodeListRow(QLatin1String(CodeList::Customers), id, Setup().Section); });
    // Other windows read customers through this shared table, so it has to lose the deleted row
    // too; a closed one is left closed.
    if (Data->tblCustomers && Data->tblCustomers->Active())
        Data->tblCustomers->Refresh();
    UpdateButtons();
}
