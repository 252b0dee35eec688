#pragma once
// The bank payment editor's books: its working copies, the choice of bank account for a new
// payment, the totals and the amount difference, the bank account balance, the start of an edit
// under the edit lock, the payment list and the copy of an earlier payment.
//
// A payment is entered or edited in three memory tables (memory.TEMP_PAYMENTSB the header,
// memory.TEMP_PAYMENTDETAILSB the open items of the upper grid, memory.TEMP_WITHB the account lines);
// only a save writes them back. PAYMENTS.SUMMA above 0 is money received, below 0 money paid out.

#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;
class TDocumentLock;
class TLocalization;
struct TTableDef;

namespace BankPaymentWorking {
inline const char* const Header = "TEMP_PAYMENTSB";
inline const char* const Items = "TEMP_PAYMENTDETAILSB";
inline const char* const Lines = "TEMP_WITHB";
} // namespace BankPaymentWorking

// The structure of the three working tables.
const TTableDef& BankPaymentHeaderDef();
const TTableDef& BankPaymentItemsDef();
const TTableDef& BankPaymentLinesDef();

// Creates each working table that does not exist (with its indexes); with emptyRows deletes every
// working row.
void PrepareBankPaymentWorkingTables(TDatabase& db, bool emptyRows);

// ---- Amounts ----

// An amount field's text (the payment's amount, its prepayment) as the payment takes it: read the one
// way every typed amount is read (ReadTypedAmount: no number, two possible numbers and an amount past
// the journal's limit are refused naming the field) and kept in whole cents as shown (0.005 is 0.01).
// Blank text and a lone "-" are 0. Value is 0 for a refused text, which the window has told.
TTypedAmount PaymentTypedAmount(const QString& text, const char* field,
                                const std::function<QString(const QString&)>& translate = {});
// R(x): x in whole cents as shown (the one rounding of money; 0 for a value that is no number).
double BankPaymentCents(double value);

inline const char* const BankPaymentTotalFormat = "# ### ##0.00;-# ### ##0.00";
// Up to the journal's limit every group of three digits stands apart, so the amount shown reads back.
inline const char* const BankPaymentPrepaymentFormat = "### ### ### ##0.00;-### ### ### ##0.00";

// What doCalcTotals reads of the window.
struct TBankPaymentTotalsInput {
    bool Scrolling = false;      // a stored payment is shown
    QString AmountText;          // the amount field's text
    double OpenItems = 0;        // footer sum of the upper grid's Amount (payment currency)
    double AccountLines = 0;     // footer sum of the lower grid's summa
    QString PrepaymentText;      // the prepayment amount as shown
    bool Vendor = false;         // partner kind vendor (or tax account)
    bool AmountEnabled = false;  // the amount field can be edited
    std::optional<double> Summa; // the header's SUMMA
};
struct TBankPaymentTotals {
    QString Total;      // "Amount total"
    QString Difference; // "Amount difference"
    double AmountDifference = 0;
    QString PrepaymentText; // the prepayment amount re-formatted (unchanged while scrolling)
};
// A customer's receipt balances when it equals its open items, account lines and prepayment; a
// vendor's payment when it is their negative.
TBankPaymentTotals BankPaymentTotals(const TBankPaymentTotalsInput& in);
// The footer sums of the working tables: open items' SUMMA and account lines' summa.
struct TBankPaymentSums {
    double OpenItems = 0;
    double AccountLines = 0;
};
TBankPaymentSums WorkingBankPaymentSums(TDatabase& db);

// ---- A new payment ----

// Where a new payment's bank account and currency come from: the last account chosen in this
// company, else the stored payment shown before, else the first bank account.
struct TNewBankPaymentSource {
    int LastUsedBankId = 0;
    int LastUsedCurrency = 0;
    std::optional<std::pair<int, int>> ShownPayment; // BANKID, CURRENCYID of the stored payment shown
};
struct TBankAndCurrency {
    int BankId = 0;
    int CurrencyId = 0;
};
TBankAndCurrency NewBankPaymentAccount(TDatabase& db, const TNewBankPaymentSource& source);

