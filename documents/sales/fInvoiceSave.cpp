// The invoice window's Save, Delete and transaction commands over the books' save and deletion
// (documents/sales/uInvoiceSave.h, uInvoiceDelete.h).
#include "documents/sales/fInvoice.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "documents/sales/fInvoiceOpen.h"
#include "documents/sales/fInvoicePostingPrint.h"
#include "ledger/fJournalPrint.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Returns true only when the invoice was stored and the window shows it in browse state again.
// Without a database or outside editing it returns false and touches nothing. When SaveInvoice
// refuses, browse state is not entered: the reason is told and the window moves to the place to
// correct.
bool TfrmInvoice::SaveDocument()
{
    if (!Data || !Data->database || !Editing())
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    // The editors' pending values first.
    cxItems->PostEditor();
    KeepDealDate();
    PostHeader();
    // Closes the line row still being edited, after the grid's editor has posted into it; in the
    // other order the cell typed last could miss the row that is saved.
    if (tblMDetails->Active())
        tblMDetails->CheckBrowseMode();

    TInvoiceSaveContext context;
    context.User = UserName();
    context.EuroDate = Localization ? Localization->EuroDate : 0;
    context.Country = Localization ? Localization->CountryCode() : QString();
    // A deal date of 0 counts as not filled in, so the document date then decides which base
    // currency applies. TransactionPrintSetup uses the same rule.
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    context.BaseCurrencyId = Data->GetBaseCurrencyId(day);
    context.CashEditable = !edtCash->ReadOnly();
    context.GrossEntry = State.GrossEntry;
    // Handed over as a callable, so SaveInvoice decides when the texts are checked. The && chain
    // stops at the first bad text: with a wrong cash sum, the interest and currency rates are not
    // looked at in that attempt.
    context.NumericTexts = [this] {
        return CheckNumericText(HeaderValue("CASHPAYMENT").toString(), QStringLiteral("payd in cash")) &&
               CheckNumericText(edtFine->text(), QStringLiteral("interests rate")) &&
               CheckNumericText(edtRate->text(), QStringLiteral("currency rate"));
    };
    context.Translate = [this](const QString& text) { return T(text); };
    context.DateText = [](TDateTime date) { return DateToStr(date); };
    context.DeletedStockLines = DeletedStockLines;
    context.DeletedSplitLines = DeletedSplitLines;
    context.ProjectMode = State.ProjectMode;
    // Only an invoice that existed before has an earlier transaction date to compare with; a new
    // one passes 0. The proposed number works the other way round and is passed only for a new
    // invoice.
    context.EditStartTransDate = State.NewDocument ? 0 : State.ShownTransDate;
    context.ProposedNumber = State.NewDocument ? State.ProposedNumber : QString();
    ListEnabled(false);
    const TInvoiceSaveResult result = SaveInvoice(db, context);
    // A refused save leaves the list disabled, because editing goes on and moving to another row
    // would leave the unsaved invoice.
    ListEnabled(result.Saved());

    if (!result.Saved()) {
        // The normalisations of the checks (empty lines gone, empty sums 0) show.
        for (TMemTable* table : {tblMInvoices, tblMDetails, tblMemPaid})
            if (table->Active())
                table->Refresh();
        if (!result.Message.isEmpty())
            Say(result.Message);
        if (result.AppendEmptyLine)
            btnAppendClick();
        if (result.FocusCustomer && !lstCustomer->ReadOnly())
            lstCustomer->setFocus();
        // Runs after the refresh above, so the cursor stays on the line the refusal is about; a
        // key of 0 means no particular line.
        if (result.LineKey != 0)
            tblMDetails->Locate(QStringLiteral("AUTOINC"), result.LineKey);
        // The split window is opened only over a visible invoice window, so a save run while the
        // window is hidden ends with the message alone.
        if (result.Split != TInvoiceSplitDialog::None && isVisible())
            SplitClick(result.Split == TInvoiceSplitDialog::Projects);
        return false;
    }

    // Stored: browse state over the stored invoice, the lock released, the list read again.
    State.RememberedDocDate = datDoc->Date();
    // Emptied only after a successful save: after a refusal the next attempt must still pass on
    // the lines deleted so far.
    DeletedStockLines.clear();
    DeletedSplitLines.clear();
    EnterBrowseState();
    Lock->Release();
    List().ReadRows();
    // Needs the rows read just before: a new invoice has no row in the list until then, and it is
    // found by the id the save returned.
    LocateInvoice(result.InvoiceId);
    State.NewDocument = State.FreshDocument = State.Changed = false;
    ShowDocument();
    SetPrevNext();
    btnOpen->setEnabled(!tblInvoices->IsEmpty());
    for (QToolButton* b : {btnDelete, btnEdit, btnPrintMain, btnPreview, btnSendToEmail, btnBatch})
        b->setEnabled(true);
    paintbox->show();
    DetailNavigation->hide();
    ViewPanel->show();
    CheckDealDate();
    // The proposed number was taken meanwhile: the invoice shows the number it was stored under.
    if (!result.NumberInfo.isEmpty())
        Say(result.NumberInfo);
    return true;
}

