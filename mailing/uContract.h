#pragma once
// A recurring-invoice contract as the card edits it: the CONTRACTS row, its lines (CONTRACTDETAILS)
// and each line's project shares (CONTRACTPROJECTS, module 10, keyed by the line's TIMESTAMPID and
// the contract's id). Plain values: the card keeps them, the routines compute and write them.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <vector>

// The split module of a contract line.
inline constexpr int ContractSplitModule = 10;

// One project's share of a line.
struct TContractShare {
    int ProjectId = 0;
    double Percent = 0;
    double Quantity = 0;
    double Summa = 0;
    bool InUse = true;
};

struct TContractLine {
    int DetailId = 0;     // the CONTRACTDETAILS.ID it was loaded from; 0 for a line made in this edit
    bool Deleted = false; // deleted in this edit (the stored row goes at save)
    int ArticleId = 0;    // 0 or 1: a text line
    QString Description;
    int AccountId = 0;
    int TaxId = 0;
    int DivisionId = 0;
    int ItemStockAccountId = 0;
    int ArticleTypeId = 0;
    double Quantity = 1;
    double Price = 0;
    double DiscountRate = 0; // ALERATE
    double DiscountSum = 0;  // ALESUM
    double LSum = 0;
    double LTaxSum = 0;
    double LTax = 0;
    double LTotal = 0;
    double ProjectSum = 0;
    int HiddenLineNo = 0;
    int TimestampId = 0; // the line's key for its split rows
    QVariant EntryId, ExpenseSum;
    // The shares of its project split as last set in the split dialog; written when ProjectSum is
    // not 0 and the contract has no project of its own.
    std::vector<TContractShare> Shares;
};

struct TContract {
    int Id = 0; // the stored id; 0 for a new contract
    int PartnerId = 0;
    QString ContractNr;
    TDateTime StartDate = EmptyDate, EndDate = EmptyDate;
    int Recurrence = 1, TurnAround = 1, PaymentDay = 7;
    TDateTime NextIssueDate = EmptyDate, NextPaymentDate = EmptyDate, LastIssueDate = EmptyDate;
    int CurrencyId = 0;
    int DivisionId = 0;
    int ProjectId = 0;
    double CurrencyRate = 1;
    double TotalSum = 0, Round = 0, RoundSum = 0, TaxSum = 0;
    QString UserName;
    QString Comment1, Comment2;
    int Comment1Id = 0, Comment2Id = 0;
    int ECondition1 = 0;
    int VatTaxBound = 2;
    std::vector<TContractLine> Lines;
    // The schedule as loaded: a run that invoiced the contract meanwhile moved the stored one on.
    TDateTime LoadedNextIssueDate = EmptyDate;
};
