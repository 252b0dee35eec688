// The shared routines: text routines as tables, links through the desktop opener's recorder, and
// the record counts of the backup's information file on a real company database.
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/uCompanyFixture.h"

#include <QSet>
#include <utility>
#include <gtest/gtest.h>

namespace {
// Characters are encoded as single Windows-1252 bytes with lower-case hex digits, not as UTF-8: Š
// gives %8a and € gives %80. A letter outside that code page, such as ł, turns into a question
// mark and comes out as %3f. A space becomes %20, never a plus sign.
TEST(MainRoutinesTest, UrlEncode)
{
    const struct {
        QString In;
        QString Out;
    } cases[] = {{QStringLiteral("AZaz09-"), QStringLiteral("AZaz09-")},
                 {QStringLiteral("!$'()*-./@_"), QStringLiteral("!$'()*-./@_")},
                 {QStringLiteral("a b"), QStringLiteral("a%20b")},
                 {QStringLiteral("R&D+1%"), QStringLiteral("R%26D%2b1%25")},
                 {QStringLiteral("\t\"#:;?~"), QStringLiteral("%09%22%23%3a%3b%3f%7e")},
                 {QStringLiteral("Õun Ä"), QStringLiteral("%d5un%20%c4")},
                 {QStringLiteral("Šokk €"), QStringLiteral("%8aokk%20%80")},
                 {QStringLiteral("ł"), QStringLiteral("%3f")},
                 {QString(), QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.In), c.Out) << c.In.toStdString();
}

// With the clock held at 2014-05-06 13:45:12.034, the first 15 characters are the date 140506, the
// time 134512 and the milliseconds 034. The last digit varies between calls, but it has only nine
// values, so stamps made within one millisecond can repeat.
TEST(MainRoutinesTest, MakeFileStampIsTheClockAndADigitUpToEight)
{
    SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 34));
    QStringList stamps;
    for (int i = 0; i < 300; ++i)
        stamps << MakeFileStamp();
    // The test clock is global, so it is released as soon as the stamps are collected.
    ResetClockForTests();
    QSet<QChar> digits;
    for (const QString& stamp : stamps) {
        EXPECT_EQ(stamp.left(15), QStringLiteral("140506134512034"));
        EXPECT_EQ(stamp.size(), 16);
        const QChar digit = stamp.back();
        EXPECT_TRUE(digit >= QLatin1Char('0') && digit <= QLatin1Char('8')) << stamp.toStdString();
        digits.insert(digit);
    }
    EXPECT_GT(digits.size(), 1);
}

