#pragma once
// The debt company grown for the account statements: a bank account and a cash desk as the sources of
// payments, and the touches a statement's cases need on the rows the debt company wrote (a payment
// moved to a bank, a cash desk or another currency, a line without its payment date).

#include "tests/support/tReportFixtureDebt.h"

class TStatementCompany : public TDebtCompany {
public:
    explicit TStatementCompany(TReportCompany& company) : TDebtCompany(company)
    {
        Db().Execute(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID) VALUES ('Main Bank', ?)"),
                     {C.Eur});
        Bank = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO CASH (NAME, CURRENCYID) VALUES ('Front Desk', ?)"), {C.Eur});
        Cash = int(Db().LastInsertId());
    }

    int LastPayment() { return Db().ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM PAYMENTS")).toInt(); }
    // The last current payment through the bank account, the cash desk, or in another currency.
    void ThroughBank()
    {
        Db().Execute(QStringLiteral("UPDATE PAYMENTS SET BANKID = ? WHERE ID = ?"), {Bank, LastPayment()});
    }
    void ThroughCash()
    {
        Db().Execute(QStringLiteral("UPDATE PAYMENTS SET CASHID = ? WHERE ID = ?"), {Cash, LastPayment()});
    }
    void InCurrency(int currency)
    {
        Db().Execute(QStringLiteral("UPDATE PAYMENTS SET CURRENCYID = ? WHERE ID = ?"),
                     {currency, LastPayment()});
    }
    // The last current payment line without its payment date.
    void Undated()
    {
        Db().Execute(
            QStringLiteral("UPDATE PAYMENTDETAILS SET PAYMENTDATE = NULL WHERE ID = (SELECT MAX(ID) FROM "
                           "PAYMENTDETAILS)"));
    }
    // New money on a prepayment that already exists: a payment of the date with a "###" line naming it
    // (received: the partner paid in).
    void TopUp(int prepayment, TDateTime date, double amount, bool received)
    {
        const int payment = Payment(date, received ? amount : -amount, Prepayments[prepayment].first);
        Db().Execute(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, "
                                    "SUMMA, PAYMENTDATE, TAXENTRY, DESCRIPTION) VALUES (?, 0, ?, 0, ?, ?, 0, "
                                    "'###more')"),
                     {payment, prepayment, amount, DateToIsoText(date)});
        Lines.push_back({prepayment, true, true, date, amount, false});
    }
    void TaxCollector(int partner)
    {
        Db().Execute(QStringLiteral("UPDATE CONTACTS SET ISTAXCOLLECTOR = ? WHERE AUTOINC = ?"),
                     {true, partner});
    }

    int Bank = 0, Cash = 0;
};
