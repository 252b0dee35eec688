#include "maintenance/uArchiveRules.h"

#include "tests/books/maintenance/tArchiveFixture.h"

using ArchiveRulesTest = ArchiveBooksTest;

// The period New proposes: the oldest batch's month on an empty register, today without an end when
// there is no batch; after the latest archive the next month (December to January), only when a batch
// is dated on or after its first day.
TEST_P(ArchiveRulesTest, NewProposesThePeriod)
{
    const TDateTime today = EncodeDate(2014, 5, 6);
    const auto propose = [&] { return ProposeArchivePeriod(Db(), today); };
    EXPECT_EQ(propose().Start, today);
    EXPECT_EQ(propose().End, 0);

    Exec("insert into BATCHES (NR, DATE, MODULEID) values (1, '2013-11-17', 'P')");
    Exec("insert into BATCHES (NR, DATE, MODULEID) values (2, '2014-02-03', 'P')");
    EXPECT_EQ(propose().Start, EncodeDate(2013, 11, 1));
    EXPECT_EQ(propose().End, EncodeDate(2013, 11, 30));

    AddArchive(QStringLiteral("2013-12-01"), QStringLiteral("2013-12-31"));
    EXPECT_EQ(propose().Start, EncodeDate(2014, 1, 1));
    EXPECT_EQ(propose().End, EncodeDate(2014, 1, 31));

    AddArchive(QStringLiteral("2014-02-01"), QStringLiteral("2014-02-28"));
    EXPECT_EQ(propose().Start, today); // no batch on or after 1 March
    EXPECT_EQ(propose().End, 0);
    Exec("insert into BATCHES (NR, DATE, MODULEID) values (3, '2014-03-01', 'P')");
    EXPECT_EQ(propose().Start, EncodeDate(2014, 3, 1));
    EXPECT_EQ(propose().End, EncodeDate(2014, 3, 31));
}

// The month's last day, leap years included.
TEST(ArchiveRules, MonthEnd)
{
    const struct {
        TDateTime Day, End;
    } cases[] = {
        {EncodeDate(2024, 2, 15), EncodeDate(2024, 2, 29)},
        {EncodeDate(2023, 2, 15), EncodeDate(2023, 2, 28)},
        {EncodeDate(2100, 2, 1), EncodeDate(2100, 2, 28)},
        {EncodeDate(2000, 2, 1), EncodeDate(2000, 2, 29)},
        {EncodeDate(2014, 4, 30), EncodeDate(2014, 4, 30)},
        {EncodeDate(2014, 12, 31) + 0.75, EncodeDate(2014, 12, 31)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveMonthEnd(c.Day), c.End) << c.Day;
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveRulesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
