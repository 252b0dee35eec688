#pragma once
// A company for the report tests on either engine, with a journal the tests can sum themselves: its
// own chart (a summary account over two assets, a liability, a revenue and a cost account, the two
// profit accounts, an account whose code holds "_"), two departments, two currencies, two financial
// years and entries that every report rule tells apart (a metadata batch, a batch of a missing batch
// code, an entry in dollars). The Estonian variant lies across the euro changeover: kroon entries
// with their euro copies at rate 1 before it, euros after it.
//
// Every entry posted is kept in Posted, so a test computes its expected figure from the entries
// rather than from another statement of the program.

#include "app/uProfitFigures.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "reports/statements/uLedgerReports.h"
#include "tests/support/tServerCompany.h"

#include <QString>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct TReportEntry {
    int BatchId = 0;
    TDateTime Date = 0;
    QString Account;
    int Division = 1;
    int Currency = 0;
    double Rate = 1;
    double Debit = 0, Credit = 0;
    double DebitCurrency = 0, CreditCurrency = 0;
    QString Memo;
    int Metadata = 0;
    int BatchCode = 0;
};

class TReportCompany {
public:
    enum class TKind { Plain, Estonian };

    TReportCompany(TCompanyEngine engine, TKind kind = TKind::Plain)
        : Kind(kind), FCompany(std::make_unique<TEngineCompany>(engine, QStringLiteral("EE")))
    {
        Make();
    }

    TDatabase& Db() { return FCompany->Db(); }
    void Connect(TDatabase& db) const { FCompany->Connect(db); }

    const TKind Kind;
    TProfitRules Rules;
    // The financial years: Plain 2013 and 2014, Estonian 2010 and 2011 (the euro from 2011-01-01).
    int FirstYear = 0;
    TDateTime EuroDate = 0;
    int Eur = 0, Usd = 0, Eek = 0;
    int Department1 = 0, Department2 = 0;
    int BatchCode = 0;
    std::map<QString, int> Account; // by code
    std::map<QString, int> Type;    // by code
    std::vector<TReportEntry> Posted;

    static TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

    // One batch of entries (each entry's batch fields are taken from the first).
    int Batch(std::vector<TReportEntry> entries, int nr = 0)
    {
        const TReportEntry& first = entries.front();
        const int code = first.BatchCode ? first.BatchCode : BatchCode;
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
                           "CURRENCYID, CURRENCYRATE, ISDELETED) VALUES (?, ?, ?, ?, ?, 'P', ?, ?, 0)"),
            {code, nr ? nr : int(Posted.size()) + 1, QStringLiteral("D%1").arg(Posted.size() + 1),
             DateToIsoText(first.Date), first.Metadata, first.Currency, first.Rate});
        const int batch = int(Db().LastInsertId());
        int n = 0;
        for (TReportEntry& e : entries) {
            e.BatchId = batch;
            e.Date = first.Date;
            e.Metadata = first.Metadata;
            e.BatchCode = code;
            if (e.Currency == 0)
                e.Currency = Base(e.Date);
            if (e.DebitCurrency == 0 && e.CreditCurrency == 0) {
                e.DebitCurrency = e.Debit;
                e.CreditCurrency = e.Credit;
            }
            Db().Execute(
                QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                               "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {batch, ++n, Account.at(e.Account), e.Division, e.Currency, e.Rate, e.DebitCurrency,
                 e.CreditCurrency, e.Debit, e.Credit, e.Memo});
            Posted.push_back(e);
        }
        return batch;
    }

    // The base currency on a date.
    int Base(TDateTime date) const { return Kind == TKind::Estonian && date < EuroDate ? Eek : Eur; }

    // The sums of the posted entries a test selects, in base amounts; metadata batches never count.
    TDebitCredit Sum(const std::function<bool(const TReportEntry&)>& take) const
    {
        TDebitCredit s;
        for (const TReportEntry& e : Posted)
            if (e.Metadata == 0 && take(e)) {
                s.Debit += e.Debit;
                s.Credit += e.Credit;
            }
        return s;
    }

