#pragma once
// The open items a payment can settle: the unpaid part of sales invoices (customers), purchase bills
// (vendors) and prepayments in PAID, and the open obligations of tax accounts in PAID2 (journal tax
// lines and VAT declarations). The lists read the company database and write only the payment's
// working table of offered items; the amount typed on an item is checked here too. The bank payment
// editor and the cash payment editor share them: what differs is in TPaymentItemPlace.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;
class TLocalization;

// Where the offered items go and how they are marked: the bank editor's working table, or the cash
// editor's.
struct TPaymentItemPlace {
    QString WorkingTable = QStringLiteral("memory.TEMP_PAYMENTDETAILSB");
    bool Bank = true; // ISBANK of the rows; the cash editor's table has no such column
    // PAYMENTID of the rows: the header the editor is bound to (the cash editor's working header
    // after New); the edited payment's id when empty.
    std::optional<int> PaymentId;
};

// What a listing depends on.
struct TPaymentItemQuery {
    int PartnerKind = 0;     // 0 customer, 1 vendor or tax account
    int PartnerId = 0;       // 0: no partner chosen (all partners of the kind)
    int CurrencyId = 0;      // the payment currency
    double Rate = 1;         // the payment rate
    int EditedPaymentId = 0; // the stored payment being edited; 0 for a new payment
    TDateTime Date = 0;      // the payment date
    // Estonia: the changeover date and the base currencies on it (E1) and on the day before (E0).
    QString Country;
    TDateTime EuroDate = 0;
    int EuroBase = 0;
    int PreEuroBase = 0;
    int ArchiveBatchCodeId = 0; // the setting "archive-batchcodeid"
    // Set for a bank statement entry's list: an item that another entry of the worklist settles is
    // left out, the entry's own are not. Unset: every item a statement entry settles is left out.
    std::optional<int> StatementEntryId;
};

// The company's part of a listing: the localization's country and changeover date, the base
// currencies on that date and the day before, and the archive transaction code (data may be null:
// those stay 0).
class TData;
void SetPaymentItemQueryCompany(TPaymentItemQuery& query, const TLocalization& localization, TData* data);

// One open item as read.
struct TPaymentItem {
    int PaidId = 0;    // PAID.ID, or PAID2.ID for a tax obligation
    bool Tax = false;  // a tax account's obligation (PAID2)
    int InvoiceId = 0; // PAID.INVOICEID (0 for bills, prepayments and obligations)
    int BillId = 0;    // PAID.BILLID, or the obligation's PARENTID
    int PartnerId = 0;
    QString Number;    // BILLNR
    QString Reference; // the document's Referencenr
    TDateTime DocDate = 0;
    TDateTime Deadline = 0;
    double TotalSum = 0;
    double Paid = 0;
    double Unpaid = 0; // total minus paid, each rounded to cents
    int CurrencyId = 0;
};

// A partner kind's documents (INVOICES or BILLS) and the open item's columns of its own document and
// of the other kind's (0 on the kind's items).
struct TPaymentItemDocument {
    QString Table, Own, Other;
};
TPaymentItemDocument PaymentItemDocumentOf(int partnerKind);

// One item from a listing's row: id, invoice, bill (or parent), partner, number, reference, date,
// deadline, total, paid, open amount (rounded to cents here) and currency, in that order.
TPaymentItem PaymentItemFromRow(const QVariantList& row, bool tax);

// Customers' invoices and prepayments (kind 0), or vendors' bills and prepayments (kind 1), of the
// chosen partner or of all partners of the kind; tax accounts are left out.
std::vector<TPaymentItem> ListDocumentPaymentItems(TDatabase& db, const TPaymentItemQuery& query);
// The open obligations of all tax accounts (whatever tax account is chosen), except those of a
// journal transaction or declaration posted with the archive transaction code.
std::vector<TPaymentItem> ListTaxObligations(TDatabase& db, const TPaymentItemQuery& query);

// A DATE column's day, or none for NULL (which no condition on the date takes).
std::optional<TDateTime> StoredDayIfAny(const QVariant& stored);

// One open item with what the listings' conditions ask of it beyond the kind and the currency, so
// that the many listings of one import (a bank statement's entries) read the books once and choose
// in memory by the same rules. A value a listing compares with that is NULL is none here.
struct TPaymentItemCandidate {
    TPaymentItem Item;
    bool Prepayment = false;              // no document of its own
    std::optional<int> DocumentPartnerId; // the document's partner and currency
    std::optional<int> DocumentCurrencyId;
    std::optional<TDateTime> DocDay;              // the item's date
    bool PaymentLines = false;                    // a stored payment line refers to it
    bool PaymentLineWithDocument = false;         // one with a document or an account
    std::optional<TDateTime> FirstPaymentLineDay; // the earliest date of those lines
};
// ListDocumentPaymentItems of every partner of the kind in the currency (or of the one partner
// partnerId), in its order, and ListTaxObligations in the currency; neither leaves out what statement
// entries settle.
std::vector<TPaymentItemCandidate> ReadDocumentPaymentCandidates(TDatabase& db, int partnerKind,
                                                                 int currencyId, int partnerId = 0);
