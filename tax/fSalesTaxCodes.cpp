/*
 * Lists the sales tax codes and opens the card to add or change one, or deletes the focused one
 * after a question. The grid only reads: changes are made by the card or by DeleteSalesTaxCode,
 * and the list is then led to the affected row. After each action the buttons are set again,
 * because Edit and Delete need at least one row.
 */
#include "tax/fSalesTaxCodes.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fSalesTaxCode.h"
#include "tax/uSalesTaxCodes.h"

#include <QPushButton>

TfrmSalesTaxCodes::TfrmSalesTaxCodes(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmSalesTaxCodes"), QStringLiteral("Sales Tax Codes"),
                               QStringLiteral("SalesTaxCodes"), QStringLiteral("g_salestaxcodes.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("122"), QString(),
                               QStringLiteral("NAME")})
{
    tblSalesTaxCodes = new TTable(Data ? Data->database : nullptr, QStringLiteral("SALESTAXCODES"), this);
    tblSalesTaxCodes->setObjectName(QStringLiteral("tblSalesTaxCodes"));
    tblSalesTaxCodes->SetIndexFieldNames(QStringLiteral("ID"));
    tblSalesTaxCodes->SetReadOnly(true);
    BindDataSet(tblSalesTaxCodes);
    CreateForm();
}

TfrmSalesTaxCodes::~TfrmSalesTaxCodes() = default;

void TfrmSalesTaxCodes::FormCreate()
{
    // The table is opened and the columns are added before the lookups, which refer to the columns
    // by name. The base's own creation step comes last, when the grid is complete.
    tblSalesTaxCodes->Open();
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")));
    Grid->AddColumn(QStringLiteral("colTaxCollector"), QStringLiteral("TAXOWNER"),
                    T(QStringLiteral("Tax Collector")));
    Grid->AddColumn(QStringLiteral("colLastRate"), QStringLiteral("LASTRATE"),
                    T(QStringLiteral("Last Tax Rate")))
        ->SetDisplayFormat(QStringLiteral(",0.000 %;-,0.000 %"));
    Grid->AddColumn(QStringLiteral("colAccount"), QStringLiteral("ACCOUNTID"), T(QStringLiteral("Account")));
    // The code stores the collector's AUTOINC; the lookup shows the contact's COMPANY in its
    // place.
    SetLookupColumn("colTaxCollector", "CONTACTS", "AUTOINC", "COMPANY");
    SetLookupColumn("colAccount", "ACCOUNTS");
    TfrmRegisterBase::FormCreate();
}

void TfrmSalesTaxCodes::FormShow()
{
    UpdateButtons();
}

void TfrmSalesTaxCodes::UpdateButtons()
{
    const bool rows = tblSalesTaxCodes->Active() && tblSalesTaxCodes->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
}

// Returns 0 when the table is closed or empty, which callers take as nothing to do.
int TfrmSalesTaxCodes::FocusedCodeId() const
{
    if (!tblSalesTaxCodes->Active() || tblSalesTaxCodes->RecordCount() == 0)
        return 0;
    return tblSalesTaxCodes->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmSalesTaxCodes::btnNewClick()
{
    // A cancelled new card gives 0, as there is no saved row to show.
    ShowStoredRow(OpenSalesTaxCodeCard(0).value_or(0), Data ? Data->tblSalesTaxCodes : nullptr);
    UpdateButtons();
}

void TfrmSalesTaxCodes::btnEditClick()
{
    const int id = FocusedCodeId();
    // The button's state is tested too, so a call that does not come from a click obeys it as
    // well.
    if (id == 0 || !btnEdit->isEnabled())
        return;
    // After a cancel the edited row's own id is used, so the list stays on it.
    ShowStoredRow(OpenSalesTaxCodeCard(id).value_or(id), Data ? Data->tblSalesTaxCodes : nullptr);
    UpdateButtons();
}

void TfrmSalesTaxCodes::btnDelClick()
{
    const int id = FocusedCodeId();
    if (id == 0 || !Data || !Data->database)
        return;
    // The callback reports true only for a real deletion; a declined question or a refusal counts
    // as nothing deleted, and any messages are shown either way.
    DeleteKeepingRow([&] {
        const TDeleteResult r = DeleteSalesTaxCode(*Data->database, id, [] {
            // The answer 1 is the first button, Delete; any other answer declines.
            return ShowDialog(QStringLiteral("Delete"), QLatin1String(SalesTaxCodeDeleteQuestion), 0,
                              {QStringLiteral("Delete"), QStringLiteral("Cancel")}) == 1;
        });
        for (const QString& message : r.Messages)
            ShowInMessageWindow(message);
        return r.Outcome == TDeleteOutcome::Deleted;
    });
    // The data module has its own table of the codes, which is refreshed separately from this
    // list.
    if (Data->tblSalesTaxCodes && Data->tblSalesTaxCodes->Active())
        Data->tblSalesTaxCodes->Refresh();
    UpdateButtons();
}
