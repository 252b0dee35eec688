// The main window's company decisions and the small settings' routines: the update notice, the
// settings prompt after a login, the distinct declaration definitions, the equalization checks, the
// About links and the compilation time (the inventory number series' save is tested with the
// settings' saves on both engines, tests/books/tParams.cpp).
#include "app/uCompanyCommands.h"
#include "app/uSettings.h"
#include "app/uSmallSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/uCompanyFixture.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Only an exact match counts as completed. The label of an update in progress gives no notice, and
// the other labels tried, the empty one included, give the failure notice.
TEST(CompanyCommands, TheUpdateNoticeComparesTheStoredLabelWithTheRunningVersion)
{
    const struct {
        const char* Stored;
        TUpdateNotice Notice;
    } cases[] = {{"2014.088", TUpdateNotice::Completed},
                 {"updateinprogress", TUpdateNotice::None},
                 {"2014.087", TUpdateNotice::Failed},
                 {"", TUpdateNotice::Failed},
                 {"2014.088 ", TUpdateNotice::Failed}}; // compared unchanged
    for (const auto& c : cases)
        EXPECT_EQ(DecideUpdateNotice(QLatin1String(c.Stored), QStringLiteral("2014.088")), c.Notice)
            << c.Stored;
}

TEST(CompanyCommands, TheSettingsPromptIsDueOnlyForAnEmptyRegistryNumberOrThreshold)
{
    // One company serves all the cases, so what a case stores has to be cleared before the next
    // one.
    TTempCompany company;
    TDatabase& db = company.Db();
    // A missing row and an empty value are both due, and either setting alone is enough. A
    // threshold of "0" is a value like "16000", so it does not bring up the prompt.
    const struct {
        const char* RegNr; // null: no row
        const char* Bound;
        bool Due;
    } cases[] = {{"12345678", "0", false}, {"12345678", "16000", false}, {"", "0", true},
                 {nullptr, "0", true},     {"12345678", "", true},       {"12345678", nullptr, true}};
    for (const auto& c : cases) {
        // Both rows go first. Otherwise the null cases, which write nothing, would find the value
        // left by the case before them.
        db.Execute(
            QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME IN ('company-regnr', 'vat_tax_bound')"));
        // A null pointer leaves the row out, while "" stores an empty value; the two must stay
        // apart to test both ways of being incomplete.
        if (c.RegNr)
            SetUserSetting(db, QStringLiteral("company-regnr"), QLatin1String(c.RegNr));
        if (c.Bound)
            SetUserSetting(db, QStringLiteral("vat_tax_bound"), QLatin1String(c.Bound));
        EXPECT_EQ(CompanySettingsIncomplete(db), c.Due)
            << (c.RegNr ? c.RegNr : "-") << " " << (c.Bound ? c.Bound : "-");
    }
}

TEST(CompanyCommands, EachDeclarationNameCountsOnceWithItsFirstRowsId)
{
    QTemporaryDir folder;
    // A plain database in its own folder, not a company: the function needs nothing but the
    // DECLARATIONS table created below.
    TDatabase definitions;
    definitions.OpenCompanyFolder(folder.path());
    // The repeated name has IDs 4 and 9 with another name at 7 between them, so comparing
    // neighbouring rows only would miss the duplicate.
    definitions.ExecuteScript(QStringLiteral("CREATE TABLE DECLARATIONS (ID INTEGER PRIMARY KEY, NAME TEXT);"
                                             "INSERT INTO DECLARATIONS VALUES (4, 'Käibedeklaratsioon'), (7, "
                                             "'KMD INF'), (9, 'Käibedeklaratsioon');"));
    const QList<TDeclarationDefinition> list = DistinctDeclarations(definitions);
    // ASSERT, because the elements are read by index below. Three rows must give two entries: 4
    // stands for the repeated name and 9 is dropped.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Name, QStringLiteral("Käibedeklaratsioon"));
    EXPECT_EQ(list[0].Id, QStringLiteral("4"));
    EXPECT_EQ(list[1].Id, QStringLiteral("7"));
}

TEST(CompanyCommands, TheEqualizationRefusesWhileTheCashWindowShowsAnotherKind)
{
    // The window matters only while it is visible: entry 2 with kind 1 passes when it is hidden
    // and is refused when it is shown. A visible window passes when its kind equals the entry,
    // kind 0 asks to close the cash payment windows, and otherwise the text names the kind that is
    // open.
    const struct {
        int Entry;
        bool Visible;
        int WindowKind;
        const char* Text;
    } cases[] = {
        {1, false, 0, ""},
        {2, false, 1, ""},
        {1, true, 0, "Before accessing equalization transactions, please close cash payment windows"},
        {2, true, 0, "Before accessing equalization transactions, please close cash payment windows"},
        {1, true, 1, ""},
        {1, true, 2, "Please close tax equalization windows"},
        {2, true, 1, "Please close customer / vendor equalization windows"},
        {2, true, 2, ""},
    };
    for (const auto& c : cases) {
        const TCommandRefusal refusal = CheckSettlementWindow(c.Entry, c.Visible, c.WindowKind);
        EXPECT_EQ(refusal.Text, QLatin1String(c.Text)) << c.Entry << c.Visible << c.WindowKind;
        // No case offers a follow-up command, since the remedy is to close a window.
        EXPECT_TRUE(refusal.FollowUp.isEmpty());
    }
}

TEST(CompanyCommands, TheEqualizationNeedsAPartnerOrPaymentAndAnEqualizationType)
{
    TTempCompany company;
    TDatabase& db = company.Db();
    // The cases fix the order: partners or payments first, then the equalization type. One cash
    // payment is enough to pass the first step without any contact. With the type missing, the
    // PAYMENTTYPES right selects the text as well as the follow-up.
    const struct {
        const char* Label;
        const char* Setup;
        QStringList Denied;
        const char* Text;
        const char* FollowUp;
    } cases[] = {
        {"nothing, vendors right",
         "",
         {"CUSTOMERS"},
         "No customers and vendors found in the database. Can not continue",
         "_menPurveyorsClick"},
        {"nothing, customers right",
         "",
         {"VENDORS"},
         "No customers and vendors found in the database. Can not continue",
         "_menClientsClick"},
        {"nothing, no right",
         "",
         {"CUSTOMERS", "VENDORS"},
         "No customers and vendors found in the database. Also, you dont have permissions to add or change "
         "them",
         ""},
        {"a cash payment, no type",
         "INSERT INTO PAYMENTS (BANKID, CASHID) VALUES (0, 1)",
         {},
         "For equalization transactions, please add payment type of type equalization.",
         "menPaymentTypesClick"},
        {"a customer, no type, no right",
         "INSERT INTO CONTACTS (COMPANY, RELATIONTYPE) VALUES ('Kask', 0)",
         {"PAYMENTTYPES"},
         "No payment types found. Also, you dont have permissions to add or change them",
         ""},
        {"a vendor and a type",
         "INSERT INTO CONTACTS (COMPANY, RELATIONTYPE) VALUES ('Kuusk', 1);"
         "INSERT INTO CASH (NAME, CASHTYPE) VALUES ('Tasaarveldus', 4)",
         {},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // Undoes the case before by deleting, as no transaction is used here. A contact with
        // AUTOINC 1 is spared, and the "nothing" cases show that it is not taken for a partner. Of
        // the CASH rows only type 4 is removed, the type the last case adds.
        db.ExecuteScript(QStringLiteral("DELETE FROM PAYMENTS; DELETE FROM CASH WHERE CASHTYPE = 4;"
                                        "DELETE FROM CONTACTS WHERE AUTOINC <> 1;"));
        // The "nothing" cases have an empty setup, so there is no script to run for them.
        if (*c.Setup)
            db.ExecuteScript(QLatin1String(c.Setup));
        // Answers like the program's rights: "-" for a denied field, "X" for the others.
        const TCommandRefusal refusal = CheckSettlementCommand(db, [&](const QString& field) {
            return c.Denied.contains(field) ? QStringLiteral("-") : QStringLiteral("X");
        });
        EXPECT_EQ(refusal.Text, QLatin1String(c.Text));
        EXPECT_EQ(refusal.FollowUp, QLatin1String(c.FollowUp));
    }
}

TEST(SmallSettings, AboutLinksOpenOnlyWhatTheyAreFor)
{
    // An empty Target means that the text gives no link. Web texts are trimmed, keep http or
    // https, get https when they name no scheme, and are dropped with another scheme. An e-mail
    // text holding ? or & is dropped whole, so it can't add fields to the message. Phone texts are
    // reduced to their digits and a leading plus, and give nothing when no digit is left.
    const struct {
        TAboutLink Kind;
        const char* Text;
        const char* Target;
    } cases[] = {
        {TAboutLink::WebSite, "https://www.example.ee/tugi", "https://www.example.ee/tugi"},
        {TAboutLink::WebSite, " http://example.ee ", "http://example.ee"},
        {TAboutLink::WebSite, "file:///etc/passwd", ""},
        {TAboutLink::WebSite, "javascript:alert(1)", ""},
        {TAboutLink::WebSite, "zolbek.example/et", "https://zolbek.example/et"},
        {TAboutLink::WebSite, "ftp://example.ee", ""},
        {TAboutLink::Email, "tugi@example.ee", "mailto:tugi@example.ee"},
        {TAboutLink::Email, "tugi@example.ee?attach=/etc/passwd", ""},
        {TAboutLink::Email, "tugi@example.ee&cc=x@y.z", ""},
        {TAboutLink::Email, "no address", ""},
        {TAboutLink::Phone, "+372 612 3456", "callto:+3726123456"},
        {TAboutLink::Phone, "(0)612-3456; rm -rf", "callto:06123456"},
        {TAboutLink::Phone, "call us", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutLinkTarget(c.Kind, QLatin1String(c.Text)), QLatin1String(c.Target)) << c.Text;
}

TEST(SmallSettings, TheCompilationTimeIsTheLocalTimeOfTheZoneWithItsOwnDate)
{
    // The zone is passed in, so the result does not depend on the zone of the computer running the
    // test.
    const QTimeZone tallinn("Europe/Tallinn");
    // The zone rules come from the time zone data available to Qt; without them the conversions
    // below would mean nothing, so the test stops here.
    ASSERT_TRUE(tallinn.isValid());
    // Both moments are 21:30 UTC, so only the offset differs: +3 hours crosses midnight and moves
    // the date to 2 July, while +2 hours gives 23:30 and stays on 31 January. A text that took the
    // date from UTC would fail the first case.
    const struct {
        QDateTime Utc;
        // The expected local moment, built as a date plus a time of day.
        TDateTime Local;
    } cases[] = {
        // Summer time (+3): 21:30 UTC is half past midnight of the next day.
        {QDateTime(QDate(2014, 7, 1), QTime(21, 30), Qt::UTC),
         EncodeDate(2014, 7, 2) + EncodeTime(0, 30, 0, 0)},
        // Winter time (+2).
        {QDateTime(QDate(2014, 1, 31), QTime(21, 30), Qt::UTC),
         EncodeDate(2014, 1, 31) + EncodeTime(23, 30, 0, 0)},
    };
    // The expected text is made with the same format from the local moment, so the test holds
    // whatever date and time formats are in force.
    for (const auto& c : cases)
        EXPECT_EQ(CompilationTimeText(c.Utc, tallinn), FormatDateTime(QStringLiteral("ddddd tt"), c.Local));
}

} // namespace
