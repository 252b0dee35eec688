#pragma once
// Open items at a date: what each customer, vendor or tax collector owed, or had prepaid and not yet
// used, on a report date D, recomputed from the payment lines dated up to D (the running paid amount
// kept on the open items is never read, so a past date shows the position of that day).
//
// Everything is computed in SQL over memory tables of the caller's own prefix, one small table per
// source (open items, documents, payment sums, prepayment movements, payments); the result table
// "<prefix>result" holds one row per open document or open prepayment, in the document's currency.
// The debt summary ages that result and sums it per partner and currency, in SQL too.
//
// Partners of relation type 2 (customer and vendor at once) have their invoices on the customer
// side and their bills on the vendor side; a prepayment of theirs is on the customer side when the
// payment that recorded it ("###" line) received money, else on the vendor side.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

enum class TOpenItemSide { Customers, Vendors };

// Vendor side: what the vendors' list holds.
enum class TVendorDebtType { BillsAndTax = 0, Bills = 1, Tax = 2 };

// Vendor side: how payment orders (BPAYMENTDETAILS) bear on the list. Done: only bills and tax
// debts with a payment-order line, no prepayments; Undone: payment-order lines count as paid, so
// only what no order covers stays open.
enum class TPaymentOrders { All = 0, Done = 1, Undone = 2 };

struct TOpenItemRequest {
    TDateTime Date = 0; // D
    TOpenItemSide Side = TOpenItemSide::Customers;
    TVendorDebtType DebtType = TVendorDebtType::BillsAndTax;
    bool Archive = true;      // the archive tables take part
    int GroupId = 0;          // 0: every partner
    int PartnerId = 0;        // 0: every partner
    int ArchiveBatchCode = 0; // the batch code of the archive's opening batches (tax debts only)
    // Documents only: listed when D minus the deadline is more than this many days (a document
    // without a deadline never passes). Prepayments are not tested.
    std::optional<int> OverdueMoreThan;
    // Documents only: listed when the deadline lies no later than this many days after D (overdue
    // ones always; a document without a deadline always). Prepayments are not tested.
    std::optional<int> DaysToDeadline;
    // Prepayments are taken whatever their deadline (else only those due by D or without one).
    bool PrepaymentsWhateverDeadline = false;
    // Customers: only invoices of this department, and then no prepayments; 0: every department.
    int DivisionId = 0;
    TPaymentOrders PaymentOrders = TPaymentOrders::All; // vendors only
    bool Addresses = false; // the rows carry the partner's address (empty otherwise)
    // The memory tables' prefix: tables are memory.<Tables><name>.
    QString Tables = QStringLiteral("openitems_");
    // Called before every statement (tests make one fail).
    std::function<void(const QString& sql, const QVariantList& params)> OnStatement;
};

struct TOpenItem {
    int PrepaymentId = 0; // the prepayment's open item; 0 on a document row
    int Id = 0;           // document id (tax debt: the journal entry), or the prepayment's open item
    QString Nr;
    TDateTime TransDate = 0;
    TDateTime Deadline = 0; // 0 when none
    int PartnerId = 0;
    QString CustomerNo, Company;
    double Summa = 0;
    double Cash = 0;            // paid in cash on the document
    double Settled = 0;         // by payment lines up to D (a prepayment: its uses)
    std::optional<int> Overdue; // D minus the deadline in days; none without a deadline, 0 on prepayments
    int GroupId = 0;
    QString CurrencyCode;
    bool Tax = false;
    // The bill's bank account and reference (a tax item: the collector's); empty otherwise.
    QString BankAccount, ReferenceNr;
    // The partner's address: street lines, post code with city and state, country.
    QString Address1, Address2, Address3;

    bool IsPrepayment() const { return PrepaymentId != 0; }
    double Open() const { return Summa - Settled - Cash; }
};

enum class TOpenItemOrder { CurrencyCompanyDeadline, CurrencyDeadlineCompany };

// Builds the memory tables and returns the result rows in the order asked.
std::vector<TOpenItem> ComputeOpenItems(TDatabase& db, const TOpenItemRequest& request,
                                        TOpenItemOrder order = TOpenItemOrder::CurrencyCompanyDeadline);
// Every memory table (without "memory.") a run with that prefix makes.
QStringList OpenItemTables(const QString& prefix);
// Drops them; errors ignored.
void DropOpenItemTables(TDatabase& db, const QString& prefix);

// One line of the debt summary: a partner's open amounts in one currency, aged at D.
struct TDebtSummaryRow {
    QString CurrencyCode;
    int PartnerId = 0;
    QString Company;
    double Debt = 0;       // the prepayment plus the four ages
    double Prepayment = 0; // open prepayments
    double NotDue = 0;     // deadline D or later, or none
    double Days1to7 = 0, Days8to14 = 0, Over14 = 0;
};

// The open items at D aged and summed per currency and partner (by id, so partners of one name stay
// apart); partners whose debt rounds to 0.00 are left out. Ordered by currency, name, partner id.
std::vector<TDebtSummaryRow> ComputeDebtSummary(TDatabase& db, const TOpenItemRequest& request);

// The archive boundary: D before the end of the last archived period (when there is one) is refused.
bool IsBeforeArchiveEnd(TDateTime date, TDateTime archiveEnd);
// The last day of the latest archived period of the company; 0 when none.
TDateTime LastArchivedPeriodEnd(TDatabase& db);
// The number of the company's "archive-batchcodeid" setting; 0 when missing or not a number.
int ArchiveBatchCodeSetting(TDatabase& db);
