#pragma once
// Saving a journal transaction below the editor: the checks of the header and of every line in a
// fixed order, the numbering within the batch code and financial year, the conversion of the line
// amounts to the base currency and the write of BATCHES and ENTRIES.
//
// The checks run on the caller's working copies, whose amounts are first rounded to the whole cents
// the grid shows; only lines that are empty are removed from them. The balance is that of the
// cents to be written.
// The write is one unit of work begun as a writer, so the number is read and stored under the
// database's write lock: two workstations saving one code at once get consecutive numbers. The
// stored DEBIT and CREDIT are whole cents with equal totals in any currency: the difference of a
// conversion from another currency goes to the last line. When anything fails after the checks, nothing is
// stored and the working copies are as they were; the caller's edit stays open under its lock.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;

// The header of the transaction being edited (MBATCHES).
struct TJournalHeader {
    int Id = 0; // the stored BATCHES id; 0 for a new transaction
    int BatchCodeId = 0;
    int Nr = 0; // the number shown
    QString Document;
    TDateTime Date = 0;
    int CurrencyId = 0;   // 0 when no currency is selected
    QString CurrencyCode; // as the currency editor shows it
    double CurrencyRate = 0;
    QString MemoLine;
    int PeriodId = 0;             // set by the save
    double TotalSum = 0;          // set by the save
    int EditStartBatchCodeId = 0; // the code when the edit began (0 for a new transaction)
    int EditStartNr = 0;          // the number when the edit began (0 for a new transaction)
};

// One line of the transaction (ENTRIESMEM), in memory order.
struct TJournalLine {
    int Id = 0;      // the stored ENTRIES id; 0 for a new line
    int FirstId = 0; // the line's lasting id; a new line takes its ID
    int AccountId = 0;
    int DivisionId = 0;
    double DebitCurrency = 0;
    double CreditCurrency = 0;
    double Debit = 0; // base currency, set by the save
    double Credit = 0;
    QString Memo;
    double ProjectSum = 0;
    double ExpenseSum = 0;
    double AlreadyPaid = 0; // paid on this line's obligation
    TDateTime PaidDate = 0; // 0 when unpaid
    bool TaxEntry = false;
    // The VAT declaration of the line (Poland): the date it is declared on (0 for none) and whether
    // it is to be declared.
    TDateTime DeclarationDate = 0;
    int ShouldDeclared = 0;
    // The editor's own key of the line in its working copy; the books carry it along untouched.
    int Key = 0;
};

// What the window knows that the books do not.
struct TJournalSaveContext {
    QString User;                    // the holder of the edit lock
    bool PaymentBeingEdited = false; // the cash or bank payment window is editing a payment
    TDateTime EuroDate = 0;
    bool CurrencyIsBase = true; // the header currency is the base currency of the header date
    // A document-currency amount in the base currency, rounded to 0.01 (kind 1 of the conversion).
    std::function<double(double)> ToBase;
};

// Which split dialog the window opens after a refusal.
enum class TJournalSplit { None, Projects, CostCenters };

struct TJournalSaveResult {
    bool Saved = false;
    QStringList Messages; // the refusals (or the failure) to show, in order
    QString Notice;       // after a save: the number shown for a new transaction was taken meanwhile
    // After a save that stored the transaction under another number than it showed (a new one) or
    // had when its edit began (an edit): that number and the one stored; both 0 otherwise. For an
    // edit the window tells JournalSaveText::Renumbered.
    int OldNr = 0;
    int NewNr = 0;
    bool AppendEmptyLine = false;
    TJournalSplit OpenSplit = TJournalSplit::None;
    int Line = -1; // the line of a line refusal or of the split dialog
    bool HasTaxLines = false;
};

// The largest amount a journal line takes, in its own or the base currency: its cents, and the
// cents of any transaction's total, stay exact in a 64-bit double and far inside a 64-bit integer.
// Entry, import and save refuse an amount past it with AmountTooLarge.
constexpr double MaxJournalAmount = 999999999999.99;
inline bool JournalAmountInRange(double amount)
{
    return amount >= -MaxJournalAmount && amount <= MaxJournalAmount;
}

