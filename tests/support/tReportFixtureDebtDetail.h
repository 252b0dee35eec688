#pragma once
// The debt company grown by what the debt detail and payment obligation reports read beyond the open
// items: payment orders and their lines, the bill's bank account and reference, the partner's address
// and bank account, an invoice's department and the company's own settings.

#include "app/uSettings.h"
#include "tests/support/tReportFixtureDebt.h"

#include <QString>

class TDebtDetailCompany {
public:
    explicit TDebtDetailCompany(TDebtCompany& debt) : D(debt) {}

    TDatabase& Db() { return D.Db(); }

    // A payment-order line for a bill (naming the bill) or a tax debt (naming its open item), in a
    // payment order of its own.
    void PaymentOrderLine(const TDebtDocument& d, double summa)
    {
        Db().Execute(
            QStringLiteral(
                "INSERT INTO BPAYMENTS (\"DATE\", PARTNERID, CURRENCYID, SUMMA) VALUES (?, ?, ?, ?)"),
            {DateToIsoText(d.Date), d.Partner, d.Currency, summa});
        const int order = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("INSERT INTO BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, SUMMA, "
                           "MODULEID, TAXENTRY, PARTNERID, DESCRIPTION) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)"),
            {order, d.Tax ? 0 : d.DocId, d.PaidId, summa, d.Tax ? QStringLiteral("T") : QStringLiteral("B"),
             d.Tax ? 1 : 0, d.Partner, QStringLiteral("order")});
    }

    void BillBank(const TDebtDocument& bill, const QString& account, const QString& reference)
    {
        Db().Execute(QStringLiteral("UPDATE BILLS SET BANKACCOUNT = ?, REFERENCENR = ? WHERE ID = ?"),
                     {account, reference, bill.DocId});
    }

    void PartnerBank(int partner, const QString& account, const QString& reference)
    {
        Db().Execute(QStringLiteral("UPDATE CONTACTS SET BANK1 = ?, REFERENCENR = ? WHERE AUTOINC = ?"),
                     {account, reference, partner});
    }

    void Address(int partner, const QString& address1, const QString& address2, const QString& zip,
                 const QString& city, const QString& state, const QString& country)
    {
        Db().Execute(QStringLiteral("INSERT INTO COMBO (Type, Value1) VALUES ('country', ?)"), {country});
        const int countryId = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("UPDATE CONTACTS SET ADDRESS1 = ?, ADDRESS2 = ?, ZIP = ?, CITY = ?, STATE = ?, "
                           "COUNTRY_ID = ? WHERE AUTOINC = ?"),
            {address1, address2, zip, city, state, countryId, partner});
    }

    void InvoiceDivision(const TDebtDocument& invoice, int division)
    {
        Db().Execute(QStringLiteral("UPDATE INVOICES SET DIVISIONID = ? WHERE ID = ?"),
                     {division, invoice.DocId});
    }

    void Setting(const QString& name, const QString& value) { SetUserSetting(Db(), name, value); }

    TDebtCompany& D;
};
