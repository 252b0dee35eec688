/*
 * Checks the project, cost centre and account reports against figures reached another way. The
 * fixture posts a set of shares; the tests add up the raw share tables by group and compare the
 * sums with the totals of the Compute functions, while expected text lines pin order and layout.
 * These tests run once for each company engine and mostly use one period, the company's From to
 * To. The date and choice checks of the report windows need no database, and the last test drops
 * the report indexes from a company and expects the upgrade to bring them back.
 */
#include "reports/partners/uDimensionReports.h"
#include "reports/statements/uLedgerSql.h"
#include "tests/books/reports/tPartnerReportFixture.h"
#include "tests/support/tDataFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

class DimensionReportsTest : public PartnerReportTest {
protected:
    // Shares are posted only when the base has made a company. The sale number is used later as an
    // ID in BATCHES.
    void SetUp() override
    {
        PartnerReportTest::SetUp();
        if (!company)
            return;
        company->PostShares(before, sale);
    }
    using K = TReportCompany;

    // Plain sums of the shares of a table (and its archive) by group, in [from, to].
    std::map<int, double> Plain(const char* table, TDateTime from, TDateTime to, bool archive)
    {
        std::map<int, double> out;
        QStringList tables{QLatin1String(table)};
        if (archive)
            tables << QLatin1String(table) + QStringLiteral("_ARCHIVE");
        for (const QString& t : tables)
            for (const QVariantList& r :
                 Db().ExecuteRows(QStringLiteral("select GROUPID, SUMMA, DOCDATE from %1").arg(t))) {
                // The dates are compared here instead of in the query, after LedgerDateOf has
                // turned the stored value into a TDateTime; both ends of the range count.
                const TDateTime d = LedgerDateOf(r[2]);
                if (d >= from && d <= to)
                    out[r[0].toInt()] += r[1].toDouble();
            }
        return out;
    }
    TDimensionRequest Period(int choice = 0) const { return {company->From, company->To, choice}; }
    int before = 0, sale = 0;
};

TEST_P(DimensionReportsTest, ProjectSummaryIsIncomeLessExpenseBySignRule)
{
    auto& c = *company;
    const TProjectSummary s = ComputeProjectSummary(Db(), {c.From, c.To});
    const auto plain = Plain("SPROJECTS", c.From, c.To, true);
    // Plain has a key for each group with a share in the period, even one whose shares cancel out
    // to 0, so the report must list such a group as well.
    ASSERT_EQ(s.Projects.size(), plain.size());
    double grand = 0;
    for (const TDimensionTotal& t : s.Projects) {
        EXPECT_NEAR(t.Tulu - t.Kulu, plain.at(t.GroupId), 0.001) << t.GroupId;
        grand += plain.at(t.GroupId);
    }
    EXPECT_NEAR(s.Grand.Tulu - s.Grand.Kulu, grand, 0.001);
    EXPECT_TRUE(s.GrandShown);
    // Revenue 60 is income, a cost share of -40 is expense 40 with result -40.
    QStringList alpha;
    // Code, income, expense and result of each line. The expense is shown without its sign, so the
    // -40 share reads 0:40:-40.
    for (const auto& l : s.Lines)
        if (l.GroupId == c.ProjectAlpha)
            alpha << QStringLiteral("%1:%2:%3:%4").arg(l.Code).arg(l.Tulu).arg(l.Kulu).arg(l.SummaKokku());
    EXPECT_EQ(alpha, (QStringList{"9C1:0:40:-40", "9R1:60:0:60"}));

    // Beginning balances: one line per project, first in it, each share once (the archived one too);
    // a project with balances only still gets its group.
    TProjectSummaryRequest r{c.From, c.To};
    r.IncludeBalances = true;
    const TProjectSummary b = ComputeProjectSummary(Db(), r);
    // Date 0 up to the day before From takes in what precedes the period, archive included, which
    // is what the balance lines must add up to.
    const auto early = Plain("SPROJECTS", 0, c.From - 1, true);
    std::map<int, double> balances;
    int previous = -1;
    for (const auto& l : b.Lines) {
        if (l.Balance) {
            // A balance line whose predecessor has the same project would be either a second one
            // or out of place.
            EXPECT_NE(l.GroupId, previous) << "the balance line leads its project";
            EXPECT_EQ(l.Code, QString());
            EXPECT_EQ(l.AccountName, QStringLiteral("Beginning Balance"));
            balances[l.GroupId] = l.SummaKokku();
        }
        previous = l.GroupId;
    }
    // Compared before the loop because balances[group] adds a 0 for a missing key, which would
    // hide a project left out.
    EXPECT_EQ(balances.size(), early.size());
    for (const auto& [group, sum] : early)
        EXPECT_NEAR(balances[group], sum, 0.001) << group;
    EXPECT_NEAR(balances[c.ProjectAlpha], 50, 0.001);
}

