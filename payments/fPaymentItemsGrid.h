#pragma once
// What the bank and the cash payment windows do alike on their open-item and account-line grids:
// Enter moving through them, the check of an amount typed on the current item, the row written once
// an amount or a tick is accepted, and the prepayment amount typed under the grid.

#include "payments/uBankOpenItems.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;
class TDataSet;
class TDBGrid;

// Enter or Tab in the open-item grid while the payment is edited: in the Amount ("View1SUMMA") or
// last visible column it moves to the next item's amount, from the last item to afterLast; false
// elsewhere (the key is the grid's own).
bool PaymentItemsGridEnter(TDBGrid* items, QWidget* afterLast);
// The same in the account-line grid: in the account ("View2ACCOUNTID") or last visible column to the
// next line's first cell; on the last line append adds one and the focus goes to it.
bool PaymentLinesGridEnter(TDBGrid* lines, const std::function<void()>& append);

// The amount typed on the items' current row, checked; nullopt when it passes. Text that is not a
// number is refused with an empty text (nothing to say: the cell keeps its value).
std::optional<QString> PaymentItemRowRefusal(TDataSet& items, const QVariant& typed,
                                             const std::function<QString(const QString&)>& translate);

// Writes the settled amount, what stays unpaid and the tick into the current row and posts it.
void PutPaymentItemSettled(TDataSet& items, const TPaymentItemSettled& settled);

// The prepayment amount as typed: text that is no number or above 100 000 000 in size is 0; against
// the payment's direction (reverse: the partner kind does not fit the amount's sign, the field shown
// in the warning colour) only a negative amount, otherwise only a positive one.
struct TPaymentPrepaymentTyped {
    double Value = 0;
    bool Reformat = false; // the field shows the value again (it was read as something else)
    QString Refusal;       // empty: accepted
};
TPaymentPrepaymentTyped PaymentPrepaymentTyped(const QString& text, bool reverse,
                                               const std::function<QString(const QString&)>& translate);
