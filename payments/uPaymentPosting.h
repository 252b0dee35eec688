#pragma once
// The journal transaction of a saved bank or cash payment: one BATCHES row (module "B" for the bank,
// "C" for the cash desk) with its ENTRIES, written anew from the stored payment (PAYMENTS and its
// PAYMENTDETAILS) at every save and removed by the delete: the money entry, one entry per payment
// line, the exchange differences of the items settled at another rate than their own.
//
// Every routine joins the caller's transaction and never opens or commits one. The caller claims
// BATCHES (TDatabase::ClaimWrites) first in its transaction, so that two workstations posting at once
// get consecutive numbers. A failure raises; nothing is kept once the caller rolls back.

#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;
class TLocalization;

// A save refused by the posting (a message to show as it stands; nothing was kept once the caller
// rolls back).
ZOLBEK_EXCEPTION_CLASS(EPaymentPostingRefused, Exception)

namespace PaymentPostingText {
// Refusals: an amount would go to no account. %1: the bank account's or cash desk's name.
inline const char* const NoBankAccount = "Bank account %1 has no account. Can not save";
inline const char* const NoCashAccount = "Cash desk %1 has no account. Can not save";
// %1: the partner's name.
inline const char* const NoPartnerAccount = "Partner %1 has no account. Can not save";
inline const char* const NoPartnerPrepaymentAccount = "Partner %1 has no prepayment account. Can not save";
inline const char* const NoGainAccount = "The default account for currency revenue is not set. Can not save";
inline const char* const NoLossAccount = "The default account for currency costs is not set. Can not save";
inline const char* const NoRoundingRevenueAccount =
    "The default account for rounding revenue is not set. Can not save";
inline const char* const NoRoundingCostAccount =
    "The default account for rounding costs is not set. Can not save";
// %1: the line's description.
inline const char* const NoLineAccount = "Line %1 has no account. Can not save";
inline const char* const NoYear = "The payment date is in no financial year. Can not save";
// The field named in front of an amount's refusal (JournalSaveText::AmountTooLarge, NotANumber).
inline const char* const AmountField = "Amount";
// The texts of the rows written (translated through the context).
inline const char* const BankBatchCode = "BP";
inline const char* const BankBatchCodeName = "Bank Transaction";
inline const char* const CashBatchCode = "CP";
inline const char* const CashBatchCodeName = "Cash Transaction";
inline const char* const EqualizationBatchCode = "EQ";
inline const char* const EqualizationBatchCodeName = "Customer / Vendor equalization";
inline const char* const TaxEqualizationBatchCode = "TE";
inline const char* const TaxEqualizationBatchCodeName = "Tax equalization";
inline const char* const GainMemo = "Currency Revenue Account";
inline const char* const LossMemo = "Currency Cost Account";
inline const char* const PartnerDifferenceMemo = "sales debt";
inline const char* const Rounding = "Payment Rounding";
inline const char* const NoTransaction = "No transaction found. Please re-save the document";
} // namespace PaymentPostingText

// What differs between the bank payment and the cash payment.
struct TPaymentPostingPlace {
    QString ModuleId = QStringLiteral("B");                        // BATCHES.MODULEID
    QString BatchCodeSetting = QStringLiteral("bank-batchcodeid"); // USERSETTINGS of the code
    const char* BatchCode = PaymentPostingText::BankBatchCode;     // created as " " + code
    const char* BatchCodeName = PaymentPostingText::BankBatchCodeName;
    bool Bank = true; // the money account: BANK.ACCOUNTID of BANKID; else CASH.ACCOUNTID of CASHID
};
TPaymentPostingPlace BankPaymentPostingPlace();
// The cash window's kinds: 0 cash payments (" CP", "cash-batchcodeid"), 1 customer / vendor
// equalizations (" EQ", "cv-eq-batchcodeid"), 2 tax equalizations (" TE", "tax-eq-batchcodeid").
TPaymentPostingPlace CashPaymentPostingPlace(int kind = 0);

// What the window knows that the stored rows do not.
struct TPaymentPostingContext {
    int PartnerKind = 0; // 0 customer, 1 vendor or tax account
    // Started by New (or Copy) and not saved before: a new number (its own old batch is removed all
    // the same; a batch another payment names is never touched).
    bool NewDocument = false;
    // The payment date when the edit began; 0 when none was kept (the number is kept then).
    TDateTime EditStartDate = 0;
    QString PartnerName;    // the partner's name as shown; empty: CONTACTS.Company of PARTNERID
    int BaseCurrencyId = 0; // of the payment date
    QString Country;        // the company's country (the rate's rule)
    TDateTime EuroDate = 0;
    // The conversions (kind 1 to base, kind 0 for the exchange differences); required.
    const TLocalization* Localization = nullptr;
    // The window's translation of the texts above; none: as written.
    std::function<QString(const QString&)> Translate;
};

struct TPaymentPosting {
    int BatchId = 0;
    int BatchCodeId = 0;
    QString BatchCode; // BATCHCODES.CODE
    int Nr = 0;
    QString BatchInfo; // PAYMENTS.BATCHINFO: the code, " - " and the number
};

// ---- The entries (pure) ----

