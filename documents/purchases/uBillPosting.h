#pragma once
// The journal transaction of a saved purchase bill: one BATCHES row of module "O" under the purchases
// batch code with its ENTRIES, written anew from the stored bill at every save, and removed by
// Delete; the bill's VAT groups (also for its printout).
//
// Every routine joins the caller's transaction and never opens or commits one. The caller claims
// BATCHES (TDatabase::ClaimWrites) first in its transaction, so that two workstations posting at once
// get consecutive numbers. A failure raises; nothing is kept once the caller rolls back.

#include "documents/sales/uInvoiceAmounts.h"
#include "documents/uDocumentPosting.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;

// A save refused by the posting (a message to show as it stands; nothing was kept once the caller
// rolls back).
ZOLBEK_EXCEPTION_CLASS(EBillRefused, Exception)

namespace BillPostingText {
// Refusals: an amount would go to no account. %1: the vendor's name.
inline const char* const NoPayableAccount =
    "Vendor %1 has no payables account and the default payables account is not set. Can not save";
inline const char* const NoRoundingRevenueAccount =
    "The default account for rounding revenue is not set. Can not save";
inline const char* const NoRoundingCostAccount =
    "The default account for rounding costs is not set. Can not save";
// %1: the VAT code's name.
inline const char* const NoVatAccount = "VAT %1 has no purchase VAT account. Can not save";
// %1: the payment type's name.
inline const char* const NoCashAccount = "Cash desk %1 has no account. Can not save";
// %1: the line's position, %2: its description.
inline const char* const NoLineAccount = "Line %1 (%2) has no account. Can not save";
inline const char* const NoYear = "The transaction date is in no financial year. Can not save";
// The texts of the rows written (translated through the context).
inline const char* const BatchCode = "B"; // the purchases batch code is a blank and this
inline const char* const BatchCodeName = "Bill Transaction";
inline const char* const DocumentNo = "Doc. No.";
inline const char* const Rounding = "Bill Rounding";
} // namespace BillPostingText

// What the window knows that the stored rows do not.
struct TBillPostingContext : TDocumentPostingContext {
    bool Domestic = true; // the vendor is of the own country or has none: a typed VAT total counts
};
// The purchases transaction written.
using TBillPosting = TDocumentPosting;

// One VAT group of a bill: its lines of one VAT code and declaring date, the highest rate first.
struct TBillTaxGroup {
    QVariant TaxId; // null: lines without a VAT code
    QString Code, Name, Reference;
    double Rate = 0;
    int TaxTypeId = 0;
    int SalesAccountId = 0, PurchaseAccountId = 0;
    QVariant DeclarationDate;
    double GroupSum = 0; // the lines' LSUM
    double Vat = 0;      // the group's VAT (VatGroupAmount by the bill's MODELTOTAL)
};
struct TBillTaxGroups {
    std::vector<TBillTaxGroup> Groups;
    double VatTotal = 0; // the computed VAT total
};
// CalcTaxGroups of the stored bill (BILLDETAILS, TAXES): a group's VAT is, typing prices, the rate
// on its net sum to cents and, typing totals (MODELTOTAL), what its lines' VAT adds up to; 0 for the
// "VAT special" type and for lines without a VAT code.
TBillTaxGroups CalcBillTaxGroups(TDatabase& db, int billId);

// CalcCurrency of the stored bill: an amount of its currency in the base currency of its
// transaction date, to cents.
TInvoiceCurrency BillCurrency(TDatabase& db, int billId, const TBillPostingContext& context);

// RemoveOldTransaction: deletes the bill's own transaction (the BATCHES row of its BATCHID, module
// "O", named by no other bill, and that batch's entries); nothing when it has none.
void RemoveBillTransaction(TDatabase& db, int billId);

// PostBatch: runs after the lines are written and the splits are written (and before
// LinkBillSplits). Reads the stored bill and removes its old transaction, then writes the new one:
// the batch under the purchases code (created as " B" on first use), keeping its number unless the
// transaction date moved into another financial year (then NextJournalNr); entries numbered from 0:
// a debit per line of non-zero LSUM, a debit per VAT group when TAXSUM is not 0 (the first carries a
// domestic vendor's typed VAT difference), the payable credit, the cash pair, the rounding entry and
// the entry that balances what the conversion left when that is not 0.00. Sets BILLS.BATCHID (not
// BATCHINFO: the caller writes Result.BatchInfo) and the ENTRYID of lines that had none.
// Raises EBillRefused naming what is missing when a non-zero amount would go to no account.
TBillPosting PostBill(TDatabase& db, int billId, const TBillPostingContext& context);

// ---- The bill's printout

// The lines of the printout, every line of the bill (:BILLID) in line order, also one without an
// item or a VAT code: DESCRIPTION, QUANTITY, PRICE, LSUM, ARTICLEUNIT (the item's unit), TAXRATE
// (the VAT code's rate, null without one), HIDENLINENO.
QString BillPrintLinesSql();
// Whether a quantity of the bill has decimals (to 0.001): then every quantity prints with three.
bool BillPrintQuantityDecimals(TDatabase& db, int billId);
// The name of a bill's PDF: the vendor's name, ", ", the "Bill No." text, " " and the number, with
// every character a file name cannot hold a blank, blanks "_", the umlauts a, o, u (A, O, U), every
// "." and "," dropped, and ".pdf": "Acme Ltd." and 12/3 give Acme_Ltd_Bill_No_12_3.pdf. It names
// no folder: it stays in the folder it is put in.
QString BillPdfFileName(const QString& vendorName, const QString& billNr, const QString& billNoText);
