#pragma once
// Saving and deleting an Estonian/Finnish VAT declaration below its window.
//
// A save ends saved, stopped (the message, then the command that asked for the save is abandoned
// too) or refused; after a stop or a refusal the books are as they were and the window stays in its
// edit under its lock. The checks on the header and the lines run first; the write is one unit of
// work that claims the declarations first and then checks again what another workstation may have
// changed: a new period that overlaps a stored one, a stored declaration deleted meanwhile, an edit
// lock taken over. Inside it the header and lines are written, the closing entry written or removed
// and the obligation rebuilt (tax/uDeclarationClosing.h); any failure there undoes all of it.
//
// Totals are stored as the cents they show, in TOTALSUM (text) and TOTALSUMNUM; a value that does
// not fit its column refuses naming the line instead of being cut.

#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationCompute.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

namespace DeclarationSaveText {
inline const char* const PaymentBeingEdited = "Before saving please finish editing in the payment window.";
inline const char* const InvalidDate = "Invalid date";
inline const char* const Before2010 = "Käibedeklaratsioonide varaseim kuupäev tohib olla 1. Jaanuar 2010";
inline const char* const NoTaxAccount = "Please select tax account";
// Asked when the company has no tax account at all; the vendor card opens on Yes.
inline const char* const NoTaxAccountYet =
    "The declaration needs the tax account it is paid to, and the company has none yet. A tax account is a "
    "vendor of type \"Tax Account\" (Vendors list). Add one now?";
// The last entry of the tax account list: a new tax account through the vendor card.
inline const char* const AddTaxAccount = "Click here to add a new tax account";
inline const char* const PeriodTaken = "You already have a declaration in the selected period. Cannot save";
inline const char* const Required = "Please fill all required fields to save";
inline const char* const Unique = "Line numbers must be unique to save";
inline const char* const FormulaError = "Can not save the declaration as it has error on line";
inline const char* const BelowPaid = "Declared amount is smaller than already paid amount.";
inline const char* const EnterPrepayment = "Please edit the payment and enter as prepayment the sum:";
inline const char* const NoCollector =
    "Tegemata jäeti automaatne kanne pearaamatusse sest maksukonto on deklaratsioonil määramata";
// %1: the payable line's number.
inline const char* const NoPayableLine =
    "Deklaratsioonil puudub rida nr. %1. Kande koostamine ei ole võimalik.";
// %1: the line's number.
inline const char* const TooLong = "The value on line %1 is too long to be saved. Can not save";
inline const char* const LockLost =
    "Another user has taken over the editing of this declaration. Can not save";
inline const char* const DeclarationFrom = "Declaration from";
inline const char* const DeletedByOther = "has been deleted by another user. Editing is impossible";
inline const char* const NoDeleteRight = "You don't have the permission to delete documents";
inline const char* const Archived = "This document is in archive, can not delete";
inline const char* const NotLatest =
    "Deleting is available only for last declaration (if no payment attached to it)";
inline const char* const AnotherUserPrefix = "Another user (";
inline const char* const AnotherUserSuffix =
    ") is currently editing selected document. Deletion is impossible";
inline const char* const IrsQuestion = "Do you want to open IRS homepage?";
inline const char* const Uncounted =
    "The period has turnover at a rate that no line of the declaration counts:";
// %1 the rate's code, %2 the rate, %3 the amount.
inline const char* const UncountedRow = "%1 (%2 %): %3";
inline const char* const UncountedQuestion = "Save the declaration without it?";
} // namespace DeclarationSaveText

enum class TDeclarationOutcome { Saved, Stopped, Refused };

// The working header (MTAXDECLARATION).
struct TDeclarationHeader {
    int Id = 0; // the stored declaration; 0 for a new one
    TDateTime Begin = 0, End = 0;
    int DeclarationId = 0; // the definition (DECLARATIONID)
    int TaxId = 0;         // the tax collector (CONTACTS AutoInc); 0 for none
    int CalcMethod = 0;    // 2: built from a definition
};

// A working line (MTAXDECLARATION_DETAILS), in table order.
struct TDeclarationLine {
    int Id = 0; // the working line's ID
    QString LineNo, Description, Calculation;
    double Total = 0;
    QString BatchInfo;
    int HidenLineNo = 0, ForHelp = 0, CanEnter = 0;
    int Condition[5] = {0, 0, 0, 0, 0};
    double ForCalc[5] = {0, 0, 0, 0, 0};
    QString AccountIdList;
};

