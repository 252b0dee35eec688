/*
 * Binds the shared document split routines to sales invoices: every call passes on its arguments,
 * the write and remove calls with the invoice tables and rules, so no state is kept here and a
 * change to the shared routines reaches invoices directly.
 */
#include "documents/sales/uInvoiceSplits.h"

#include "documents/uDocumentSave.h"
#include "documents/uDocumentSplits.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QVariant>

std::vector<TCostOfGoodsShare> InvoiceCostOfGoodsShares(double quantity, double stockSum,
                                                        const std::vector<double>& percents)
{
    return DocumentCostOfGoodsShares(quantity, stockSum, percents);
}

void WriteInvoiceSplits(TDatabase& db, const TInvoiceSplitDocument& document,
                        const std::vector<int>& deletedSplitLines)
{
    // The edit mode goes in as two flags, header and lines, and both are false for
    // TProjectMode::None. The lambda holds document by reference, so write must not outlive this
    // call.
    const TDocumentSplitWrite write{
        {SplitModule::Invoice, document.InvoiceId, document.TransDate, document.BillNr, document.PartnerName},
        document.HeaderProjectId,
        document.EditMode == TProjectMode::InHeader,
        document.EditMode == TProjectMode::InLines,
        [&document](double amount) { return CalcCurrency(document.Currency, amount); }};
    WriteDocumentSplits(db, InvoiceDocumentTables, TDocumentSplitRules{1, true}, write, deletedSplitLines);
}

void LinkInvoiceSplits(TDatabase& db, int invoiceId)
{
    LinkDocumentSplits(db, InvoiceDocumentTables, SplitModule::Invoice, invoiceId);
}

void RemoveInvoiceSplits(TDatabase& db, int invoiceId)
{
    RemoveDocumentSplits(db, InvoiceDocumentTables, SplitModule::Invoice, invoiceId);
}
