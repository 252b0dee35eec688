#pragma once
// Saving a purchase bill below the editor: the checks of the working copies (memory.MBILLS,
// memory.MBILLDETAILS, memory.MBILLPAID) in a fixed order, then one unit of work begun with the write
// claim, in which what another workstation can change meanwhile is checked again (the bill still
// stored and still locked by this user, its number from this vendor unique in the financial year, no
// payment dated before it), and the header, the lines, the open item, the stock receipts, the splits
// and the journal transaction are written (documents/purchases/uBillStock.h, uBillSplits.h,
// uBillPosting.h). When anything fails nothing is stored and the working copies are as they were: the
// edit stays open under its lock and the next Save writes the bill once.
//
// The unit claims the bill's table, then the open items (OpenItemsClaim), then the journal, as every
// save does (ledger/uWriteClaims.h). The open item keeps its PAID.ID; only the bill's own columns are
// written, and the settled amount moves by the change of the cash payment in SQL (PAID - stored cash
// + new cash), so a payment saved on another workstation while the bill was edited stays counted; the
// immediate payment may settle only what such payments left open (read under the claim).
//
// Texts: every header and line text must fit its stored column and hold no NUL (CheckColumnText),
// refused naming the field before anything is written; nothing is cut, so the duplicate check judges
// the number that is stored.
//
// Amounts: before anything is written every line amount and the typed header amounts (immediate
// payment, VAT total, rounding amount) must be finite numbers within the journal's limit (also in the
// base currency); the refusal names the line and the field (documents/uDocumentSave.h). In the unit
// of work the amounts go to whole cents and the total is computed again from the lines, the VAT total
// and the rounding amount as the window computes it (BillTotals), so a header left stale is never
// stored. A bill's VAT total and rounding amount are the vendor's, as typed: the save keeps them.

#include "documents/purchases/uBillLines.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

namespace BillSaveText {
inline const char* const NoVendor = "Please select customer or vendor";
inline const char* const NoPaymentType = "Please select payment type";
inline const char* const Kroon = "You cannot save documents in EEK currency to the period where the EUR is "
                                 "the only official currency";
inline const char* const KroonCard =
    "Please change the currency on the document and also on the vendor card.";
inline const char* const DocDateYear = "Selected date is not in the active financial year";
inline const char* const TransDateYear = "Selected transaction date is not in the active financial year";
inline const char* const NoLines = "Please enter at least one record";
inline const char* const NoNumber = "Please enter document number";
inline const char* const ZeroTotal = "You can not save the document with total amount zero";
inline const char* const DuplicateNumber = "You already have the document from the same vendor with the same "
                                           "number in the financial year. Can not save";
inline const char* const BeforePayment =
    "Date can not be earlier than the date of earliest payment for this document";
inline const char* const NoArticle =
    "One of the bill lines has no article selected. Please select the article "
    "or delete the line";
inline const char* const NoAccount = "Please select account for all records";
inline const char* const ProjectTotal = "The total allocated amount in projects is not equal to the total "
                                        "amount found in the record. Can not save";
inline const char* const CostTotal = "The total allocated amount in cost centers is not equal to the total "
                                     "amount found in the record. Can not save";
inline const char* const ProjectNotAllowed = "Project allocation is not allowed for selected account";
inline const char* const ProjectRequired = "Project allocation is required for selected account";
inline const char* const CostNotAllowed = "Cost Center allocation is not allowed for selected account";
inline const char* const CostRequired = "Cost Center allocation is required for selected account";
inline const char* const PlNoDeclaredDate =
    "Please enter Declared date for every article where VAT rate is selected. If the date field is "
    "disabled then change the Declared By value on the account card and re-select the account.";
inline const char* const PlOneMonth = "When the VAT Total is corrected then using the same declaring month "
                                      "is required";
inline const char* const PlFixedAssets =
    "When you change the VAT amount on the bill then for fixed assets it "
    "is not allowed to use other VAT rates than 0.";
inline const char* const PlNoMonth = "Please enter the declaring month when using VAT rate where declaring "
                                     "is required";
// %1 the bill's number, %2 the immediate payment, %3 what is still open of the bill.
inline const char* const CashBeyondOpen =
    "Bill %1: the immediate payment %2 is more than the %3 still open of it. Can not save";
inline const char* const LockLost = "Another user has taken over the editing of this bill. Can not save";
inline const char* const Deleted = "This bill has been deleted by another user. Can not save";
inline const char* const StockProject = "Project allocation is not allowed for inventory items as project "
                                        "based inventory management is not supported in the program.";
} // namespace BillSaveText

