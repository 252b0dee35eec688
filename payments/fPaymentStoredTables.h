#pragma once
// The stored-payment components the bank and cash payment windows show in view mode: PAYMENTS
// ordered by ID and its PAYMENTDETAILS split into settlements, the prepayment line and account
// lines, each linked to the shown payment.

class QObject;
class TDataSource;
class TTable;

struct TStoredPaymentTables {
    TTable* Payments = nullptr;
    TDataSource* Source = nullptr; // over Payments: the master of the three line tables
    TTable* Settlements = nullptr;
    TTable* Prepayment = nullptr;
    TTable* Lines = nullptr;
};

// Makes the components owned by owner, named by the window's own component names.
TStoredPaymentTables MakeStoredPaymentTables(QObject* owner, const char* settlementsName,
                                             const char* prepaymentName, const char* linesName);