TEST_P(DimensionReportsTest, ProjectTypesAndOneProject)
{
    auto& c = *company;
    // The IDs of the projects that have at least one line, as a set, so order and repeats don't
    // matter.
    const auto groups = [&](const TProjectSummary& s) {
        std::set<int> out;
        for (const auto& l : s.Lines)
            out.insert(l.GroupId);
        return out;
    };
    struct Case {
        TProjectType Type;
        int Project;
        std::set<int> Groups;
    };
    // Beta ends on To: ended in the period, not "not ended".
    const std::vector<Case> cases = {
        {TProjectType::EndedInPeriod, 0, {c.ProjectBeta, c.ProjectGamma}},
        {TProjectType::NotEnded, 0, {c.ProjectAlpha}},
        {TProjectType::NotEnded, c.ProjectBeta, {}},
        {TProjectType::All, c.ProjectBeta, {c.ProjectBeta}},
    };
    for (const Case& k : cases) {
        TProjectSummaryRequest r{c.From, c.To, k.Project, k.Type};
        const TProjectSummary s = ComputeProjectSummary(Db(), r);
        EXPECT_EQ(groups(s), k.Groups) << int(k.Type) << " " << k.Project;
        // The grand total depends on the request, not on the result: it stays off for Beta even
        // where no line is found.
        EXPECT_EQ(s.GrandShown, k.Project == 0);
    }
    // Gamma ends on 2014-06-30: not "not ended" with To on that day, "not ended" with To the day before.
    TProjectSummaryRequest onEnd{c.From, K::Day(2014, 6, 30), 0, TProjectType::NotEnded};
    EXPECT_EQ(groups(ComputeProjectSummary(Db(), onEnd)), (std::set<int>{c.ProjectAlpha, c.ProjectBeta}));
    // A running project of a file company may carry the empty date as its end.
    if (GetParam() == TCompanyEngine::File) {
        // An empty end date must read as still running, not as an end in the past, so the result
        // stays the same.
        Db().Execute(QStringLiteral("UPDATE PROJECTS SET ENDED = ? WHERE ID = ?"),
                     {DateToIsoText(EmptyDate), c.ProjectAlpha});
        EXPECT_EQ(groups(ComputeProjectSummary(Db(), onEnd)), (std::set<int>{c.ProjectAlpha, c.ProjectBeta}));
    }
    // One day earlier Gamma's end falls after To, so Gamma joins. In a file company Alpha still
    // has the empty date from the update above.
    onEnd.To = K::Day(2014, 6, 29);
    EXPECT_EQ(groups(ComputeProjectSummary(Db(), onEnd)),
              (std::set<int>{c.ProjectAlpha, c.ProjectBeta, c.ProjectGamma}));
    EXPECT_EQ(ProjectTypeLine(TProjectType::All, true), QString());
    EXPECT_EQ(ProjectTypeLine(TProjectType::EndedInPeriod, true), QStringLiteral("Ended in period"));
    EXPECT_EQ(ProjectTypeLine(TProjectType::All, false), QStringLiteral("All projects"));
    EXPECT_EQ(ProjectTypeLine(TProjectType::NotEnded, false), QStringLiteral("Projects not ended in period"));
}

