/*
 * Builds a small set of books by plain SQL and gives tests the means to add to it and read it
 * back. SetUp stores the ids of the seeded accounts, contacts and bank in fields, and the helpers
 * bind those fields, so nothing can be inserted through them before SetUp has run. Document
 * answers an open item's id, which Order takes to reserve amounts on it. Entry writes a worklist
 * row whose id goes to Match, and Rows and Books turn the outcome into text that can be compared
 * as a whole.
 */
#pragma once
// A company on either engine with what matching and approving statement entries need: an own bank
// account, customers and vendors with their accounts, a tax collector, the import settings, open
// invoices, bills and obligations, payment orders, and worklist entries written as the import stores
// them (amount unsigned, the side in CDTDBTIND).

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/uStatementEntry.h"
#include "bankfiles/uStatementMatch.h"
#include "payments/uBankPayment.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/tServerCompany.h"

#include <QMetaType>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class StatementFixture : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A fatal failure or skip in the base only leaves the base's own function, so it has to be
        // asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The currencies are read, not inserted: the company must already hold them.
        eur = Int("select ID from CURRENCIES where CODE = 'EUR'");
        usd = Int("select ID from CURRENCIES where CODE = 'USD'");
        // The period spans the dates the helpers write by default: documents on 2014-04-01, orders
        // on 2014-05-05, entries on 2014-05-10.
        Db().Execute(
            QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                           "('2014', '2014-01-01', '2014-12-31', 1, 0, 0)"));
        // The accounts come before the contacts, because Contact binds receivable, payable and the
        // two prepaid ids and would store 0 if they were still unset.
        bankAccount = Account("1020");
        receivable = Account("1210");
        payable = Account("2110");
        customerPrepaid = Account("2310");
        vendorPrepaid = Account("1510");
        feeAccount = Account("8610");
        interestAccount = Account("8510");
        taxDebt = Account("2410");
        taxPrepaid = Account("1610");
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID, ACCOUNTID) values "
                           "('Home bank', 'EE382200221020145685', ?, ?)"),
            {eur, bankAccount});
        bank = int(Db().LastInsertId());
        // The second argument is the relation, 0 for a customer and 1 for a vendor. Gamma and
        // GAMMA OY differ only in case and legal form, so a payer called "OY Gamma" fits both and
        // must get neither.
        alfa = Contact("OÜ Alfa", 0);
        beta = Contact("Beta AS", 0);
        gamma = Contact("Gamma", 0);
        gammaOy = Contact("GAMMA OY", 0);
        delta = Contact("Delta", 0);
        epsilon = Contact("Epsilon", 0);
        seller = Contact("Seller", 1);
        omega = Contact("Omega", 1);
        bankVendor = Contact("Home bank fees", 1);
        bankCustomer = Contact("Home bank interest", 0);
        // The collector has its own debt and prepayment accounts in place of payable and
        // vendorPrepaid, and is the one seeded contact with a reference number of its own.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, VACCOUNTID, "
                           "VPPACCOUNTID, REFERENCENR) values ('Tax Board', 1, 1, ?, ?, 'RF-TAX')"),
            {taxDebt, taxPrepaid});
        collector = int(Db().LastInsertId());
        // Settings are kept as text, so the ids are converted. A fee line is expected on the first
        // account (8610) and an interest line on the second (8510).
        SetUserSetting(Db(), QStringLiteral("default-accounts-15"), QString::number(feeAccount));
        SetUserSetting(Db(), QStringLiteral("default-accounts-16"), QString::number(interestAccount));
        SetUserSetting(Db(), QStringLiteral("bankimport-vendor"), QString::number(bankVendor));
        SetUserSetting(Db(), QStringLiteral("bankimport-customer"), QString::number(bankCustomer));
        SetUserSetting(Db(), QStringLiteral("bankimport-division"), QStringLiteral("1"));
        // Context hands out a bare pointer to this object, so the fixture owns it for as long as
        // the test runs.
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }
    void TearDown() override
    {
        // SetUp may have ended early without a company. The drops come before the base TearDown,
        // while the database can still be reached, and "if exists" covers tests that did not make
        // these tables.
        if (company)
            for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        EngineCompanyTest::TearDown();
    }

    int Int(const char* sql, const QVariantList& values = {})
    {
        // A null converts to 0, so a result of 0 does not tell a stored zero from a missing value.
        return Db().ExecuteScalar(QLatin1String(sql), values).toInt();
    }
    double Double(const char* sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(QLatin1String(sql), values).toDouble();
    }
    int Account(const char* code)
    {
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "(?, ?, 0, 0, 0)"),
                     {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    int Contact(const char* name, int relation)
    {
        // Customers and vendors alike get all four accounts. The name is read as UTF-8, since
        // Latin-1 would turn the Ü of "OÜ Alfa" into two characters.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, CACCOUNTID, "
                           "VACCOUNTID, CPPACCOUNTID, VPPACCOUNTID) values (?, ?, 0, ?, ?, ?, ?)"),
            {QString::fromUtf8(name), relation, receivable, payable, customerPrepaid, vendorPrepaid});
        return int(Db().LastInsertId());
    }
    // An invoice (customer) or a bill (vendor) with its open item; answers the open item's id.
    int Document(int partner, const char* nr, const char* reference, double total, const char* deadline,
                 double paid = 0)
    {
        // The partner's relation picks the kind of document: seller (1) gets a row in BILLS, alfa
        // (0) one in INVOICES.
        const bool bill = Int("select RelationType from CONTACTS where AutoInc = ?", {partner}) == 1;
        Db().Execute(
            QStringLiteral("insert into %1 (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE, REFERENCENR) "
                           "values (?, ?, 1, '2014-04-01', ?)")
                .arg(bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES")),
            {partner, eur, QLatin1String(reference)});
        // Read before the next insert, which would replace it with the id of the PAID row.
        const int document = int(Db().LastInsertId());
        // One of INVOICEID and BILLID holds the document and the other 0, not null, which is what
        // lets DocumentOf add them.
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) values (?, ?, ?, ?, ?, ?, 1, ?, ?, "
                           "'2014-04-01')"),
            {QLatin1String(deadline), bill ? 0 : document, bill ? document : 0, total, paid, eur, partner,
             QLatin1String(nr)});
        return int(Db().LastInsertId());
    }
    // For a bill with id 7 this is 0 + 7; a null on either side would make the whole sum null.
    int DocumentOf(int paidId) { return Int("select INVOICEID + BILLID from PAID where ID = ?", {paidId}); }
    // A payment order numbered docNo with the reference, its lines reserving their amounts.
    int Order(int partner, int docNo, const char* reference, const std::vector<std::pair<int, double>>& lines)
    {
        // The order's own sum is always that of its lines: 30, 30 and 45 give 105.
        double total = 0;
        for (const auto& l : lines)
            total += l.second;
        Db().Execute(
            QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                           "SUMMA, DOPAY, SENT, DOCNO, REFERENCENR, CUSTOMERVENDOR) values (?, "
                           "'2014-05-05', ?, ?, 1, ?, '-', 1, ?, ?, 1)"),
            {bank, partner, eur, total, docNo, QLatin1String(reference)});
        const int order = int(Db().LastInsertId());
        for (const auto& [paid, summa] : lines) {
            // The document's id goes into INVOICEID although the line is marked 'B', so the items
            // passed in should belong to bills.
            Db().Execute(
                QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, SUMMA, "
                               "MODULEID, ACCOUNTID, DESCRIPTION) values (?, ?, ?, ?, 'B', 0, 'Bill')"),
                {order, paid, DocumentOf(paid), summa});
            // Reserving raises PAID at once: a bill of 30 with an order line of 30 has nothing
            // left open, though the order can still lead to it.
            Db().Execute(QStringLiteral("update PAID set PAID = PAID + ? where ID = ?"), {summa, paid});
        }
        return order;
    }
    // An entry as the import stores it.
    struct TRawEntry {
        // Tests name only the fields that matter to them, and designated initialisers must follow
        // this order. The pointers are borrowed, so a text built at run time has to outlive the
        // call to Entry.
        const char* Side = "CRDT";
        double Amount = 0;
        const char* Name = "";
        const char* Reference = "";
        const char* Description = "";
        const char* Document = "";
        const char* Currency = "EUR";
        const char* PrtryCode = "MK";
        const char* BankRef = "";
        const char* Date = "2014-05-10";
    };
    int Entry(const TRawEntry& e)
    {
        // Name is the other party: the creditor when money goes out, the debtor when it comes in.
        // The opposite column gets a null string.
        const bool out = QLatin1String(e.Side) == QLatin1String("DBIT");
        Db().Execute(
            QStringLiteral("insert into BIMPORT (ACCSERVICERREF, DBTRNAME, CDTRNAME, CDTDBTIND, AMOUNT, "
                           "CURRENCY, BOOKINGDATE, VALUEDATE, DOCUMENT, REFERENCENR, DESCRIPTION, "
                           "TRXPRTRYCODE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QLatin1String(e.BankRef), out ? QString() : QString::fromUtf8(e.Name),
             out ? QString::fromUtf8(e.Name) : QString(), QLatin1String(e.Side), e.Amount,
             QLatin1String(e.Currency), QLatin1String(e.Date), QLatin1String(e.Date),
             QLatin1String(e.Document), QLatin1String(e.Reference), QString::fromUtf8(e.Description),
             QLatin1String(e.PrtryCode)});
        return int(Db().LastInsertId());
    }
    // Matches an entry as the import does for a company in euros (also the import's match hook).
    static bool MatchInEuros(TDatabase& db, int entryId)
    {
        // A fresh context without Books for each call, so entries share nothing they read. The
        // method is static so that it can serve as the import's hook without a fixture object.
        TStatementMatchContext c;
        c.BaseCurrencyCode = QStringLiteral("EUR");
        return MatchStatementEntry(db, entryId, c);
    }
    bool Match(int entryId) { return MatchInEuros(Db(), entryId); }
    // An entry stored and matched: answers its id.
    int Matched(const TRawEntry& e)
    {
        const int id = Entry(e);
        // These checks do not stop the test; the id is answered even when the entry was not
        // matched.
        EXPECT_TRUE(Match(id));
        EXPECT_EQ(Int("select MATCHVALUE from BIMPORT where ID = ?", {id}), 1);
        return id;
    }
    TPaymentSaveContext Context()
    {
        TPaymentSaveContext c;
        c.User = QStringLiteral("anna");
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        c.BaseCurrencyId = eur;
        c.Localization = localization.get();
        return c;
    }
    // The rows of the queries as text, amounts to two decimals and texts trimmed.
    QStringList Rows(const char* sql, const QVariantList& values = {}) { return Rows(Db(), sql, values); }
    static QStringList Rows(TDatabase& db, const char* sql, const QVariantList& values = {})
    {
        QStringList out;
        for (const QVariantList& r : db.ExecuteRows(QLatin1String(sql), values)) {
            QStringList cells;
            // Only values that arrive as doubles get two decimals: 2.5 becomes "2.50", while an
            // integer 2 stays "2". Queries therefore write 0.0 as the default of an amount.
            for (const QVariant& v : r)
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                          : v.toString().trimmed());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Everything an approval may change, as text.
    QStringList Books(TDatabase& db)
    {
        QStringList out;
        // Sorting by ID makes two snapshots comparable line by line. Tables that are only counted
        // show added or removed rows, not a changed value within a row.
        for (const char* sql :
             {"select ID, MATCHVALUE, PARTNERID from BIMPORT order by ID",
              "select BIMPORTID, MODULEID, AMOUNT, PAIDID from BIMPORTDETAILS order by ID",
              "select COUNT(*) from BIMPORTPROJECTS",
              "select ID, SUMMA, BANKIMPORTREF from PAYMENTS order by ID",
              "select PAYMENTID, SUMMA, PAIDID from PAYMENTDETAILS order by ID",
              "select ID, PAID from PAID order by ID", "select ID, PAID from PAID2 order by ID",
              "select ID from BPAYMENTS order by ID", "select COUNT(*) from BPAYMENTDETAILS",
              "select COUNT(*) from BATCHES", "select COUNT(*) from ENTRIES",
              "select COUNT(*) from SPROJECTS", "select COUNT(*) from SEXPENSES"})
            out << Rows(db, sql);
        return out;
    }
    QStringList Books() { return Books(Db()); }

    int eur = 0, usd = 0, bank = 0;
    int bankAccount = 0, receivable = 0, payable = 0, customerPrepaid = 0, vendorPrepaid = 0, feeAccount = 0,
        interestAccount = 0, taxDebt = 0, taxPrepaid = 0;
    int alfa = 0, beta = 0, gamma = 0, gammaOy = 0, delta = 0, epsilon = 0, seller = 0, omega = 0,
        bankVendor = 0, bankCustomer = 0, collector = 0;
    std::unique_ptr<TLocalization> localization;
};
