#pragma once
// What opening a row of the linked-documents pop-up does: the decision by the row's type, the
// user's rights and whether the target editor is busy. The window carries it out.

#include <QString>
#include <functional>

enum class TLinkedOpenAction { None, OpenBank, OpenCash, OpenPaymentOrder, OpenInvoice, OpenBill };

struct TLinkedOpenInput {
    QString Type;        // "BANK", "CASH", "BANKCOM", "INV", "BILL", "ETTEM_B", "ETTEM_C"
    bool IsBank = false; // ETTEM rows: the prepayment's payment is a bank payment
    int CashType = 0;    // CASH rows: the desk's CASHTYPE (4 an equalization desk)
    int PartnerType = 0; // CASH rows: 1 customer, 2 vendor, 3 tax account
    QString Origin;      // the word of the window that filled the pop-up
    int CurrentCashKind = 0;
    std::function<QString(const char* field)> Right; // the user's USERS field; "-" refuses
    std::function<bool(char letter)> Busy;           // B bank, C cash, M invoice, O bill
};

struct TLinkedOpenDecision {
    TLinkedOpenAction Action = TLinkedOpenAction::None;
    QString Message;       // untranslated (section "IB"); empty for none
    bool StayOpen = false; // a missing right leaves the pop-up with its rows
    char BringForward = 0; // the busy editor to bring forward, 0 none
    QString Question;      // asked before opening; anything but OK opens nothing
    int SetCashKind = -1;  // the cash editor's kind to set first; -1 leaves it
};

TLinkedOpenDecision DecideLinkedOpen(const TLinkedOpenInput& in);
