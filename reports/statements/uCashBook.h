#pragma once
// The cash book of a cash desk: every entry on the desk's ledger account in a period as an income
// (debit) or expense (credit) line, between the account's balance before the period and after it.
// The desk's currency decides the amounts: base amounts when it is the base currency on the first
// day, else the entries of the desk's currency in that currency. The beginning balance takes the
// entries the lines would take, so that it and the lines end on the account's balance.

#include "app/uProfitFigures.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;

struct TCashBookRequest {
    TDateTime From = 0, To = 0;
    int CashId = 0;
};

struct TCashBookLine {
    int Id = 0; // the entry
    QString DocNo, Kanne;
    TDateTime Date = 0;
    QString Company; // the entry's memo
    QString AccountCode, CurrencyCode;
    double Income = 0, Expense = 0;
    int IncomeDoc = 0, ExpenseDoc = 0; // 1 when the entry's base debit (credit) is above 0
};

struct TCashBook {
    QString DeskName, CurrencyCode;
    int AccountId = 0, CurrencyId = 0;
    bool DocumentAmounts = false;
    double Beginning = 0;
    std::vector<TCashBookLine> Lines; // by date, entry text, document
    double IncomeTotal = 0, ExpenseTotal = 0, Ending = 0;
    int IncomeDocs = 0, ExpenseDocs = 0;
};

TCashBook ComputeCashBook(TDatabase& db, const TProfitRules& rules, const TCashBookRequest& request);
