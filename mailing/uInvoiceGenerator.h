#pragma once
// The invoice generator: every ticked contract due by a date becomes a numbered, posted sales invoice
// (INVOICES, its open item in PAID, its lines, their project shares in SPROJECTS and its journal
// batch, written and posted by the sales invoice's own routines), and the contract's next invoice
// and payment dates move on by one recurrence. A contract due for several periods gets one invoice
// per run.
//
// Each contract is one unit of work under the claims of the contracts, the invoices, the open items
// and the journal (then the counter its number comes from). Under them the contract is read again:
// it is invoiced only while its next invoice date is still the one the preview showed and no invoice
// made from it carries that date, so two runs begun on one preview, or a card saved with dates read
// before a run, never invoice a period twice. A contract that cannot be invoiced as it stands (dated
// in no open financial year, an amount that would go to no account, a number another invoice holds,
// a text too long for the invoice) is skipped and named, nothing of it written. Any other failure
// (a counter that is no whole number, an engine error) rolls that contract back and stops the run,
// naming it; the contracts invoiced before it stay complete.
//
// The entries of the run are numbered on from one invoice's batch to the next.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

namespace InvoiceGeneratorText {
inline const char* const Generated = "%s invoices generated";
inline const char* const Skipped = "These recurring invoices were not invoiced:";
// %1: the customer and contract, %2: why.
inline const char* const SkippedLine = "%1: %2";
inline const char* const NoLongerDue = "it is no longer due on this date";
inline const char* const AlreadyInvoiced = "an invoice of this date has already been made from it";
inline const char* const Stopped = "Invoice generation stopped at %1: %2";
inline const char* const PeriodWord = "Period:";
} // namespace InvoiceGeneratorText

// A due contract as the preview shows it.
struct TGeneratorRow {
    int ContractId = 0;
    bool WillInvoice = true;
    QString Customer;
    QString DivisionCode, ProjectCode;
    QString ContractNr;
    QString ReferenceNr; // the customer's base reference number
    TDateTime NextIssueDate = EmptyDate, NextPaymentDate = EmptyDate;
    double TotalSum = 0;
    int Recurrence = 0, TurnAround = 0, PaymentDay = 0, ECondition1 = 0;
    TDateTime StartDate = EmptyDate, EndDate = EmptyDate;
    QString Comment1, Comment2;
};

// The contracts whose next invoice date is set and on or before upTo, in the contracts' order; every
// row ticked.
std::vector<TGeneratorRow> ReadGeneratorPreview(TDatabase& db, TDateTime upTo);

// The footer: the number and the total of the ticked rows.
struct TGeneratorFooter {
    int Count = 0;
    double Total = 0;
};
TGeneratorFooter GeneratorFooter(const std::vector<TGeneratorRow>& rows);

struct TGeneratorContext {
    QString Country; // the company's country (the rate's rule)
    TDateTime EuroDate = 0;
    // The base currency's CURRENCIES.ID on a date.
    std::function<int(TDateTime)> BaseCurrencyOf;
    // Translates a text (section "Contracts"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
    // A date as the short date format shows it (the period line); ISO when unset.
    std::function<QString(TDateTime)> DateText;
    // Told after each ticked row: its position in the preview.
    std::function<void(int)> Progress;
};

struct TGeneratorResult {
    int Made = 0;
    std::vector<int> InvoiceIds; // in the order made
    QStringList Skipped;         // one line per contract skipped, translated
    QString Failure;             // the stop, translated; empty when the run went through
    // The closing message: the count made, then the skipped and the stop.
    QString Message;
};

TGeneratorResult GenerateInvoices(TDatabase& db, const std::vector<TGeneratorRow>& rows,
                                  const TGeneratorContext& context);

// An invoice's reference number as the generator gives it: the customer's base with its check digit;
// else the department's id (unless 0) and the number's digits with the check digit.
QString GeneratorReferenceNr(const QString& customerBase, int divisionId, const QString& billNr);
