/*
 * Writes master data and one month of bookkeeping rows into a caller's database through plain
 * INSERT statements. The constructor comes first: it stores taxes, countries, accounts and
 * contacts and keeps their row ids, which WriteMonth then puts into entries and payments.
 * WriteMonth also leaves the closing batch's id in Closing, so a test can tell a computation which
 * batch to leave out. The tables must exist beforehand, and the database must outlive the object,
 * which holds a reference to it.
 */
#pragma once
// A month of invoices, bills, a journal entry, payments and the declaration's own closing batch for the
// VAT declaration tests, written as rows: sales at the high and the low rate (with a credit note),
// zero-rated EU goods and services, an export, an exempt sale, EU purchases of goods and services,
// a home purchase with its input VAT, a general journal credit and two payments on a listed account,
// a closing batch on the VAT accounts and a sale just after the period.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"

#include <QString>

class TDeclarationJournal {
public:
    // Rates are percentages, not fractions. WriteMonth's VAT amounts are fixed and do not follow
    // these arguments: 1000.40 with 200.08 VAT fits a high rate of 20.
    TDeclarationJournal(TDatabase& db, const QString& home, double high, double low) : FDb(db)
    {
        High = Tax("T-HIGH", high);
        Low = Tax("T-LOW", low);
        Zero = Tax("T-ZERO", 0);
        // The rate is 0 as for T-ZERO, so the code is what tells an exempt sale from a zero-rated
        // one.
        Exempt = Tax("VABA", 0);
        Home = Country(home, 1);
        Germany = Country("DE", 1);
        Usa = Country("US", 0);
        Revenue = Account("T3000", 2);
        JournalRevenue = Account("T3100", 2);
        VatOut = Account("T2410", 1);
        VatIn = Account("T1510", 0);
        Vendor = Contact("Vendor", 1);
        Customer = Contact("Customer", 0);
    }

    // The journal of one month (day 5 to 28 of it) and one sale on the first day of the next.
    void WriteMonth(int year, int month)
    {
        // The first ten characters are the date alone, the form in which batches and payments
        // store it.
        auto day = [&](int d) { return DateToIsoText(EncodeDate(year, month, d)).left(10); };
        const int sales = Batch(day(5), "M");
        Entry(sales, "M", Revenue, 0, 1000.40, High, 0, Home, 1);
        // A VAT row names its rate in VATID and leaves TAXID null; the revenue row above does the
        // reverse.
        Entry(sales, "M", VatOut, 0, 200.08, 0, High, Home, 1);
        Entry(sales, "M", Revenue, 0, 500, Low, 0, Home, 2);
        Entry(sales, "M", Revenue, 100, 0, High, 0, Home, 1); // a credit note
        Entry(sales, "M", Revenue, 0, 300, Zero, 0, Germany, 1);
        Entry(sales, "M", Revenue, 0, 200, Zero, 0, Germany, 2);
        Entry(sales, "M", Revenue, 0, 400, Zero, 0, Usa, 3);
        Entry(sales, "M", Revenue, 0, 50, Exempt, 0, Home, 1);
        const int bills = Batch(day(12), "O");
        // Purchases are debits on the same account as the sales, so the module and the side tell
        // them apart, not the account.
        Entry(bills, "O", Revenue, 1000, 0, High, 0, Germany, 1);
        Entry(bills, "O", Revenue, 200, 0, Low, 0, Germany, 2);
        Entry(bills, "O", Revenue, 600, 0, High, 0, Home, 1);
        Entry(bills, "O", VatIn, 120, 0, 0, High, Home, 0);
        Entry(bills, "O", VatIn, 30.49, 0, 0, Low, Home, 0);
        const int journal = Batch(day(20), "P");
        Entry(journal, "", JournalRevenue, 0, 250, 0, 0, 0, 0);
        // Both payments are booked on the account of the journal credit, so a movement that
        // wrongly took them in would no longer be 250.
        Payment(day(21), Vendor, 1, 50);
        Payment(day(22), Customer, 2, 80);
        Closing = Batch(day(28), "D");
        // Mirrors the month's VAT: 200.08 out, and 120 + 30.49 = 150.49 in. Counting this batch
        // would bring both accounts to zero.
        Entry(Closing, "", VatOut, 200.08, 0, 0, 0, 0, 0);
        Entry(Closing, "", VatIn, 0, 150.49, 0, 0, 0, 0);
        // Stepping a day past the month's end also works across a year: December 2014 gives
        // 2015-01-01.
        const int after =
            Batch(DateToIsoText(IncDay(EndOfTheMonth(EncodeDate(year, month, 1)), 1)).left(10), "M");
        Entry(after, "M", Revenue, 0, 999, High, 0, Home, 1);
    }