// The refusal of an amount that no journal line, document or payment may hold: one that is no finite
// number (JournalSaveText::NotANumber) or lies past MaxJournalAmount (JournalSaveText::AmountTooLarge);
// nullptr when it may be held. The caller translates it and names the line and the field.
const char* AmountRefusal(double amount);
// That refusal as shown: translated (translate unset: as written), with the line (its position; 0
// for none) and the field's caption in front, a trailing colon of the caption left out:
// "Line 2, Price: The amount is too large. …", "Prepayment: The amount is not a number".
QString AmountRefusalText(const char* refusal, int line, const char* field,
                          const std::function<QString(const QString&)>& translate);

// A field's name in a refusal: the line (its position; none for 0) and the caption, translated, without
// a trailing colon: "Line 2, Debit", "Prepayment".
QString LineFieldCaption(int line, const char* field,
                         const std::function<QString(const QString&)>& translate);

// An amount as a user typed it into an amount field or cell, read the one way every typed number is
// read (ReadTypedNumber) and held to the journal's limit. Text that is no number, or may mean two
// numbers, and an amount past the limit are refused naming the line (its position; 0 for none) and
// the field as AmountRefusalText does: "Line 2, Debit: \"abc\" is not a number", "Prepayment: The
// amount is too large. …". Nothing that is refused is read as 0. A value that is already a number (a
// grid cell the reader took) is only held to the limit.
struct TTypedAmount {
    bool Empty = false; // blank text or no value: the field's own rule says what it holds
    double Value = 0;   // as typed, not yet rounded to cents; 0 (never -0) when empty or refused
    QString Refusal;    // empty when taken
    bool Taken() const { return Refusal.isEmpty(); }
};
TTypedAmount ReadTypedAmount(const QVariant& typed, int line, const char* field,
                             const std::function<QString(const QString&)>& translate);

// A journal amount as it is stored and shown: rounded to whole cents by the rounding of money
// (0.005 -> 0.01). For an amount in range; one past it answers 0.
double RoundJournalAmount(double amount);
// The whole cents of an amount in range.
qint64 JournalAmountCents(double amount);

// Messages of the save.
namespace JournalSaveText {
inline const char* const AmountTooLarge = "The amount is too large. The largest amount is 999,999,999,999.99";
inline const char* const NotANumber = "The amount is not a number";
inline const char* const AmountLine = "Line %1";
inline const char* const DebitField = "Debit";
inline const char* const CreditField = "Credit";
inline const char* const PaymentBeingEdited = "Before saving please finish editing in the payment window.";
inline const char* const NoCurrency = "Please select currency";
inline const char* const Kroon = "The kroon (EEK) is not legal tender on or after the euro date. "
                                 "Please select the euro (EUR)";
inline const char* const YearNotActive = "Selected date is not in the active financial year. Can not save";
inline const char* const CheckYears = "Please check the settings in Company>Financial Years";
inline const char* const NoCode = "Please select transaction code";
inline const char* const NoLines = "No records entered for transaction";
inline const char* const ProjectTotal = "The total allocated amount in projects is not equal to the total "
                                        "amount found in the record. Can not save";
inline const char* const CostTotal = "The total allocated amount in cost centers is not equal to the total "
                                     "amount found in the record. Can not save";
inline const char* const BothSides =
    "You can not enter the amount to the debit and credit at the same time for one record";
inline const char* const NoAccount = "Account is missing in one of the records entered. Can not save";
inline const char* const SameValue = "Debit and Credit can not have the same value. Can not save";
inline const char* const PrepaymentCredit = "You cannot enter credit to the tax account prepayment account.";
inline const char* const PrepaymentNegative =
    "You cannot enter negative debit to the tax account prepayment account.";
inline const char* const BothAccountsSuffix =
    " Please use different accounts for the debt account and prepayment account.";
inline const char* const TaxDebit = "You cannot enter debit to the tax account.";
inline const char* const TaxNegative = "You cannot enter negative credit to the tax account.";
inline const char* const BelowPaid = "You cannot enter smaller amount than already paid";
inline const char* const BeforePaid = "Date for this document cannot be in earlier than the date it was paid";
inline const char* const ProjectNotAllowed = "Project allocation is not allowed for selected account";
inline const char* const ProjectRequired = "Project allocation is required for selected account";
inline const char* const CostNotAllowed = "Cost Center allocation is not allowed for selected account";
inline const char* const CostRequired = "Cost Center allocation is required for selected account";
inline const char* const Unbalanced =
    "Transaction is not in balance. Totals of Debit and Credit have to be equal. Can not save";
inline const char* const LockLost =
    "Another user has taken over the editing of this transaction. Can not save";
inline const char* const Deleted = "This transaction has been deleted by another user. Can not save";
// %1: the account's code.
inline const char* const SummaryAccount =
    "Account %1 is a summary account. Amounts can not be entered to a summary account. Can not save";
inline const char* const DeletedAccount = "Account %1 has been deleted. Can not save";
// After the save of an edit that took a new number: %1 the number it had, %2 the new one.
inline const char* const Renumbered = "Tr. No. %1 has been changed. The new number is %2";
} // namespace JournalSaveText

