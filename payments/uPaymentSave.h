#pragma once
// Saving a bank or cash payment below the editor: the checks of the working copies (header, open
// items, account lines), then one unit of work begun with the write claim in which what another
// workstation can change meanwhile is checked again (the payment still stored and still locked by this
// user, every settled open item still there, the prepayment not below what other payments used of
// it), and the payment, its lines, the paid amounts of the settled items, the prepayment's own open
// item, the journal transaction (payments/uPaymentPosting.h) and the account lines' splits
// (payments/uPaymentSplits.h) written. When anything fails nothing is stored and the working copies
// are as they were: the edit stays open under its lock and the next Save writes the payment once.
//
// Paid amounts move in SQL only by what this payment changes: what its stored lines settled is given
// back and the new amounts added (PAID = PAID - old + new), so a payment another workstation saved on
// the same item meanwhile stays in the total. Open items are found by the lines' PAIDID (PAID2 for a
// tax obligation, module "T", or a tax account's prepayment).
//
// A cash payment (kind 0 of the cash window) takes its desk's receipt or expense order number in the
// same unit, so a save that fails leaves the desk's counter as it was. Equalizations (kinds 1 and 2)
// are never numbered; their amount follows from the rows.

#include "payments/uPaymentPosting.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
class TLocalization;

namespace PaymentSaveText {
inline const char* const NoBank = "Please select bank account";
inline const char* const NotOpenYear = "Date is not in the active financial year";
inline const char* const CheckYears = "Please check the settings in Company>Financial Years";
inline const char* const Kroon = "You cannot save documents in EEK currency to the period where the EUR is "
                                 "the only official currency";
inline const char* const NoCustomerPrepaymentAccount =
    "Customer prepayment account is missing in maintainance on customer details card";
inline const char* const NoTaxPrepaymentAccount =
    "Tax account prepayment account is missing in maintainance on tax account details card";
inline const char* const NoVendorPrepaymentAccount =
    "Vendor prepayment account is missing in maintainance on vendor details card";
inline const char* const PrepaymentUsed =
    "Prepayment can not be smaller than the amount already used in payments";
inline const char* const NoBankId = "No bank account selected. Can not save";
inline const char* const NoAmount = "Amount not entered. Can not save";
inline const char* const NoPartner = "Customer / Vendor not selected. Can not save";
inline const char* const NoLineAccount =
    "In the bottom table some of the records have no account selected. Can not save";
inline const char* const TaxAccountLine =
    "Using tax accounts in the table below is not allowed. Please enter tax payments in the upper table.";
inline const char* const DateBeforeDocument =
    "Date can not be earlier than the date of selected document to pay";
inline const char* const ProjectTotal = "The total allocated amount in projects is not equal to the total "
                                        "amount found in the record. Can not save";
inline const char* const CostTotal = "The total allocated amount in cost centers is not equal to the total "
                                     "amount found in the record. Can not save";
inline const char* const ProjectNotAllowed = "Project allocation is not allowed for selected account";
inline const char* const ProjectRequired = "Project allocation is required for selected account";
inline const char* const CostNotAllowed = "Cost Center allocation is not allowed for selected account";
inline const char* const CostRequired = "Cost Center allocation is required for selected account";
inline const char* const AmountDifference =
    "Amount is not equal to the total amount selected for document. Can not save";
// After AmountDifference when only the sign differs; %1 the amount the rows make, with its sign.
inline const char* const ExpectedNegative = "The amount is entered with a minus sign here: %1";
inline const char* const ExpectedPositive = "The amount is entered without a minus sign here: %1";
inline const char* const ItemGone = "A document selected for this payment has been deleted or archived by "
                                    "another user. Please select the documents again";
// %1 the document as the list names it, %2 what is still open of it.
inline const char* const BeyondOpen =
    "%1: only %2 of it is still open; another payment may have settled it meanwhile. Can not save";
// %1 the document's number, %2 and %3 the archive's period.
inline const char* const ItemArchived =
    "Document %1 is in the archive of %2 - %3. Bring the archive back before changing its payments";
inline const char* const LockLost = "Another user has taken over the editing of this payment. Can not save";
inline const char* const Deleted = "This payment has been deleted by another user. Can not save";
// The cash payment's own.
inline const char* const NoCashDesk = "Please select cash account";
inline const char* const PrepaymentNegative = "Prepayment can not be a negative number";
inline const char* const PrepaymentPositive = "Prepayment can not be a positive number";
// Shown joined with nothing between them.
inline const char* const TaxEqualizationTotal = "Total of tax equalization should be 0.";
inline const char* const TaxEqualizationSums =
    "Sums of selected prepayments must equal with sums of selected depts.";
inline const char* const TaxEqualizationChange = "Please change the sums.";
// "Cash document no." + " " + old + " " + "will be changed. New number is" + " " + new.
inline const char* const CashNumberBefore = "Cash document no.";
inline const char* const CashNumberAfter = "will be changed. New number is";
// Named in front of an amount's refusal (AmountRefusalText): "Prepayment: …" (the header's amount is
// PaymentPostingText::AmountField).
inline const char* const PrepaymentField = "Prepayment";
// The other fields a text refusal names.
inline const char* const DocNoField = "Doc. No.";
inline const char* const CommentField = "Notes";
inline const char* const DescriptionField = "Description";
} // namespace PaymentSaveText

