/*
 * Shows the CONTACTS rows that are vendors or tax accounts and starts their adding, editing and
 * deleting. The main window's mode, read when the form is created and again on activation, picks
 * the row filter, the caption and the kind of record New creates. The three buttons ask MayChange
 * first. New and Edit then pass a set of values to the modal card and end in ShowVendor, which
 * reads the list again and finds the record. Delete works on the focused row and afterwards
 * refreshes the data module's shared vendor tables.
 */
#include "documents/purchases/fVendors.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fVendor.h"
#include "documents/sales/uCustomers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

namespace {

const std::initializer_list<TRegisterListColumn> VendorListColumns = {
    {"colCode", "CUSTOMERNO", "Code"},
    {"colName", "Company", "Name"},
    {"colType", "ISTAXCOLLECTOR", "Type"},
    {"colContact", "Contact", "Contact"},
    {"colAccount", "VACCOUNTID", "GL Purchase Account"},
    {"colPrepayment", "VPPAccountID", "Prepayment Account"},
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
    {"colCreditLimit", "CreditLimit", "Credit Limit"},
    {"colTerm", "Paymentterm_days", "Payment Term In Days"},
    {"colFine", "Custom9", "Interests %"},
    {"colBusinessNo", "BusinessNo", "Business ID"},
    {"colVatReg", "VATREG", "Tax ID"},
    {"colBank1", "Bank1", "Bank Account"},
    {"colReference", "REFERENCENR", "Reference"},
    {"colGroup", "GROUPID", "Vendor Group"},
};

// The empty partner (AutoInc 1) that documents name when they have none is no vendor to list.
const char* const VendorListRows = "((RELATIONTYPE = 1 or RELATIONTYPE = 2) and AUTOINC <> 1)";

// The code of the system's own VAT tax account, which is never deleted (Poland only).
QString VendorListVatAccountCode()
{
    // An empty result means that no account is protected. The code comes back trimmed and in upper
    // case, so whatever is compared with it must be brought to the same form.
    if (!Localization || Localization->CountryCode() != QLatin1String("PL"))
        return {};
    return SystemText(QStringLiteral("VAT_ACCOUNT_CODE")).trimmed().toUpper();
}

} // namespace

TVendorValues NewVendorValues(bool taxAccount)
{
    TVendorValues v;
    v.TaxAccount = taxAccount;
    // Without a database the values carry only the tax-account flag, and the other fields keep
    // their defaults.
    if (!Data || !Data->database)
        return v;
    const TNewPartnerDefaults d = NewPartnerDefaults(*Data->database, true, Data->GetBaseCurrencyId(Date()),
                                                     Localization ? Localization->CountryCode() : QString());
    v.AccountId = d.AccountId;
    v.PrepaymentAccountId = d.PrepaymentAccountId;
    v.CurrencyId = d.CurrencyId;
    // No country row of the home country: the card asks for one.
    v.CountryId = d.CountryId > 0 ? QVariant(d.CountryId) : QVariant();
    return v;
}

TfrmVendors::TfrmVendors(QWidget* owner)
    : TRegisterList(owner,
                    {QStringLiteral("frmVendors"), QStringLiteral("Vendors and Tax Accounts"),
                     QStringLiteral("Vendor"), QStringLiteral("g_vendors.ini"), QStringLiteral("forms2.ini"),
                     QStringLiteral("116"), QStringLiteral("VENDORS"), QStringLiteral("CUSTOMERNO")},
                    "CONTACTS", "tblVendors", "CUSTOMERNO")
{
    // Set before CreateForm, because ApplyMode works through this pointer while the form is being
    // set up.
    tblVendors = Rows();
    CreateForm();
}

TfrmVendors::~TfrmVendors() = default;

void TfrmVendors::FormCreate()
{
    FTaxAccounts = frmMain && frmMain->TaxAccountsMode;
    ApplyMode();
    AddColumns(VendorListColumns);
    SetLookupColumn("colAccount", "ACCOUNTS", "ID", "CODE");
    SetLookupColumn("colPrepayment", "ACCOUNTS", "ID", "CODE");
    SetLookupColumn("colCountry", "COMBO", "Autoinc", "Value1");
    SetLookupColumn("colGroup", "GROUPS", "ID", "CODE");
    const QString vendorText = T(QStringLiteral("Vendor"));
    const QString taxText = T(QStringLiteral("Tax Account"));
    // The translated texts are captured by value because the handler outlives FormCreate. A
    // missing field or a null flag reads as a vendor.
    Grid->ColumnByName(QStringLiteral("colType"))->OnGetDisplayText =
        [vendorText, taxText](TGridColumn* c, int, QString& text) {
            const TField* f = c->Field();
            text = f && !f->IsNull() && f->AsBoolean() ? taxText : vendorText;
        };
    Grid->ColumnByName(QStringLiteral("colCreditLimit"))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
    ApplyMode(); // the caption of the mode, not the design's
}