// How a save ended: stored, or which kind of refusal. The window treats every refusal alike: the
// edit stays open, SaveFailed is set and a command that saves on the user's behalf (navigation,
// close, New) stops, so no unsaved change is dropped.
enum class TBillSaveEnd {
    Saved,
    Returned,   // a header check, or a line with text and no article
    SaveFailed, // the pre-save test (no line left, no number, no vendor, a number editor's text)
    Aborted,    // the amount, number, payment, line, account and VAT checks, and any failure
};

// Which split dialog the window opens for the refused line.
enum class TBillSplitDialog { None, Projects, CostCenters };

struct TBillSaveResult {
    TBillSaveEnd End = TBillSaveEnd::Aborted;
    bool Saved() const { return End == TBillSaveEnd::Saved; }
    // The refusal or failure, translated; empty for a silent refusal (the VAT total check).
    QString Message;
    bool AppendEmptyLine = false; // no line was left
    bool FocusVendor = false;     // the vendor is missing
    bool FocusNumber = false;     // the number is missing
    int LineKey = 0;              // the working line (AUTOINC) of a line refusal
    TBillSplitDialog Split = TBillSplitDialog::None;
    int BillId = 0;                // after a save: the stored id
    bool NewBill = false;          // after a save: it was stored for the first time
    bool StockLineProject = false; // after a save: a stock line on a bill with a header project
};

// What the window knows that the working copies do not.
struct TBillSaveContext {
    QString User; // the holder of the edit lock
    TDateTime EuroDate = 0;
    QString Country;        // the company's country (base-currency rule, the Polish rules)
    int BaseCurrencyId = 0; // of the transaction date
    bool CashEditable = true;
    bool Domestic = true;    // the vendor is of the company's country (or has none)
    bool TotalEntry = false; // lines entered by their totals (MODELTOTAL)
    // The texts of the number editors (cash payment, interest, rate) as numbers; false refuses (it
    // has told the user).
    std::function<bool()> NumericTexts;
    // The window's VAT total check of a domestic vendor's bill; false refuses silently. Unset: passes.
    std::function<bool()> VatTotalAllowed;
    // Translates a text of the window (section "IB"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
    // The earliest payment date as the window shows dates.
    std::function<QString(TDateTime)> DateText;
    // What the stock receipts, splits and posting of the stored bill need: the stored average-cost
    // stock lines removed in the edit, the working ids (AUTOINC) of the lines removed in the edit
    // with pending splits (their buffers go; the stored split rows of every removed line go anyway),
    // how projects were set, the transaction date when the edit began (0 for a new bill) and the
    // vendor's name shown (empty: the register's).
    std::vector<TBillRemovedStockLine> RemovedStockLines;
    std::vector<int> RemovedSplitLines;
    TProjectMode ProjectMode = TProjectMode::None;
    TDateTime EditStartTransDate = 0;
    QString PartnerName;
};

// btnSaveClick below the window: the checks, then the unit of work. On success the working header
// carries the stored id, the working lines their lasting ids and the working open item what was
// stored. Engine errors inside the unit are reported as an aborted save (Message), nothing stored.
TBillSaveResult SaveBill(TDatabase& db, const TBillSaveContext& context);
