// Sales tax codes and groups on both engines: the checks in their order, the dated rates' numbering
// and LASTRATE, the rate and date rules, deletes with their detail rows and the uses that keep a code
// or group, and a save or delete whose n-th write fails.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tax/uSalesTaxCodes.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the action and returns the message of the EDatabaseError it throws, or "<saved>" when it
// comes back normally, so a test can compare a refusal and a success as plain text. Exceptions of
// unrelated types are not caught here and fail the test.
QString SalesTaxRefusalOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return QStringLiteral("<saved>");
}

// The nr given here is only the order of entry. A save renumbers the rows by date, so tests pass
// numbers that disagree with the dates on purpose.
TSalesTaxRate RateOn(int y, int m, int d, double rate, double nr)
{
    TSalesTaxRate r;
    r.PeriodBegin = EncodeDate(y, m, d);
    r.Rate = rate;
    r.Nr = nr;
    return r;
}

// Builds a code that passes the checks, with one rate of 5 from 2012-01-01. Tests then spoil or
// extend single fields, so a refusal can be put down to the field that was changed.
TSalesTaxCodeValues CodeOf(const QString& name)
{
    TSalesTaxCodeValues v;
    v.Name = name;
    v.TaxOwner = 5;
    v.AccountId = 7;
    v.Rates = {RateOn(2012, 1, 1, 5, 1)};
    return v;
}

// Each test starts with one saved code, "City", and runs against the engine given as its
// parameter. Snapshot turns the code and group tables into text, so "nothing was written" becomes
// a comparison of two lists.
class SalesTaxCodeTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the save
        // below would run for a test that has already been skipped.
        if (IsSkipped())
            return;
        city = SaveSalesTaxCode(Db(), CodeOf(QStringLiteral("City")));
    }
    // Joins the rows of all four tables, masters and details, into one list. The fixed ORDER BY of
    // each query keeps two snapshots of unchanged tables equal. Changes in other tables, such as
    // invoices, do not show up here.
    QStringList Snapshot()
    {
        QStringList rows =
            RowsAsText(Db(), QStringLiteral("SELECT ID, NAME, TAXOWNER, ACCOUNTID, LASTRATE FROM "
                                            "SALESTAXCODES ORDER BY ID"));
        rows << RowsAsText(Db(), QStringLiteral("SELECT PARENTID, PERIODBEGIN, TAXRATE, NR FROM "
                                                "SALESTAXCODESDETAILS ORDER BY PARENTID, NR"));
        rows << RowsAsText(Db(), QStringLiteral("SELECT ID, NAME FROM SALESTAXGROUPS ORDER BY ID"));
        rows << RowsAsText(Db(), QStringLiteral("SELECT SALESTAXGROUPSID, SALESTAXCODEID FROM "
                                                "SALESTAXGROUPSDETAILS ORDER BY ID"));
        return rows;
    }
    // Gives one code's rates as "date|rate|number" lines in order of NR, so a test checks the
    // numbering and the date order together.
    QStringList Rates(int code)
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT PERIODBEGIN, TAXRATE, NR FROM SALESTAXCODESDETAILS WHERE "
                                         "PARENTID = ? ORDER BY NR"),
                          {code});
    }
    int city = 0;
};