// One stored payment line as the posting reads it, with what its accounts need.
struct TPaymentPostingLine {
    int Id = 0;
    int FirstId = 0;
    int AccountId = 0; // an account line's own account; 0 otherwise
    int InvoiceId = 0;
    int PaidId = 0;
    int DivisionId = 1;
    QString ModuleId; // "B" a bill, "T" an obligation (PAID2), "" otherwise
    QString Description;
    double Summa = 0;         // in the item's currency (only its sign counts)
    double SummaCurrency = 0; // in the payment currency
    QVariant DeclarationDate, ShouldDeclared;
    // The line partner's name and accounts (CONTACTS of the line's PARTNERID, by its own kind).
    QString PartnerName;
    int PartnerMain = 0, PartnerPrepayment = 0;
    bool PartnerTaxCollector = false;
    // The settled item in PAID (never looked up for "T" lines): whether it is there, its rate and
    // whether its date is before the euro changeover.
    bool InPaid = false;
    double PaidRate = 1;
    bool PaidBeforeEuro = false;
    // An invoice's or bill's item (its TOTALSUM not 0): the total (item currency), its base value as
    // its document posted it, whether it stands paid in full once this payment is saved, and the base
    // amount cleared of it before: its document's own cash payment and what the other payments'
    // postings cleared (their line and partner entries of their lines on it).
    double PaidTotal = 0;
    double PaidBase = 0;
    bool PaidInFull = false;
    double PaidCleared = 0;
};

struct TPaymentPostingInput {
    int PartnerKind = 0;
    double Summa = 0; // PAYMENTS.SUMMA, in the payment currency
    QString Comment;
    QString PartnerName;
    int MoneyAccountId = 0;    // the bank's or cash desk's GL account
    QString MoneyName;         // its name, for a refusal
    bool MoneyIsCash = false;  // the money account is a cash desk's
    int PartnerMain = 0;       // the payment partner's VAccountID / CAccountID by kind
    int PartnerPrepayment = 0; // VPPAccountID / CPPAccountID
    int GainAccountId = 0;     // "default-accounts-11"
    int LossAccountId = 0;     // "default-accounts-12"
    int RoundingRevenueId = 0; // "default-accounts-9"
    int RoundingCostId = 0;    // "default-accounts-10"
    int CurrencyId = 0;
    double Rate = 1;
    int BaseCurrencyId = 0;
    TDateTime Date = 0;
    bool EstonianChangeover = false; // EE, on or after the euro date
    std::vector<TPaymentPostingLine> Lines;
};

struct TPaymentPostingEntry {
    int AccountId = 0;
    int DivisionId = 1;
    double DebitCurrency = 0, CreditCurrency = 0, Debit = 0, Credit = 0;
    QString Memo;
    int Line = -1; // the input line it comes from (ENTRYID written back, DETAILID); -1 none
    // An exchange difference's partner entry carries its line's DETAILID (no ENTRYID): a later
    // posting reads back what the line cleared of its item.
    int DetailOf = -1;
    bool IsInvoicePayment = false;
    bool CurrencyAmounts = true; // false: a difference entry in base amounts only (currency 0)
    QVariant DeclarationDate, ShouldDeclared;
    QString Missing; // the refusal when a non-zero amount goes to no account
};

// The entries in the order numbered (from 1): the money entry when the amount is not 0, one per
// line, the money entry's base amount absorbing the difference (without a money entry the
// remainder goes to the rounding accounts), then the exchange-difference pairs.
//
// An exchange difference is taken between amounts as posted, in whole cents: the line's base amount
// less the part of its item's posted base value it settles. A line settles SUMMA / TOTALSUM of that
// value; the line that leaves the item paid in full settles what is left of it after what was cleared
// before, so a fully paid item keeps exactly nothing on its account whatever the rates and the number
// of parts. A used prepayment, and an item from before the euro paid after it, compare the line's base
// amount with the same amount at the item's rate (at the fixed kroon rate), both rounded. For a bill
// the difference turns: a gain when the item is cleared for less.
// Raises EPaymentPostingRefused when an amount or its base is no finite number or past the journal's
// limit.
std::vector<TPaymentPostingEntry>
PaymentPostingEntries(const TPaymentPostingInput& input, const TLocalization& localization,
                      const std::function<QString(const QString&)>& translate);

// ---- In the database ----

// DeleteBatch: deletes the payment's own transaction (the BATCHES row of its BATCHID with the
// place's module, and its entries); nothing when it has none.
void RemovePaymentPosting(TDatabase& db, int paymentId, const TPaymentPostingPlace& place);

// AddBatchClick: runs after PAYMENTS and its PAYMENTDETAILS are written. Removes the old
// transaction and writes the new one under the place's code (created on first use), keeping the
// number unless the date moved into another period (then NextJournalNr). Sets PAYMENTS.BATCHID (not
// BATCHINFO: the caller writes Result.BatchInfo) and each line's ENTRYID.
// Raises EPaymentPostingRefused naming what is missing when a non-zero amount would go to no account.
TPaymentPosting PostPayment(TDatabase& db, int paymentId, const TPaymentPostingPlace& place,
                            const TPaymentPostingContext& context);

// The name of a transaction printout's PDF: the caption (code " - " number) with every character a
// file name cannot hold a blank, dots dropped, blanks "_", and ".pdf". It names no folder.
QString PaymentBatchPdfFileName(const QString& caption);
