#pragma once
// The cash income and expenditure of a period: the money that came in and went out through the
// money accounts (accounts on the cash-flow line " RAHA"), attributed to the accounts on the other
// side: the document lines a payment settled (each line's gross share of the payment), the other
// lines of payment documents, the accounts of journal batches that moved money, and the lines of
// invoices and bills paid on the spot. Receipts are positive, payments negative; the rows of one
// payment line or one document add up to its money.
//
// Each step leaves a table of the memory database (memory.prepcrep, crep, crep2, ..., Ccrep).

#include "app/uProfitFigures.h"
#include "platform/rtl/uDateTime.h"
#include "reports/statements/uCashFlow.h"

#include <QString>
#include <vector>

class TDatabase;

struct TCashRevenueRequest {
    TCashFlowPeriod Period;
    int BankId = 0;    // restricts the payment documents to a bank; 0 all
    int CashId = 0;    // or to a cash desk; 0 all
    int AccountId = 0; // only the rows of this account; 0 all
};

// A report row; relation type 0 customer, 1 vendor, 4 journal; kind "OA", "A", "Ettemaks", "Makse"
// for payment documents, "P" journal, "I"/"B" an invoice/bill paid on the spot.
struct TCashRevenueRow {
    int RecordId = 0;
    int Id = 0;
    TDateTime Date = 0;
    QString KassaPank, Company;
    int RelationType = 0;
    QString DocNo, Kumbon;
    TDateTime ArveKuupaev = 0;
    QString ArveNr, ReaKirjeldus, KontoKood;
    int KontoId = 0;
    QString KontoNimi;
    double MakseSumma = 0, ArveSumma = 0, ReaSumma = 0, ReaTax = 0, Summa1 = 0, Summa2 = 0;
};

// Drops the tables of a run (as the window closes).
void DropCashRevenueTables(TDatabase& db);

// Builds memory.Ccrep for the period.
void BuildCashRevenue(TDatabase& db, const TProfitRules& rules, const TCashRevenueRequest& request);

// The rows of memory.Ccrep (of the account when one is chosen) by account code, date, cash desk or
// bank, partner and document, numbered from 1.
std::vector<TCashRevenueRow> ReadCashRevenueRows(TDatabase& db, const TCashRevenueRequest& request);

// One total per account code (the spreadsheet of the summary).
struct TCashRevenueTotal {
    QString KontoKood, KontoNimi;
    double Summa1 = 0;
};
std::vector<TCashRevenueTotal> ReadCashRevenueTotals(TDatabase& db, const TCashRevenueRequest& request);
