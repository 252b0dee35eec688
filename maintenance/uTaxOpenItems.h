#pragma once
// The tax open items (PAID2) built again from the books: one item per tax line of a journal entry
// ('P' batches) on a tax collector's account, one per tax line of a VAT declaration's transaction
// ('D' batches) whose declaration names a tax collector, and one per advance payment to a tax
// collector. Payment lines that settled an old item move to the new item made from the same line
// (same parent and entry; an advance payment by its own line), and the tax payments (module 'T')
// are counted again into the new items' PAID.
//
// Items of archived books stay as they are (ISARCHIVED: their transaction or its payment is in the
// period archive, or year archiving closed them); the rebuild neither drops nor repeats them, and
// archive transactions (module 'A') are no source. The whole rebuild is one unit of work: a failure
// leaves PAID2 and the payment lines as they were.

#include "platform/rtl/uDateTime.h"

class TDatabase;

// The due date of a tax item: the month after the base date's, on day paymentTermDays rounded to a
// whole number, kept within that month (the last day at most, the first at least).
TDateTime TaxItemDueDate(TDateTime base, double paymentTermDays);

// The document number of a declaration's item: "KD-" month "-" year of its end, e.g. "KD-3-2012".
QString DeclarationItemNumber(TDateTime endDate);

// Rebuilds PAID2; raises (having changed nothing) when it cannot.
void RebuildTaxOpenItems(TDatabase& db);
