// Opening a row of the linked-documents pop-up as a table of cases: type by right by busy editor,
// giving what opens, the message, whether the pop-up stays, which editor comes forward and the
// question asked first.

#include "payments/uLinkedDocuments.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Runs the decision about opening a linked document without a window or a database, since the
// rights and the busy editors are supplied as plain functions. Each case holds the inputs, Name to
// BusyLetters, and then the expected results, Action to SetCashKind; the first test copies the
// former into a TLinkedOpenInput and compares the returned decision with the latter. Rows are
// filled by position, so the field order is part of the table, and a row that left out its last
// value would expect cash kind 0, not "unchanged".
struct TLinkedOpenCase {
    const char* Name;
    const char* Type;
    // Decides only the ETTEM rows here: with true, both ETTEM_B and ETTEM_C open the bank payment,
    // with false the cash one. A BANK row opens the bank even with false.
    bool IsBank;
    int CashType;
    int PartnerType;
    const char* Origin;
    // Also picks the busy wording: with the cash editor busy, 0 gives "current cash payment" and 1
    // gives "current equalization".
    int CurrentCashKind;
    const char* RefusedRight; // the one USERS field holding "-", "" none
    const char* BusyLetters;
    TLinkedOpenAction Action;
    const char* MessageStart; // "" no message
    // True just in the rows refused for a missing right; a busy editor or an unknown type closes
    // the pop-up.
    bool StayOpen;
    // An editor's letter, or the number 0 (not the character '0') when no editor comes forward.
    char BringForward;
    bool Asks;
    // The kind the cash editor must be switched to, -1 for no switch. CashType 4 with PartnerType
    // 3 gives 2 and with PartnerType 2 gives 1; PartnerType 1 while the current kind is already 1
    // gives -1.
    int SetCashKind;
};

using A = TLinkedOpenAction;

// Rows with both a refused right and a busy editor fix which check wins: for BANK the right is
// reported first, for CASH and BILL the busy editor.
const TLinkedOpenCase linkedOpenCases[] = {
    {"bank opens", "BANK", false, 0, 0, "Bills", 0, "", "", A::OpenBank, "", false, 0, false, -1},
    {"bank from the bank editor asks nothing", "BANK", false, 0, 0, "Bank", 0, "", "", A::OpenBank, "", false,
     0, false, -1},
    {"bank without right stays", "BANK", false, 0, 0, "Bills", 0, "BANKJOURNALSV", "B", A::None,
     "Your user account has no rights to access bank payments", true, 0, false, -1},
    {"bank editor busy", "BANK", false, 0, 0, "Bills", 0, "", "B", A::None,
     "To open the document, please finish the current bank payment", false, 0, false, -1},
    {"cash desk opens as cash payment", "CASH", false, 1, 1, "Bills", 2, "", "", A::OpenCash, "", false, 0,
     false, 0},
    {"equalization desk, tax account", "CASH", false, 4, 3, "Bills", 0, "", "", A::OpenCash, "", false, 0,
     false, 2},
    {"equalization desk, vendor", "CASH", false, 4, 2, "Bills", 0, "", "", A::OpenCash, "", false, 0, false,
     1},
    {"kind already right is left", "CASH", false, 4, 1, "Bills", 1, "", "", A::OpenCash, "", false, 0, false,
     -1},
    {"cash busy before the right", "CASH", false, 1, 1, "Bills", 0, "CASHJOURNALSV", "C", A::None,
     "To open the document, please finish the current cash payment", false, 'C', false, -1},
    {"cash busy in an equalization", "CASH", false, 1, 1, "Bills", 1, "", "C", A::None,
     "To open the document, please finish the current equalization", false, 'C', false, -1},
    {"cash without right", "CASH", false, 1, 1, "Bills", 0, "CASHJOURNALSV", "", A::None,
     "Your user account has no rights to access cash payments", true, 0, false, -1},
    {"payment order", "BANKCOM", false, 0, 0, "GeneralLedger", 0, "", "", A::OpenPaymentOrder, "", false, 0,
     false, -1},
    {"payment order without the edit right", "BANKCOM", false, 0, 0, "GeneralLedger", 0, "PAYMENTORDERSE", "",
     A::None, "Your user account has no rights to access payment orders", true, 0, false, -1},
    {"payment order without the view right", "BANKCOM", false, 0, 0, "GeneralLedger", 0, "PAYMENTORDERSV", "",
     A::None, "Your user account has no rights to access payment orders", true, 0, false, -1},
    {"invoice opens", "INV", false, 0, 0, "Bank", 0, "", "", A::OpenInvoice, "", false, 0, false, -1},
    {"invoice editor busy is brought forward", "INV", false, 0, 0, "Bank", 0, "", "M", A::None,
     "To open the document, please finish the current invoice", false, 'M', false, -1},
    {"invoice without right", "INV", false, 0, 0, "Bank", 0, "INVOICESV", "", A::None,
     "Your user account has no rights to access invoices", true, 0, false, -1},
    {"bill opens", "BILL", false, 0, 0, "Cash", 0, "", "", A::OpenBill, "", false, 0, false, -1},
    {"bill editor busy is brought forward", "BILL", false, 0, 0, "Cash", 0, "BILLSV", "O", A::None,
     "To open the document, please finish the current bill", false, 'O', false, -1},
    {"bill without right", "BILL", false, 0, 0, "Cash", 0, "BILLSV", "", A::None,
     "Your user account has no rights to access bills", true, 0, false, -1},
    {"bank prepayment from the bank editor asks", "ETTEM_B", true, 0, 0, "Bank", 0, "", "", A::OpenBank, "",
     false, 0, true, -1},
    {"bank prepayment from the cash editor asks nothing", "ETTEM_C", true, 0, 0, "Cash", 0, "", "",
     A::OpenBank, "", false, 0, false, -1},
    {"bank prepayment, editor busy", "ETTEM_B", true, 0, 0, "Bank", 0, "", "B", A::None,
     "To open the document, please finish the current bank payment", false, 'B', false, -1},
    {"cash prepayment from the cash editor asks, kind kept", "ETTEM_C", false, 4, 3, "Cash", 1, "", "",
     A::OpenCash, "", false, 0, true, -1},
    {"cash prepayment, editor busy, not brought forward", "ETTEM_B", false, 0, 0, "Bank", 0, "", "C", A::None,
     "To open the document, please finish the current cash payment", false, 0, false, -1},
    {"cash prepayment without right", "ETTEM_B", false, 0, 0, "Bank", 0, "CASHJOURNALSV", "", A::None,
     "Your user account has no rights to access cash payments", true, 0, false, -1},
    {"unknown type opens nothing", "ORDER", false, 0, 0, "Bank", 0, "", "BCMO", A::None, "", false, 0, false,
     -1},
    {"type in lower case is unknown", "bank", false, 0, 0, "Bank", 0, "", "", A::None, "", false, 0, false,
     -1},
};

} // namespace

