#pragma once
// A company on both engines with what the posting and the splits of a saved bank payment read: a
// bank account with its GL account, a customer and a vendor with main and prepayment accounts, the
// currency gain and loss accounts, and stored payments with their lines as the save leaves them.

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "ledger/uProjectSplits.h"
#include "payments/uPaymentPosting.h"
#include "payments/uPaymentSplits.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tInvoiceBooksFixture.h"
#include "tests/support/tRows.h"

#include <QStringList>
#include <functional>

// The tests name only the fields of a line that matter to them; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// A stored payment line.
struct TPaymentBooksLine {
    int AccountId = 0;
    int InvoiceId = 0;
    int PaidId = 0;
    int PartnerId = 0; // 0: the payment's partner
    QString ModuleId;
    QString Description = QStringLiteral("Line");
    double Summa = 0;
    double SummaCurrency = 0;
    double Quantity = 1;
    double ProjectSum = 0, ExpenseSum = 0;
    int MemoryId = 0;
};

class PaymentBooksTest : public InvoiceBooksTest {
public:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        if (IsSkipped())
            return;
        bankAccount = Account("P1021");
        receivable2 = Account("P1132");
        customerPrepaid = Account("P2310");
        payable = Account("P2110");
        vendorPrepaid = Account("P1410");
        gain = Account("P3810");
        loss = Account("P4810");
        SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(gain));
        SetUserSetting(Db(), QStringLiteral("default-accounts-12"), QString::number(loss));
        bank =
            Insert(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, ACCOUNTID, CURRENCYID) values "
                                  "('Pank', 'EE12', ?, ?)"),
                   {bankAccount, eur});
        buyer = Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, "
                                      "CPPAccountID, VACCOUNTID) values ('C2', 'Mets OU', 0, ?, ?, ?)"),
                       {receivable2, customerPrepaid, payable});
        seller = Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, VACCOUNTID, "
                                       "VPPAccountID, CACCOUNTID) values ('V2', 'Puit AS', 1, ?, ?, ?)"),
                        {payable, vendorPrepaid, receivable2});
    }

    TPaymentPostingContext PostingContext(int kind, bool newDocument = true, TDateTime editStart = 0)
    {
        TPaymentPostingContext c;
        c.PartnerKind = kind;
        c.NewDocument = newDocument;
        c.EditStartDate = editStart;
        c.BaseCurrencyId = eur;
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        c.Localization = &localization;
        return c;
    }

    int StoredPayment(int partner, double summa, int currency = 0, double rate = 1,
                      TDateTime date = InvoiceBooksDay, const QString& comment = QString())
    {
        return Insert(
            QStringLiteral("insert into PAYMENTS (BANKID, DATE, DOCNO, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, COMMENT) values (?, ?, "
                           "'1', 0, ?, ?, ?, ?, 0, 0, ?)"),
            {bank, DateToIsoText(date), partner, currency ? currency : eur, rate, summa, comment});
    }
    // A line as the save writes it; an account line's FIRSTID is its own ID. Answers its ID.
    int AddPaymentLine(int payment, const TPaymentBooksLine& l)
    {
        const int partner =
            l.PartnerId
                ? l.PartnerId
                : Db().ExecuteScalar(QStringLiteral("select PARTNERID from PAYMENTS where ID = ?"), {payment})
                      .toInt();
        const int id =
            Insert(QStringLiteral(
                       "insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, QUANTITY, "
                       "PRICE, SUMMA, PAIDID, DIVISIONID, MODULEID, ENTRYID, FIRSTID, PROJECTSUM, "
                       "EXPENSESUM, MEMORYID, PARTNERID, SUMMACURRENCY) values (?, ?, ?, ?, ?, 0, ?, ?, 1, "
                       "?, 0, 0, ?, ?, ?, ?, ?)"),
                   {payment, l.InvoiceId, l.Description, l.AccountId, l.Quantity, l.Summa, l.PaidId,
                    l.ModuleId.isEmpty() ? QVariant() : QVariant(l.ModuleId), l.ProjectSum, l.ExpenseSum,
                    l.MemoryId, partner, l.SummaCurrency});
        if (l.AccountId != 0)
            Db().Execute(QStringLiteral("update PAYMENTDETAILS set FIRSTID = ID where ID = ?"), {id});
        return id;
    }
    int PaidItem(int partner, int invoiceId, int billId, double rate, int currency,
                 const char* docDate = "2014-05-01")
    {
        return Insert(
            QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                           "CURRENCYRATE, BILLNR, DOCDATE) values (?, ?, 100, 0, ?, ?, ?, 'X', ?)"),
            {invoiceId, billId, currency, partner, rate, QLatin1String(docDate)});
    }

    // Runs a step as the payment save runs it: in one unit of work under its write claims.
    void InPaymentUnit(const std::function<void()>& step, TDatabase* db = nullptr)
    {
        TDatabase& d = db ? *db : Db();
        TTransaction unit(d);
        d.ClaimWrites(QStringLiteral("PAYMENTS"));
        d.ClaimWrites(QStringLiteral("BATCHES"));
        step();
        unit.Commit();
    }
    TPaymentPosting Post(int payment, int kind, bool newDocument = true, TDateTime editStart = 0)
    {
        TPaymentPosting p;
        InPaymentUnit([&] {
            p = PostPayment(Db(), payment, BankPaymentPostingPlace(),
                            PostingContext(kind, newDocument, editStart));
        });
        return p;
    }
    // Every row the posting and the splits write, memory buffers included.
    QStringList PaymentSnapshot()
    {
        QStringList out;
        for (const char* table : {"PAYMENTS", "PAYMENTDETAILS", "BATCHES", "ENTRIES", "SPROJECTS",
                                  "SEXPENSES", "BATCHCODES", "USERSETTINGS", "memory.SPROJECTS",
                                  "memory.SEXPENSES", "memory.SAVEPROJECTS", "memory.SAVEEXPENSES"}) {
            const QString t = QLatin1String(table);
            for (const QString& row : TableAsText(Db(), t, QStringLiteral("ID")))
                out << t + QLatin1Char(':') + row;
        }
        return out;
    }
    // The step with the n-th write failing, n = 1, 2, … until it passes: every failure leaves the
    // snapshot as it was. Answers the number of writes the step makes.
    int EachPaymentWriteFailing(const std::function<void()>& step)
    {
        const QStringList before = PaymentSnapshot();
        for (int n = 1; n < 400; ++n) {
            TDatabase::FailNthWriteForTests(n);
            try {
                InPaymentUnit(step);
            } catch (const Exception&) {
                TDatabase::FailNthWriteForTests(0);
                EXPECT_EQ(PaymentSnapshot(), before) << "write " << n;
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            return n - 1;
        }
        ADD_FAILURE() << "the step never passed";
        return 0;
    }
    // The entries of the payment's batch: NR|account|DEBIT|CREDIT|DEBITCURRENCY|CREDITCURRENCY.
    QStringList PaymentEntries(int payment)
    {
        return RowsAsText(Db(),
                          QStringLiteral("select E.NR, E.ACCOUNTID, E.DEBIT, E.CREDIT, E.DEBITCURRENCY, "
                                         "E.CREDITCURRENCY from ENTRIES E join PAYMENTS P on (P.BATCHID = "
                                         "E.BATCHID) where P.ID = ? order by E.NR"),
                          {payment});
    }
    static QString Row(int nr, int account, const char* debit, const char* credit, const char* debitCur = "0",
                       const char* creditCur = "0")
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(nr)
            .arg(account)
            .arg(QLatin1String(debit), QLatin1String(credit), QLatin1String(debitCur),
                 QLatin1String(creditCur));
    }
    int BatchNr(int payment)
    {
        return Db()
            .ExecuteScalar(
                QStringLiteral(
                    "select B.NR from PAYMENTS P join BATCHES B on (B.ID = P.BATCHID) where P.ID = ?"),
                {payment})
            .toInt();
    }

    int bankAccount = 0, receivable2 = 0, customerPrepaid = 0, payable = 0, vendorPrepaid = 0, gain = 0,
        loss = 0;
    int bank = 0, buyer = 0, seller = 0;
    TLocalization localization;
};
