#pragma once
// Documents written row by row in the shape their saves store them (header, lines, open item, stock
// rows, splits, journal batch and entries, payment lines settling the open items), for the selection's
// edge cases that no save makes (an item short while the lines are full, a partner gone from the
// register, a posting dated after the month); the month the editors' own saves make is
// tArchiveSavedMonth.h. And the company held exclusively the way the program holds it.

#include "app/uServerLogin.h"
#include "maintenance/uArchiveMove.h"
#include "maintenance/uArchiveTables.h"
#include "tests/books/maintenance/tArchiveFixture.h"

#include <memory>
#include <tuple>
#include <vector>

// A document of the month as the fixture writes it.
struct TArchiveMonthDocument {
    QString Day = QStringLiteral("2014-03-10");
    double Total = 100;
    double Cash = 0;
    double Paid = -1; // the open item's PAID; -1: the cash payment
    QString Incomplete = QStringLiteral("-");
    int Currency = 0;
    QString BatchDay; // empty: the document's day
};

class ArchiveMonthTest : public ArchiveBooksTest {
public:
    void SetUp() override
    {
        ArchiveBooksTest::SetUp();
        if (IsSkipped())
            return;
        receivable = AddAccount(QStringLiteral("A300"));
        payable = AddAccount(QStringLiteral("A400"));
        expense = AddAccount(QStringLiteral("A500"));
        taxCollector = AddContact(QStringLiteral("Tax office"), 1);
        Exec("update CONTACTS set ISTAXCOLLECTOR = ? where AutoInc = ?", {true, taxCollector});
    }

    struct TLine {
        int Account;
        double Debit;
        double Credit;
    };
    // A journal batch of the module dated day, its entries numbered 1..n on division 1.
    int AddBatch(const char* module, const QString& day, const std::vector<TLine>& lines, int currency = 0)
    {
        const int c = currency ? currency : eur;
        const int id = Inserted("insert into BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, MODULEID, CURRENCYID, "
                                "CURRENCYRATE, ISDELETED, CURRENCYON) values (1, ?, ?, ?, ?, ?, 1, 0, 0)",
                                {++batchNr, QString::number(batchNr), day, QLatin1String(module), c});
        int nr = 0;
        for (const TLine& l : lines)
            Exec(
                "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBIT, "
                "CREDIT, DEBITCURRENCY, CREDITCURRENCY, MEMO) values (?, ?, ?, 1, ?, 1, ?, ?, ?, ?, 'entry')",
                {id, ++nr, l.Account, c, l.Debit, l.Credit, l.Debit, l.Credit});
        return id;
    }

