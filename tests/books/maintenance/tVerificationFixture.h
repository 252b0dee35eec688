/*
 * Writes rows straight into the company's tables, so a test can set up sound or broken books
 * without going through an editor and then run the repairs on them. The row helpers hand back the
 * new row's id, and the ids chain: a batch's id goes to its entries and document, a document's to
 * its open item, and the ids of payment and open item to the payment line. Nothing here checks
 * that a passed id exists, which is how orphans are made. The collected log lines are shared by
 * all runs within a test.
 */
#pragma once
// A company on each engine for the data verification: the period archive's company (accounts,
// currencies, a customer and a vendor) with helpers that write documents, open items, payments and
// journal lines as the editors leave them, and the verification's log captured line by line.

#include "maintenance/uDataVerification.h"
#include "maintenance/uVerificationLog.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/books/maintenance/tArchiveFixture.h"

#include <QDir>
#include <QFile>

class VerificationTest : public ArchiveBooksTest {
public:
    // Some tests call this again inside a loop to start over. The collected lines are not emptied
    // here, so such a test clears them itself before asserting on them.
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        ArchiveBooksTest::SetUp();
    }

    // The log as the window would get it (the time prefix left to the window).
    TVerificationLog Log(bool development = false)
    {
        // The callback holds this fixture's pointer, so the log must not outlive the test object.
        return TVerificationLog([this](const QString& line) { lines << line; }, {}, development);
    }
    TVerificationSettings Settings(bool development = false)
    {
        TVerificationSettings settings;
        settings.Development = development;
        settings.Repair.InvoiceWindowCaption = QStringLiteral("Invoice");
        settings.Repair.BillWindowCaption = QStringLiteral("Bill");
        settings.Repair.CountryCode = QStringLiteral("EE");
        settings.Repair.EuroBaseCurrencyId = eur;
        return settings;
    }

    // The period is 1 whatever the date: a batch dated 2011-02-01 still lands in period 1.
    int Batch(const QString& module, const QString& date, int nr = 1,
              const QString& document = QStringLiteral("D1"))
    {
        return Inserted(
            "insert into BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, MODULEID, CURRENCYID, "
            "CURRENCYRATE) values (2, ?, ?, ?, 1, ?, ?, 1)",
            {nr, document, date, module, eur});
    }
    // At rate 1 the currency columns repeat the base amounts, unrounded: a debit of 10.005 is
    // stored as 10.005 in both. A test of another rate updates the rows afterwards.
    int Entry(int batch, int nr, int account, double debit, double credit, bool tax = false)
    {
        return Inserted(
            "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBIT, "
            "CREDIT, DEBITCURRENCY, CREDITCURRENCY, TAXENTRY) values (?, ?, ?, 1, ?, 1, ?, ?, ?, ?, ?)",
            {batch, nr, account, eur, debit, credit, debit, credit, tax ? 1 : 0});
    }
    // A document of INVOICES or BILLS.
    int Document(const char* table, int partner, double total, double cash = 0, const QVariant& batch = 0,
                 const QString& number = QStringLiteral("N1"))
    {
        // A placeholder cannot stand for a table name, so it is put into the text. The temporary
        // byte array lives until the whole call ends, which keeps the pointer valid.
        return Inserted(
            QStringLiteral("insert into %1 (PARTNERID, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, BATCHID, "
                           "BILLNR, DOCDATE, DEADLINE, BATCHINFO, CURRENCYID, CURRENCYRATE) values "
                           "(?, ?, 0, 0, ?, ?, ?, '2014-03-10', '2014-03-24', ?, ?, 1)")
                .arg(QLatin1String(table))
                .toUtf8()
                .constData(),
            {partner, total, cash, batch, number, QStringLiteral("AR-") + number, eur});
    }
    // Passing 0 for both invoice and bill with a paid sum, as in 0, 0, customer, 0, 15, makes a
    // prepayment.
    int Item(int invoice, int bill, int partner, double total, const QVariant& paid,
             const char* table = "PAID")
    {
        return Inserted(
            QStringLiteral("insert into %1 (INVOICEID, BILLID, PARTNERID, TOTALSUM, TAXSUM, ROUNDSUM, PAID, "
                           "BILLNR, DOCDATE, DEADLINE, CURRENCYID, CURRENCYRATE) values "
                           "(?, ?, ?, ?, 0, 0, ?, 'N1', '2014-03-10', '2014-03-24', ?, 1)")
                .arg(QLatin1String(table))
                .toUtf8()
                .constData(),
            {invoice, bill, partner, total, paid, eur});
    }
    int Payment(int partner, const QString& date = QStringLiteral("2014-03-20"), int bank = 1)
    {
        return Inserted(
            "insert into PAYMENTS (PARTNERID, DATE, PERIODID, BANKID, CASHID, BATCHID, CURRENCYID, "
            "CURRENCYRATE, BATCHINFO) values (?, ?, 1, ?, 0, 0, ?, 1, 'PAY')",
            {partner, date, bank, eur});
    }
    // INVOICEID is 1 whichever open item is named; a test that depends on it must update the row.
    int Line(int payment, int paidId, double summa, const QString& module = QStringLiteral("I"),
             const QString& description = QStringLiteral("line"), bool tax = false,
             const char* table = "PAYMENTDETAILS")
    {
        return Inserted(
            QStringLiteral("insert into %1 (PAYMENTID, PAIDID, INVOICEID, SUMMA, MODULEID, DESCRIPTION, "
                           "TAXENTRY, ACCOUNTID) values (?, ?, 1, ?, ?, ?, ?, 0)")
                .arg(QLatin1String(table))
                .toUtf8()
                .constData(),
            {payment, paidId, summa, module, description, tax ? 1 : 0});
    }

    QStringList lines;
};

// A golden file of the verification's logs (tests/books/maintenance/verification/).
inline QString VerificationGolden(const QString& name)
{
    QFile f(qEnvironmentVariable("ZOLBEK_SOURCE_DIR") +
            QStringLiteral("/tests/books/maintenance/verification/") + name);
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed open the
    // test goes on with an empty text.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QString::fromUtf8(f.readAll());
}
