/*
 * Fills the shared document list frame with the invoice columns and settings, and connects that
 * list to two other windows. Through the overridden hooks the frame moves the invoice window to a
 * chosen row, shows it or refreshes it. The main window holds a callback into the list for as long
 * as the list lives, so that sent dates can be read again.
 */
#include "documents/sales/fInvoiceOpen.h"

#include "app/fMain.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceMailing.h"
#include "platform/db/uTable.h"

#include <QFileInfo>
#include <QPushButton>

// The constructor sets this and the destructor clears it only while it still points to the dying
// window, so a list created later keeps its entry.
TfrmInvoiceOpen* frmInvoiceOpen = nullptr;

namespace {

// Each row gives the grid column's name, its field, the caption and the width, then how the value
// is shown; a row without the last entry takes the type's default.
const TDocumentListColumn InvoiceListColumns[] = {
    {"colDate", "DOCDATE", "Date", 80, TDocumentListShows::Date},
    {"colNr", "BILLNR", "Doc. No.", 80},
    {"colTrDate", "TRANSDATE", "Tr. Date", 80, TDocumentListShows::Date},
    {"colCustomer", "PARTNERID", "Customer", 180, TDocumentListShows::Partner},
    {"colTotal", "TOTALSUM", "Total", 90, TDocumentListShows::Money},
    {"colCurrency", "CURRENCYID", "Currency", 60, TDocumentListShows::Currency},
    {"colDeadline", "DEADLINE", "Deadline", 80, TDocumentListShows::Date},
    {"colDepartment", "DIVISIONID", "Department", 80, TDocumentListShows::Department},
    {"colProject", "PROJECTID", "Project", 80, TDocumentListShows::Project},
    {"colCash", "CASHID", "Immediate Payment Type", 100, TDocumentListShows::CashType},
    {"colCashPayment", "CASHPAYMENT", "Immediate Payment", 90},
    {"colTransaction", "BATCHINFO", "Transaction", 90},
    {"colComment", "COMMENT2MEMO", "Comment", 120},
    {"colComment2", "COMMENT1MEMO", "Comment 2", 120},
    {"colTriangular", "DELIVERYTYPEID", "EU Triangular", 60, TDocumentListShows::Check},
    {"colUserName", "USERNAME", "Issued By:", 90},
    {"colFirstLine", "firstline", "Description on first line", 160},
    {"colEmailSent", "EMAIL_SENT_DATE", "Email Sent", 80, TDocumentListShows::Date},
};

// The values are matched by position, so their order must follow the members of
// TDocumentListSetup.
TDocumentListSetup InvoiceList()
{
    return {"frmInvoiceOpen",
            "Invoices",
            "IB",
            "grid_openinvoice.ini",
            "201312061335",
            "tblInvoices",
            "INVOICES",
            "BILLNR",
            InvoiceListColumns,
            "TOTALSUM",
            {{"colDepartment", "DIVISIONS"}, {"colProject", "PROJECTS"}}};
}

} // namespace

// tblInvoices can bind to the frame's Rows because the base is constructed first. The mailing
// button must exist before CreateForm, since FormCreate sets its text and visibility.
TfrmInvoiceOpen::TfrmInvoiceOpen(QWidget* owner) : TfrmDocumentList(owner, InvoiceList()), tblInvoices(Rows)
{
    frmInvoiceOpen = this;
    btnMailing = AddCommand("btnMailing", QStringLiteral("Send Emails"), [this] { btnMailingClick(); });
    CreateForm();
}

TfrmInvoiceOpen::~TfrmInvoiceOpen()
{
    // The callback captured this window, so it must not outlive it.
    if (frmMain)
        frmMain->InvoiceListRefresh = nullptr;
    if (frmInvoiceOpen == this)
        frmInvoiceOpen = nullptr;
}

void TfrmInvoiceOpen::FormCreate()
{
    TfrmDocumentList::FormCreate();
    btnMailing->setText(T(QStringLiteral("Send Emails")));
    btnMailing->setVisible(frmMain &&
                           QFileInfo::exists(frmMain->ProgramFolder + QStringLiteral("development.txt")));
    // The mailer's notice that invoices went out: the list shows their sent dates.
    if (frmMain)
        frmMain->InvoiceListRefresh = [this] {
            // A closed list is left closed; reading the rows is for an open one.
            if (tblInvoices->Active())
                ReadRows();
        };
}

void TfrmInvoiceOpen::btnMailingClick()
{
    TfrmInvoiceMailing mailing;
    mailing.ShowModal();
}

// LocateInEditor and ShowInEditor use frmInvoice without a null check and rely on this answer. An
// invoice being edited blocks following, so the editor is not moved off it.
bool TfrmInvoiceOpen::EditorMayFollow() const
{
    return frmInvoice && !frmInvoice->Editing();
}

void TfrmInvoiceOpen::LocateInEditor(int id)
{
    frmInvoice->LocateInvoice(id);
}

void TfrmInvoiceOpen::ShowInEditor()
{
    frmInvoice->SetPrevNext();
    frmInvoice->ShowDocument();
}

void TfrmInvoiceOpen::RefreshEditor()
{
    if (frmInvoice)
        frmInvoice->btnRefreshClick();
}

void TfrmInvoiceOpen::EditorTakesOver()
{
    if (frmInvoice)
        frmInvoice->State.RecalcOff = false;
}
