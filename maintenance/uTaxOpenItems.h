#pragma once
// The tax open items (PAID2) built again from the books: one item per tax line of a journal entry
// ('P' batches) on a tax collector's account, one per tax line of a VAT declaration's transaction
// ('D' batches) whose declaration names a tax collector, and one per advance payment to a tax
// collector. An item whose source stands keeps its row, its id, number and dates (payment lines and
// reports know it by them): only its total, tax collector and currency follow the books, where they
// differ in whole cents or ids, and a due date, number, date or rate it lacks is taken from the source. A
// source without an item gets a new one (an advance payment's line is pointed at it); an item whose source is
// gone is deleted. The tax payments (module 'T') are counted again into every item's PAID, written where it
// differs. Healthy books so come out unchanged.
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

// What a rebuild did: items made anew, items kept whose figures were corrected, items deleted.
struct TTaxItemsRebuilt {
    int Made = 0, Corrected = 0, Deleted = 0;
};

// Rebuilds PAID2; raises (having changed nothing) when it cannot.
TTaxItemsRebuilt RebuildTaxOpenItems(TDatabase& db);
