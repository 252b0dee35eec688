/*
 * Describes the list of inventory documents to the document list frame and joins it to the editor
 * window. A setup built from the column table goes to the frame's constructor; the list then sets
 * order, filter and type text on the frame's rows before the form is created. The overrides pass
 * selection, display and refresh on to the editor through the global frmInventory.
 */
#include "inventory/fInventoryOpen.h"

#include "inventory/fInventory.h"
#include "inventory/uInventoryDocument.h"
#include "platform/ui/uDBGrid.h"
#include "platform/db/uTable.h"

TfrmInventoryOpen* frmInventoryOpen = nullptr;

namespace {

const TDocumentListColumn InventoryListColumns[] = {
    {"colDate", "DATE", "Date", 76, TDocumentListShows::Date},
    {"colType", "TYPEID", "Type", 60},
    {"colNr", "DOCNO", "Doc. No.", 80},
    {"colComment", "COMMENT", "Notes", 160},
    {"colDepartment", "DIVISIONID", "Department", 80, TDocumentListShows::Department},
    {"colTransaction", "BATCHINFO", "Transaction", 90},
};

TDocumentListSetup InventoryList()
{
    return {"frmInventoryOpen",
            "Inventory Journal Transactions",
            "Inventory",
            "grid_inventory.ini",
            "5",
            "tblInventory",
            "INVENTORY",
            "DOCNO",
            InventoryListColumns,
            nullptr,
            {{"colDepartment", "DIVISIONS"}},
            "forms2.ini"};
}

} // namespace

TfrmInventoryOpen::TfrmInventoryOpen(QWidget* owner)
    : TfrmDocumentList(owner, InventoryList()), tblInventory(Rows)
{
    // Set before CreateForm, so the global already points here while the form is being created.
    frmInventoryOpen = this;
    // Inventory documents are dated by DATE and are removed, not marked deleted.
    tblInventory->SetIndexFieldNames(QStringLiteral("DATE;ID"));
    tblInventory->SetFiltered(false);
    tblInventory->SetFilter(QString());
    // The type by its name.
    Column("colType")->OnGetDisplayText = [this](TGridColumn*, int row, QString& text) {
        // A TYPEID without a name leaves the cell blank and is not sent for translation.
        const QString type = InventoryTypeText(Grid->RowValue(row, QStringLiteral("TYPEID")).toInt());
        text = type.isEmpty() ? QString() : T(type);
    };
    CreateForm();
}

TfrmInventoryOpen::~TfrmInventoryOpen()
{
    // Cleared only while it still points to this list, so destroying an older list leaves a newer
    // one's registration alone.
    if (frmInventoryOpen == this)
        frmInventoryOpen = nullptr;
}

bool TfrmInventoryOpen::EditorMayFollow() const
{
    return frmInventory && !frmInventory->Editing();
}

void TfrmInventoryOpen::LocateInEditor(int id)
{
    // Uses frmInventory unchecked, so the editor must exist by then; EditorMayFollow is false
    // without one.
    frmInventory->LocateDocument(id);
}

void TfrmInventoryOpen::ShowInEditor()
{
    frmInventory->SetPrevNext();
    frmInventory->ShowDocument();
}

void TfrmInventoryOpen::RefreshEditor()
{
    if (frmInventory)
        frmInventory->btnRefreshClick();
}