// The payment windows whose working tables the shared routines fill: the bank payment's
// (TEMP_…B) and the cash payment's (TEMP_…C).
enum class TPaymentWindow { Bank, Cash };

// The date a new payment takes: the date shown, or today when it is empty or cannot be read.
TDateTime NewPaymentDate(TDateTime shown);

// Appends the working header of a new payment (the window's working tables made when missing and
// emptied first): the bank account or cash desk and the currency, the date, PERIODID of the day it
// was started, rate 1, not deleted. A bank payment has no cash desk, a cash payment no bank account.
struct TNewBankPaymentHeader {
    TBankAndCurrency Account;
    TDateTime Date = 0;
    int PeriodId = 0;
    int CashId = 0;
};
void StartNewBankPayment(TDatabase& db, const TNewBankPaymentHeader& header,
                         TPaymentWindow window = TPaymentWindow::Bank);

// ---- Editing a stored payment ----

enum class TBankPaymentEditOutcome {
    Started,
    Deleted, // the payment is no longer stored (or no longer a bank payment)
    Locked,  // another editor holds it; the lock has shown who
};
// Edit of a stored bank payment: the edit lock taken for the user, then the header, the settlement
// lines (with their open items' numbers, dates, totals and currencies, what each line settled and
// the item's open amount before and after it, converted by localization) and the account lines
// copied into the emptied working tables. When the copy fails after the lock was taken, the lock is
// let go and the failure reaches the caller.
TBankPaymentEditOutcome StartBankPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                             const QString& user, const TLocalization& localization,
                                             const std::function<QString(const QString&)>& translate);
// The same for either window: the payment must be stored, not deleted and of the window's side
// (no cash desk for the bank, no bank account for the cash); copy fills the window's working tables
// and answers false when the payment is not there.
TBankPaymentEditOutcome StartPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                         const QString& user, TPaymentWindow window,
                                         const std::function<bool()>& copy);

// The first day whose payments are never refused by the archive check.
TDateTime PaymentArchiveCheckEnd();
// Edit of a payment dated before PaymentArchiveCheckEnd() is refused when one of its settlement
// lines (not a tax obligation, with a document id) settles an item that left PAID and an archive
// run exists.
bool PaymentSettlesArchivedItem(TDatabase& db, int paymentId, TDateTime paymentDate);

// ---- Balance ----

struct TBankBalanceQuery {
    int AccountId = 0;          // the bank account's GL account
    TDateTime Date = 0;         // up to this date
    int CurrencyId = 0;         // the payment's currency
    int BaseCurrencyOfDate = 0; // the base currency of Date
    QString Country;
    TDateTime EuroDate = 0;     // the changeover date (EE)
    int BaseCurrencyOnEuro = 0; // the base currency on EuroDate (EE)
    // The memory table of the groups before the changeover; empty: qbalance_bankpayment. The cash
    // payment's balance uses its own name, so that the two editors never share the table.
    QString WorkTable;
};
// Debit minus credit of the account up to the date, in the payment currency when it is not the
// base currency of the date, else in base amounts; journal batches with metadata are left out. In
// Estonia from the changeover a payment in the new base currency sees the entries since then plus
// older ones booked in it at rate 1; before it, those rate-1 entries are left out (through the memory
// table qbalance_bankpayment, or the query's WorkTable).
double BankAccountBalance(TDatabase& db, const TBankBalanceQuery& query);
// What the balance adds of the payment being entered or edited: its whole amount when new or moved
// to another bank account, else the change of its amount since editing began.
double BankBalanceAdjustment(bool editing, std::optional<double> summa, bool newUnsaved, bool bankChanged,
                             double editStartAmount);

// A list's statement and its values, bound in order.
struct TBankPaymentListQuery {
    QString Sql;
    QVariantList Values;
};