private:
    int Id(const QString& sql, const QVariantList& params = {})
    {
        return Db().ExecuteScalar(sql, params).toInt();
    }

    void AddAccount(const QString& code, int type, bool parent = false)
    {
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                    "VALUES (?, ?, ?, ?, 0)"),
                     {code, QStringLiteral("Account ") + code, type, parent ? 1 : 0});
        Account[code] = int(Db().LastInsertId());
        Type[code] = type;
    }

    void SetSetting(const QString& name, const QString& value)
    {
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = ?"), {name});
        Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES (?, ?)"), {name, value});
    }

    void Make()
    {
        const bool estonian = Kind == TKind::Estonian;
        FirstYear = estonian ? 2010 : 2013;
        EuroDate = Day(2011, 1, 1);
        Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
        for (int year : {FirstYear, FirstYear + 1})
            Db().Execute(
                QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, transactionid) "
                               "VALUES (?, ?, ?, 1, 0)"),
                {QString::number(year), DateToIsoText(Day(year, 1, 1)), DateToIsoText(Day(year, 12, 31))});
        Eur = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'"));
        Eek = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EEK'"));
        Usd = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'"));
        BatchCode = Id(QStringLiteral("SELECT MIN(ID) FROM BATCHCODES"));
        Db().Execute(
            QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, ISDELETED) VALUES ('D1', 'North', 0)"));
        Department1 = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, ISDELETED) VALUES ('D2', 'South', 0)"));
        Department2 = int(Db().LastInsertId());

        AddAccount(QStringLiteral("9A"), 0, true);
        AddAccount(QStringLiteral("9A1"), 0);
        AddAccount(QStringLiteral("9A2"), 0);
        AddAccount(QStringLiteral("9_"), 0, true);
        AddAccount(QStringLiteral("9_1"), 0);
        AddAccount(QStringLiteral("9L1"), 1);
        AddAccount(QStringLiteral("9P1"), 1); // current-period profit
        AddAccount(QStringLiteral("9P2"), 1); // previous-periods profit
        AddAccount(QStringLiteral("9R1"), 2);
        AddAccount(QStringLiteral("9C1"), 3);
        SetSetting(QStringLiteral("cppa"), QString::number(Account[QStringLiteral("9P1")]));
        SetSetting(QStringLiteral("pppa"), QString::number(Account[QStringLiteral("9P2")]));

        Rules.Country = estonian ? QStringLiteral("EE") : QStringLiteral("FI");
        Rules.EuroDate = EuroDate;
        Rules.BaseCurrencyCode = [estonian, this](TDateTime d) {
            return estonian && d < EuroDate ? QStringLiteral("EEK") : QStringLiteral("EUR");
        };
        estonian ? PostEstonian() : PostPlain();
    }

    TReportEntry E(const char* account, double debit, double credit, int division = 1, const char* memo = "")
    {
        TReportEntry e;
        e.Account = QLatin1String(account);
        e.Debit = debit;
        e.Credit = credit;
        e.Division = division;
        e.Memo = QLatin1String(memo);
        return e;
    }
    std::vector<TReportEntry> On(TDateTime date, std::vector<TReportEntry> entries)
    {
        entries.front().Date = date;
        return entries;
    }

    void PostPlain()
    {
        const int y = FirstYear;
        // The first year: a sale, a cost, a loan.
        Batch(On(Day(y, 3, 1),
                 {E("9A1", 1000, 0, Department1, "Sale"), E("9R1", 0, 1000, Department1, "Sale")}));
        Batch(
            On(Day(y, 6, 1), {E("9C1", 300, 0, Department2, "Rent"), E("9A2", 0, 300, Department2, "Rent")}));
        Batch(On(Day(y, 7, 1), {E("9A1", 500, 0, 1, "Loan"), E("9L1", 0, 500, 1, "Loan")}));
        // The second year: a dividend from the previous periods' profit, a sale of two lines that
        // become one, a cost in dollars, an entry on the account with "_" in its code.
        Batch(On(Day(y + 1, 1, 1), {E("9P2", 100, 0, 1, "Dividend"), E("9A1", 0, 100, 1, "Dividend")}));
        Batch(On(Day(y + 1, 2, 10),
                 {E("9A1", 150, 0, Department1, "Sale"), E("9A1", 250, 0, Department1, "Sale"),
                  E("9R1", 0, 400, Department1, "Sale")}));
        {
            TReportEntry cost = E("9C1", 120.55, 0, Department2, "Parts");
            cost.Currency = Usd;
            cost.Rate = 0.8037;
            cost.DebitCurrency = 150;
            TReportEntry paid = E("9A2", 0, 120.55, Department2, "Parts");
            paid.Currency = Usd;
            paid.Rate = 0.8037;
            paid.CreditCurrency = 150;
            Batch(On(Day(y + 1, 3, 15), {cost, paid}));
        }
        Batch(On(Day(y + 1, 5, 20),
                 {E("9A2", 80, 0, Department2, "Deposit"), E("9L1", 0, 80, Department2, "Deposit")}));
        Batch(On(Day(y + 1, 6, 30), {E("9_1", 10, 0, 1, "Petty"), E("9L1", 0, 10, 1, "Petty")}));
        // Never counted: a metadata batch.
        std::vector<TReportEntry> meta = On(Day(y + 1, 4, 1), {E("9A1", 999, 0), E("9R1", 0, 999)});
        meta.front().Metadata = 5;
        Batch(meta);
    }

    void PostEstonian()
    {
        // Kroons before the changeover with their euro copies at rate 1 (one kroon entry and one copy
        // per account), euros after it.
        const double rate = 15.6466;
        const auto kroonWithCopy = [&](TDateTime date, const char* debitAccount, const char* creditAccount,
                                       double euros) {
            const double kroons = std::round(euros * rate * 100) / 100;
            Batch(On(date, {E(debitAccount, kroons, 0), E(creditAccount, 0, kroons)}));
            TReportEntry d = E(debitAccount, euros, 0), c = E(creditAccount, 0, euros);
            d.Currency = c.Currency = Eur;
            Batch(On(date, {d, c}));
        };
        kroonWithCopy(Day(2010, 3, 1), "9A1", "9R1", 1000);
        kroonWithCopy(Day(2010, 6, 1), "9C1", "9A2", 300);
        kroonWithCopy(Day(2010, 7, 1), "9A1", "9L1", 500);
        Batch(On(Day(2011, 2, 10), {E("9A1", 400, 0), E("9R1", 0, 400)}));
        Batch(On(Day(2011, 3, 15), {E("9C1", 120, 0), E("9A2", 0, 120)}));
    }

    std::unique_ptr<TEngineCompany> FCompany;
};

// A case on both engines over the report company of a kind.
template <TReportCompany::TKind Kind>
class TReportCompanyTestOf : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TReportCompany>(GetParam(), Kind);
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    std::unique_ptr<TReportCompany> company;
};
using ReportCompanyTest = TReportCompanyTestOf<TReportCompany::TKind::Plain>;
using EstonianReportCompanyTest = TReportCompanyTestOf<TReportCompany::TKind::Estonian>;
