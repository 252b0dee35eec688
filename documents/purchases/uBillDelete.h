#pragma once
// Deleting a stored purchase bill with everything that hangs on it: its journal transaction (with the
// entries of its own cash payment), its open item, its project and cost-object splits, the stock
// receipts of its lines (the goods leave stock again), its lines and its header
// (documents/purchases/uBillPosting.h, uBillSplits.h, uBillStock.h).
//
// The refusals come first, in order: the user's right, an archived year, the bill gone, a payment
// that settles it (a bill payment line on its open item, or paid other than by its own cash payment;
// a tax account's line whose PAID2 id equals the open item's is none), another user's live edit lock
// (an abandoned one is removed). Then the question, then one unit of work begun with the write claims
// (the bill's table, the open items, the journal), in which the payments, the bill's existence and
// the lock are checked again; goods of a layer (FIFO) line already issued refuse there too
// (uBillStock.h). A refusal or failure leaves the bill as it was.

#include "documents/uDocumentDelete.h"
#include "platform/rtl/uDateTime.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TDatabase;

namespace BillDeleteText = DocumentDeleteText;

struct TBillDeleteRequest {
    int BillId = 0;
    QString Number;      // the number shown, for the message when it is gone
    QString DeleteRight; // the user's BILLSE ("-" denies)
    // The company's country and euro date: the base currency's rule of the stock values taken back.
    QString Country;
    TDateTime EuroDate = 0;
    // The clock of the edit locks; the database's when unset.
    std::function<QDateTime()> Clock;
    // Translates a text of the window; the text itself when unset. The right's message is translated
    // by TranslateData (section "Data") when set.
    std::function<QString(const QString&)> Translate;
    std::function<QString(const QString&)> TranslateData;
};

using TBillDeleteOutcome = TDocumentDeleteOutcome;
using TBillDeleteResult = TDocumentDeleteResult;
using TBillDeleteQuestion = TDocumentDeleteQuestion;

// doDelete below the window: the refusals, then confirm(question) (true deletes; unset declines),
// then the unit of work. Engine errors propagate and leave the bill as it was.
TBillDeleteResult DeleteBill(TDatabase& db, const TBillDeleteRequest& request,
                             const std::function<bool(const TBillDeleteQuestion&)>& confirm);