TEST_P(DimensionReportsTest, ProjectDetailHasOneLinePerShareWithItsBatch)
{
    auto& c = *company;
    const TDimensionDetail d = ComputeProjectDetail(Db(), Period());
    // Counted on the share table alone, with no join to the entry lines: a join would count a
    // share once per entry line.
    const int shares =
        Db().ExecuteScalar(
                QStringLiteral("select count(*) from SPROJECTS where DOCDATE >= ? and DOCDATE <= ?"),
                {DateToIsoText(c.From), DateToIsoText(c.To)})
            .toInt();
    EXPECT_EQ(int(d.Lines.size()), shares) << "a share carried by two entry lines is one line";
    const QString code =
        Db().ExecuteScalar(QStringLiteral("select CODE from BATCHCODES where ID = ?"), {c.BatchCode})
            .toString()
            .trimmed();
    const int saleNr =
        Db().ExecuteScalar(QStringLiteral("select NR from BATCHES where ID = ?"), {sale}).toInt();
    // Gamma's shares have no entry line to take a batch from; the sale's shares must show batch
    // code and number joined by a hyphen.
    for (const auto& l : d.Lines) {
        if (l.GroupId == c.ProjectGamma) {
            EXPECT_EQ(l.BatchInfo, QString()) << "no entry line";
        } else if (l.Description == QLatin1String("Sale")) {
            EXPECT_EQ(l.BatchInfo, QStringLiteral("%1-%2").arg(code).arg(saleNr))
                << "the lowest line's batch";
        }
    }
    const auto plain = Plain("SPROJECTS", c.From, c.To, false);
    for (const TDimensionTotal& t : d.Groups)
        EXPECT_NEAR(t.Amount, plain.at(t.GroupId), 0.001);
    const TDimensionDetail one = ComputeProjectDetail(Db(), Period(c.ProjectAlpha));
    ASSERT_EQ(one.Lines.size(), 2u);
    EXPECT_EQ(one.Lines[0].Code, QStringLiteral("9C1")) << "by account code";
    ASSERT_EQ(one.Accounts.size(), 2u);
}

TEST_P(DimensionReportsTest, CostCentresByIdWithTheirTotals)
{
    auto& c = *company;
    const TCostCentreSummary s = ComputeCostCentreSummary(Db(), Period());
    const auto plain = Plain("SEXPENSES", c.From, c.To, false);
    ASSERT_EQ(s.Centres.size(), plain.size());
    double grand = 0;
    for (const TDimensionTotal& t : s.Centres) {
        EXPECT_NEAR(t.Amount, plain.at(t.GroupId), 0.001);
        grand += t.Amount;
    }
    EXPECT_NEAR(s.Grand.Amount, grand, 0.001);
    QStringList lines;
    for (const auto& l : s.Lines)
        lines << QStringLiteral("%1:%2:%3").arg(l.ProjectName, l.Code).arg(l.TotalSum);
    // The two cost centres named Shop keep separate lines, 75 and 25. Office comes to 13 - 40 =
    // -27, and the four lines to 73.
    EXPECT_EQ(lines, (QStringList{"Office:9C1:13", "Office:9L1:-40", "Shop:9A1:75", "Shop:9A1:25"}));
    const TCostCentreSummary one = ComputeCostCentreSummary(Db(), Period(c.Shop2));
    ASSERT_EQ(one.Lines.size(), 1u);
    EXPECT_NEAR(one.Grand.Amount, 25, 0.001) << "the grand total with one cost centre chosen";

    const TDimensionDetail d = ComputeCostCentreDetail(Db(), Period(c.Office));
    int twice = 0;
    for (const auto& l : d.Lines)
        twice += l.Description == QLatin1String("Twice");
    EXPECT_EQ(twice, 2) << "two shares of one document, account and text stay two lines";
    ASSERT_EQ(d.Groups.size(), 1u);
    EXPECT_NEAR(d.Groups[0].Amount, plain.at(c.Office), 0.001);
}