struct TDeclarationSaveContext {
    QString Country;
    QString User;                    // the holder of the edit lock
    bool PaymentBeingEdited = false; // a payment window is editing a payment
    bool BeginValid = true;          // the begin date's text read as a date
    bool FirstDeclaration = false;   // the first declaration of the company
    int BaseCurrencyId = 0;          // of the period end
    // Translation (section "TaxDeclaration"); none: as written.
    std::function<QString(const QString&)> Translate;
    QString TaxesText = QStringLiteral("Taxes"); // "Taxes" translated (section "Payment")
    // The turnover that no line counts (from the build), and whether the user chose to save anyway.
    std::vector<TUncountedTurnover> Uncounted;
    bool UncountedAccepted = false;
};

struct TDeclarationSaveResult {
    TDeclarationOutcome Outcome = TDeclarationOutcome::Saved;
    QString Message;           // the stop's or refusal's message
    bool ShowPayments = false; // a paid amount refused: list the payments
    bool AskUncounted = false; // stopped on turnover no line counts: Message is the question
    QString Notice;            // after a save: no closing entry was made, and why
    int DeclarationId = 0;     // the stored declaration
    TClosingEntryResult Closing;
    std::vector<int> RemovedLineIds; // empty working lines that went
};

// The working lines (memory.MTAXDECLARATION_DETAILS) in display order, as the save takes them.
std::vector<TDeclarationLine> WorkingDeclarationLines(TDatabase& db);

// The payable line's number: "308" in Finland, "12" elsewhere.
QString PayableLineNo(const QString& country);

// The header checks: payment window, begin date, the first declaration before 2010 (not Finland),
// the tax collector of a declaration built from a definition. Saved means passed.
TDeclarationSaveResult CheckDeclarationHeader(const TDeclarationHeader& header,
                                              const TDeclarationSaveContext& context);
// A new declaration whose period overlaps a stored one stops (read now; the save reads it again).
TDeclarationSaveResult CheckDeclarationPeriod(TDatabase& db, const TDeclarationHeader& header,
                                              const TDeclarationSaveContext& context);
// The line checks: empty lines go (their ids in RemovedLineIds), each other line needs a
// description, a formula and a line number, and line numbers are unique.
TDeclarationSaveResult CheckDeclarationLines(std::vector<TDeclarationLine>& lines,
                                             const TDeclarationSaveContext& context);

// The claims of a declaration's save or delete, in the one order of every save (ledger/uWriteClaims.h):
// the declarations, then the open items (its obligation is one, and what payments settled on it is
// judged), then the journal (its closing transaction is numbered there).
void ClaimDeclarationWrites(TDatabase& db);

// The question on turnover that no line counts: the rates with their amounts, then whether to save.
QString UncountedTurnoverText(const std::vector<TUncountedTurnover>& uncounted,
                              const std::function<QString(const QString&)>& translate);

// The save of the evaluated working copy: the checks above, what was paid against the payable line's
// new total, turnover that no line counts (stopped with AskUncounted until the context accepts it),
// the settings of the closing entry, then the unit of work. On success header.Id is the
// stored declaration's id.
TDeclarationSaveResult SaveDeclaration(TDatabase& db, TDeclarationHeader& header,
                                       std::vector<TDeclarationLine>& lines,
                                       const TDeclarationSaveContext& context);

struct TDeclarationDeleteContext {
    QString User;
    bool MayDelete = true; // DECLARATIONSE is not "-"
    bool Archived = false; // the period end is in an archived financial period
    QString BeginText;     // the begin date as shown, for the message of a vanished declaration
    std::function<QString(const QString&)> Translate;
};
// The checks before the question: right, archive, latest, payment, vanished, another user's live
// lock (an abandoned one is removed). Saved means passed.
TDeclarationSaveResult CheckDeclarationDelete(TDatabase& db, int declarationId,
                                              const TDeclarationDeleteContext& context);
// After the question: one unit of work that checks again and removes the closing entry, the
// obligation, the lines and the declaration.
TDeclarationSaveResult DeleteDeclaration(TDatabase& db, int declarationId,
                                         const TDeclarationDeleteContext& context);