void TfrmVendors::ApplyMode()
{
    SetCaption(T(FTaxAccounts ? QStringLiteral("Tax Accounts") : QStringLiteral("Vendors")));
    const QString filter =
        QLatin1String(VendorListRows) + (FTaxAccounts ? QStringLiteral(" and (ISTAXCOLLECTOR = true)")
                                                      : QStringLiteral(" and (ISTAXCOLLECTOR = false)"));
    // The same mode on an open table needs no new read, so merely returning to the window keeps
    // the rows and the cursor. The caption is set before this exit.
    if (tblVendors->Filter() == filter && tblVendors->Active())
        return;
    tblVendors->SetFilter(filter);
    tblVendors->SetFiltered(true);
    if (!tblVendors->Active())
        tblVendors->Open();
}

void TfrmVendors::FormShow()
{
    if (tblVendors->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
    UpdateButtons();
}

void TfrmVendors::FormActivate()
{
    // The mode lives in the main window: an open list follows the last of its two commands.
    FTaxAccounts = frmMain && frmMain->TaxAccountsMode;
    ApplyMode();
    UpdateButtons();
}

int TfrmVendors::FocusedVendorId() const
{
    return FocusedRowId("AutoInc");
}

// Reads the rows again after a card or a failed load and moves to the given partner. An id of 0
// means there is none to look for, so only the refresh and the buttons remain.
void TfrmVendors::ShowVendor(int id)
{
    if (tblVendors->Active()) {
        tblVendors->Refresh();
        if (id != 0)
            tblVendors->Locate(QStringLiteral("AutoInc"), id);
    }
    UpdateButtons();
}

void TfrmVendors::btnNewClick()
{
    if (!MayChange())
        return;
    const std::optional<int> saved = OpenVendorCard(NewVendorValues(FTaxAccounts), true);
    // A cancelled card gives 0, so the list is read again without searching for a row.
    ShowVendor(saved.value_or(0));
}

void TfrmVendors::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = RowIdToEdit("AutoInc", NoVendorsToEditText);
    if (id == 0)
        return;
    TVendorValues row;
    // The card is filled from the database, not from the grid's row, which may be out of date. If
    // the vendor is gone by now, the list is refreshed so that its row disappears, and no card
    // opens.
    if (!LoadUnlessDeleted([&] { row = LoadVendor(*Data->database, id); }, VendorDeletedText)) {
        ShowVendor(0);
        return;
    }
    // The system's own VAT tax account keeps its code.
    const QString vatCode = VendorListVatAccountCode();
    // The test for an empty vatCode matters: without it, a tax account with a blank code would
    // match the empty result given outside Poland and have its code locked.
    const bool lockCode = FTaxAccounts && !vatCode.isEmpty() && row.Code.trimmed().toUpper() == vatCode;
    // After a cancel the list goes back to the row that was being edited, not to none.
    ShowVendor(OpenVendorCard(row, false, lockCode).value_or(id));
}

void TfrmVendors::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedVendorId();
    // The list's filter already leaves the empty partner out; this check keeps it from deletion
    // even if the filter changes.
    if (id == 0 || id == NoPartnerId)
        return;
    // The question is handed to DeleteVendor as a callback, so DeleteVendor decides when to ask
    // it. Yes is the first button, hence the comparison with ButtonResult(0).
    DeleteTellingUses([&] {
        return DeleteVendor(*Data->database, id, VendorListVatAccountCode(), [&] {
            return ShowDialog(T(QLatin1String(DeleteRecordTitle)), T(QLatin1String(DeleteRecordQuestion)), 0,
                              {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) ==
                   TfrmDialog::ButtonResult(0);
        });
    });
    // The look-ups elsewhere read these shared tables, which would otherwise go on offering a
    // deleted vendor. The refresh does not depend on the outcome, so it also runs after a No.
    for (TTable* shared : {Data->tblVendors, Data->tblTaxCollectors, Data->tblVendorsOnly})
        if (shared && shared->Active())
            shared->Refresh();
    if (Data->queTaxAccounts && Data->queTaxAccounts->Active()) {
        try {
            Data->queTaxAccounts->Refresh();
        } catch (const Exception& e) {
            LogProblem(e); // the tax-account view reads again when next opened
        }
    }
    UpdateButtons();
}
