#pragma once
// A company on each engine with what the period archive's books need: two accounts, the euro and
// the dollar, customers and vendors, and helpers that write archive register rows, archived
// entries and the rows of settled documents.

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/tKilledChild.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

class ArchiveBooksTest : public ::testing::TestWithParam<TCompanyEngine> {
public:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        eur = Scalar("select ID from CURRENCIES where CODE = 'EUR'").toInt();
        usd = Scalar("select ID from CURRENCIES where CODE = 'USD'").toInt();
        cash = AddAccount(QStringLiteral("A100"));
        sales = AddAccount(QStringLiteral("A200"));
        customer = AddContact(QStringLiteral("Customer"), 0);
        vendor = AddContact(QStringLiteral("Vendor"), 1);
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }

    // The test's own connection; a killed child that reaches for it leaves (see RunKilledChild).
    TDatabase& Db()
    {
        LeaveIfChildOf(owner);
        return company->Db();
    }
    QVariant Scalar(const char* sql, const QVariantList& params = {})
    {
        return Db().ExecuteScalar(QLatin1String(sql), params);
    }
    void Exec(const char* sql, const QVariantList& params = {}) { Db().Execute(QLatin1String(sql), params); }
    int Inserted(const char* sql, const QVariantList& params = {})
    {
        Exec(sql, params);
        return int(Db().LastInsertId());
    }

    int AddAccount(const QString& code)
    {
        return Inserted(
            "insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, 0, 0, 0)",
            {code, code});
    }
    int AddContact(const QString& name, int relation)
    {
        return Inserted("insert into CONTACTS (Company, RELATIONTYPE) values (?, ?)", {name, relation});
    }
    // A financial year of its own (the company has 2014).
    void AddYear(int year)
    {
        Exec("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values (?, ?, ?, 0, 0, 0)",
             {QString::number(year), QStringLiteral("%1-01-01").arg(year),
              QStringLiteral("%1-12-31").arg(year)});
    }
    int AddArchive(const QString& start, const QString& end, int currency = 0)
    {
        return Inserted(
            "insert into ARCHIVES (PERIODSTART, PERIODEND, CURRENCYID, chkInvoices, chkBank, chkCash, "
            "chkBills, chkGL, BATCHID) values (?, ?, ?, '1', '1', '1', '1', '1', 0)",
            {start, end, currency ? currency : eur});
    }
    // An archived entry (division: an invalid QVariant stores NULL).
    void AddArchivedEntry(int archive, int account, const QVariant& division, double debit, double credit,
                          int currency = 0, double debitCurrency = -1, double creditCurrency = -1)
    {
        Exec("insert into ENTRIES_ARCHIVE (ARCHIVEID, BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, DEBIT, "
             "CREDIT, "
             "DEBITCURRENCY, CREDITCURRENCY) values (?, 900, ?, ?, ?, ?, ?, ?, ?, ?)",
             {archive, ++archivedNr, account, division, currency ? currency : eur, debit, credit,
              debitCurrency < 0 ? debit : debitCurrency, creditCurrency < 0 ? credit : creditCurrency});
    }

    // A program killed at a random point: work runs in a child process on a connection of its own,
    // killed after up to maxMicroseconds. False when the child could not be started or reaped, or
    // when it reached for the test's connection (what work needs of the books is read before).
    bool RunKilledChild(std::mt19937& random, int maxMicroseconds,
                        const std::function<void(TDatabase&)>& work)
    {
        return RunAndKillChild(
            [&] {
                TDatabase db;
                company->Connect(db);
                work(db);
            },
            random, maxMicroseconds);
    }

    // Every row of the tables as text, to compare before and after.
    QStringList Rows(const QStringList& tables)
    {
        QStringList out;
        for (const QString& table : tables)
            for (const QVariantList& row : Db().ExecuteRows(QStringLiteral("select * from %1").arg(table))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                out << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        out.sort();
        return out;
    }

    const pid_t owner = ::getpid();
    std::unique_ptr<TEngineCompany> company;
    int eur = 0;
    int usd = 0;
    int cash = 0;
    int sales = 0;
    int customer = 0;
    int vendor = 0;
    int archivedNr = 0;
};
