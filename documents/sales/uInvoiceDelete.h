#pragma once
// Deleting a stored sales invoice with everything that hangs on it: its journal transaction (its own
// batch only), its open item, its project and cost-centre splits, the stock issues of its lines (the
// goods come back), its lines and its header (documents/sales/uInvoicePosting.h, uInvoiceSplits.h,
// uInvoiceStock.h).
//
// The refusals come first, in order: the user's right, an archived year, the invoice gone, a payment
// that settles it (any payment line on its open item, a refund too), another user's live edit lock
// (an abandoned one is removed). Then the question, then one unit of work begun with the write claim,
// in which the payments, the invoice's existence and the lock are checked again; a failure leaves
// the invoice as it was.

#include "documents/uDocumentDelete.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TDatabase;

namespace InvoiceDeleteText = DocumentDeleteText;

struct TInvoiceDeleteRequest {
    int InvoiceId = 0;
    QString Number;      // the number shown, for the message when it is gone
    QString DeleteRight; // the user's INVOICESE ("-" denies)
    // The clock of the edit locks; the database's when unset.
    std::function<QDateTime()> Clock;
    // Translates a text of the window; the text itself when unset.
    std::function<QString(const QString&)> Translate;
};

using TInvoiceDeleteOutcome = TDocumentDeleteOutcome;
using TInvoiceDeleteResult = TDocumentDeleteResult;
using TInvoiceDeleteQuestion = TDocumentDeleteQuestion;

// doDelete below the window: the refusals, then confirm(question) (true deletes; unset declines),
// then the unit of work. Engine errors propagate and leave the invoice as it was.
TInvoiceDeleteResult DeleteInvoice(TDatabase& db, const TInvoiceDeleteRequest& request,
                                   const std::function<bool(const TInvoiceDeleteQuestion&)>& confirm);
