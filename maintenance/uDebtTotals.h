#pragma once
// What customers owe (sales) or what is owed to vendors (purchases) at a date in one currency,
// over the live tables and their archive twins together, so that moving a document between them
// leaves the figure as it was. The moves into and out of the archive take it before and after.
//
// Per partner (CONTACTS.RELATIONTYPE 0 customers, 1 vendors), two parts:
// - documents: the open items of the invoices (bills) in the currency, per document; a document
//   counts from its TRANSDATE on; summa = their totals, tasutudsulas = the documents' CASHPAYMENT,
//   laekunud = the payment lines of module 'I' ('B') dated up to the date. Sales keep a partner
//   whose cents of summa differ from laekunud, from tasutudsulas and from their sum; purchases one
//   whose summa differs from laekunud.
// - other open items (no invoice, no bill) due up to the date or without a deadline: summa = minus
//   the payment lines up to the date (or undated) whose description begins with "###", laekunud =
//   the other lines; kept when the two differ. Tax lines (TAXENTRY, module 'T') name a PAID2 row,
//   not a PAID one, and are left out.
// debt = summa - tasutudsulas - laekunud, each in whole cents; the total is the sum of the debts.
// Each document and each item is summed once before the partner's sums, so a document with two
// open item rows, or lines of one item under several payments, is never counted twice.

#include "platform/rtl/uDateTime.h"

#include <QtGlobal>

class TDatabase;

enum class TDebtSide { Sales, Purchases };

// The total in cents. The work tables are memory tables "arh1_..." (sales) and "arh2_..."
// (purchases), replaced on each run.
qint64 DebtTotalCents(TDatabase& db, TDebtSide side, TDateTime date, int currencyId);

// What is owed to the tax collectors (vendors) at the date in the currency, in cents, over PAID2 and
// the tax payment lines (TAXENTRY), live and archived:
// - an obligation (a total, its tax line in a batch dated up to the date that is no archive
//   transaction): its total less its lines of module 'T' up to the date;
// - a prepayment to a collector (no parent and no total, due by the date or undated): minus its
//   "###" lines less its other lines, up to the date or undated; one that other payments use but
//   whose own "###" line is gone is left out.
// A row is one or the other, never both. The year archive adds this to the purchase total.
qint64 TaxObligationDebtCents(TDatabase& db, TDateTime date, int currencyId);
