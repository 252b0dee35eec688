#pragma once
// The journal transaction of a saved sales invoice: one BATCHES row of module "M" under the sales
// batch code with its ENTRIES, written anew from the stored invoice at every save, and removed by
// Delete.
//
// Every routine joins the caller's transaction and never opens or commits one. The caller claims
// BATCHES (TDatabase::ClaimWrites) first in its transaction, as the journal save does, so that two
// workstations posting at once get consecutive numbers. A failure raises; nothing is kept once the
// caller rolls back.

#include "documents/sales/uInvoiceStock.h"
#include "documents/uDocumentPosting.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>

class TDatabase;

namespace InvoicePostingText {
// Refusals: an amount would go to no account. %1: the customer's name.
inline const char* const NoReceivableAccount =
    "Customer %1 has no receivables account and the default receivables account is not set. Can not save";
inline const char* const NoRoundingRevenueAccount =
    "The default account for rounding revenue is not set. Can not save";
inline const char* const NoRoundingCostAccount =
    "The default account for rounding costs is not set. Can not save";
// %1: the VAT code's name.
inline const char* const NoVatAccount = "VAT %1 has no sales VAT account. Can not save";
// %1: the cash desk's name.
inline const char* const NoCashAccount = "Cash desk %1 has no account. Can not save";
// %1: the line's position, %2: its description.
inline const char* const NoSalesAccount = "Line %1 (%2) has no sales account. Can not save";
inline const char* const NoStockAccounts =
    "Line %1 (%2): the item has no inventory or cost account. Can not save";
inline const char* const NoYear = "The transaction date is in no financial year. Can not save";
// The texts of the rows written (translated through the context).
inline const char* const BatchCode = "I"; // the sales batch code is a blank and this
inline const char* const BatchCodeName = "Invoice Transaction";
inline const char* const Discount = "Disc.";
inline const char* const DocumentNo = "Doc. No.";
inline const char* const Rounding = "Invoice rounding";
} // namespace InvoicePostingText

// What the window knows that the stored rows do not.
using TInvoicePostingContext = TDocumentPostingContext;
// The sales transaction written.
using TInvoicePosting = TDocumentPosting;

// Deletes the invoice's own transaction (the BATCHES row of its BATCHID, module "M", named by no other
// invoice, and that batch's entries); nothing when it has none. Writes only BATCHES and ENTRIES.
void RemoveInvoiceTransaction(TDatabase& db, int invoiceId);

// Runs after the splits are written (and before LinkInvoiceSplits): reads the stored invoice
// (INVOICES, INVOICEDETAILS with their cost, CONTACTS, CASH, ARTICLES, TAXES, the default accounts
// 5, 9 and 10, the setting sales-batchcodeid), removes its old transaction and writes the new one:
// the batch under the sales code (created as " I" on first use), keeping its number unless the
// transaction date moved into another financial year (then NextJournalNr); entries numbered from 0:
// a credit per line of non-zero LSUM (memo with quantity, unit, price and discount), a credit per VAT
// code when TAXSUM is not 0, the receivable debit, the cash pair, the rounding entry, the entry that
// balances what the conversion left, and per stock-item line its cost of goods (credit on the item's
// LOSSACCOUNTID, debit on its COSTACCOUNTID, base currency). DEBIT and CREDIT are whole cents.
// Sets INVOICES.BATCHID (not BATCHINFO: the caller writes Result.BatchInfo) and the ENTRYID of lines
// that had none; the entries' FIRSTID and DETAILID follow the lines' ENTRYID.
// Raises EInvoiceRefused naming what is missing when a non-zero amount would go to account 0 or 1.
TInvoicePosting PostInvoiceTransaction(TDatabase& db, int invoiceId, const TInvoicePostingContext& context);
