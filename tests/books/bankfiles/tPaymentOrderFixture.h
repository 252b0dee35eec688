/*
 * Puts payment orders and their surroundings into a test company with plain SQL, so a test does
 * not depend on the code that saves orders. SetUp writes the settings, two bank accounts and three
 * payees and keeps their ids in the fields the helpers read. A test then calls OpenItem, Order and
 * Line in that order, since a line needs the ids of the other two. Nothing ties the amounts
 * together: a test states the order total, its lines and the reserved amount itself. Paid and
 * Books read the result back.
 */
#pragma once
// Payment orders written straight into a company on either engine, for the list and the credit-transfer
// file: an own bank account with its BIC, payees, open items and orders with lines.

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <QString>
#include <gtest/gtest.h>

class PaymentOrderFixture : public EngineCompanyTest {
protected:
    // The base class may skip the test. A skip ends just the function that raised it, so this one
    // has to look for it before touching the database.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        // Both rows hold the same account number and BIC, one with spaces and in lower case, the
        // other without spaces and in upper case.
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, PAYMENTNR) "
                           "values ('First', 'EE38 2200 2210 2014 5685', 'habaee2x', ?, 7), "
                           "('Second', 'EE382200221020145685', 'HABAEE2X', ?, 30)"),
            {eur, eur});
        bank = Id("select ID from BANK where BANKNAME = 'First'");
        otherBank = Id("select ID from BANK where BANKNAME = 'Second'");
        Db().Execute(
            QStringLiteral("insert into COMBO (TYPE, VALUE1, CODE) values ('country', 'Estonia', 'ee')"));
        estonia = int(Db().LastInsertId());
        // The ampersand and angle brackets here, and the quotes in the payee names below, are
        // characters that XML text or attributes must escape.
        SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Acme & Sons <Ltd>"));
        SetUserSetting(Db(), QStringLiteral("company-address"), QStringLiteral("Pikk 1"));
        SetUserSetting(Db(), QStringLiteral("company-address2"), QString());
        SetUserSetting(Db(), QStringLiteral("company-city"), QStringLiteral("Tallinn"));
        SetUserSetting(Db(), QStringLiteral("company-regnr"), QStringLiteral("10000356"));
        vendor = Contact("Smith & Co <Ltd>", false, "Main St 1", "", "Tartu", estonia);
        bare = Contact("O'Brien \"Quotes\"", false, "", "", "", 0);
        collector = Contact("Tax Board", true, "", "", "", 0);
    }

    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    // Writes relation type 1 for whoever is added. A country of 0 means the contact has none, as
    // for the two payees without an address.
    int Contact(const char* name, bool tax, const char* address1, const char* address2, const char* city,
                int country)
    {
        Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType, IsTaxCollector, Address1, "
                                    "Address2, City, Country_id) values (?, 1, ?, ?, ?, ?, ?)"),
                     {QString::fromUtf8(name), tax, QLatin1String(address1), QLatin1String(address2),
                      QLatin1String(city), country});
        return int(Db().LastInsertId());
    }
    // An order of the bank, ticked; returns its id.
    int Order(int partner, int docNo, double summa, const char* reference, const char* account,
              const char* date = "2014-03-20", int bankId = 0)
    {
        // A bankId of 0 falls back to the first bank. The order is written unsent, at rate 1 and
        // without lines, and nothing is reserved for it in PAID or PAID2.
        Db().Execute(
            QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                           "SUMMA, DOPAY, SENT, DOCNO, REFERENCENR, ACCOUNTNR) values (?, ?, ?, ?, 1, "
                           "?, 'X', ?, ?, ?, ?)"),
            {bankId ? bankId : bank, QLatin1String(date), partner, eur, summa, false, docNo,
             QLatin1String(reference), QLatin1String(account)});
        return int(Db().LastInsertId());
    }
    // A line of an order; paidId 0 for an account line.
    void Line(int order, const QString& description, double summa, int paidId = 0, const char* module = "B")
    {
        // A line pays either an open item or an account: with a paidId the account is 0, without
        // one it is account 2. Module "T" goes with an id from PAID2, the default "B" with one
        // from PAID.
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, DESCRIPTION, "
                                    "SUMMA, ACCOUNTID, MODULEID) values (?, ?, 0, ?, ?, ?, ?)"),
                     {order, paidId, description, summa, paidId ? 0 : 2, QLatin1String(module)});
    }
    // An open item in PAID or PAID2 with this much reserved; returns its id.
    int OpenItem(const char* table, int partner, double total, double paid)
    {
        // A table name cannot be a bound parameter, so it is put into the text; the amounts are
        // bound.
        Db().Execute(
            QStringLiteral("insert into %1 (TOTALSUM, PAID, CURRENCYID, PARTNERID) values (?, ?, ?, ?)")
                .arg(QLatin1String(table)),
            {total, paid, eur, partner});
        return int(Db().LastInsertId());
    }
    double Paid(const char* table, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)), {id})
            .toDouble();
    }
    // The tables the list and the file change, as text.
    QString Books()
    {
        // Sorting by ID keeps two readings comparable, and the bar after each value keeps 1 and 23
        // apart from 12 and 3.
        QString text;
        for (const char* sql :
             {"select * from BPAYMENTS order by ID", "select * from BPAYMENTDETAILS order by ID",
              "select ID, PAID from PAID order by ID", "select ID, PAID from PAID2 order by ID",
              "select TUNNUS, ARVE_ID, USER_ID from INUSE order by ID"})
            for (const QVariantList& r : Db().ExecuteRows(QLatin1String(sql))) {
                for (const QVariant& v : r)
                    text += v.toString() + QLatin1Char('|');
                text += QLatin1Char('\n');
            }
        return text;
    }

    // Row ids, 0 until SetUp has run.
    int eur = 0, bank = 0, otherBank = 0, estonia = 0, vendor = 0, bare = 0, collector = 0;
};
