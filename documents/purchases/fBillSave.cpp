// The bill window's Save and Delete commands over the books' save and deletion
// (documents/purchases/uBillSave.h, uBillDelete.h).
#include "documents/purchases/fBill.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "documents/purchases/fBillOpen.h"
#include "documents/purchases/uBillDelete.h"
#include "documents/purchases/uBillSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

bool TfrmBill::SaveDocument()
{
    if (!Data || !Data->database || !Editing())
        return false;
    TDatabase& db = *Data->database;
    // A panel number left as text that is no number is mended first, before the editors' values
    // post the header: nothing is saved from it.
    for (const auto& [editor, caption] : PanelNumberEditors())
        if (const QString refusal = editor->NumberRefusal(); !refusal.isEmpty()) {
            State.SaveFailed = true;
            AllowScroll();
            Say(refusal);
            editor->setFocus();
            return false;
        }
    const THourglass busy;
    // Moving in the list does not move the window until the save ends.
    if (frmBillOpen)
        frmBillOpen->SuppressSync = true;
    try {
        // The editors' pending values first, and the totals they give. The transaction date's
        // editor has no field behind it: what it shows is the bill's TRANSDATE.
        cxItems->PostEditor();
        if (const TDateTime deal = datDeal->Date(); deal > 0 && deal != EmptyDate)
            SetHeaderValue("TRANSDATE", DateToQDate(deal));
        PostHeader();
        if (tblMBillDetails->Active())
            tblMBillDetails->CheckBrowseMode();
        RecalcTotals();
        PostHeader();
    } catch (const Exception& e) {
        // Nothing was stored: the edit stays as it is.
        State.SaveFailed = true;
        AllowScroll();
        Say(e.Message());
        return false;
    }
    LoadPartnerCountry(false);

    TBillSaveContext context;
    context.User = UserName();
    context.EuroDate = Localization ? Localization->EuroDate : 0;
    context.Country = Localization ? Localization->CountryCode() : QString();
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    context.BaseCurrencyId = Data->GetBaseCurrencyId(day);
    context.CashEditable = !edtCash->ReadOnly();
    context.Domestic = PartnerCountry.IsHomeCountry;
    context.TotalEntry = State.TotalEntry;
    context.NumericTexts = [this] {
        return CheckNumericText(HeaderValue("CASHPAYMENT").toString(), QStringLiteral("payd in cash")) &&
               CheckNumericText(edtFine->text(), QStringLiteral("interests rate")) &&
               CheckNumericText(edtRate->text(), QStringLiteral("currency rate"));
    };
    context.VatTotalAllowed = [this] { return CheckVatTotal(); };
    context.Translate = [this](const QString& text) { return T(text); };
    context.DateText = [](TDateTime date) { return DateToStr(date); };
    context.RemovedStockLines = RemovedStockLines;
    context.ProjectMode = State.ProjectMode;
    context.EditStartTransDate = State.NewDocument ? 0 : State.ShownTransDate;
    ListEnabled(false);
    const TBillSaveResult result = SaveBill(db, context);
    ListEnabled(result.Saved());

    if (!result.Saved()) {
        State.SaveFailed = true;
        // The normalisations of the checks (empty lines gone, empty sums 0) show.
        for (TMemTable* table : {tblMBills, tblMBillDetails, tblMemPaid})
            if (table->Active())
                table->Refresh();
        if (!result.Message.isEmpty())
            Say(result.Message);
        if (result.AppendEmptyLine)
            btnAppendClick();
        if (result.FocusNumber && !edtONr->isReadOnly())
            edtONr->setFocus();
        if (result.FocusVendor && !lstCustomer->ReadOnly())
            lstCustomer->setFocus();
        if (result.LineKey != 0)
            tblMBillDetails->Locate(QStringLiteral("AUTOINC"), result.LineKey);
        // A split that does not add up to its line opens on that line for mending.
        if (result.LineKey != 0 && result.Split == TBillSplitDialog::Projects)
            cxItemsProjectButtonPropertiesButtonClick();
        else if (result.LineKey != 0 && result.Split == TBillSplitDialog::CostCenters)
            cxItemsExpensesButtonPropertiesButtonClick();
        AllowScroll();
        return false;
    }

    // Stored: view state over the stored bill, the lock released, the list read again.
    State.SaveFailed = false;
    RemovedStockLines.clear();
    ReleaseEditLock();
    List().ReadRows();
    LocateBill(result.BillId);
    State.NewDocument = State.Changed = false;
    ShowDocument();
    SetPrevNext();
    btnOpen->setEnabled(!tblBills->IsEmpty());
    for (QToolButton* b : {btnDelete, btnEdit, btnPrintMain, btnPreview, btnBatch})
        b->setEnabled(true);
    paintbox->show();
    DetailNavigation->hide();
    ViewPanel->show();
    CheckDealDate();
    AllowScroll();
    if (result.StockLineProject)
        Say(T(QLatin1String(BillSaveText::StockProject)));
    return true;
}

void TfrmBill::doDelete()
{
    if (!Data || !Data->database || CurrentId() == 0)
        return;
    const THourglass busy;
    TBillDeleteRequest request;
    request.BillId = CurrentId();
    request.Number = edtONr->text();
    request.DeleteRight = frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("BILLSE")) : QString();
    request.Country = Localization ? Localization->CountryCode() : QString();
    request.EuroDate = Localization ? Localization->EuroDate : 0;
    request.Clock = Lock->Locks.Clock;
    request.Translate = [this](const QString& text) { return T(text); };
    request.TranslateData = [](const QString& text) {
        return Data->TranslateText(text, QStringLiteral("Data"));
    };
    // No question, and nothing deleted, while the window closes or navigates.
    const bool ask = !State.Closing && !State.Navigating;
    if (frmBillOpen)
        frmBillOpen->SuppressSync = true;
    TBillDeleteResult result;
    try {
        result = DeleteBill(*Data->database, request, [this, ask](const TBillDeleteQuestion& q) {
            return ask && ShowDialog(q.Title, q.Text, 0, {q.DeleteButton, q.CancelButton}) == 1;
        });
    } catch (const Exception& e) {
        AllowScroll();
        Say(e.Message());
        return;
    }
    AllowScroll();
    if (result.Outcome == TBillDeleteOutcome::Refused) {
        Say(result.Message);
        return;
    }
    // The list and the window follow the stored bills.
    const int shown = CurrentId();
    List().ReadRows();
    tblBills->Refresh();
    if (result.Outcome == TBillDeleteOutcome::Declined)
        LocateBill(shown);
    const bool rows = !tblBills->IsEmpty();
    State.SwitchingDatasets = false;
    btnOpen->setEnabled(rows);
    if (rows) {
        ShowDocument();
        CheckDealDate();
    } else {
        ClearEmptyList();
        for (QLineEdit* e : {edtMLeft, edtMPaid, edtMBillSum, edtMSum})
            e->clear();
    }
    SetPrevNext();
    if (result.Outcome == TBillDeleteOutcome::Gone)
        Say(result.Message);
}