TEST(LinkedDocumentsOpen, DecidesByTypeRightAndBusyEditor)
{
    // The input is built anew for each case, so nothing carries over, and the EXPECT checks let
    // the remaining rows run after a mismatch.
    for (const TLinkedOpenCase& c : linkedOpenCases) {
        SCOPED_TRACE(c.Name);
        TLinkedOpenInput in;
        in.Type = QLatin1String(c.Type);
        in.IsBank = c.IsBank;
        in.CashType = c.CashType;
        in.PartnerType = c.PartnerType;
        in.Origin = QLatin1String(c.Origin);
        in.CurrentCashKind = c.CurrentCashKind;
        // Held as std::string so that the == below compares characters; two const char* would
        // compare addresses. An empty value matches no named field, so every right is then
        // granted.
        const std::string refused = c.RefusedRight;
        in.Right = [refused](const char* field) {
            return refused == field ? QStringLiteral("-") : QStringLiteral("X");
        };
        const std::string busy = c.BusyLetters;
        // Several editors can be busy at once: "BCMO" answers true for each of its four letters.
        in.Busy = [busy](char letter) { return busy.find(letter) != std::string::npos; };

        const TLinkedOpenDecision d = DecideLinkedOpen(in);
        EXPECT_EQ(d.Action, c.Action);
        // The empty case needs its own check, because an unexpected message would also pass as
        // starting with an empty text.
        if (*c.MessageStart)
            EXPECT_TRUE(d.Message.startsWith(QLatin1String(c.MessageStart))) << d.Message.toStdString();
        else
            EXPECT_TRUE(d.Message.isEmpty()) << d.Message.toStdString();
        EXPECT_EQ(d.StayOpen, c.StayOpen);
        EXPECT_EQ(d.BringForward, c.BringForward);
        // Only whether a question is asked is compared, not its wording.
        EXPECT_EQ(!d.Question.isEmpty(), c.Asks);
        EXPECT_EQ(d.SetCashKind, c.SetCashKind);
    }
}

TEST(LinkedDocumentsOpen, NoUserRowRefusesEveryKnownType)
{
    // Without a way to read the user's rights nothing opens.
    for (const char* type : {"BANK", "CASH", "BANKCOM", "INV", "BILL", "ETTEM_B"}) {
        // Right and Busy stay as constructed, so the decision has to cope with having neither.
        TLinkedOpenInput in;
        in.Type = QLatin1String(type);
        EXPECT_EQ(DecideLinkedOpen(in).Action, TLinkedOpenAction::None) << type;
        // Tells a refusal from an unknown type, which also gives None but lets the pop-up close.
        EXPECT_TRUE(DecideLinkedOpen(in).StayOpen) << type;
    }
}