    using TDocument = TArchiveMonthDocument;
    // A sales invoice of the customer with one line, its stock issue and project split, its open item
    // and its posting (receivable against sales, the cash part against cash).
    int AddInvoice(const QString& number, const TDocument& d = {})
    {
        const int c = d.Currency ? d.Currency : eur;
        std::vector<TLine> lines;
        if (d.Total != 0)
            lines = {{receivable, d.Total, 0}, {sales, 0, d.Total}};
        if (d.Cash != 0)
            lines.insert(lines.end(), {{cash, d.Cash, 0}, {receivable, 0, d.Cash}});
        const int batch = AddBatch("M", d.BatchDay.isEmpty() ? d.Day : d.BatchDay, lines, c);
        const int id =
            Inserted("insert into INVOICES (BILLNR, NR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
                     "TOTALSUM, "
                     "CASHPAYMENT, BATCHID, INVENTORYINCOMPLETE) values (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {number, d.Day, d.Day, d.Day, customer, c, d.Total, d.Cash, batch, d.Incomplete});
        const int line = Inserted("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                  "LTAXSUM, ACCOUNTID, DESCRIPTION) values (?, 2, 1, ?, ?, ?, ?, 'Goods')",
                                  {id, d.Total, d.Total, d.Total, sales});
        Exec("update INVOICEDETAILS set FIRSTID = ID where ID = ?", {line});
        Exec("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE, DOCDATE, "
             "BILLNR) values (?, 0, ?, ?, ?, ?, ?, ?, ?)",
             {id, d.Total, d.Paid < 0 ? d.Cash : d.Paid, c, customer, d.Day, d.Day, number});
        Exec("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, "
             "LSUM, "
             "LINEID) values (2, 'MA', ?, ?, 1, 4, 4, ?)",
             {id, d.Day, line});
        Exec(
            "insert into SPROJECTS (MODULEID, DOCUMENTID, DETAILID, SUMMA, PERCENT) values (0, ?, ?, ?, 100)",
            {id, line, d.Total});
        return id;
    }
    // A purchase bill of the vendor: its open item records d.Paid (or the cash part) as paid.
    int AddBill(const QString& number, const TDocument& d = {})
    {
        const int c = d.Currency ? d.Currency : eur;
        const int batch = AddBatch("O", d.Day, {{expense, d.Total, 0}, {payable, 0, d.Total}}, c);
        const int id = Inserted(
            "insert into BILLS (BILLNR, NR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, TOTALSUM, "
            "CASHPAYMENT, BATCHID, INVENTORYINCOMPLETE) values (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {number, d.Day, d.Day, d.Day, vendor, c, d.Total, d.Cash, batch, d.Incomplete});
        const int line =
            Inserted("insert into BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, LSUM, ACCOUNTID, "
                     "DESCRIPTION, MEMORYID) values (?, 1, 1, ?, ?, ?, 'Service', 0)",
                     {id, d.Total, d.Total, expense});
        Exec("update BILLDETAILS set FIRSTID = ID where ID = ?", {line});
        Exec("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE, DOCDATE, "
             "BILLNR) values (0, ?, ?, ?, ?, ?, ?, ?, ?)",
             {id, d.Total, d.Paid < 0 ? d.Cash : d.Paid, c, vendor, d.Day, d.Day, number});
        Exec(
            "insert into SEXPENSES (MODULEID, DOCUMENTID, DETAILID, SUMMA, PERCENT) values (1, ?, ?, ?, 100)",
            {id, line, d.Total});
        return id;
    }

    struct TPaymentLine {
        const char* Module; // 'I' invoice, 'B' bill, 'T' tax, "" other item
        int InvoiceId;
        int PaidId;
        double Summa;
        QString Description = QStringLiteral("line");
    };
    // A bank (or cash) payment of the partner dated day; each line raises the PAID of the item it
    // names (PAID2 for module 'T'); the posting takes the sum from the receivable into cash.
    int AddPayment(bool bank, const QString& number, const QString& day, int partner,
                   const std::vector<TPaymentLine>& lines, int currency = 0)
    {
        const int c = currency ? currency : eur;
        double sum = 0;
        for (const TPaymentLine& l : lines)
            sum += l.Summa;
        const int batch = AddBatch(bank ? "B" : "C", day, {{cash, sum, 0}, {receivable, 0, sum}}, c);
        const int id =
            Inserted("insert into PAYMENTS (BANKID, CASHID, DATE, DOCNO, PARTNERID, CURRENCYID, "
                     "CURRENCYRATE, SUMMA, BATCHID, ISDELETED) values (?, ?, ?, ?, ?, ?, 1, ?, ?, 0)",
                     {bank ? 1 : 0, bank ? 0 : 1, day, number, partner, c, sum, batch});
        for (const TPaymentLine& l : lines) {
            const int line = Inserted(
                "insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, SUMMA, PAIDID, "
                "MODULEID, PAYMENTDATE, PARTNERID, DIVISIONID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                {id, l.InvoiceId, l.Description, receivable, l.Summa, l.PaidId, QLatin1String(l.Module), day,
                 partner});
            Exec("update PAYMENTDETAILS set FIRSTID = ID where ID = ?", {line});
            if (l.PaidId != 0)
                Db().Execute(
                    QStringLiteral("update %1 set PAID = PAID + ? where ID = ?")
                        .arg(QLatin1String(QLatin1String(l.Module) == QLatin1String("T") ? "PAID2" : "PAID")),
                    {l.Summa, l.PaidId});
        }
        Exec(
            "insert into SPROJECTS (MODULEID, DOCUMENTID, DETAILID, SUMMA, PERCENT) values (?, ?, 0, ?, 100)",
            {bank ? 2 : 3, id, sum});
        return id;
    }
    int PaidOf(int invoiceId)
    {
        return Scalar("select ID from PAID where INVOICEID = ?", {invoiceId}).toInt();
    }
    int PaidOfBill(int billId) { return Scalar("select ID from PAID where BILLID = ?", {billId}).toInt(); }
    // An item of its own (a prepayment's): total and paid as given.
    int AddItem(const char* table, int partner, double total, double paid, const QString& day)
    {
        if (QLatin1String(table) == QLatin1String("PAID2"))
            return Inserted(
                "insert into PAID2 (MODULE, PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE) "
                "values ('T', 0, ?, 0, ?, ?, ?)",
                {total, eur, partner, day});
        const int id = Inserted("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                                "DEADLINE) values (0, 0, ?, 0, ?, ?, ?)",
                                {total, eur, partner, day});
        Exec("update PAID set PAID = ? where ID = ?", {paid, id});
        return id;
    }
    // A journal transaction with an obligation in PAID2 of total, paid as given.
    int AddJournal(const QString& day, double total, double paid)
    {
        const int batch = AddBatch("P", day, {{expense, total, 0}, {payable, 0, total}});
        Exec("insert into PAID2 (MODULE, PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE) values "
             "('P', ?, ?, ?, ?, ?, ?)",
             {batch, total, paid, eur, vendor, day});
        return batch;
    }

    // The company held exclusively as the program holds it: the folder's lock file, or the server's
    // company lock on the connection.
    static TArchiveRunHooks HeldHooks(TDatabase& db)
    {
        auto lock = std::make_shared<std::unique_ptr<TExclusiveLock>>();
        TArchiveRunHooks hooks;
        hooks.HoldCompany = [&db, lock] {
            if (db.IsServer())
                return TryHoldServerCompany(db, true);
            *lock = TryLockExclusive(db.Directory());
            return *lock != nullptr;
        };
        hooks.ReleaseCompany = [&db, lock] {
            if (db.IsServer())
                ReleaseServerCompany(db);
            else
                lock->reset();
        };
        return hooks;
    }

    // The live tables and the archive twins (the twins by their shared columns, without the archive's
    // own numbers), the register without its numbers, and the archive transactions by their entries:
    // equal for one state of the books whatever numbers a run drew.
    QStringList State()
    {
        QStringList out;
        for (const TArchiveTwin& twin : ArchiveTwins()) {
            const QString live = QLatin1String(twin.Live);
            const QString where = live == QLatin1String("BATCHES") ? QStringLiteral(" where MODULEID <> 'A'")
                                  : live == QLatin1String("ENTRIES")
                                      ? QStringLiteral(" where BATCHID not in (select ID from "
                                                       "BATCHES where MODULEID = 'A')")
                                      : QString();
            out << Rows(live, QStringLiteral("*"), where);
            out << Rows(QLatin1String(twin.Archive), ArchiveSharedColumns(Db(), twin).join(QLatin1Char(',')),
                        {});
        }
        out << Rows(QStringLiteral("PAID2"), QStringLiteral("*"), {});
        out << Rows(
            QStringLiteral("ARCHIVES"),
            QStringLiteral("PERIODSTART, PERIODEND, CURRENCYID, NOTES, chkInvoices, chkBank, chkCash, "
                           "chkBills, chkGL, BATCHINFO"),
            {});
        out << Rows(QStringLiteral("ENTRIES"), QStringLiteral("NR, ACCOUNTID, DIVISIONID, DEBIT, CREDIT"),
                    QStringLiteral(" where BATCHID in (select ID from BATCHES where MODULEID = 'A')"));
        return out;
    }
    QStringList Rows(const QString& table, const QString& columns, const QString& where)
    {
        QStringList out;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("select %1 from %2%3").arg(columns, table, where))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }
    using ArchiveBooksTest::Rows;

    TArchiveDefinition March(int currency = 0)
    {
        TArchiveDefinition d;
        d.PeriodStart = EncodeDate(2014, 3, 1);
        d.CurrencyId = currency ? currency : eur;
        d.Notes = QStringLiteral("March");
        return d;
    }

    int receivable = 0;
    int payable = 0;
    int expense = 0;
    int taxCollector = 0;
    int batchNr = 0;
};
