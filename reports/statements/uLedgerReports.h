#pragma once
// The data of the three ledger reports: the general ledger (each account's balances and lines), the
// statement of accounts (each account's opening, turnover and ending) and the transactions report
// (the journal batch by batch). Every figure is an SQL aggregate over ENTRIES joined to BATCHES (the
// date windows as conditional sums of one statement); nothing copies the journal. Summary accounts
// and departments add up the per-account sums. The two profit accounts take their figures from
// GetAccountBalance, once per account.
//
// Account types: 0 asset, 1 liability, 2 revenue, 3 cost. Types 0 and 1 carry their balance from the
// start of the books, types 2 and 3 start from zero at the start of the financial period holding the
// report's first day. Types 0 and 3 are shown on the debit side (debit - credit), 1 and 2 on the
// credit side (credit - debit).
//
// Estonia: with X the euro changeover date, an entry in euros at rate 1 dated before X is a euro copy
// of a kroon entry; each report chooses its entries so that a sum counts each amount once in the
// currency asked for.

#include "app/uProfitFigures.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

class TDatabase;

struct TDebitCredit {
    double Debit = 0;
    double Credit = 0;
};

// The account a report is limited to: none (Id 0), one detail account, or a summary account that
// stands for every account whose code begins with its code.
struct TLedgerAccountChoice {
    int Id = 0;
    QString Code;
    bool IsParent = false;
    bool Chosen() const { return Id > 0; }
};
// The choice of an account id as the chart holds it; none for 0 or an id not in the chart.
TLedgerAccountChoice LedgerAccountChoice(TDatabase& db, int accountId);

bool ShownOnDebitSide(int typeId);
// The balance of a type on its side: debit - credit for types 0 and 3, else credit - debit.
double SideBalance(int typeId, const TDebitCredit& sums);
// The id of a profit-account setting ("cppa", "pppa"); 0 when missing or not a number.
int ProfitAccountSettingId(TDatabase& db, const char* setting);
// The id of the base currency in force on the date under the rules; 0 when unknown.
int LedgerBaseCurrencyId(TDatabase& db, const TProfitRules& rules, TDateTime date);

// ---- General ledger ----------------------------------------------------------------------------

struct TGeneralLedgerRequest {
    TDateTime From = 0, To = 0;
    TLedgerAccountChoice Account;
    int DivisionId = 0; // 0: all departments
    int CurrencyId = 0;
    bool OrderByDate = true; // false: "Not ordered", the order of the grouping
};

struct TGeneralLedgerAccount {
    int Id = 0;
    QString Code, Name;
    int TypeId = 0;
};

// Entries of one account that agree in department, batch code, number, date, document and memo.
struct TGeneralLedgerLine {
    int AccountId = 0;
    QString AccountCode;
    int TypeId = 0;
    QString DivisionCode, BatchCode;
    int BatchNo = 0;
    TDateTime BatchDate = 0;
    QString DocNo, EntryMemo;
    double Debit = 0, Credit = 0;
};

struct TGeneralLedgerData {
    std::vector<TGeneralLedgerAccount> Accounts; // the report's accounts, by type and code
    // Sums by account id: before From and up to To for types 0 and 1 (S, E), the same from the start
    // of the financial period for types 2 and 3 (S2, E2). An account without entries has no row.
    std::map<int, TDebitCredit> SBalance, EBalance, S2Balance, E2Balance;
    // The lines as posted. The previous-periods profit account's result of the periods before
    // From's is in its opening balance, once; its lines add up from the opening to the ending.
    std::vector<TGeneralLedgerLine> Lines;

    // The beginning and ending balance on the account's side; none for a type outside 0..3.
    std::optional<double> Opening(const TGeneralLedgerAccount& account) const;
    std::optional<double> Ending(const TGeneralLedgerAccount& account) const;
    TDebitCredit Turnover(int accountId) const;
    // The sums of all lines' debit and credit (the report's "Total").
    TDebitCredit Total() const;
};

TGeneralLedgerData ComputeGeneralLedger(TDatabase& db, const TProfitRules& rules,
                                        const TGeneralLedgerRequest& request);

// ---- Statement of accounts ---------------------------------------------------------------------

struct TStatementRequest {
    TDateTime From = 0, To = 0;
    TLedgerAccountChoice Account;
    int DivisionId = 0; // 0: none chosen
    int CurrencyId = 0;
    bool IncludeDivisions = false;
    bool IncludeSummary = false;
};

// One printed row: the six amounts already on the type's side (the other side 0).
struct TStatementRow {
    int AccountId = 0;
    QString Code, Name;
    int TypeId = 0;
    bool IsParent = false;
    int DivisionId = 1;
    QString DivisionCode;
    double OpeningDebit = 0, OpeningCredit = 0;
    double Debit = 0, Credit = 0;
    double EndingDebit = 0, EndingCredit = 0;
    bool AllZero() const;
};

// The totals printed after a group of one account type: balance-sheet accounts (set A) after the
// liabilities, result accounts (set B) after the costs, and a set that the list ends in.
struct TStatementFooter {
    int TypeId = 0;
    int AfterRow = 0; // index of the group's last row
    bool Visible = false;
    double OpeningDebit = 0, OpeningCredit = 0, Debit = 0, Credit = 0, EndingDebit = 0, EndingCredit = 0;
};

struct TStatementOfAccounts {
    std::vector<TStatementRow> Rows; // by type, code, department code
    std::vector<TStatementFooter> Footers;
    // The spreadsheet table: the printed rows in cents, rows of six zeros left out.
    std::vector<TStatementRow> Sheet;
};

TStatementOfAccounts ComputeStatementOfAccounts(TDatabase& db, const TProfitRules& rules,
                                                const TStatementRequest& request);

// ---- Transactions report -----------------------------------------------------------------------

struct TTransactionsRequest {
    TDateTime From = 0, To = 0;
    int BatchCodeId = 0; // 0: all
    int CurrencyId = 0;
    int Order = 0; // 0 date, 1 transaction code, else batch id
};

struct TTransactionLine {
    int BatchId = 0, BatchCodeId = 0;
    QString BatchCode;
    int BatchNr = 0;
    QString BatchDoc;
    TDateTime BatchDate = 0;
    QString AccountCode, DivisionCode, EntryMemo, CurrencyCode;
    int CurrencyId = 0;
    double CurrencyRate = 0;
    double Debit = 0, Credit = 0, DebitCurrency = 0, CreditCurrency = 0;
    int EntryNr = 0;
};

struct TTransactionsData {
    std::vector<TTransactionLine> Lines;
    int Transactions = 0; // batches listed
    std::map<int, TDebitCredit> BatchTotals;
    TDebitCredit Total;
};

TTransactionsData ComputeTransactions(TDatabase& db, const TProfitRules& rules,
                                      const TTransactionsRequest& request);

// Estonia: a report in kroons (the base currency of the day before the changeover) is refused for a
// range that reaches the changeover date; false elsewhere.
bool IsKroonReportRefused(TDatabase& db, const TProfitRules& rules, TDateTime from, TDateTime to,
                          int currencyId);
// The message of that refusal, shown untranslated.
QString KroonReportRefusedText();
