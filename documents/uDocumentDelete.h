#pragma once
// The steps that deleting a purchase bill and deleting a sales invoice take alike: whether the
// document is still stored, whether its date lies in an archived period, what settled its open item,
// and removing its open item, lines and header. What counts as paid stays with each kind.

#include "documents/uDocumentTables.h"

#include <QtGlobal>

class TDatabase;

bool DocumentStored(TDatabase& db, const TDocumentTables& tables, int id);

// The document's date (DOCDATE) lies in an archived period of the journal.
bool DocumentDateArchived(TDatabase& db, const TDocumentTables& tables, int id);

// What settled the document: payment lines on its open item (not those of a tax obligation, whose
// PAID2 id only looks alike) or naming it (a refund too), and in
// whole cents the amount its open item counts as paid and its cash payment.
struct TDocumentSettled {
    bool PaymentLines = false;
    qint64 PaidCents = 0;
    qint64 CashCents = 0;
};
TDocumentSettled DocumentSettled(TDatabase& db, const TDocumentTables& tables, int id);

// The document's open item.
void DeleteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id);
// The lines and the header, last: the splits and the stock moves are found through the lines.
void DeleteDocumentRows(TDatabase& db, const TDocumentTables& tables, int id);
