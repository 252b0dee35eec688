/*
 * Lists the GROUPS rows of one type and opens the edit dialog or deletes a row from there.
 * FormShow turns the window's object name into a kind and the kind into a TYPEID filter; RefreshIt
 * then brings rows and buttons in step, and runs again after each dialog or deletion. Without a
 * known kind the row buttons stay disabled and no dialog opens.
 */
#include "ledger/fGroups.h"

#include "app/uData.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditGroups.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uGroups.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

namespace {

// The window name also names the ini file, so each kind keeps its own. An unknown name still gives
// a usable setup, with an empty caption.
TRegisterSetup GroupsSetup(const QString& windowName)
{
    const TGroupKind* kind = GroupKindOfWindow(windowName);
    const QString file = windowName + QStringLiteral(".ini");
    return {windowName,
            kind ? QLatin1String(kind->Caption) : QString(),
            QStringLiteral("EditGroup"),
            file,
            file,
            QStringLiteral("102"),
            QStringLiteral("GROUPS"),
            QStringLiteral("CODE")};
}

} // namespace

TfrmGroups::TfrmGroups(QWidget* owner, const QString& windowName)
    : TfrmRegisterBase(owner, GroupsSetup(windowName))
{
    tblGroups = new TTable(Data ? Data->database : nullptr, QStringLiteral("GROUPS"), this);
    tblGroups->setObjectName(QStringLiteral("tblGroups"));
    BindDataSet(tblGroups);
    Grid->OnDblClick = [this](TDBGrid*) { ViewCellDblClick(); };
    CreateForm();
}

TfrmGroups::~TfrmGroups() = default;

void TfrmGroups::FormCreate()
{
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 100);
    Grid->AddColumn(QStringLiteral("colInfo"), QStringLiteral("INFO"), T(QStringLiteral("Name")), 250);
    for (const char* hidden : {"ID", "TUNNUS", "TYPEID"})
        Grid->AddColumn(QStringLiteral("col") + QLatin1String(hidden), QLatin1String(hidden),
                        QLatin1String(hidden))
            ->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

void TfrmGroups::FormShow()
{
    FKind = GroupKindOfWindow(objectName());
    if (FKind) {
        SetCaption(T(QLatin1String(FKind->Caption)));
        // The table is closed first so that the filter is in place when the rows are read. A kind
        // with TypeId 2 gives "TYPEID = 2".
        tblGroups->Close();
        tblGroups->SetFilter(QStringLiteral("TYPEID = %1").arg(FKind->TypeId));
        tblGroups->SetFiltered(true);
        tblGroups->Open();
    }
    RefreshIt();
}

void TfrmGroups::RefreshIt()
{
    if (FKind && tblGroups->Active())
        tblGroups->Refresh();
    const bool rows = FKind && tblGroups->Active() && tblGroups->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

// Callers must test for 0 before they go on: passed to RunDialog it would open the dialog for a
// new group.
int TfrmGroups::FocusedGroupId() const
{
    if (!tblGroups->Active() || tblGroups->RecordCount() == 0)
        return 0;
    return tblGroups->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmGroups::RunDialog(int groupId)
{
    if (!FKind)
        return;
    TfrmEditGroups dialog(this, QLatin1String(FKind->KindText), groupId);
    dialog.ShowModal();
    // The refresh comes before Locate because a group just added is not among the rows read
    // earlier.
    RefreshIt();
    if (dialog.Saved)
        tblGroups->Locate(QStringLiteral("ID"), dialog.GroupId());
}

void TfrmGroups::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog(0);
}

void TfrmGroups::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedGroupId();
    if (id != 0)
        RunDialog(id);
}

void TfrmGroups::ViewCellDblClick()
{
    // A double click does not pass through the button, so its enabled state is tested here.
    if (btnEdit->isEnabled())
        btnEditClick();
}

void TfrmGroups::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedGroupId();
    if (id == 0)
        return;
    DeleteCodeListRow(QLatin1String(CodeList::Groups), id, Setup().Section, false);
    // Runs whether or not the row went; once the last row is deleted this disables Edit, Delete
    // and Excel.
    RefreshIt();
}
