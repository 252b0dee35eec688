#pragma once
// The stored-payment components the bank and cash payment windows show in view mode: PAYMENTS
// ordered by ID and its PAYMENTDETAILS split into settlements, the prepayment line and account
// lines, each linked to the shown payment.

class QObject;
class QWidget;
class TDBGrid;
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

// Called first in a payment window's destructor: the stored tables close with the form after the
// window's own part is gone, so the grids and the partner field, whose reactions need the whole
// window, are let go of them before.
void ReleasePaymentWindowControls(TDBGrid* items, TDBGrid* lines, QWidget* partner);
