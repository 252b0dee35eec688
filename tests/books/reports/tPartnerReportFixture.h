#pragma once
// The report company grown for the sales, purchase, project and cost-centre reports: partners in
// groups (two customers and two vendors of one name), items in groups (two of one name, a service),
// invoices and bills in two currencies with their PAID rows and lines as their saves write them,
// and journal transactions whose lines are split over projects and cost centres by the journal's
// save with the split writer, beside archived project shares as fixture rows.
//
// Every document and share is kept, so a test computes its expected figure by plain sums.

#include "ledger/uAllocation.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "tests/support/tReportFixture.h"

#include <gtest/gtest.h>

struct TTradeLine {
    int Item = 0; // an ARTICLES id, or an id no item has
    double Quantity = 0, Price = 0, Sum = 0;
    int Division = 1;
    double Profit = 0;
};
struct TTradePaid {
    double Total = 0, Round = 0, Tax = 0;
};
struct TTradeDoc {
    bool Sales = true;
    int Id = 0;
    QString Nr;
    TDateTime Date = 0;
    int Partner = 0, Currency = 0, Division = 1;
    std::vector<TTradePaid> Paid;
    std::vector<TTradeLine> Lines;
    double Profit = 0;
};

class TPartnerReportCompany : public TReportCompany {
public:
    explicit TPartnerReportCompany(TCompanyEngine engine) : TReportCompany(engine) { MakeTrade(); }

    static constexpr int Year = 2014;
    TDateTime From = Day(Year, 1, 1), To = Day(Year, 12, 31);

    int CustomerGroup1 = 0, CustomerGroup2 = 0, ItemGroup1 = 0, ItemGroup2 = 0;
    int Alpha1 = 0, Alpha2 = 0, Beta = 0, NoGroup = 0; // customers; Alpha1 and Alpha2 share a name
    int VendorA = 0, VendorB = 0;                      // vendors of one name
    int Widget1 = 0, Widget2 = 0, Service = 0;         // Widget1 and Widget2 share a name
    int MissingCurrency = 0;
    std::vector<TTradeDoc> Docs;

    int Doc(TTradeDoc d)
    {
        const QString table = d.Sales ? QStringLiteral("INVOICES") : QStringLiteral("BILLS");
        const QString lines = d.Sales ? QStringLiteral("INVOICEDETAILS") : QStringLiteral("BILLDETAILS");
        const QString key = d.Sales ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID");
        double total = 0, tax = 0, round = 0;
        for (const TTradePaid& p : d.Paid) {
            total += p.Total;
            tax += p.Tax;
            round += p.Round;
        }
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (BILLNR, DOCDATE, TRANSDATE, PARTNERID, DIVISIONID, CURRENCYID, "
                           "CURRENCYRATE, ROUND, TOTALSUM, TAXSUM, ROUNDSUM, SALESPROFIT) "
                           "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)")
                .arg(table),
            {d.Nr, DateToIsoText(d.Date), DateToIsoText(d.Date), d.Partner, d.Division, d.Currency, round,
             total, tax, round, d.Sales ? QVariant(d.Profit) : QVariant()});
        d.Id = int(Db().LastInsertId());
        for (const TTradePaid& p : d.Paid)
            Db().Execute(
                QStringLiteral("INSERT INTO PAID (%1, TOTALSUM, ROUNDSUM, TAXSUM, CURRENCYID, PARTNERID, "
                               "BILLNR, DOCDATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(key),
                {d.Id, p.Total, p.Round, p.Tax, d.Currency, d.Partner, d.Nr, DateToIsoText(d.Date)});
        for (const TTradeLine& l : d.Lines) {
            if (d.Sales)
                Db().Execute(
                    QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                   "DIVISIONID, DSALESPROFIT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {d.Id, l.Item, l.Quantity, l.Price, l.Sum, l.Division, l.Profit});
            else
                Db().Execute(
                    QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                   "DIVISIONID) VALUES (?, ?, ?, ?, ?, ?)"),
                    {d.Id, l.Item, l.Quantity, l.Price, l.Sum, l.Division});
        }
        Docs.push_back(d);
        return d.Id;
    }
    QString CurrencyCode(int id) const
    {
        return id == Eur ? QStringLiteral("EUR") : id == Usd ? QStringLiteral("USD") : QString();
    }

    // ---- Splits ----

    int ProjectAlpha = 0, ProjectBeta = 0, ProjectGamma = 0; // Beta ends on To, Gamma before it
    int Shop1 = 0, Shop2 = 0, Office = 0;                    // Shop1 and Shop2 share a name
    int SplitsCode = 0;