std::vector<TPaymentItemCandidate> ReadTaxObligationCandidates(TDatabase& db, int currencyId,
                                                               int archiveBatchCodeId);
// Whether the listing of the query offers the candidate, but for the items statement entries settle
// (the caller's to leave out). For a query without the Estonian currency alternatives (no Country)
// and without an edited payment.
bool PaymentCandidateOffered(const TPaymentItemCandidate& candidate, const TPaymentItemQuery& query);

// An amount of an item in the payment currency: as it is in the payment currency; by the fixed
// EEK rate for an EEK item of an Estonian payment from the changeover; else the localization's
// conversion of kind 4 at the payment rate.
double PaymentItemInPaymentCurrency(const TLocalization& localization, const TPaymentItemQuery& query,
                                    int itemCurrencyId, double amount);

// The description of a listed item; translate gets the fixed texts (section "Payment").
QString PaymentItemDescription(const TPaymentItem& item, int partnerKind,
                               const std::function<QString(const QString&)>& translate);

// Appends the items to the working table: one row per open item, never a second row for an item
// (or, for a customer, for an invoice) already there, so a stored payment's own lines stay as they
// are. Answers the number of rows appended.
int AppendPaymentItems(TDatabase& db, const TPaymentItemPlace& place, const std::vector<TPaymentItem>& items,
                       const TPaymentItemQuery& query, const TLocalization& localization,
                       const std::function<QString(const QString&)>& translate);

// ---- The amount typed on an offered item ----

struct TPaymentItemAmountRow {
    QString Description;
    bool Archived = false; // Arhiivis "X"
    double TotalSum = 0;   // in the payment currency
    double OldUnpaid = 0;  // open before this payment
    double OldPaid = 0;    // what this payment settled of it when it was saved
    int Line = 0;          // its place in the grid, named in a refusal of an amount no payment may hold
};
// The refusal of an amount, translated, or nothing when the amount is taken (in whole cents as shown).
// An amount that is no finite number or lies past the journal's limit is refused first, naming the
// line and the field. Every caller tests it.
[[nodiscard]] std::optional<QString>
PaymentItemAmountRefusal(const TPaymentItemAmountRow& row, double typed,
                         const std::function<QString(const QString&)>& translate);
// An amount in whole cents as shown (the one rounding of money; 0 for a value that is no number).
double PaymentItemCents(double value);

// What an accepted amount makes of the row.
struct TPaymentItemSettled {
    double Summa = 0;
    double Unpaid = 0;
    QString Ok; // "X" or "-"
};
TPaymentItemSettled SettlePaymentItem(double oldUnpaid, double typed);
// The box of an item ticked (the whole open amount) or cleared.
TPaymentItemSettled TickPaymentItem(double oldUnpaid, bool ticked);

// ---- Stored settlement lines in view mode ----

struct TStoredPaymentSettlement {
    QString Description; // DESCRIPTION_TO_SHOW
    double Unpaid = 0;
    double OldUnpaid = 0;
    double OldPaid = 0; // the line's SUMMA (0 when empty): what it settled, in the item's currency
    TDateTime Deadline = 0;
    bool Archived = false;
};
// The calculated values of a stored payment's settlement lines, by PAYMENTDETAILS.ID.
struct TStoredPaymentSettlementLine {
    int Id = 0;
    TStoredPaymentSettlement Shown;
};
std::vector<TStoredPaymentSettlementLine>
StoredPaymentSettlements(TDatabase& db, int paymentId, const TLocalization& localization,
                         const TPaymentItemQuery& payment,
                         const std::function<QString(const QString&)>& translate);

// ---- Account lines of the payment being entered ----

// Where an editor keeps the account lines of the payment being entered: the table and its key. The
// cash editor's lines keep a stored payment's ids in their key, which the engine's numbering does
// not see: there the key is numbered past them (NumberKey).
struct TWorkingLinesPlace {
    QString Table = QStringLiteral("memory.TEMP_WITHB");
    QString Key = QStringLiteral("AUTOINC");
    bool NumberKey = false;
};
// The cash editor's account lines.
TWorkingLinesPlace CashWorkingLinesPlace();

// doAppendWith: appends an account line (quantity 1, price 0, no account, no splits) whose
// description is the payment's comment when there is no line yet, else the current line's (each cut
// to 100 characters), marked with the workstation (32 characters); answers its key.
int AppendWorkingAccountLine(TDatabase& db, const TWorkingLinesPlace& place, const QVariant& paymentId,
                             const QString& comment, const QString& currentDescription,
                             const QString& machineId);
// A copy of a stored payment: the working account lines replaced by the payment's, in their order,
// with description, account, price and department; quantity, amounts and splits 0. Answers the
// number of lines.
int CopyAccountLinesToWorking(TDatabase& db, const TWorkingLinesPlace& place, int sourcePaymentId,
                              const QVariant& paymentId);
