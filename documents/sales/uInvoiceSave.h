#pragma once
// Saving a sales invoice below the editor: the checks of the working copies (memory.MINVOICES,
// memory.MINVOICEDETAILS, memory.MINVOICEPAID) in a fixed order, then one unit of work begun with the
// write claims in which what another workstation can change meanwhile is checked again (the invoice
// still stored and still locked by this user, its number unique in the financial year, no payment
// dated before it), the counter of a new invoice raised, and the
// header, the lines, the open item, the stock moves, the splits and the journal transaction written
// (documents/sales/uInvoiceStock.h, uInvoiceSplits.h, uInvoicePosting.h).
// When anything fails nothing is stored and the working copies are as they were: the edit stays open
// under its lock and the next Save writes the invoice once.
//
// The unit claims INVOICES, then the open items (OpenItemsClaim, ledger/uWriteClaims.h), then the
// journal, so a payment of the invoice saved on another workstation commits wholly before or after
// it. The open item keeps its PAID.ID; of its columns only the invoice's own are written, and the
// settled amount moves by the change of the cash payment in SQL (PAID - stored cash + new cash), so a
// payment registered since the edit began is kept as it is, never lost or counted twice.
//
// Numbers: a new invoice takes its series' number under the claim. The number the series proposed
// when the invoice was made (TInvoiceSaveContext::ProposedNumber) is kept while no other invoice of
// the financial year of the document date holds it; one that another workstation took meanwhile is
// replaced by the next free number of the series, and the answer says so (NumberInfo). A number the
// user typed that is taken is refused. NR (the row number within the year) is given again under the
// claim when another invoice of the year of the document date holds it, as after a move by date into
// another year.
//
// Texts: every text of the header and the lines must fit its stored column whole and hold no NUL;
// the refusal names the field (documents/uDocumentSave.h). Nothing is cut.
//
// Amounts: before anything is written every line amount and the cash payment must be a finite
// number within the journal's limit (also in the base currency); the refusal names the line and the
// field (documents/uDocumentSave.h). In the unit of work the amounts go to whole cents, the totals
// are computed again from the lines as the window computes them (RecalcWorkingInvoiceTotals: the
// rounding amount is what brings net + VAT to the rounding step) and judged alike, so a header left
// stale is never stored, nor balanced by a rounding line of any size.

#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

namespace InvoiceSaveText {
inline const char* const NoCustomer = "Please select customer or vendor";
inline const char* const NoPaymentType = "Please select payment type";
inline const char* const Kroon = "You cannot save documents in EEK currency to the period where the EUR is "
                                 "the only official currency";
inline const char* const KroonCard =
    "Please change the currency on the document and also on the customer card.";
inline const char* const DocDateYear = "Selected date is not in the active financial year";
inline const char* const TransDateYear = "Selected transaction date is not in the active financial year";
inline const char* const CheckYears = "Please check the settings in Company>Financial Years";
inline const char* const NoLines = "Please enter at least one record";
inline const char* const ZeroTotal = "You can not save the document with total amount zero";
inline const char* const DuplicateNumber =
    "You already have the document with the same number in the financial year. Can not save";
inline const char* const BeforePayment =
    "Date can not be earlier than the date of earliest payment for this document";
inline const char* const NoArticle =
    "One of the invoice lines has no article selected. Please select the article "
    "or delete the line";
inline const char* const NoAccount = "Please select account for all records";
inline const char* const ProjectTotal =
    "The total allocated amount in projects is not equal to the total amount "
    "found in the record. Can not save";
inline const char* const CostTotal =
    "The total allocated amount in cost centers is not equal to the total amount "
    "found in the record. Can not save";
inline const char* const ProjectNotAllowed = "Project allocation is not allowed for selected account";
inline const char* const ProjectRequired = "Project allocation is required for selected account";
inline const char* const LockLost = "Another user has taken over the editing of this invoice. Can not save";
inline const char* const Deleted = "This invoice has been deleted by another user. Can not save";
// Around the proposed number and the number stored.
inline const char* const NumberTakenBefore = "The invoice number";
inline const char* const NumberTakenAfter =
    "was taken by another document meanwhile. The invoice was saved with the number";
} // namespace InvoiceSaveText

// How a save ended: stored, or which kind of refusal. The window treats every refusal alike: the
// edit stays open and a command that saves on the user's behalf (navigation, close, New) stops, so
// no unsaved change is dropped.
enum class TInvoiceSaveEnd {
    Saved,
    Returned,   // a header check, or a line with text and no item
    SaveFailed, // a document check (no line left, no customer, a number editor's text)
    Aborted,    // the amount, number, payment, line and open-item checks, and any failure
};

// Which split dialog the window opens for the refused line.
enum class TInvoiceSplitDialog { None, Projects, CostCenters };

struct TInvoiceSaveResult {
    TInvoiceSaveEnd End = TInvoiceSaveEnd::Aborted;
    bool Saved() const { return End == TInvoiceSaveEnd::Saved; }
    // The refusal or failure, translated.
    QString Message;
    bool AppendEmptyLine = false; // no line was left
    bool FocusCustomer = false;   // the customer is missing
    int LineKey = 0;              // the working line (AUTOINC) of a line refusal
    TInvoiceSplitDialog Split = TInvoiceSplitDialog::None;
    int InvoiceId = 0;       // after a save: the stored id
    bool NewInvoice = false; // after a save: it was stored for the first time
    // After a save under another number than the proposed one: what the window tells the user
    // (translated); empty otherwise.
    QString NumberInfo;
};

// What the window knows that the working copies do not.
struct TInvoiceSaveContext {
    QString User; // the holder of the edit lock
    // The number the series proposed for a new invoice (PeekInvoiceNumbers); empty when none. A
    // BILLNR equal to it was not typed by the user.
    QString ProposedNumber;
    TDateTime EuroDate = 0;
    QString Country;        // the company's country (base-currency rule)
    int BaseCurrencyId = 0; // of the transaction date
    bool CashEditable = true;
    bool GrossEntry = false; // lines entered by their totals (MODELTOTAL)
    // The texts of the number editors (cash payment, interest, rate) as numbers; false refuses (it
    // has told the user).
    std::function<bool()> NumericTexts;
    // Translates a text of the window (section "IB"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
    // The earliest payment date as the window shows dates.
    std::function<QString(TDateTime)> DateText;
    // What the stock moves, splits and posting of the stored invoice need (uInvoiceStock.h,
    // uInvoiceSplits.h, uInvoicePosting.h): the lines deleted in the edit, how projects were set, the
    // transaction date when the edit began (0 for a new invoice) and the names shown.
    std::vector<TDeletedStockLine> DeletedStockLines;
    std::vector<int> DeletedSplitLines;
    TProjectMode ProjectMode = TProjectMode::None;
    TDateTime EditStartTransDate = 0;
    QString PartnerName;
    QString CashName;
};

// btnSaveClick below the window: the checks, then the unit of work. On success the working header
// carries the stored id, the working lines their lasting ids and the working open item what was
// stored. Engine errors inside the unit are reported as an aborted save (Message), nothing stored.
TInvoiceSaveResult SaveInvoice(TDatabase& db, const TInvoiceSaveContext& context);

// A project or cost-centre total as the split field's text (15 significant digits), for the
// comparison with the line's base amount.
QString InvoiceSplitText(double value);
