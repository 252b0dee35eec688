// Usage statistics: the counting month, the counts of a company and the one request that carries
// them, percent-encoded, to an HTTPS server on 127.0.0.1.

#include "app/uUsageStats.h"
#include "tests/support/tDataFixture.h"
#include "tests/platform/net/tNetServers.h"

#include <QUrl>

namespace {

TEST(StatsRules, CountingMonthIsTheWholeMonthTwoMonthsBack)
{
    struct Case {
        TDateTime Today;
        // The cases cover a last day with no match in the target month (31 May gives 1 to 31
        // March), the step back over New Year (1 January 2014 gives November 2013) and a leap year
        // (30 April 2016 ends on 29 February).
        TDateTime First, Last;
    } cases[] = {{EncodeDate(2014, 5, 31), EncodeDate(2014, 3, 1), EncodeDate(2014, 3, 31)},
                 {EncodeDate(2014, 1, 1), EncodeDate(2013, 11, 1), EncodeDate(2013, 11, 30)},
                 {EncodeDate(2014, 2, 10), EncodeDate(2013, 12, 1), EncodeDate(2013, 12, 31)},
                 {EncodeDate(2016, 4, 30), EncodeDate(2016, 2, 1), EncodeDate(2016, 2, 29)}};
    for (const Case& c : cases) {
        // Zeroed in each round, so a result left over from the case before can't pass.
        TDateTime first = 0, last = 0;
        CountingMonth(c.Today, first, last);
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(last, c.Last);
    }
}

TEST(StatsRules, RequestCarriesEveryValueEncodedInItsOrder)
{
    TStats s;
    s.Address = QStringLiteral("https://stats.test/s");
    // An ampersand and a space, which would break the query if sent raw: a&b c has to come out as
    // a%26b%20c.
    s.UniqueId = QStringLiteral("a&b c");
    s.Country = QStringLiteral("EE");
    s.Language = QStringLiteral("EN");
    s.ProgramVersion = QStringLiteral("2014.088");
    s.Items2 = 5;
    s.Contracts = 9;
    // Compares the whole address, so the order, the gaps in the numbering (there is no p4, p17,
    // p26 or p27) and the zeros for values not set are all fixed. Items2 goes out as p11 and
    // Contracts as p32.
    EXPECT_EQ(
        StatsRequestUrl(s),
        QStringLiteral(
            "https://stats.test/s?p2=a%26b%20c&p3=A&p5=EE&p6=EN&p7=0&p8=0&p9=0&p10=0&p11=5&p12=0&p13=0"
            "&p14=0&p15=0&p16=0&p18=0&p19=0&p20=0&p21=0&p22=0&p23=0&p24=0&p25=0&p28=2014.088&p29=0&p30=0"
            "&p31=0&p32=9"));
}

TEST(StatsRules, SwitchedOffByTheMarkerOrAMissingAddress)
{
    QTemporaryDir dir;
    // StatsWanted gets the folder with its closing slash.
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_TRUE(StatsWanted(folder, QStringLiteral("https://stats.test/s")));
    EXPECT_FALSE(StatsWanted(folder, QString()));
    // The key itself in place of an address counts as no address.
    EXPECT_FALSE(StatsWanted(folder, QStringLiteral("URL_STATS")));
    // Made last, since from here on even a good address is refused.
    QFile marker(folder + QStringLiteral("nostats.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_FALSE(StatsWanted(folder, QStringLiteral("https://stats.test/s")));
}

class StatsTest : public DataTest {
protected:
    // Above Server, which takes its address.
    TTestCertificate Certificate;
    THttpTestServer Server{QByteArray(), 0, &Certificate};
    TOnlineStop Stop;
};

TEST_F(StatsTest, CountsOfTheCompanyReachTheServerInOneRequest)
{
    data->OpenDatabase();
    TDatabase& db = company->Db();
    db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'x&y z' WHERE NAME = 'unique-id'"));
    // The UPDATE above changes nothing when the row is missing, so the row is added in that case.
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'unique-id'"))
            .toInt() == 0)
        db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('unique-id', 'x&y z')"));
    // The company may come with rows of its own; the counts below are to come from this test's
    // rows only.
    db.Execute(QStringLiteral("DELETE FROM ARTICLES"));
    db.Execute(QStringLiteral("DELETE FROM BATCHES"));
    // Two of type 1 and one of type 3 give Items1 = 2 and Items3 = 1. With none of type 2, Items2
    // stays 0, and type 4 must not slip into any of the three.
    for (int type : {1, 1, 3, 4})
        db.Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID) VALUES ('a', 'a', ?)"), {type});
    // March 2014 is the counting month of a day in May.
    const char* const batches[][2] = {{"M", "2014-03-01"}, {"M", "2014-03-31"}, {"O", "2014-03-15"},
                                      {"D", "2014-03-15"}, {"M", "2014-04-01"}, {"P", "2014-02-28"}};
    for (const auto& b : batches)
        db.Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE) VALUES (?, ?)"),
                   {QLatin1String(b[0]), QLatin1String(b[1])});

    TStats stats;
    stats.Address = Server.Url("/stats");
    GatherStats(*data, EncodeDate(2014, 5, 6), stats);
    EXPECT_EQ(stats.UniqueId, QStringLiteral("x&y z"));
    EXPECT_EQ(stats.Items1, 2);
    EXPECT_EQ(stats.Items2, 0);
    EXPECT_EQ(stats.Items3, 1);
    // Both edge days of March count, while the M batch of 1 April does not. The O and D rows give
    // one bill and one declaration.
    EXPECT_EQ(stats.InvoiceBatches, 2);
    EXPECT_EQ(stats.BillBatches, 1);
    EXPECT_EQ(stats.DeclarationBatches, 1);
    EXPECT_EQ(stats.JournalBatches, 0);
    // The total takes no notice of the month: all six rows, with those of February and April.
    EXPECT_EQ(stats.Batches, 6);

    Server.SetRoute("/stats", "thanks");
    EXPECT_TRUE(SendStats(stats, Certificate.CertFile(), Stop));
    ASSERT_EQ(Server.Requests().size(), 1);
    const QByteArray path = Server.Requests()[0].Path;
    EXPECT_TRUE(path.startsWith("/stats?p2=x%26y%20z&p3=A&")) << path.constData();
    // The counts gathered above in their places: Items1 to Items3 as p10 to p12, and below them
    // the invoice and bill batches as p19 and p20.
    EXPECT_TRUE(path.contains("&p10=2&p11=0&p12=1&")) << path.constData();
    EXPECT_TRUE(path.contains("&p19=2&p20=1&")) << path.constData();
    EXPECT_TRUE(path.endsWith("&p32=0")) << path.constData();

    // Plain http and a closing program send nothing.
    stats.Address = QStringLiteral("http://localhost:%1/stats").arg(Server.Port());
    EXPECT_FALSE(SendStats(stats, Certificate.CertFile(), Stop));
    stats.Address = Server.Url("/stats");
    // The address is good again by now, so only the stop can be the reason for the refusal.
    Stop.Set();
    EXPECT_FALSE(SendStats(stats, Certificate.CertFile(), Stop));
    // Still the one request from before, so neither refused call reached the server.
    EXPECT_EQ(Server.Requests().size(), 1);
}

} // namespace