// Deletes the current invoice through DeleteInvoice, which asks its question through the callback
// given here, and then brings the list and window in line with the outcome. An error or a refusal
// is told and leaves the list as it was.
void TfrmInvoice::doDelete()
{
    if (!Data || !Data->database || CurrentId() == 0)
        return;
    const THourglass busy;
    TInvoiceDeleteRequest request;
    request.InvoiceId = CurrentId();
    request.Number = edtONr->text();
    request.DeleteRight = frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("INVOICESE")) : QString();
    request.Clock = Lock->Locks.Clock;
    request.Translate = [this](const QString& text) { return T(text); };
    // No question, and nothing deleted, while the window closes, navigates or opens an invoice.
    const bool ask = !State.Closing && !State.Navigating && !State.OpenRunning;
    // Stands for the whole run of DeleteInvoice, question included, and is taken back on the error
    // path as well; left on, the window would go on as if a deletion were running.
    State.Deleting = true;
    TInvoiceDeleteResult result;
    try {
        result = DeleteInvoice(*Data->database, request, [this, ask](const TInvoiceDeleteQuestion& q) {
            // With ask false the && answers no before any dialog is built. Otherwise only the
            // result 1 counts as consent, so every other result keeps the invoice.
            return ask && ShowDialog(q.Title, q.Text, 0, {q.DeleteButton, q.CancelButton}) == 1;
        });
    } catch (const Exception& e) {
        State.Deleting = false;
        Say(e.Message());
        return;
    }
    State.Deleting = false;
    if (result.Outcome == TInvoiceDeleteOutcome::Refused) {
        Say(result.Message);
        return;
    }
    // The list and the window follow the stored invoices.
    const int shown = CurrentId();
    List().ReadRows();
    tblInvoices->Refresh();
    // Reading the list again can move its position, so after a declined question the window
    // returns to the invoice it showed before.
    if (result.Outcome == TInvoiceDeleteOutcome::Declined)
        LocateInvoice(shown);
    const bool rows = !tblInvoices->IsEmpty();
    btnOpen->setEnabled(rows);
    if (rows) {
        ShowDocument();
        CheckDealDate();
    } else {
        // No invoice is left to show, so the sums of the last one are cleared by hand;
        // ShowDocument runs only when there is a row.
        ClearEmptyList();
        btnOpen->setEnabled(false);
        btnSaveAndNew->setEnabled(false);
        for (QLineEdit* e : {edtMLeft, edtMPaid, edtMInvoiceSum, edtMSum, static_cast<QLineEdit*>(edtSum)})
            e->clear();
    }
    SetPrevNext();
    // Told last, when the list and window already show the state without that invoice.
    if (result.Outcome == TInvoiceDeleteOutcome::Gone)
        Say(result.Message);
}

// Fills the setup for printing the invoice's transaction, saving a pending edit first so that the
// print does not lag behind the window. False means there is nothing to print: the save was
// refused or no invoice is current.
bool TfrmInvoice::TransactionPrintSetup(TJournalPrintSetup& setup)
{
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return false; // the save said why
    }
    if (CurrentId() == 0)
        return false;
    setup.BaseCurrencyId = Data->GetBaseCurrencyId(datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date());
    setup.ShowRate = edtRate->isVisible();
    setup.CompanyName = Data->GetCompanyName();
    setup.PrintedAt = Now();
    // The override needs both the flag and a name; otherwise the printer name already in the setup
    // stays.
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = [this](const QString& text) { return T(text); };
    return true;
}

void TfrmInvoice::btnBatchClick()
{
    if (!Data || !Data->database || !btnBatch->isEnabled())
        return;
    TJournalPrintSetup setup;
    // Must come before CurrentId is read below, because saving a new invoice is what gives it an
    // id.
    if (!TransactionPrintSetup(setup))
        return;
    // Created on the first use and kept in the window, so it outlives this click and serves later
    // ones.
    if (!BatchPrint)
        BatchPrint = std::make_unique<TJournalPrint>();
    const QString failure = PrintInvoiceTransaction(this, *Data->database, CurrentId(), *BatchPrint, setup,
                                                    TJournalPrintAction::Preview);
    if (!failure.isEmpty())
        Say(failure);
}
