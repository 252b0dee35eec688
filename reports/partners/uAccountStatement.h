#pragma once
// The account statement of one partner in one currency over a period F..T: the items open at the
// start (documents dated before F, prepayments due before F) with the payments made on them from F to
// T, the items of the period (documents dated F..T, prepayments due F..T or without a deadline) with
// their payments from F to T, the total paid in the period and the balance at its end.
//
// The three sides share one builder: customers (invoices, module 'I'), vendors (bills, module 'B')
// and tax collectors (the tax debts of PAID2 made by journal tax entries, module 'T'). The open-item
// rules are those of uOpenItems: the "###" line makes a prepayment and every other line naming it
// uses it; a document is settled when, at whole cents, its payments, its cash or both equal its
// amount; the archive tables count with the current ones.
//
// Every figure is computed in SQL, in one statement (the items of both sections and their payments):
// the partner's rows are read once, the lines and the movements summed once per item and payment with
// a conditional sum for each cut of dates a section takes (before F, up to T, F..T), each per-line sum
// per half first, and the sections cut from those sums; the item balances and the totals are worked
// out here once, so the preview and every print of it show the same figures.
//
// Undated rows: a prepayment without a deadline and a payment line without a payment date belong to
// the period only (the opening section cuts at F by dated rows alone), so no row counts twice.
//
// An opening prepayment that moves within the period (a new "###" line, a use) is listed even when it
// was settled at F or made only within the period; a new "###" line is listed under it as the money
// the partner paid in (or was paid), with its payment's source, so the end balance counts it.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

class TDatabase;

enum class TStatementSide { Customer, Vendor, TaxCollector };

struct TAccountStatementRequest {
    TStatementSide Side = TStatementSide::Customer;
    int PartnerId = 0;  // P
    int CurrencyId = 0; // C
    TDateTime From = 0, To = 0;
    int ArchiveBatchCode = 0; // the archive's opening batches' code: their tax entries are no debts
    QString PrepaymentText = QStringLiteral("Prepayment"); // the source of a prepayment's use
    // Called before every statement (tests make one fail).
    std::function<void(const QString& sql, const QVariantList& params)> OnStatement;
};

// A row of queAlg or queKaive.
struct TStatementItem {
    int KukimukiId = 0; // the prepayment's open item; 0 on a document row
    int Ettemaks = 0;   // 1 on a prepayment row
    int Id = 0;         // invoice or bill id, the tax debt's PAID2 id, or the prepayment's open item
    QString Nr;
    TDateTime TransDate = 0;
    int PartnerId = 0;
    double Summa = 0;
    double Tasutudsulas = 0; // paid in cash on the document
    double Laekunud = 0;     // settled by payment lines (a prepayment: its uses)
    QString CurrencyCode;
    double Laekunudok() const { return Laekunud + Tasutudsulas; }
    double Laekumata() const { return Summa - Laekunudok(); } // open at F - 1 day, or at T
    // Worked out from the payments listed under the item.
    double Paid = 0;    // the sum of its listed payments
    double Balance = 0; // opening: Laekumata less Paid; period: Laekumata
};

// A row of queMaksed or queMaksed2.
struct TStatementPayment {
    int Id = 0; // the payment line (a prepayment's use: the prepayment's open item)
    int PaymentId = 0;
    int InvoiceId = 0; // the item's id
    int Ettemaks = 0;  // 1: the use of a prepayment
    double Summa = 0;
    TDateTime PaymentDate = 0;
    QString Allikas;      // bank account, cash desk, the prepayment text, or empty
    bool Matched = false; // lies under an item of its section (only those print and count)
};

struct TAccountStatement {
    std::vector<TStatementItem> Alg, Kaive;
    std::vector<TStatementPayment> Maksed, Maksed2;
    double OpeningTotal = 0; // the sum of the opening items' open amounts at F - 1 day
    double PeriodTotal = 0;  // the sum of the period items' amounts
    double TotalPaid = 0;    // the listed payments of both sections and the cash of the period's items
    double Closing = 0;      // what is owed at the end of T
    bool Empty() const { return Alg.empty() && Kaive.empty(); }
    // The payments listed under an item of a section (rows of the matching payment set).
    std::vector<const TStatementPayment*> PaymentsOf(const TStatementItem& item, bool opening) const;
};

TAccountStatement ComputeAccountStatement(TDatabase& db, const TAccountStatementRequest& request);

// The document number as printed: one longer than 11 characters as "..." and its last 9.
QString StatementNumberText(const QString& nr);
