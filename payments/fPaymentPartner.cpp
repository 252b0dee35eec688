/*
 * Resolves a payment's partner to a card window and its settled rows to an action, and hands the
 * quick-add's new partner to a payment window through a callback. The card and the links functions
 * read first and show afterwards: an Exception from the read is logged and its message shown, and
 * the call ends there. The one thing that outlives a call is the closure the quick-add chain
 * leaves in the hooks it was given.
 */
#include "payments/fPaymentPartner.h"

#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/uVendors.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "ledger/uTaxObligations.h"
#include "documents/fDocumentLinks.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uDataSet.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

void OpenPaymentPartnerCard(TDatabase& db, int partnerId, bool vendor)
{
    if (partnerId <= 1)
        return; // no partner chosen
    // The payment is not refreshed after the card: what it shows was stored with it.
    try {
        if (vendor) {
            const TVendorValues values = LoadVendor(db, partnerId);
            // An empty name ends the call silently. It is tested first, so the rights check is not
            // run for such a partner.
            if (!values.Name.isEmpty() && PartnerCardAllowed(true))
                OpenVendorCard(values, false);
        } else {
            const TCustomerValues values = LoadCustomer(db, partnerId);
            if (!values.Name.isEmpty() && PartnerCardAllowed(false))
                OpenCustomerCard(values, false);
        }
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
    }
}

void ShowPaymentLinks(TDatabase& db, const TPaymentLinksRequest& request)
{
    if (request.PaymentId == 0)
        return; // nothing stored
    const auto t = [&request](const QString& text) {
        return request.Translate ? request.Translate(text) : text;
    };
    TSettledDocuments found;
    try {
        found = SettledDocuments(db, request.PaymentId, request.RequestedLine, request.PrepaymentType);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(t(QLatin1String(SettledDocumentsText::NotRead)) + e.Message());
        return;
    }
    TLinkedDocumentsRequest popUp;
    popUp.Caption = found.Caption.isEmpty() ? QString() : t(found.Caption);
    popUp.CallerKind = request.CallerKind;
    // OpenOne and ShowList go on to the pop-up below; the other outcomes are finished inside the
    // switch.
    switch (DecideSettled(found, request.RequestedLine, request.PrepaymentAmount)) {
    case TSettledOutcome::OpenTransaction:
        if (request.OpenTransaction)
            request.OpenTransaction(found.OpenModule, found.OpenBatchId);
        return;
    case TSettledOutcome::SayNotUsedYet:
        ShowInMessageWindow(t(QLatin1String(SettledDocumentsText::NotUsedYet)));
        return;
    case TSettledOutcome::SayNoPrepayment:
        ShowInMessageWindow(t(QLatin1String(SettledDocumentsText::NoPrepayment)));
        return;
    case TSettledOutcome::Nothing:
        // An empty request closes the pop-up.
        if (ShowLinkedDocuments)
            ShowLinkedDocuments(popUp);
        return;
    case TSettledOutcome::OpenOne:
    case TSettledOutcome::ShowList:
        break;
    }
    if (!ShowLinkedDocuments) {
        ShowInMessageWindow(t(QStringLiteral("The linked documents are not available")));
        return;
    }
    popUp.Rows = found.Shown(request.RequestedLine);
    // Follows from the rows left for the requested line: one row gives true, three rows give
    // false, whichever of the two outcomes led here.
    popUp.OpenAtOnce = popUp.Rows.size() == 1;
    ShowLinkedDocuments(popUp);
}

void ChainPaymentQuickAdd(TQuickAddHooks& hooks, int vendorTag, int customerTag,
                          std::function<void(int partnerId, bool vendor)> put)
{
    // The capture takes the old hook before the assignment replaces it, so earlier handlers stay
    // reachable. With vendorTag 7 and customerTag 8, tag 8 calls put with false and tag 3 goes to
    // the previous hook, if one was set.
    hooks.PutPartner = [previous = hooks.PutPartner, vendorTag, customerTag,
                        put = std::move(put)](int tag, int partnerId) {
        if (tag == vendorTag || tag == customerTag)
            put(partnerId, tag == vendorTag);
        else if (previous)
            previous(tag, partnerId);
    };
}

QWidget* PaymentItemsAmountCell(TDBGrid* items)
{
    if (!items || !items->isEnabled() || items->isHidden() || items->ReadOnly())
        return nullptr;
    // A closed or empty data set leaves the row alone; the column is still set and the grid
    // returned.
    if (items->DataSet() && items->DataSet()->Active() && !items->DataSet()->IsEmpty())
        items->SetFocusedRow(0);
    items->SetFocusedColumn(items->ColumnByName(QStringLiteral("View1SUMMA")));
    return items;
}