TEST_P(SalesTaxCodeTest, CodeChecksInOrderWritingNothing)
{
    // Change is applied to a code that would otherwise save, and Refusal is the text expected from
    // both the check and the save.
    struct Case {
        const char* Name;
        std::function<void(TSalesTaxCodeValues&)> Change;
        const char* Refusal; // nullptr: saved
    };
    // Several cases break two rules at once, and the expected text shows which is tested first:
    // name before account, account before collector, taken name before missing rate. The last case
    // saves "CITY" beside the existing "City", so names are compared with regard to case.
    const Case cases[] = {
        {"no name, no account", [](TSalesTaxCodeValues& v) { v.Name.clear(), v.AccountId = 0; },
         SalesTaxNameMissingText},
        {"no account, no collector", [](TSalesTaxCodeValues& v) { v.AccountId = 0, v.TaxOwner = 0; },
         SalesTaxAccountMissingText},
        {"no collector", [](TSalesTaxCodeValues& v) { v.TaxOwner = 0; }, SalesTaxCollectorMissingText},
        {"another code's name, no rate",
         [](TSalesTaxCodeValues& v) { v.Name = QStringLiteral("City"), v.Rates.clear(); },
         SalesTaxCodeTakenText},
        {"a rate row without a date", [](TSalesTaxCodeValues& v) { v.Rates.first().PeriodBegin = EmptyDate; },
         SalesTaxNoRateText},
        {"the name in another case", [](TSalesTaxCodeValues& v) { v.Name = QStringLiteral("CITY"); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case's own title serves as the code's name, which keeps names distinct between cases
        // unless Change replaces them.
        TSalesTaxCodeValues v = CodeOf(QString::fromLatin1(c.Name).left(30));
        c.Change(v);
        const QStringList before = Snapshot();
        // The check alone reports success as an empty text, while the save helper reports it as
        // "<saved>". Both are compared, so the two paths cannot drift apart.
        EXPECT_EQ(CheckSalesTaxCode(Db(), v).Text, c.Refusal ? QLatin1String(c.Refusal) : QString());
        EXPECT_EQ(SalesTaxRefusalOf([&] { SaveSalesTaxCode(Db(), v); }),
                  c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // Its own unchanged name saves.
    EXPECT_EQ(SaveSalesTaxCode(Db(), LoadSalesTaxCode(Db(), city)), city);
}

TEST_P(SalesTaxCodeTest, DatedRatesAreNumberedByDateAndLastRateIsTheLatest)
{
    // July 8 % entered first, then January 7 %; a rate past 100 and one below 0 become 0; 1850 is 1900.
    TSalesTaxCodeValues v = CodeOf(QStringLiteral("State"));
    // The entry numbers run against the dates: July is 1 and January is 2. After the save January
    // must be 1 and July 2.
    v.Rates = {RateOn(2012, 7, 1, 8, 1), RateOn(2012, 1, 1, 7, 2)};
    const int state = SaveSalesTaxCode(Db(), v);
    EXPECT_EQ(Rates(state),
              (QStringList{QStringLiteral("2012-01-01|7|1"), QStringLiteral("2012-07-01|8|2")}));
    // LASTRATE follows the latest date, not the last row entered: July's 8 is expected, although
    // January's 7 was entered after it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT LASTRATE FROM SALESTAXCODES WHERE ID = ?"), {state})
                  .toDouble(),
              8.0);
    v = LoadSalesTaxCode(Db(), state);
    // The 1850 row moves to 1900-01-01 and sorts first, pushing the two loaded rates from 1 and 2
    // to 2 and 3. Its 150 and the -5 become 0, while exactly 100 is kept. The two rows of
    // 2013-01-01 keep their order of entry as 4 and 5.
    v.Rates << RateOn(1850, 1, 1, 150, 3) << RateOn(2013, 1, 1, -5, 4) << RateOn(2013, 1, 1, 100, 5);
    SaveSalesTaxCode(Db(), v);
    EXPECT_EQ(Rates(state), (QStringList{QStringLiteral("1900-01-01|0|1"), QStringLiteral("2012-01-01|7|2"),
                                         QStringLiteral("2012-07-01|8|3"), QStringLiteral("2013-01-01|0|4"),
                                         QStringLiteral("2013-01-01|100|5")}));
    // Two rows of one date: the one entered later is last.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT LASTRATE FROM SALESTAXCODES WHERE ID = ?"), {state})
                  .toDouble(),
              100.0);
    // A rate out of range is not cut to the nearest limit: 100.001 gives 0, not 100.
    EXPECT_EQ(SalesTaxRateOfValue(100.001), 0.0);
    EXPECT_EQ(SalesTaxRateOfValue(-0.001), 0.0);
    EXPECT_EQ(SalesTaxRateOfValue(0), 0.0);
    EXPECT_EQ(SalesTaxPeriodBeginOf(EncodeDate(1899, 12, 31)), EncodeDate(1900, 1, 1));
    EXPECT_EQ(SalesTaxPeriodBeginOf(EncodeDate(1900, 1, 2)), EncodeDate(1900, 1, 2));
}

TEST_P(SalesTaxCodeTest, GroupsAndTheUsesThatKeepCodesAndGroups)
{
    const auto yes = [] { return true; };
    TSalesTaxGroupValues g;
    // Ids of 0 stand for empty rows. With the name missing as well, the name is refused first;
    // once it is filled in, the same two zeros count as a group without codes.
    g.CodeIds = {0, 0};
    EXPECT_EQ(CheckSalesTaxGroup(Db(), g).Text, QLatin1String(SalesTaxNameMissingText));
    g.Name = QStringLiteral("Local");
    EXPECT_EQ(SalesTaxRefusalOf([&] { SaveSalesTaxGroup(Db(), g); }), QLatin1String(SalesTaxGroupEmptyText));
    // Zeros around a real id are dropped on saving, so only the city code is read back.
    g.CodeIds = {0, city, 0};
    const int local = SaveSalesTaxGroup(Db(), g);
    EXPECT_EQ(LoadSalesTaxGroup(Db(), local).CodeIds, QList<int>{city});
    TSalesTaxGroupValues other;
    other.Name = QStringLiteral("Local");
    other.CodeIds = {city};
    EXPECT_EQ(SalesTaxRefusalOf([&] { SaveSalesTaxGroup(Db(), other); }),
              QLatin1String(SalesTaxGroupTakenText));

    // A code in a group stays; so does one on an invoice's sales tax row.
    const QStringList before = Snapshot();
    // The callback sets the flag when it is called. It must stay false, because a code in use is
    // refused before the user is asked to confirm.
    bool asked = false;
    TDeleteResult r = DeleteSalesTaxCode(Db(), city, [&] { return asked = true; });
    EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(SalesTaxCodeInUseText)});
    EXPECT_FALSE(asked);
    // A group of an invoice stays; one of archived invoices or customers only goes.
    Db().Execute(QStringLiteral("INSERT INTO INVOICES (TAXGROUPID) VALUES (?)"), {local});
    EXPECT_EQ(DeleteSalesTaxGroup(Db(), local, yes).Messages,
              QStringList{QLatin1String(SalesTaxGroupInUseText)});
    EXPECT_EQ(Snapshot(), before);
    // The current invoice has to go first, or its reference would still block the delete and hide
    // that archived invoices and customers do not.
    Db().Execute(QStringLiteral("DELETE FROM INVOICES"));
    Db().Execute(QStringLiteral("INSERT INTO INVOICES_ARCHIVE (ARCHIVEID, ID, TAXGROUPID) VALUES (1, 1, ?)"),
                 {local});
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, TAXGROUPID) VALUES ('C1', ?)"), {local});
    EXPECT_EQ(DeleteSalesTaxGroup(Db(), local, yes).Outcome, TDeleteOutcome::Deleted);
    // The group's members went with it, so the code is free again; its rates go with it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SALESTAXGROUPSDETAILS")).toInt(), 0);
    // No group holds the code any more, so the refusal below can only come from this invoice tax
    // row.
    Db().Execute(QStringLiteral("INSERT INTO INVOICES_TAXRATES (INVOICEID, SALESTAXCODEID) VALUES (1, ?)"),
                 {city});
    EXPECT_EQ(DeleteSalesTaxCode(Db(), city, yes).Outcome, TDeleteOutcome::InUse);
    Db().Execute(QStringLiteral("DELETE FROM INVOICES_TAXRATES"));
    // Members left behind by a group deleted earlier do not keep a code.
    Db().Execute(QStringLiteral(
                     "INSERT INTO SALESTAXGROUPSDETAILS (SALESTAXGROUPSID, SALESTAXCODEID) VALUES (999, ?)"),
                 {city});
    // Declined instead of InUse shows that the leftover member was passed over and the question
    // was reached. Answering no keeps the code, so the next line can delete it.
    EXPECT_EQ(DeleteSalesTaxCode(Db(), city, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeleteSalesTaxCode(Db(), city, yes).Outcome, TDeleteOutcome::Deleted);
    EXPECT_TRUE(Rates(city).isEmpty());
}

