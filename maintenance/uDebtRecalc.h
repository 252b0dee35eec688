#pragma once
// The debt blocks of the data verification: the open items of sales invoices or purchase bills
// (PAID) brought back in line with their documents and with what was paid on them, and the list of
// documents paid by another partner than the document's.
//
// Per document, by id:
// - no open item in PAID or PAID_ARCHIVE: one is made from the document, paid its cash payment and
//   what the payment lines of the document (module 'I' or 'B') paid on the lost item, under the id
//   those lines name (the lowest when they name several, the others pointed at it);
// - else the live open items take the document's TOTALSUM, TAXSUM and ROUNDSUM where they differ,
//   and PAID becomes what was paid on them (live and archived payment lines that are neither tax
//   obligation nor equalization lines, plus payment-order lines) plus the cash payment; with nothing
//   paid at all, the cash payment when the stored PAID is not missing. A document with several open
//   items counts the payments of all of them. Amounts are compared and written in whole cents.
// The documents are one unit of work: a failure leaves every open item as it was.

#include <QString>
#include <QVariant>
#include <set>

class TDatabase;
class TVerificationLog;

enum class TDebtKind { Invoices, Bills };

// The recalculation and then the partner report. True when the recalculation committed.
bool RecalculateDebt(TDatabase& db, TDebtKind kind, const TVerificationLog& log);

// What was paid on the open items (ids of PAID, or of their archived rows): their live and archived
// payment lines that are neither tax obligation nor equalization lines, plus the payment-order lines;
// null when no line names them.
QVariant PaidOnOpenItems(TDatabase& db, const std::set<qint64>& ids);
