#pragma once
// Tax obligations of journal transactions. A journal line on a tax collector's debt account
// (VACCOUNTID) or prepayment account (VPPACCOUNTID) is tax the company pays through the bank or the
// cash desk, or a prepayment of it: each such line of a stored transaction has one open item in
// PAID2 (MODULE 'P', PARENTID the batch, DETAILID the line's FIRSTID) that payments settle through
// PAYMENTDETAILS (MODULEID 'T', INVOICEID the batch) and payment orders through BPAYMENTDETAILS
// (TAXENTRY true).
//
// The obligations are rebuilt whenever the transaction is saved, inside the save's unit of work:
// the old rows go, one new row comes per tax line, and what was paid on a line's old row (PAID and
// the payment lines) follows the line to its new row. Whether they are kept at all is decided
// before the save begins (the question is never asked under the write lock); a payment that reaches
// an obligation after that decision keeps them anyway, so no payment is ever cut loose.

#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// Messages and captions of the obligations (section of the journal window unless said otherwise).
namespace TaxObligationText {
inline const char* const Section = "frmJournalEntry";
inline const char* const QuestionTitle = "Confirmation...";
inline const char* const Question = "Kas soovite salvestada maksuvõlgnevused pangas tasumiseks?";
inline const char* const Yes = "Jah";
inline const char* const No = "Ei";
// Section "Payment": the start of a moved payment line's description.
inline const char* const Taxes = "Taxes";
inline const char* const PaymentSection = "Payment";
inline const char* const PaymentsCaption = "General Ledger Tax Account payments";
inline const char* const NoPayments = "No payments found";
inline const char* const Paid = "This journal has a payment attached into it. Can not continue";
// The linked-documents pop-up's caller kind for the journal.
inline const char* const CallerKind = "GeneralLedger";
} // namespace TaxObligationText

// A tax collector (CONTACTS with ISTAXCOLLECTOR true).
struct TTaxCollector {
    int Id = 0; // AutoInc
    QString Company;
    int DebtAccountId = 0;       // VACCOUNTID
    int PrepaymentAccountId = 0; // VPPACCOUNTID
    double PaymentDay = 0;       // Paymentterm_days: the day of the month the tax falls due
};

// The first tax collector (by id) whose debt or prepayment account is the account.
std::optional<TTaxCollector> TaxCollectorOfAccount(TDatabase& db, int accountId);

// The due date of an obligation of a transaction dated `date`: in the month after it, on the
// collector's payment day rounded to a whole day, limited to the last day of that month; a day
// below 1 is the 1st.
TDateTime TaxObligationDeadline(TDateTime date, double paymentDay);

// The amount due of a line: the size of its amount, negative on the collector's prepayment account.
double TaxObligationAmount(double debitCurrency, double creditCurrency, bool prepayment);

// Whether an obligation of the transaction carries a payment: its PAID is not 0 (a refund makes it
// negative) or a bank or cash payment line or a payment order line refers to it.
bool TaxObligationsPaid(TDatabase& db, int batchId);

// Whether a line that the save keeps (amounts not equal) is on a tax collector's account.
bool HasJournalTaxLines(TDatabase& db, const std::vector<TJournalLine>& lines);

// The question whether to keep the obligations, translated.
struct TTaxObligationsQuestion {
    QString Title;
    QString Text;
    QString Yes;
    QString No;
};
TTaxObligationsQuestion TaxObligationsQuestion();

// The window calls this before SaveJournal and passes the answer to TaxObligationsWriter. Without
// tax lines: keep (the writer leaves none). Kept without asking in Finland, in Poland, when an
// obligation of the transaction carries a payment, and in Estonia for a date on or after
// 2012-01-01; otherwise ask(question) decides (true keeps).
bool KeepTaxObligations(TDatabase& db, const TJournalHeader& header, const std::vector<TJournalLine>& lines,
                        const QString& countryCode,
                        const std::function<bool(const TTaxObligationsQuestion&)>& ask);

// Rebuilds the obligations of the stored transaction (its ENTRIES as written): every line's TAXENTRY
// is false, then true on each line that got an obligation. Raises (and the save is undone) when a
// paid obligation has no line left to follow.
void WriteTaxObligations(TDatabase& db, int batchId, TDateTime date);

// Removes the transaction's obligations; its lines' TAXENTRY become false.
void RemoveTaxObligations(TDatabase& db, int batchId);

// The save's afterWrite for the decision: keep rebuilds, otherwise removes (unless a payment has
// reached an obligation meanwhile: then it rebuilds).
std::function<void(const TJournalHeader&, const std::vector<TJournalLine>&)>
TaxObligationsWriter(TDatabase& db, bool keep);

// A row of the linked-documents pop-up (its table TEST_).
struct TLinkedDocument {
    QString Type; // "BANK", "CASH", "BANKCOM", "INV", "BILL", "ETTEM_B" or "ETTEM_C"
    int Id = 0;   // the payment's, payment order's, invoice's or bill's id
    QString BatchInfo;
    TDateTime Date = 0; // the payment line's or the document's date; 0 for a payment order
    double Summa = 0;
    int PartnerType = 0;
    int CashType = 0;
    bool IsBank = false; // ETTEM_B and ETTEM_C rows: the payment holding the prepayment is a bank payment
};

// The payments of a journal line's obligation (the line's FIRSTID; none for 0): the bank and cash
// payment lines of the transaction, then the payment-order lines.
std::vector<TLinkedDocument> JournalLinePayments(TDatabase& db, int batchId, int firstId);

// What the pop-up is given: the rows, its caption (translated) and caller kind; with one row it opens
// that document at once.
struct TLinkedDocumentsRequest {
    QString Caption;
    QString CallerKind;
    std::vector<TLinkedDocument> Rows;
    bool OpenAtOnce = false;
};
// Connected by the bank payment windows; unset until they exist.
extern std::function<void(const TLinkedDocumentsRequest&)> ShowLinkedDocuments;

enum class TLinePaymentsOutcome { Shown, NoPayments, Unavailable };
// The click on a line's "Paid" cell: the line's payments go to ShowLinkedDocuments; NoPayments
// when there are none (the window shows NoPayments); Unavailable while the pop-up is not connected.
// A failure to read them raises: it is not "no payments".
TLinePaymentsOutcome ShowJournalLinePayments(TDatabase& db, int batchId, int firstId);

// The condition that the stored payment line `line` (an alias of PAYMENTDETAILS) refers to an open
// item of PAID2: a tax obligation's settlement (module "T") or a tax account's prepayment line. The
// item of every other line lies in PAID; the ids of the two tables overlap.
QString PaymentLineInPaid2Sql(const QString& line);