TEST(MainRoutinesTest, TextRoutines)
{
    const struct {
        TDateTime Start, End;
        // A year that starts and ends in the same calendar year has one number; otherwise the end
        // year is cut to two digits, which gives 1999/00 at the turn of the century.
        QString Name;
    } years[] = {{EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31), QStringLiteral("2014")},
                 {EncodeDate(2013, 7, 1), EncodeDate(2014, 6, 30), QStringLiteral("2013/14")},
                 {EncodeDate(1999, 7, 1), EncodeDate(2000, 6, 30), QStringLiteral("1999/00")}};
    for (const auto& y : years)
        EXPECT_EQ(FormatYearSpan(y.Start, y.End), y.Name);

    const struct {
        const char* Code;
        const char* Text;
        // Case is ignored, and only the end of the token needs a boundary: zzab matches AB, while
        // xABc does not because a letter follows. The search goes on after a failed hit, so "ABc
        // AB-" matches on its second AB. An empty code matches nothing.
        bool Matches;
    } tokens[] = {{"AB", "ab", true},   {"AB", "xAB-1", true}, {"ab", "XAB+", true},    {"AB", "x#AB#", true},
                  {"AB", "zzab", true}, {"AB", "xABc", false}, {"AB", "ABc AB-", true}, {"AB", "ABc", false},
                  {"ABC", "AB", false}, {"", "AB", false},     {"AB", "", false},       {"AB", "A-B", false}};
    for (const auto& t : tokens)
        EXPECT_EQ(MatchesCodeToken(QString::fromUtf8(t.Code), QString::fromUtf8(t.Text)), t.Matches)
            << t.Code << " in " << t.Text;

    const struct {
        const char* Name;
        // FIE has to stand as a word of its own, in any letter case. A hyphen counts as a
        // boundary, but a letter on either side, as in AFIE or FIEd, rules the name out.
        bool Sole;
    } names[] = {{"Jaan Tamm FIE", true}, {"fie Jaan Tamm", true}, {"Fie", true},        {"Tamm-FIE", true},
                 {"Fiesta OÜ", false},    {"AFIE Grupp", false},   {"Tamm FIEd", false}, {"", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsSoleProprietorName(QString::fromUtf8(n.Name)), n.Sole) << n.Name;

    // Only the inner quotes are doubled. The routine adds no enclosing quotes, so the SQL text
    // around the value has to supply them.
    EXPECT_EQ(QuoteSql(QStringLiteral("O'Brien's")), QStringLiteral("O''Brien''s"));
    EXPECT_EQ(QuoteSql(QStringLiteral("plain")), QStringLiteral("plain"));
    // Only the first comma is replaced, and an empty text becomes 0.0, so the caller gets a number
    // even for a blank field.
    EXPECT_EQ(CommaToDot(QStringLiteral("1,234,5")), QStringLiteral("1.234,5"));
    EXPECT_EQ(CommaToDot(QString()), QStringLiteral("0.0"));
    EXPECT_EQ(CleanFileName(QStringLiteral(" a\\b/c:d?e\"f<g>h|i*j&k ")),
              QStringLiteral(" a b c d e f g h i j k "));
    EXPECT_EQ(CleanFileNameText(QStringLiteral("Invoice 12.pdf")), QStringLiteral("Invoice 12.pdf"));
    // Separators become spaces, control characters vanish without a gap, and leading dots and
    // spaces are dropped: "../../etc/x" ends as "etc x". If nothing is left, the name is
    // Transaction. The literal with \x01 is split because a hex escape would otherwise take the
    // following c as another digit.
    for (const auto& [caption, expected] :
         {std::pair{" I 7/06:05", "I 7 06 05"}, std::pair{"../../etc/x", "etc x"},
          std::pair{". .hidden. 1.2 ", "hidden. 1.2"},
          std::pair{"a\tb\x01"
                    "c\n",
                    "abc"},
          std::pair{"..", "Transaction"}, std::pair{" \x7f ", "Transaction"}, std::pair{"", "Transaction"}})
        EXPECT_EQ(CleanTransactionFileName(QLatin1String(caption)), QLatin1String(expected)) << caption;
    // The name depends on the machine that runs the test, so only its presence can be checked.
    EXPECT_FALSE(GetUserNameText().isEmpty());
}

// A printout's file stays in its folder, whether the folder is named with a closing slash or not.
TEST(MainRoutinesTest, AFileNameStaysInItsFolder)
{
    const QString name = QStringLiteral("Fixed Asset Depreciation 01.12.2026 - 31.12.2026.pdf");
    for (const QString& folder :
         {QStringLiteral("/tmp/desk"), QStringLiteral("/tmp/desk/"), QStringLiteral("/tmp//desk/")})
        EXPECT_EQ(FilePathInFolder(folder, name), QStringLiteral("/tmp/desk/") + name)
            << folder.toStdString();
    // Slashes, backslashes, ".." and an empty name are refused with an exception instead of being
    // repaired, so the caller has to clean a name first. Single dots inside a name are fine, as
    // the dates in the accepted name show.
    for (const QString& bad : {QStringLiteral("../x.pdf"), QStringLiteral("a/b.pdf"),
                               QStringLiteral("a\\b.pdf"), QStringLiteral(".."), QString()})
        EXPECT_THROW(FilePathInFolder(QStringLiteral("/tmp/desk/"), bad), EInOutError) << bad.toStdString();
}

