/*
 * Sets up the list of bills on the shared document list frame and ties it to the bill window. A
 * constant column table and a setup record describe the list to the frame, and the overrides pass
 * the frame's calls on to frmBill. The list may move the window only while no bill is being edited
 * there.
 */
#include "documents/purchases/fBillOpen.h"

#include "documents/purchases/fBill.h"
#include "platform/ui/uDBGrid.h"

TfrmBillOpen* frmBillOpen = nullptr;

namespace {

const TDocumentListColumn BillListColumns[] = {
    {"colNr", "BILLNR", "Doc. No.", 70},
    {"colDate", "DOCDATE", "Date", 84, TDocumentListShows::Date},
    {"colTrDate", "TRANSDATE", "Tr. Date", 84, TDocumentListShows::Date},
    {"colVendor", "PARTNERID", "Vendor", 142, TDocumentListShows::Partner},
    {"colTotal", "TOTALSUM", "Total", 73, TDocumentListShows::Money},
    {"colCurrency", "CURRENCYID", "Currency", 63, TDocumentListShows::Currency},
    {"colDeadline", "DEADLINE", "Deadline", 79, TDocumentListShows::Date},
    {"colDepartment", "DIVISIONID", "Department", 82, TDocumentListShows::Department},
    {"colProject", "PROJECTID", "Project", 80, TDocumentListShows::Project},
    {"colCash", "CASHID", "Immediate Payment Type", 147, TDocumentListShows::CashType},
    {"colCashPayment", "CASHPAYMENT", "Immediate Payment", 114},
    {"colTransaction", "BATCHINFO", "Transaction", 90},
    {"colFirstLine", "firstline", "Description on first line", 160},
    {"colTriangular", "DELIVERYTYPEID", "EU Triangular", 60},
};

TDocumentListSetup BillList()
{
    return {"frmBillOpen",
            "Bills",
            "BillOpen",
            "grid_openbill.ini",
            "201312061340",
            "tblBills",
            "BILLS",
            "BILLNR",
            BillListColumns,
            "TOTALSUM",
            {{"colDepartment", "DIVISIONS"}}};
}

} // namespace

TfrmBillOpen::TfrmBillOpen(QWidget* owner) : TfrmDocumentList(owner, BillList()), tblBills(Rows)
{
    frmBillOpen = this;
    // Found by its name in BillListColumns, so the two spellings must stay the same.
    Column("colTriangular")->SetVisible(false);
    CreateForm();
}

TfrmBillOpen::~TfrmBillOpen()
{
    // Clears the global only while it still points here, so destroying one list cannot drop
    // another that has registered since.
    if (frmBillOpen == this)
        frmBillOpen = nullptr;
}

bool TfrmBillOpen::EditorMayFollow() const
{
    // LocateInEditor and ShowInEditor use frmBill without testing it, so they rely on this answer
    // being asked for first.
    return frmBill && !frmBill->Editing();
}

void TfrmBillOpen::LocateInEditor(int id)
{
    frmBill->LocateBill(id);
}

void TfrmBillOpen::ShowInEditor()
{
    frmBill->SetPrevNext();
    frmBill->ShowDocument();
}

void TfrmBillOpen::RefreshEditor()
{
    if (frmBill)
        frmBill->btnRefreshDataClick();
}
