#pragma once
// The steps that deleting a purchase bill and deleting a sales invoice take alike: whether the
// document is still stored, whether its date lies in an archived period, what settled its open item,
// and removing its open item, lines and header. What counts as paid stays with each kind.

#include "documents/uDocumentTables.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

class TDatabase;

namespace DocumentDeleteText {
inline const char* const NoRight = "You don't have the permission to delete documents";
inline const char* const Archived = "This document is archived, cannot delete";
inline const char* const Document = "Document";
inline const char* const DeletedByOther = "has been deleted by another user. Editing is impossible";
inline const char* const Paid =
    "To delete document, you have to delete its payments first or set them to prepayments";
inline const char* const LockedBefore = "Another user (";
inline const char* const LockedAfter = ") is currently editing selected document. Deletion is impossible";
inline const char* const ConfirmTitle = "Confirmation...";
inline const char* const Confirm = "Are you sure you want to delete selected document?";
inline const char* const DeleteButton = "Delete";
inline const char* const CancelButton = "Cancel";
} // namespace DocumentDeleteText

struct TDocumentDeleteRequest {
    int Id = 0;
    QString Number;      // the number shown, for the message when it is gone
    QString DeleteRight; // the user's right of the kind ("-" denies)
    // The clock of the edit locks; the database's when unset.
    std::function<QDateTime()> Clock;
    // Translates a text of the window; the text itself when unset. The right's message is translated
    // by TranslateRight when set.
    std::function<QString(const QString&)> Translate;
    std::function<QString(const QString&)> TranslateRight;
};

enum class TDocumentDeleteOutcome {
    Deleted,
    Refused,  // Message says why; nothing changed
    Gone,     // another user deleted it: the window refreshes and shows Message
    Declined, // the user answered Cancel
};

struct TDocumentDeleteResult {
    TDocumentDeleteOutcome Outcome = TDocumentDeleteOutcome::Refused;
    QString Message; // translated, ready to show
};

struct TDocumentDeleteQuestion {
    QString Title;
    QString Text;
    QString DeleteButton;
    QString CancelButton;
};

// What deleting differs in between the kinds.
struct TDocumentDeleteKind {
    const TDocumentTables& Tables;
    int SplitModule;
    // Settled when its open item counts more paid than its cash payment (sales), or any other amount
    // than its cash payment (purchases); a payment line on its open item always settles it.
    bool PaidOverCashOnly;
    // Takes the stock moves of the document's lines back; a refusal (translated) stops the deletion
    // and the unit keeps nothing.
    std::function<QString(TDatabase&)> RemoveStock;
    // The stored figures the stock's return counts with: a refusal (translated) stops the deletion
    // before the question and again in the unit, before anything is written.
    std::function<QString(TDatabase&)> StockFiguresRefusal;
};

// doDelete below the window: the refusals (the right, an archived date, the document gone, settled,
// another user's live edit lock), then confirm(question) (true deletes; unset declines), then one unit
// of work under the claims of the document's table, the open items and the journal, in which what
// another workstation can change is checked again: the transaction, the open item, the splits, the
// stock moves, the lines and the header go. Engine errors propagate and leave the document as it was.
TDocumentDeleteResult DeleteDocument(TDatabase& db, const TDocumentDeleteKind& kind,
                                     const TDocumentDeleteRequest& request,
                                     const std::function<bool(const TDocumentDeleteQuestion&)>& confirm);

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