// Where the bank editor and the cash editor differ.
struct TPaymentSavePlace {
    QString Header = QStringLiteral("memory.TEMP_PAYMENTSB");
    QString Items = QStringLiteral("memory.TEMP_PAYMENTDETAILSB");
    QString Lines = QStringLiteral("memory.TEMP_WITHB");
    QString LockKind = QStringLiteral("BANK");
    bool Bank = true; // a bank account (BANKID) rather than a cash desk
    TPaymentPostingPlace Posting = BankPaymentPostingPlace();
    int SplitModule = 2;
    QString LineKey = QStringLiteral("AUTOINC"); // the working account lines' row key
    int CashKind = 0; // the cash window's kind: 0 numbered from the desk, 1 and 2 equalizations
};

// The cash window's place for a kind (0 cash payment, 1 customer / vendor equalization, 2 tax
// equalization): its working tables, lock "CASH", the desk's posting place of the kind, split module 3.
TPaymentSavePlace CashPaymentSavePlace(int kind);

// Which split dialog the window opens for the refused line.
enum class TPaymentSplitDialog { None, Projects, CostCenters };

// How a save ended. Every refusal is one failure result: the edit stays open, and a command that
// saves on the user's behalf (the save question, Save and Add New) stops.
struct TPaymentSaveResult {
    bool Saved = false;
    QString Message;              // the refusal or failure, translated
    bool Aborted = false;         // the database failed (not a refusal): nothing stored
    bool CurrencyRefused = false; // an EEK payment after the changeover
    bool ItemGone = false;        // an open item went since listing: the window lists again
    TPaymentSplitDialog Split = TPaymentSplitDialog::None;
    int LineKey = 0; // the working account line (AUTOINC) of a line refusal
    int ItemKey = 0; // the working open item (ID) of an amount refusal
    int PaymentId = 0;
    bool NewPayment = false;
    QString BatchInfo;
    QString DocNo; // the number stored (a cash payment's from its desk)
    // Saved, and something to tell (translated): the number proposed was taken meanwhile.
    QString Info;
};

// What the window knows that the working copies do not.
struct TPaymentSaveContext {
    TPaymentSavePlace Place;
    int PaymentId = 0;   // the stored payment edited; 0 for a new one
    QString User;        // the holder of the edit lock
    int PartnerKind = 0; // 0 customer, 1 vendor or tax account
    QString PartnerName;
    // The prepayment fields: the caption and the amount (payment currency).
    QString PrepaymentCaption;
    double Prepayment = 0;
    bool AmountEnabled = true; // the amount field can be edited
    QString Country;
    TDateTime EuroDate = 0;
    int PreEuroBase = 0;    // the base currency of the day before the changeover (EEK)
    int BaseCurrencyId = 0; // of the payment date
    TDateTime EditStartDate = 0;
    const TLocalization* Localization = nullptr; // required
    // The account lines removed in the edit (working keys) whose pending splits go.
    std::vector<int> DeletedSplitLines;
    // Translates a text of the window (section "Payment"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
    // Work that must stand or fall with the save (an imported payment order's deletion): WithinSaveClaim,
    // a document table, claimed after PAYMENTS and before the open items, and the work run in the save's
    // unit after its checks, before the payment is written; a
    // text it answers refuses the save, and an engine error aborts it, nothing stored either way.
    QString WithinSaveClaim;
    std::function<QString(TDatabase&)> WithinSave;
};

// btnSaveClick below the window. Engine errors inside the unit are an aborted save (Message), nothing
// stored. Every amount is taken in whole cents as shown before any check; one that is no finite number
// or lies past the journal's limit refuses the save, named by its line and field ("Line 2, Amount: …").
TPaymentSaveResult SavePayment(TDatabase& db, const TPaymentSaveContext& context);

// Rule X: an amount of the payment in the currency of the open item it settles.
double PaymentAmountInItemCurrency(const TPaymentSaveContext& context, TDateTime date, int paymentCurrency,
                                   double rate, int itemCurrency, double amount);

// The refusal for a payment whose lines settle an archived open item (one that lies in PAID_ARCHIVE
// and not in PAID), naming the document and the archive's period; empty when no line does. The
// paid amount of an archived item is part of its archive (the archive holds settled documents only,
// and its check compares them), so a payment that changes it waits until the archive is brought
// back. paidIds: the items of PAID the lines name.
QString ArchivedItemRefusal(TDatabase& db, const std::vector<int>& paidIds,
                            const std::function<QString(const QString&)>& translate);
// The items of PAID a stored payment's lines settle (neither account nor tax lines, an amount not 0).
std::vector<int> PaymentSettledItems(TDatabase& db, int paymentId);

// Gives back to their open items what the stored lines of a payment settled (settlements and its
// prepayment line), in SQL; a missing item is skipped. Joins the caller's transaction.
void GiveBackPaymentSettlements(TDatabase& db, int paymentId);