// The financial year holding a date: the first by id; Id 0 when none holds it.
struct TJournalYear {
    int Id = 0;
    bool Active = false;
    TDateTime Start = 0;
    TDateTime Finish = 0;
};
TJournalYear JournalYear(TDatabase& db, TDateTime date);

// The number of a transaction of the code in the financial year [start, finish]: the largest NR of
// the code over all BATCHES rows of those dates (every module, deleted rows included) + 1, the
// transaction itself (excludeId, 0 for a new one) left out; 1 when there is none.
int NextJournalNr(TDatabase& db, int batchCodeId, TDateTime start, TDateTime finish, int excludeId);

// checknr: the number of the header in the financial year [start, finish]. An edit that keeps its
// code keeps EditStartNr unless another transaction of the code in that year holds it (its date
// moved into another year); otherwise the next number. No code: the number as it is.
int JournalNumber(TDatabase& db, const TJournalHeader& header, TDateTime start, TDateTime finish);

// Runs the save: the checks, then one unit of work that numbers and writes the transaction. On
// success header and lines hold what was stored (ids, FIRSTIDs, number, base amounts). The seam
// for the obligation and split writers is inside the unit of work (afterWrite), run with the
// stored header and lines before the commit.
TJournalSaveResult SaveJournal(
    TDatabase& db, TJournalHeader& header, std::vector<TJournalLine>& lines,
    const TJournalSaveContext& context,
    const std::function<void(const TJournalHeader&, const std::vector<TJournalLine>&)>& afterWrite = {});

// Ends the user's edit of a stored transaction: removes the user's own lock row only, so an editor
// whose lock was taken over never removes the new holder's.
void ReleaseJournalLock(TDatabase& db, int batchId, const QString& user);

// ToMem of a stored transaction: its header (EditStartBatchCodeId and EditStartNr set to its code
// and number) and its lines in grid order (by position, then id), each with what was paid on its
// obligation and, when paid, the first payment's date. False when the transaction is gone.
bool LoadJournal(TDatabase& db, int batchId, TJournalHeader& header, std::vector<TJournalLine>& lines);

// The journal's own batch code among the system codes: the first of " GL" and "GL" as translated
// (translated texts given), "  PR" and "  PK"; 2 when none exists.
int JournalSystemBatchCode(TDatabase& db, const QString& translatedSpaceGl, const QString& translatedGl);

// The code a new transaction starts with: the code remembered from the last new transaction of
// the same company; else the system code when the company has no codes of its own (row 1, never
// offered, is not one); else none (0).
int DefaultJournalBatchCode(TDatabase& db, int systemCode, int rememberedCode,
                            const QString& rememberedCompany, const QString& companyName);