    // A journal transaction of two lines (debit account, credit account, amount) saved with its
    // splits: the project percents laid on the line named by projectOnCredit, the cost-centre ones on
    // the other line. Answers the batch id.
    int SplitJournal(TDateTime date, const char* debitAccount, const char* creditAccount, double amount,
                     bool projectOnCredit, const std::vector<std::pair<int, double>>& projects,
                     const std::vector<std::pair<int, double>>& centres, const char* memo)
    {
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(table)));
        TJournalHeader h;
        h.BatchCodeId = SplitsCode;
        h.Date = date;
        h.CurrencyId = Eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        h.Document = QStringLiteral("J-%1").arg(++FJournals);
        std::vector<TJournalLine> lines = {JournalLine(debitAccount, amount, 0, memo),
                                           JournalLine(creditAccount, 0, amount, memo)};
        const int projectLine = projectOnCredit ? 1 : 0;
        if (!projects.empty())
            lines[projectLine].ProjectSum = Split(true, lines[projectLine], projectLine + 1, date, projects);
        if (!centres.empty())
            lines[1 - projectLine].ExpenseSum =
                Split(false, lines[1 - projectLine], 2 - projectLine, date, centres);
        TJournalSaveContext context;
        context.User = QStringLiteral("anna");
        context.EuroDate = EuroDate;
        const TJournalSaveResult r =
            SaveJournal(Db(), h, lines, context, JournalSplitWriter(Db(), {lines, {1, 2}, {}}));
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
        return h.Id;
    }

    // The shares of the dimension reports: journal transactions split by their save, archived
    // shares, shares without an entry line, and entry lines carried again by a later batch.
    void PostShares(int& before, int& sale)
    {
        auto& c = *this;
        const int y = TPartnerReportCompany::Year;
        // Before the period: Alpha and Gamma get beginning balances, Beta an archived one.
        before =
            c.SplitJournal(Day(y - 1, 12, 1), "9A1", "9R1", 50, true, {{c.ProjectAlpha, 100}}, {}, "Early");
        c.SplitJournal(Day(y - 1, 11, 1), "9A1", "9R1", 30, true, {{c.ProjectGamma, 100}}, {}, "Earlier");
        c.Share("SPROJECTS_ARCHIVE", c.ProjectBeta, "9R1", 30, Day(y - 1, 6, 1), 0);
        // In the period: a sale split 60/40 over Alpha and Beta, its bank line over two cost centres of
        // one name; a cost on Alpha, its liability line on Office.
        sale =
            c.SplitJournal(Day(y, 2, 1), "9A1", "9R1", 100, true, {{c.ProjectAlpha, 60}, {c.ProjectBeta, 40}},
                           {{c.Shop1, 75}, {c.Shop2, 25}}, "Sale");
        c.SplitJournal(Day(y, 3, 1), "9C1", "9L1", 40, false, {{c.ProjectAlpha, 100}}, {{c.Office, 100}},
                       "Cost");
        // Shares without an entry line; two shares of one document, account and text.
        c.Share("SPROJECTS", c.ProjectGamma, "9R1", 5, Day(y, 5, 1), 999999);
        c.Share("SEXPENSES", c.Office, "9C1", 7, Day(y, 5, 1), 999999);
        c.Share("SEXPENSES", c.Office, "9C1", 3, Day(y, 5, 2), 999998, "F-2", "Twice");
        c.Share("SEXPENSES", c.Office, "9C1", 3, Day(y, 5, 2), 999998, "F-2", "Twice");
        // The entry lines of two transactions carried again by a later batch: a share still counts
        // once and takes the lowest line.
        for (int batch : {before, sale}) {
            Db().Execute(
                QStringLiteral(
                    "INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
                    "CURRENCYID, CURRENCYRATE, ISDELETED) VALUES (?, ?, 'COPY', ?, 0, 'P', ?, 1, 0)"),
                {c.BatchCode, 900 + batch, DateToIsoText(Day(y, 2, 1)), c.Eur});
            const int copy = int(Db().LastInsertId());
            Db().Execute(
                QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                               "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, FIRSTID, "
                               "INVOICE_INVENTORY) SELECT ?, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                               "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, FIRSTID, 0 "
                               "FROM ENTRIES WHERE BATCHID = ?"),
                {copy, batch});
        }
    }

    // A share as a fixture row (archived shares, shares without an entry line).
    void Share(const char* table, int group, const char* account, double summa, TDateTime date, int entryId,
               const char* docNo = "F-1", const char* description = "Fixture")
    {
        const bool archive = QLatin1String(table).endsWith(QLatin1String("ARCHIVE"));
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (%2GROUPID, ACCOUNTID, SUMMA, DOCDATE, DOCNO, DESCRIPTION, "
                           "CUSTOMERVENDOR, ENTRYID, MODULEID, DETAILID) VALUES (%3?, ?, ?, ?, ?, ?, '', ?, "
                           "4, ?)")
                .arg(QLatin1String(table), archive ? QStringLiteral("ARCHIVEID, ID, ") : QString(),
                     archive ? QStringLiteral("1, ?, ") : QString()),
            archive ? QVariantList{++FArchived, group, Account.at(QLatin1String(account)), summa,
                                   DateToIsoText(date), QLatin1String(docNo), QLatin1String(description),
                                   entryId, entryId}
                    : QVariantList{group, Account.at(QLatin1String(account)), summa, DateToIsoText(date),
                                   QLatin1String(docNo), QLatin1String(description), entryId, entryId});
    }