// The caption of the batch button for a payment's journal batch: code + " - " + number; empty when
// the batch is not there. imported: the batch was imported.
struct TBankPaymentBatchInfo {
    QString Caption;
    bool Imported = false;
};
std::optional<TBankPaymentBatchInfo> BankPaymentBatchInfo(TDatabase& db, int batchId);

// ---- Copying a payment ----

// The first day the copy list shows for a date: 2014-03-15 gives 2013-03-01.
TDateTime BankPaymentCopyListStart(TDateTime date);
// The payments with at least one account line from that day to the date, each once, newest first
// (same date: the later id first); bank payments in bank mode, cash payments otherwise.
TBankPaymentListQuery BankPaymentCopyListQuery(TDateTime date, bool bankMode);

// What the copy dialog hands back.
struct TBankPaymentCopySelection {
    int Id = 0;
    int CurrencyId = 0;
    double CurrencyRate = 0;
    int PartnerId = 0;
    int RelationType = 0; // 1 vendor
    int BankId = 0;
    int CashId = 0;
};
// Puts the chosen payment on the working header (its bank account only when the currencies differ;
// amount 0; its currency, rate and partner; the date chosen) and replaces the account lines with
// the chosen payment's: description, account, price and department, quantity 0 and so amount 0.
// Answers the number of lines.
int CopyBankPaymentIntoWorking(TDatabase& db, const TBankPaymentCopySelection& chosen, TDateTime date);

// CalcCurrency: an amount in the payment currency in the base currency of the payment date: the
// localization's conversion of kind 1 at the payment's rate when the currency is not the base one,
// else the amount rounded to cents (0.025 gives 0.03, -0.025 gives -0.03).
class TLocalization;
double BankPaymentCalcCurrency(const TLocalization& localization, TDateTime date, int currencyId,
                               int baseCurrencyId, double rate, double amount);

// ---- Account lines ----

// A quantity or price read from what was typed (ReadTypedNumber; text that is no number is refused
// before) as the line takes it: an absolute value above 100000000, or one whose product with the
// line's other factor exceeds 999999999.99 in absolute value, becomes 0; a negative price too (a
// negative quantity stays).
double BankLineQuantityOf(double typed, double price);
double BankLinePriceOf(double typed, double quantity);
// doCalc2: quantity × price in whole cents (halves away from zero); 0 when it cannot be computed.
double BankLineAmount(double quantity, double price);
// doAppendWith: appends an account line (quantity 1, price 0, no account) whose description is the
// payment's comment when there is no line yet, else the current line's; answers its row key.
int AppendWorkingBankLine(TDatabase& db, int paymentId, const QString& comment,
                          const QString& currentDescription, const QString& machineId);
// Poland: the line of an account declared by a rule (DeclaredBy not 0) is declared on the payment
// date (ShouldDeclared 1); another account clears both.
struct TBankLineDeclaration {
    TDateTime Date = 0; // 0: none
    int ShouldDeclared = 0;
};
TBankLineDeclaration BankLineDeclaration(TDatabase& db, int accountId, TDateTime paymentDate);

// Whether a selected open item of the working payment (OK "X") has a document date after the date:
// the save refuses such a payment date.
bool WorkingItemsDatedAfter(TDatabase& db, TDateTime date);

// The settlement lines of a stored payment into a payment window's working table (the bank's or
// the cash window's), with their open items from PAID, or PAID2 for tax accounts; oldPaid also
// fills OLD_PAID with the line's amount (the cash window's table has it).
void CopyStoredSettlementLines(TDatabase& db, int paymentId, const QString& workingTable, bool oldPaid);

// ---- Splits of account lines ----

// The amount a line hands to the split dialog: a = the line's amount in the base currency, signed
// by the payment amount and the partner kind (projects: -a for a vendor or a zero payment; cost
// objects: a for a vendor of a non-zero payment, else -a).
double BankLineSplitAmount(double baseAmount, double paymentSumma, bool vendor, bool projects);
// Whether any working account line is split over projects or cost objects (the rate then stays).
bool WorkingBankLinesSplit(TDatabase& db);