TEST(MainRoutinesTest, LinksOpenOnlyTheirSchemes)
{
    // The test needs a state without a data object; one left over from another test stops it here.
    ASSERT_EQ(Data, nullptr);
    TDesktopOpenRecorder recorder;
    // Without a configured address the link is no web address: nothing is opened, and the message
    // window says which page is not set up.
    QStringList said;
    SetMessageWindowHook([&said](const QString& text) { said << text; });
    EXPECT_EQ(HelpTopicAddress(QStringLiteral("117")), QStringLiteral("URL_WWW_HELP/117.htm"));
    ShowHelpTopic(QStringLiteral("117"));
    OpenProductHomePage();
    // The hook refers to the local list, so it must be removed before the list goes out of scope.
    SetMessageWindowHook({});
    // Checked before the mail and call links below, which add their targets to the same recorder.
    EXPECT_TRUE(recorder.Targets().isEmpty());
    EXPECT_EQ(said, (QStringList{QStringLiteral("Help is not set up in this installation"),
                                 QStringLiteral("The home page is not set up in this installation")}));
    for (const char* address : {"", "URL_WWW_HELP", "help.test/et", "ftp://help.test/", "https://"})
        EXPECT_FALSE(IsWebAddressSet(QLatin1String(address))) << address;
    EXPECT_TRUE(IsWebAddressSet(QStringLiteral(" https://help.test/et ")));

    OpenMailLink(QStringLiteral(" info@example.com "));
    OpenCallLink(QStringLiteral("+372 555 1234"));
    EXPECT_EQ(recorder.Targets(), QStringList({QStringLiteral("mailto:info@example.com"),
                                               QStringLiteral("callto://+372 555 1234")}));
}

TEST(MainRoutinesTest, CountTableRecordsStopsAtTheFirstFailure)
{
    TTempCompany company;
    TDatabase& db = company.Db();
    // The row with BANKID 0 is not a bank payment, so three inserted rows give a count of 2.
    db.Execute(QStringLiteral("INSERT INTO PAYMENTS (BANKID) VALUES (1), (2), (0)"));
    db.Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE) VALUES ('D1')"));
    const auto count = [&](const QString& sql) { return db.ExecuteScalar(sql).toInt(); };

    TQuery q(&db);
    TTableRecordCounts all = CountTableRecords(q);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(all.BankPayments, 2);
    // Expected values are queried and not written as constants, so rows that the company database
    // already holds do not matter.
    EXPECT_EQ(all.CashPayments, count(QStringLiteral("SELECT COUNT(*) FROM PAYMENTS WHERE CASHID > 0")));
    EXPECT_EQ(all.Divisions, count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS")));
    EXPECT_GE(all.Divisions, 1);
    EXPECT_EQ(all.PaymentOrders, 0);

    // Dropping this table makes the count of payment orders fail. Counts taken before it keep
    // their values, and the failure does not leave CountTableRecords as an exception.
    db.Execute(QStringLiteral("DROP TABLE BPAYMENTS"));
    const TTableRecordCounts cut = CountTableRecords(q);
    EXPECT_EQ(cut.Batches, all.Batches);
    EXPECT_EQ(cut.Entries, all.Entries);
    EXPECT_EQ(cut.Items, all.Items);
    EXPECT_EQ(cut.PaymentLines, all.PaymentLines);
    EXPECT_EQ(cut.BankPayments, 2);
    // DIVISIONS still exists, yet its count is -1 too: counting stops at the failure and does not
    // skip to the next table. So -1 means not counted, while 0 means an empty table.
    for (const int lost :
         {cut.PaymentOrders, cut.DepreciationLines, cut.CostObjectShares, cut.ProjectShares, cut.Divisions})
        EXPECT_EQ(lost, -1);
    // The query belongs to the caller and must come back closed after a failure as well, or it
    // could not be reused freely.
    EXPECT_FALSE(q.Active());
}
} // namespace