    int High = 0, Low = 0, Zero = 0, Exempt = 0;
    int Home = 0, Germany = 0, Usa = 0;
    int Revenue = 0, JournalRevenue = 0, VatOut = 0, VatIn = 0;
    int Vendor = 0, Customer = 0;
    // Stays 0 until WriteMonth has run; a second call overwrites it with the newer batch.
    int Closing = 0;

private:
    int Insert(const QString& sql, const QVariantList& values)
    {
        // The id has to be read straight after its own insert, before another statement can change
        // it.
        FDb.Execute(sql, values);
        return int(FDb.LastInsertId());
    }
    int Tax(const char* code, double rate)
    {
        return Insert(
            QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID) VALUES "
                           "(?, ?, ?, 0, 0)"),
            {QLatin1String(code), QLatin1String(code), rate});
    }
    // The code is stored both as the value and as CODE; the EU flag goes into ValueFloat, 1 for a
    // member and 0 for the US.
    int Country(const QString& code, int eu)
    {
        return Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES "
                                     "('country', ?, ?, ?, '-')"),
                      {code, eu, code});
    }
    int Country(const char* code, int eu) { return Country(QLatin1String(code), eu); }
    int Account(const char* code, int type)
    {
        return Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                     "(?, ?, ?, 0, 0)"),
                      {QLatin1String(code), QLatin1String(code), type});
    }
    int Contact(const char* name, int relation)
    {
        return Insert(
            QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES (?, ?, ?)"),
            {QLatin1String(name), QLatin1String(name), relation});
    }
    // The number is 1 for all batches, so they can be told apart by row id but not by NR.
    int Batch(const QString& date, const char* module)
    {
        return Insert(
            QStringLiteral("INSERT INTO BATCHES (NR, DATE, MODULEID, ISDELETED) VALUES (1, ?, ?, 0)"),
            {date, QLatin1String(module)});
    }
    // An id of 0 means "none" and is stored as null, while a debit or credit of 0 is stored as the
    // number 0.
    void Entry(int batch, const char* module, int account, double debit, double credit, int taxId, int vatId,
               int country, int articleType)
    {
        FDb.Execute(QStringLiteral(
                        "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, TAXID, VATID, "
                        "COUNTRY_ID, ARTICLETYPEID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {batch, ++FNr, account, debit, credit, QLatin1String(module),
                     taxId ? QVariant(taxId) : QVariant(), vatId ? QVariant(vatId) : QVariant(),
                     country ? QVariant(country) : QVariant(),
                     articleType ? QVariant(articleType) : QVariant()});
    }
    // The header goes in first because the detail row needs its id; both carry the same amount and
    // date.
    void Payment(const QString& date, int partner, double rate, double amount)
    {
        const int payment = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (DATE, PARTNERID, CURRENCYRATE, SUMMA) VALUES (?, ?, ?, ?)"),
            {date, partner, rate, amount});
        FDb.Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, SUMMA, PAYMENTDATE) VALUES "
                           "(?, ?, ?, ?)"),
            {payment, JournalRevenue, amount, date});
    }

    TDatabase& FDb;
    // Runs on across batches, so entry numbers do not restart at 1 in a new batch.
    int FNr = 0;
};