TEST_P(DimensionReportsTest, AccountSharesBySideOfTheirEntryLine)
{
    auto& c = *company;
    // The last argument selects one line per share when true, or one line per account and cost
    // centre when false.
    const TAccountShares detail = ComputeAccountShares(Db(), Period(), true);
    std::map<QString, std::pair<double, double>> byText;
    for (const auto& l : detail.Lines) {
        // The ID belongs in the key since both Shops share account and name; without it 75 and 25
        // would add up to 100.
        auto& p = byText[QStringLiteral("%1:%2:%3").arg(l.AccountCode, l.ExpenseName).arg(l.GroupId)];
        p.first += l.Debit;
        p.second += l.Credit;
    }
    const auto key = [](const char* account, const char* name, int id) {
        return QStringLiteral("%1:%2:%3").arg(QLatin1String(account), QLatin1String(name)).arg(id);
    };
    EXPECT_EQ(byText[key("9A1", "Shop", c.Shop1)], std::make_pair(75.0, 0.0)) << "a debit line's share, once";
    // The cost centre summary shows this share as -40; here it is 40 on the credit side, with no
    // sign.
    EXPECT_EQ(byText[key("9L1", "Office", c.Office)], std::make_pair(0.0, 40.0));
    // A share with no entry line has no side to go to, so it adds nothing to debit or credit.
    EXPECT_EQ(byText[key("9C1", "Office", c.Office)], std::make_pair(0.0, 0.0)) << "no entry line";
    EXPECT_EQ(detail.Lines.size(), 6u);

    // Account and grand results are debit less credit of the whole account and report.
    std::map<int, double> result;
    double grand = 0;
    for (const auto& l : detail.Lines) {
        result[l.AccountId] += l.Result();
        grand += l.Result();
    }
    for (const TDimensionTotal& t : detail.Accounts)
        EXPECT_NEAR(t.Debit - t.Credit, result.at(t.AccountId), 0.001);
    EXPECT_NEAR(detail.Grand.Debit - detail.Grand.Credit, grand, 0.001);
    // That is 60, against 73 for the cost centres: the 13 on 9C1 has no side and drops out.
    EXPECT_NEAR(grand, 75 + 25 - 40, 0.001);

    // The summary: one line per account and cost centre (two of one name stay apart), the last
    // share's text.
    const TAccountShares summary = ComputeAccountShares(Db(), Period(), false);
    QStringList lines;
    for (const auto& l : summary.Lines)
        lines << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(l.AccountCode, l.ExpenseName, l.Description)
                     .arg(l.Debit)
                     .arg(l.Credit);
    // Six detail lines shrink to four. The 9C1 line keeps its place and its text although both
    // amounts are 0.
    EXPECT_EQ(lines, (QStringList{"9A1:Shop:Sale:75:0", "9A1:Shop:Sale:25:0", "9C1:Office:Twice:0:0",
                                  "9L1:Office:Cost:0:40"}));
    // Account 1 stands for all accounts; another account limits the report.
    EXPECT_EQ(ComputeAccountShares(Db(), Period(1), false).Lines.size(), summary.Lines.size());
    EXPECT_EQ(ComputeAccountShares(Db(), Period(c.Account.at(QStringLiteral("9L1"))), false).Lines.size(),
              1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, DimensionReportsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Each window's checks in its order: a case where two fail shows which comes first.
TEST(DimensionChecks, EachWindowInItsOrderWithItsBoundaries)
{
    using W = TDimensionWindow;
    using R = TDimensionRefusal;
    const TDateTime d = EncodeDate(2014, 3, 1), euro = EncodeDate(2011, 1, 1);
    // Unless a case says otherwise the country is Finland, where the euro rule doesn't apply, and
    // archived is 0, meaning no archived periods.
    const auto in = [&](TDateTime from, TDateTime to, int choice, const char* country = "FI",
                        TDateTime archived = 0) {
        return TDimensionCheckInput{from, to, choice, QLatin1String(country), euro, archived};
    };
    struct Case {
        W Window;
        TDimensionCheckInput Input;
        R Expected;
    };
    // The last day before the euro date, so e0 to euro is the shortest range that crosses it.
    const TDateTime e0 = EncodeDate(2010, 12, 31);
    // An example of the order: euro to e0 in Estonia is both reversed and across the euro date.
    // The project summary answers EuroEra and the cost centre summary Order, so swapping the two
    // checks in either window fails a case.
    const std::vector<Case> cases = {
        // Equal dates pass; the day before is refused.
        {W::CostCentreSummary, in(d, d, 0), R::None},
        {W::CostCentreSummary, in(d, d - 1, 0), R::Order},
        // The archive end itself refused, the day after accepted, never without archived periods.
        {W::ProjectSummary, in(d, d, 0, "FI", d), R::Archive},
        {W::ProjectSummary, in(d, d, 0, "FI", d - 1), R::None},
        // Estonia: a range across the euro date, either side alone passes; other countries never.
        {W::AccountSummary, in(e0, euro, 0, "EE"), R::EuroEra},
        {W::AccountSummary, in(e0 - 5, e0, 0, "EE"), R::None},
        {W::AccountSummary, in(euro, euro + 5, 0, "EE"), R::None},
        {W::AccountSummary, in(e0, euro, 0, "FI"), R::None},
        // Orders: project summary euro era before order; details choice first, account detail order
        // first; archive last everywhere.
        {W::ProjectSummary, in(euro, e0, 0, "EE"), R::EuroEra},
        {W::CostCentreSummary, in(euro, e0, 0, "EE"), R::Order},
        {W::ProjectDetail, in(d, d - 1, 0), R::Choice},
        {W::CostCentreDetail, in(d, d - 1, 0), R::Choice},
        {W::AccountDetail, in(d, d - 1, 0), R::Order},
        {W::AccountDetail, in(e0, euro, 0, "EE"), R::Choice},
        {W::ProjectDetail, in(e0, euro, 5, "EE", euro), R::EuroEra},
        {W::ProjectDetail, in(d, d, 5, "FI", d), R::Archive},
        {W::AccountSummary, in(d, d, 0), R::None},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DimensionCheck(cases[i].Window, cases[i].Input), cases[i].Expected) << "case " << i;
    EXPECT_EQ(DimensionRefusalText(W::ProjectDetail, R::Choice), QStringLiteral("Please Select project"));
    EXPECT_EQ(DimensionRefusalText(W::CostCentreDetail, R::Choice),
              QStringLiteral("Please select cost center"));
    EXPECT_EQ(DimensionRefusalText(W::AccountDetail, R::Choice), QStringLiteral("Please select account"));
}

// A company of the version before carries no report index on its share tables; the upgrade adds it.
TEST_F(DataTest, TheUpgradeAddsTheSharesIndexOfTheDimensionReports)
{
    const QStringList indexes{QStringLiteral("SPROJECTS_IDX_SPLITS_REPORT"),
                              QStringLiteral("SPROJECTS_ARCHIVE_IDX_SPLITS_REPORT"),
                              QStringLiteral("SEXPENSES_IDX_SPLITS_REPORT")};
    // SQLite ignores case in index names but not in a comparison of sqlite_master.name, hence
    // lower() on both sides.
    const auto count = [&] {
        int n = 0;
        for (const QString& name : indexes)
            n += company->Db()
                     .ExecuteScalar(
                         QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                        "lower(name) = lower(?)"),
                         {name})
                     .toInt();
        return n;
    };
    EXPECT_EQ(count(), 3) << "a new company has them";
    for (const QString& name : indexes)
        company->Db().Execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
    // Must come before OpenDatabase: the upgrade goes by the stored version, and with the latest
    // one stored there would be no step to run.
    SetStoredVersion(QStringLiteral("2014.007"));
    data->OpenDatabase();
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
    EXPECT_EQ(count(), 3);
}

} // namespace