private:
    int Insert(const QString& sql, const QVariantList& params)
    {
        Db().Execute(sql, params);
        return int(Db().LastInsertId());
    }
    int Group(const char* code, int type)
    {
        return Insert(QStringLiteral("INSERT INTO GROUPS (CODE, INFO, TYPEID) VALUES (?, ?, ?)"),
                      {QLatin1String(code), QLatin1String(code), type});
    }
    int Contact(const char* no, const char* name, int group)
    {
        return Insert(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, GROUPID) VALUES (?, ?, ?)"),
                      {QLatin1String(no), QLatin1String(name), group ? QVariant(group) : QVariant()});
    }
    int Item(const char* code, const char* name, int type, int group)
    {
        return Insert(
            QStringLiteral(
                "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, GROUPID) VALUES (?, ?, 'pcs', ?, ?)"),
            {QLatin1String(code), QLatin1String(name), type, group});
    }
    int Register(const char* table, const char* code, const char* name, const QVariant& ended = {})
    {
        return Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME, ENDED, ISACTIVE) VALUES (?, ?, ?, ?)")
                          .arg(QLatin1String(table)),
                      {QLatin1String(code), QLatin1String(name), ended, true});
    }
    TJournalLine JournalLine(const char* account, double debit, double credit, const char* memo)
    {
        TJournalLine l;
        l.AccountId = Account.at(QLatin1String(account));
        l.DebitCurrency = debit;
        l.CreditCurrency = credit;
        l.Memo = QLatin1String(memo);
        return l;
    }
    // The split dialog's work on a line: prepare, type the percents, commit.
    double Split(bool projectMode, const TJournalLine& line, int memoryId, TDateTime date,
                 const std::vector<std::pair<int, double>>& percents)
    {
        TJournalSaveContext context;
        context.EuroDate = EuroDate;
        const TAllocationRequest r = JournalSplitRequest(
            projectMode, line, JournalSplitAmount(line, context, projectMode), memoryId, date);
        std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
        for (TAllocationRow& row : rows) {
            double typed = 0;
            for (const auto& [group, percent] : percents)
                if (row.GroupId == group)
                    typed = percent;
            RecalcAllocationRow(row, TAllocationColumn::Percent, typed, r.Line());
        }
        UpdateWorkingRows(Db(), projectMode, rows);
        CommitAllocation(Db(), projectMode, SplitModule::Journal, memoryId);
        return AllocationTotals(rows).Amount;
    }

    void MakeTrade()
    {
        CustomerGroup1 = Group("CG1", 1);
        CustomerGroup2 = Group("CG2", 1);
        ItemGroup1 = Group("IG1", 2);
        ItemGroup2 = Group("IG2", 2);
        Alpha1 = Contact("C01", "Alpha Ltd", CustomerGroup1);
        Alpha2 = Contact("C02", "Alpha Ltd", CustomerGroup2);
        Beta = Contact("C03", "Beta Ltd", CustomerGroup1);
        NoGroup = Contact("C04", "Gamma Ltd", 0);
        VendorA = Contact("V01", "Supplier", CustomerGroup1);
        VendorB = Contact("V02", "Supplier", CustomerGroup2);
        Widget1 = Item("W1", "Widget", 1, ItemGroup1);
        Widget2 = Item("W2", "Widget", 1, ItemGroup2);
        Service = Item("S1", "Service", 2, ItemGroup1);
        MissingCurrency = 9999;
        const int noItem = 99999;
        const int d1 = Department1, d2 = Department2;

        // Sales. Alpha1: an invoice paid in two PAID rows (its margin counts once), one with three
        // lines of Widget1; Alpha2 (same name) in dollars; Beta with a service and a line without an
        // item; an invoice without PAID rows; one before the period; one in a missing currency.
        Doc({true,
             0,
             QStringLiteral("INV-2015-000123"),
             Day(Year, 2, 1),
             Alpha1,
             Eur,
             d1,
             {{100, 0.01, 20}, {50, 0, 10}},
             {{Widget1, 2, 30, 60, d1, 12}, {Service, 1, 60, 60, d2, 5}},
             17});
        Doc({true,
             0,
             QStringLiteral("INV-0000011"),
             Day(Year, 2, 5),
             Alpha1,
             Eur,
             d2,
             {{72, 0, 12}},
             {{Widget1, 1, 20, 20, d2, 4}, {Widget1, 1, 20, 20, d2, 4}, {Widget1, 1, 20, 20, d2, 4}},
             12});
        Doc({true,
             0,
             QStringLiteral("USD-1"),
             Day(Year, 3, 1),
             Alpha2,
             Usd,
             d1,
             {{240, 0, 40}},
             {{Widget2, 4, 50, 200, d1, 30}},
             30});
        Doc({true,
             0,
             QStringLiteral("INV-3"),
             Day(Year, 4, 1),
             Beta,
             Eur,
             d1,
             {{36, 0, 6}},
             {{Service, 3, 10, 30, d1, 9}, {noItem, 1, 0, 0, d1, 0}},
             9});
        Doc({true,
             0,
             QStringLiteral("INV-4"),
             Day(Year, 5, 1),
             NoGroup,
             Eur,
             d1,
             {},
             {{Widget2, 1, 15, 15, d1, 3}, {Widget2, -1, 15, -15, d1, -3}},
             0});
        Doc({true,
             0,
             QStringLiteral("INV-5"),
             To,
             Beta,
             Usd,
             d2,
             {{12, 0, 2}},
             {{noItem, 2, 5, 10, d2, 0}},
             0});
        Doc({true,
             0,
             QStringLiteral("INV-6"),
             Day(Year, 9, 1),
             Alpha2,
             Eur,
             d1,
             {{10, 0, 0}},
             {{Service, 1, 10, 10, d1, 2}},
             2});
        Doc({true,
             0,
             QStringLiteral("OLD-1"),
             Day(Year - 1, 12, 31),
             Beta,
             Eur,
             d1,
             {{999, 0, 0}},
             {{Widget1, 1, 999, 999, d1, 1}},
             1});
        Doc({true,
             0,
             QStringLiteral("NOCUR-1"),
             Day(Year, 6, 1),
             Beta,
             MissingCurrency,
             d1,
             {{55, 0, 5}},
             {{Widget1, 1, 50, 50, d1, 1}},
             1});
        // Purchases: vendors of one name, two items of one name, a line without an item, a bill in a
        // missing currency.
        Doc({false,
             0,
             QStringLiteral("B-1"),
             Day(Year, 1, 10),
             VendorA,
             Eur,
             d1,
             {{120, 0, 20}},
             {{Widget1, 10, 5, 50, d1}, {Widget2, 10, 5, 50, d1}, {noItem, 1, 0, 0, d1}},
             0});
        Doc({false,
             0,
             QStringLiteral("B-2"),
             Day(Year, 7, 10),
             VendorB,
             Usd,
             d2,
             {{60, 0.02, 10}},
             {{Service, 2, 25, 50, d2}},
             0});
        Doc({false,
             0,
             QStringLiteral("B-3"),
             Day(Year, 8, 10),
             VendorB,
             MissingCurrency,
             d2,
             {{24, 0, 4}},
             {{Widget1, 1, 20, 20, d2}},
             0});

        // Projects and cost centres.
        ProjectAlpha = Register("PROJECTS", "PA", "Alpha");
        ProjectBeta = Register("PROJECTS", "PB", "Beta", DateToIsoText(To));
        ProjectGamma = Register("PROJECTS", "PG", "Gamma", DateToIsoText(Day(Year, 6, 30)));
        Shop1 = Register("EXPENSES", "S1", "Shop");
        Shop2 = Register("EXPENSES", "S2", "Shop");
        Office = Register("EXPENSES", "OF", "Office");
        SplitsCode = BatchCode;
    }

    int FJournals = 0;
    int FArchived = 0;
};

class PartnerReportTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TPartnerReportCompany>(GetParam());
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    std::unique_ptr<TPartnerReportCompany> company;
};