TEST_P(SalesTaxCodeTest, EachWriteFailingLeavesCodesAndGroupsAsTheyWere)
{
    TSalesTaxCodeValues added = CodeOf(QStringLiteral("County"));
    added.Rates << RateOn(2013, 1, 1, 6, 2);
    // Loaded before any of the writes below run, so saving it later changes the existing row by
    // adding a second rate.
    TSalesTaxCodeValues edited = LoadSalesTaxCode(Db(), city);
    edited.Rates << RateOn(2014, 1, 1, 9, 2);
    TSalesTaxGroupValues group;
    group.Name = QStringLiteral("All");
    group.CodeIds = {city};
    const int existing = SaveSalesTaxGroup(Db(), group);
    TSalesTaxGroupValues regrouped = LoadSalesTaxGroup(Db(), existing);
    regrouped.Name = QStringLiteral("Every");
    group.Name = QStringLiteral("New");
    group.CodeIds = {999}; // not the code deleted below
    // The entries run in this order on the same database, each building on the one before. The
    // group must be deleted before the code, because the group still contains city and the code
    // would otherwise be refused as in use.
    const struct {
        const char* Name;
        std::function<void()> Run;
    } writes[] = {
        {"new code", [&] { SaveSalesTaxCode(Db(), added); }},
        {"edited code", [&] { SaveSalesTaxCode(Db(), edited); }},
        {"new group", [&] { SaveSalesTaxGroup(Db(), group); }},
        {"edited group", [&] { SaveSalesTaxGroup(Db(), regrouped); }},
        {"deleted group",
         [&] {
             // A simulated failure leaves the lambda as an exception before the outcome is
             // compared, so this expectation is only judged on the pass where the delete
             // completes.
             EXPECT_EQ(DeleteSalesTaxGroup(Db(), existing, [] { return true; }).Outcome,
                       TDeleteOutcome::Deleted);
         }},
        {"deleted code",
         [&] {
             EXPECT_EQ(DeleteSalesTaxCode(Db(), city, [] { return true; }).Outcome, TDeleteOutcome::Deleted);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        const QStringList before = Snapshot();
        // There is no upper limit because the number of writes is not known here. An action with
        // three writes would fail for n = 1, 2 and 3 and go through at n = 4, which ends the loop.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                w.Run();
            } catch (const EEngineError& e) {
                // This must be an ASSERT: a different engine error that came back on each pass
                // would otherwise keep the loop going without end.
                ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
                EXPECT_EQ(Snapshot(), before);
                // The failed action must have closed its transaction too, since the next pass runs
                // on the same connection.
                EXPECT_FALSE(Db().InTransaction());
                continue;
            }
            // Switches the failure off, so that a count not yet used up cannot hit a write of the
            // next action.
            TDatabase::FailNthWriteForTests(0);
            // Guards against an action that writes nothing, which would get through the loop at n
            // = 1 without testing anything.
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
}

TEST_P(SalesTaxCodeTest, TwoWorkstationsSavingOneNameGiveOneRowAndOneRefusal)
{
    // Each workstation opens its own connection and saves the same name. One must get an id and
    // the other an error, which a check made only before the write could not ensure.
    const TNumbersTaken codes =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [](TDatabase& db, int) {
                              return std::optional<int>(SaveSalesTaxCode(db, CodeOf(QStringLiteral("Race"))));
                          });
    EXPECT_EQ(codes.Numbers.size(), 1u);
    EXPECT_EQ(codes.Errors, 1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SALESTAXCODES WHERE NAME = 'Race'")).toInt(),
        1);
    // The surviving code must hold its single rate from CodeOf, not a second one added by the save
    // that lost.
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("SELECT COUNT(*) FROM SALESTAXCODESDETAILS d JOIN SALESTAXCODES s ON "
                                     "s.ID = d.PARENTID WHERE s.NAME = 'Race'"))
                  .toInt(),
              1);
    // A lambda cannot capture a member by name, so the id is copied to a local and the group save
    // carries its own value.
    const int city = this->city;
    const TNumbersTaken groups = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                                                   [city](TDatabase& db, int) {
                                                       TSalesTaxGroupValues g;
                                                       g.Name = QStringLiteral("Race");
                                                       g.CodeIds = {city};
                                                       return std::optional<int>(SaveSalesTaxGroup(db, g));
                                                   });
    EXPECT_EQ(groups.Numbers.size(), 1u);
    EXPECT_EQ(groups.Errors, 1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SALESTAXGROUPS WHERE NAME = 'Race'")).toInt(),
        1);
}

// Runs each test above once per engine, so both must give the same texts, numbering and rollback.
INSTANTIATE_TEST_SUITE_P(Engines, SalesTaxCodeTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
