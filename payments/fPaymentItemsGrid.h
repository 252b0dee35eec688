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

// The amount typed on the items' current row (line: its position), read as every typed amount is
// (ReadTypedAmount) and checked; nullopt when it passes, typed then holding the amount read. Text
// that is no number or may mean two is refused naming the line and the column, as is every amount
// the row does not take.
std::optional<QString> PaymentItemRowRefusal(TDataSet& items, int line, QVariant& typed,
                                             const std::function<QString(const QString&)>& translate);

// A quantity or price typed into an account line's cell (line: its position; other: the line's other
// factor), read as every typed number is: text that is no number or may mean two is refused naming
// the line and the column; a number (or an emptied cell, 0) becomes what the line takes
// (BankLineQuantityOf, BankLinePriceOf) to 0.001 or 0.01.
struct TPaymentLineFactor {
    double Value = 0;
    QString Refusal; // empty: taken
};
TPaymentLineFactor PaymentLineFactor(const QVariant& typed, bool isPrice, double other, int line,
                                     const std::function<QString(const QString&)>& translate);

// Writes the settled amount, what stays unpaid and the tick into the current row and posts it.
void PutPaymentItemSettled(TDataSet& items, const TPaymentItemSettled& settled);

// The prepayment amount as typed (PaymentTypedAmount): text that is no number, may mean two numbers
// or lies past the journal's limit is refused naming the field and kept for the user to mend; against
// the payment's direction (reverse: the partner kind does not fit the amount's sign, the field shown
// in the warning colour) only a negative amount, otherwise only a positive one.
struct TPaymentPrepaymentTyped {
    double Value = 0;
    bool Reformat = false; // the field shows the value in its format
    bool KeepText = false; // refused as typed: the text stays
    QString Refusal;       // empty: accepted
};
TPaymentPrepaymentTyped PaymentPrepaymentTyped(const QString& text, bool reverse,
                                               const std::function<QString(const QString&)>& translate);
