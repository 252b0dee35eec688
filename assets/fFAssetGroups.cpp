/*
 * Shows the asset groups in a grid and hands changes to the group editor or the books' delete
 * routine. The constructor binds the table, FormCreate opens it and lays out the columns, and
 * FormShow loads the account codes that the account columns look up when they draw. New and Edit
 * share one path that ends in AfterChange, as does Delete, so this list and the data module's
 * table are read again after the editor closes or a delete is tried.
 */
#include "assets/fFAssetGroups.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "assets/fEditFAssetGroup.h"
#include "assets/uAssetGroups.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

TfrmFAssetGroups::TfrmFAssetGroups(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmFAssetGroups"), QStringLiteral("Fixed Asset Groups"),
                               QStringLiteral("Assets"), QStringLiteral("g_fassetgroups.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("101"),
                               QStringLiteral("FIXEDASSETS"), QStringLiteral("Description")})
{
    tblGroups = new TTable(Data ? Data->database : nullptr, QStringLiteral("FAssetGroups"), this);
    tblGroups->setObjectName(QStringLiteral("tblGroups"));
    tblGroups->SetIndexFieldNames(QStringLiteral("ID"));
    BindDataSet(tblGroups);
    btnExcel->setVisible(false);
    CreateForm();
}

TfrmFAssetGroups::~TfrmFAssetGroups() = default;

QString TfrmFAssetGroups::Country() const
{
    return Localization ? Localization->CountryCode() : QString();
}

void TfrmFAssetGroups::FormCreate()
{
    tblGroups->Open();
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
    } columns[] = {{"colDescription", "Description", "Description"},
                   {"colPercent", "Percent", "Rate (%)"},
                   {"colCostAccount", "CostAccountID", "Depr. Expense Account"},
                   {"colAmortAccount", "AmortAccountID", "Accum. Depr. Account"},
                   {"colAssetAccount", "AssetAccountID", "Asset Account"}};
    for (const auto& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    Grid->ColumnByName(QStringLiteral("colPercent"))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // These columns hold account ids; the handler swaps in the code from FAccountCodes each time
    // it is called, so the hash may be filled later. With 17 mapped to "5410", a cell of 17 shows
    // 5410. A null, 0 or unknown id shows as empty text.
    for (const char* account : {"colCostAccount", "colAmortAccount", "colAssetAccount"})
        Grid->ColumnByName(QLatin1String(account))->OnGetDisplayText = [this](TGridColumn* column, int row,
                                                                              QString& text) {
            text = FAccountCodes.value(Grid->RowValue(row, column->FieldName()).toInt());
        };
    TfrmRegisterBase::FormCreate();
}

void TfrmFAssetGroups::FormShow()
{
    FAccountCodes.clear();
    if (Data && Data->database)
        for (const QVariantList& r :
             Data->database->ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS")))
            FAccountCodes.insert(r[0].toInt(), r[1].toString());
    if (tblGroups->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

// Returns 0 when the table is closed or has no rows; Edit and Delete take 0 as "no group" and
// stop.
int TfrmFAssetGroups::FocusedGroupId() const
{
    if (!tblGroups->Active() || tblGroups->RecordCount() == 0)
        return 0;
    return tblGroups->FieldByName(QStringLiteral("ID"))->AsInteger();
}

// Pass 0 when no row is to be sought, as after a cancel or delete. The refresh comes before Locate
// because a group just added is not among the rows read earlier.
void TfrmFAssetGroups::AfterChange(int id)
{
    tblGroups->Refresh();
    if (id > 0)
        tblGroups->Locate(QStringLiteral("ID"), id);
    // The card's group choice reads the data module's table.
    if (Data && Data->tblFassetGroups && Data->tblFassetGroups->Active())
        Data->tblFassetGroups->Refresh();
}

void TfrmFAssetGroups::btnNewOrEditClick(bool edit)
{
    if (!MayChange())
        return;
    // For a new group these values stay at their defaults and go to LoadGroup as they are.
    TAssetGroupValues values;
    if (edit) {
        const int id = FocusedGroupId();
        if (id == 0) {
            Say(QStringLiteral("No groups found to edit"));
            return;
        }
        // The group is read from the database by id, not from the grid row, which may be out of
        // date. If that fails, the list is refreshed before returning and no editor opens.
        try {
            values = LoadAssetGroup(*Data->database, id);
        } catch (const EDatabaseError& e) {
            Say(e.Message()); // deleted on another workstation meanwhile
            AfterChange(0);
            return;
        }
    }
    TfrmEditFAssetGroup editor(this, Country());
    editor.Mode = edit ? QStringLiteral("edit") : QStringLiteral("add");
    editor.LoadGroup(values);
    editor.ShowModal();
    AfterChange(editor.Saved ? editor.SavedId : 0);
}

void TfrmFAssetGroups::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedGroupId();
    if (id == 0) {
        Say(QStringLiteral("No groups found to delete"));
        return;
    }
    // Result 1 stands for the first button, Delete; with any other result the group stays.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected group?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    DeleteKeepingRow([&] { return DeleteAssetGroup(*Data->database, id); });
    AfterChange(0);
}
