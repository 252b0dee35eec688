/*
 * Decides what happens when the user opens the document behind a linked row, without opening
 * anything itself. DecideLinkedOpen picks a branch by the row's type, asks the Right and Busy
 * callbacks of the input, and returns either an action or a message. Invoices, bills and
 * prepayments share LinkedDocumentOpen, while bank payments, cash payments and payment orders have
 * checks of their own. The order of the checks decides which message appears when an editor is
 * busy and the right is missing too.
 */
#include "payments/uLinkedDocuments.h"

namespace {

// Without a Right callback access is refused; with one, only the answer "-" refuses.
bool LinkedRightRefused(const TLinkedOpenInput& in, const char* field)
{
    return !in.Right || in.Right(field) == QLatin1String("-");
}

// Without a Busy callback no editor counts as busy, the opposite default to the rights check.
bool LinkedEditorBusy(const TLinkedOpenInput& in, char letter)
{
    return in.Busy && in.Busy(letter);
}

const char* const linkedNoBankRight = "Your user account has no rights to access bank payments";
const char* const linkedNoCashRight = "Your user account has no rights to access cash payments";
const char* const linkedBankBusy =
    "To open the document, please finish the current bank payment you are editing or adding right now";
const char* const linkedCashBusy =
    "To open the document, please finish the current cash payment you are editing or adding right now";

// Leaves Action unset, which is how the prepayment branch recognises that nothing is to be opened.
TLinkedOpenDecision LinkedRefusal(const char* text)
{
    TLinkedOpenDecision d;
    d.Message = QLatin1String(text);
    d.StayOpen = true;
    return d;
}

// The letter in forward names the editor to bring to the front; 0 means that none is.
TLinkedOpenDecision LinkedBusy(const QString& text, char forward)
{
    TLinkedOpenDecision d;
    d.Message = text;
    d.BringForward = forward;
    return d;
}

TLinkedOpenDecision LinkedDocumentOpen(char letter, const char* right, const char* busyText,
                                       const char* rightText, TLinkedOpenAction action,
                                       const TLinkedOpenInput& in)
{
    // Busy is tested before the right, so a user who fails both gets the busy message and is taken
    // to the editor.
    if (LinkedEditorBusy(in, letter))
        return LinkedBusy(QLatin1String(busyText), letter);
    if (LinkedRightRefused(in, right))
        return LinkedRefusal(rightText);
    TLinkedOpenDecision d;
    d.Action = action;
    return d;
}

} // namespace

TLinkedOpenDecision DecideLinkedOpen(const TLinkedOpenInput& in)
{
    const QString& type = in.Type;
    if (type == QLatin1String("BANK")) {
        // Here the right comes first, so a user without it is not told about a busy editor.
        if (LinkedRightRefused(in, "BANKJOURNALSV"))
            return LinkedRefusal(linkedNoBankRight);
        // Passes 0, so the bank editor stays where it is, whereas a bank prepayment row passes 'B'
        // and brings it forward.
        if (LinkedEditorBusy(in, 'B'))
            return LinkedBusy(QLatin1String(linkedBankBusy), 0);
        TLinkedOpenDecision d;
        d.Action = TLinkedOpenAction::OpenBank;
        return d;
    }
    if (type == QLatin1String("CASH")) {
        // The message follows the kind the cash window is in now, not the kind of the payment to
        // be opened.
        if (LinkedEditorBusy(in, 'C'))
            return LinkedBusy(QLatin1String(in.CurrentCashKind != 0
                                                ? "To open the document, please finish the current "
                                                  "equalization you are editing or adding right now"
                                                : linkedCashBusy),
                              'C');
        if (LinkedRightRefused(in, "CASHJOURNALSV"))
            return LinkedRefusal(linkedNoCashRight);
        // An equalization desk: tax equalization for a tax account, else the partners' equalization.
        // A partner type outside 1..3 is not produced by the editors; it takes the partners' kind.
        const int kind = in.CashType == 4 ? (in.PartnerType == 3 ? 2 : 1) : 0;
        TLinkedOpenDecision d;
        d.Action = TLinkedOpenAction::OpenCash;
        // The kind is set only when the window has to change it. With CashType 4 and PartnerType 3
        // the kind is 2: a window in kind 0 gets SetCashKind 2, one already in kind 2 gets none.
        if (kind != in.CurrentCashKind)
            d.SetCashKind = kind;
        return d;
    }
    if (type == QLatin1String("BANKCOM")) {
        // Both rights are needed; a "-" on either one refuses. No busy check is made for payment
        // orders.
        if (LinkedRightRefused(in, "PAYMENTORDERSE") || LinkedRightRefused(in, "PAYMENTORDERSV"))
            return LinkedRefusal("Your user account has no rights to access payment orders");
        TLinkedOpenDecision d;
        d.Action = TLinkedOpenAction::OpenPaymentOrder;
        return d;
    }
    if (type == QLatin1String("INV"))
        return LinkedDocumentOpen(
            'M', "INVOICESV",
            "To open the document, please finish the current invoice you are editing or adding right now",
            "Your user account has no rights to access invoices", TLinkedOpenAction::OpenInvoice, in);
    if (type == QLatin1String("BILL"))
        return LinkedDocumentOpen(
            'O', "BILLSV",
            "To open the document, please finish the current bill you are editing or adding right now",
            "Your user account has no rights to access bills", TLinkedOpenAction::OpenBill, in);
    // Both prepayment types are treated alike; IsBank, not the type, chooses between the bank and
    // the cash editor.
    if (type == QLatin1String("ETTEM_B") || type == QLatin1String("ETTEM_C")) {
        // The cash editor is not brought forward when busy for a prepayment row.
        TLinkedOpenDecision d = in.IsBank
                                    ? LinkedDocumentOpen('B', "BANKJOURNALSV", linkedBankBusy,
                                                         linkedNoBankRight, TLinkedOpenAction::OpenBank, in)
                                    : LinkedDocumentOpen('C', "CASHJOURNALSV", linkedCashBusy,
                                                         linkedNoCashRight, TLinkedOpenAction::OpenCash, in);
        // LinkedDocumentOpen has put 'C' here; clearing it keeps the busy message but moves no
        // window.
        if (!in.IsBank && d.BringForward)
            d.BringForward = 0;
        // A refused or busy result leaves here, so the question below is attached only to a
        // decision that opens something.
        if (d.Action == TLinkedOpenAction::None)
            return d;
        // Asked only when the row was opened from the same kind of window, since opening then
        // moves that window to another payment.
        if (in.IsBank && in.Origin == QLatin1String("Bank"))
            d.Question =
                QStringLiteral("Are you sure you would like to navigate to another bank transaction?");
        if (!in.IsBank && in.Origin == QLatin1String("Cash"))
            d.Question =
                QStringLiteral("Are you sure you would like to navigate to another cash transaction?");
        return d;
    }
    // An unknown type gives a default decision, with no action set and no message text.
    return {};
}
