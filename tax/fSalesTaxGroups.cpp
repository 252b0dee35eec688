/*
 * Lists the sales tax groups in a read-only grid and runs New, Edit and Delete on the focused row.
 * New and Edit open the group card and pass the id it returns to ShowStoredRow, together with the
 * groups table that Data shares with the rest of the program. Delete runs inside DeleteKeepingRow
 * and then refreshes that shared table itself. After a command has run, UpdateButtons matches Edit
 * and Delete to the rows left.
 */
#include "tax/fSalesTaxGroups.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "app/frames/fRegisterBase.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fSalesTaxGroup.h"
#include "tax/uSalesTaxCodes.h"

#include <QPushButton>

TfrmSalesTaxGroups::TfrmSalesTaxGroups(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmSalesTaxGroups"), QStringLiteral("Sales Tax Groups"),
                               QStringLiteral("SalesTaxGroups"), QStringLiteral("g_salestaxgroups.ini"),
                               QString(), QStringLiteral("120"), QString(), QString()})
{
    // FormCreate opens this table and adds a column for it, so it has to exist before that runs.
    tblSalesTaxGroups = new TTable(Data ? Data->database : nullptr, QStringLiteral("SALESTAXGROUPS"), this);
    tblSalesTaxGroups->setObjectName(QStringLiteral("tblSalesTaxGroups"));
    tblSalesTaxGroups->SetIndexFieldNames(QStringLiteral("ID"));
    tblSalesTaxGroups->SetReadOnly(true);
    BindDataSet(tblSalesTaxGroups);
    CreateForm();
}

TfrmSalesTaxGroups::~TfrmSalesTaxGroups() = default;

void TfrmSalesTaxGroups::FormCreate()
{
    tblSalesTaxGroups->Open();
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")));
    TfrmRegisterBase::FormCreate();
}

QString TfrmSalesTaxGroups::PlacementSection()
{
    return QStringLiteral("sales-taxes-groups-form");
}

void TfrmSalesTaxGroups::PlacementInSection(bool save)
{
    // The form's placement is kept under the window's name; this list's section has always been
    // another, so the name is lent to the section for the one step.
    const QString name = objectName();
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    setObjectName(PlacementSection());
    if (save)
        SavePlacement();
    else
        RestorePlacement();
    // The window gets its own name back at once, since the section name was needed just for the
    // save or restore above.
    setObjectName(name);
    SetPlacementFile(QString());
}

void TfrmSalesTaxGroups::FormShow()
{
    // The placement is restored at the first show alone, so showing the window again does not undo
    // a move by the user. A list embedded in another window has no placement of its own.
    if (!FPlaced && isWindow()) {
        FPlaced = true;
        PlacementInSection(false);
    }
    UpdateButtons();
}

void TfrmSalesTaxGroups::FormClose(TCloseAction& action)
{
    PlacementInSection(true);
    TfrmRegisterBase::FormClose(action);
}

void TfrmSalesTaxGroups::UpdateButtons()
{
    const bool rows = tblSalesTaxGroups->Active() && tblSalesTaxGroups->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
}

// Returns 0 when the list is closed or empty, which Edit and Delete take as nothing to do.
int TfrmSalesTaxGroups::FocusedGroupId() const
{
    if (!tblSalesTaxGroups->Active() || tblSalesTaxGroups->RecordCount() == 0)
        return 0;
    return tblSalesTaxGroups->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmSalesTaxGroups::btnNewClick()
{
    // When the card returns no id, 0 is passed on, so no group is named as the stored row.
    ShowStoredRow(OpenSalesTaxGroupCard(0).value_or(0), Data ? Data->tblSalesTaxGroups : nullptr);
    UpdateButtons();
}

void TfrmSalesTaxGroups::btnEditClick()
{
    const int id = FocusedGroupId();
    if (id == 0 || !btnEdit->isEnabled())
        return;
    // When the card returns no id, the edited group's own id is used, so the list stays on that
    // row.
    ShowStoredRow(OpenSalesTaxGroupCard(id).value_or(id), Data ? Data->tblSalesTaxGroups : nullptr);
    UpdateButtons();
}

void TfrmSalesTaxGroups::btnDelClick()
{
    const int id = FocusedGroupId();
    if (id == 0 || !Data || !Data->database)
        return;
    // The question is passed as a callback, so DeleteSalesTaxGroup decides when to ask it. Answer
    // 1 is the first button, "Delete". Its messages are shown whatever the outcome, and the outer
    // function returns true just for Deleted.
    DeleteKeepingRow([&] {
        const TDeleteResult r = DeleteSalesTaxGroup(*Data->database, id, [] {
            return ShowDialog(QStringLiteral("Delete"), QLatin1String(SalesTaxGroupDeleteQuestion), 0,
                              {QStringLiteral("Delete"), QStringLiteral("Cancel")}) == 1;
        });
        for (const QString& message : r.Messages)
            ShowInMessageWindow(message);
        return r.Outcome == TDeleteOutcome::Deleted;
    });
    if (Data->tblSalesTaxGroups && Data->tblSalesTaxGroups->Active())
        Data->tblSalesTaxGroups->Refresh();
    UpdateButtons();
}
