/*
 * Checks the quick period picker, which turns a clock and the financial years in PERIODS into
 * numbered presets, offers some of them in a combo depending on a context, and carries dates
 * between the chosen preset and the date edits. In-memory fakes take the place of the combo and
 * the edits, so a test can choose an entry or type a date and read the result directly. Order
 * matters: the years and the day are set before a picker is made, FillChoices runs before a choice
 * is applied or synced, and pickers in one test share the same combo and edits.
 */
#include "app/uQuickPeriod.h"
#include "platform/db/uDatabase.h"
#include "tests/support/uCompanyFixture.h"

#include <vector>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

TDateTime Ymd(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Keeps captions and preset ids in two parallel lists, with one index into both. The picker works
// through the overridden methods, the tests also through the public fields.
class TFakeCombo : public TQuickPeriodCombo {
public:
    void ClearItems() override
    {
        Captions.clear();
        Values.clear();
        // An index kept from the old list would point at an unrelated entry of the next one.
        Index = -1;
    }
    void SetEmptyText(const QString& text) override { EmptyText = text; }
    void AddItem(const QString& caption, int value) override
    {
        Captions << caption;
        Values << value;
    }
    int ItemCount() const override { return int(Values.size()); }
    int ItemValue(int index) const override { return Values.at(index); }
    int ItemIndex() const override { return Index; }
    // Takes the index unchecked; Selected() then needs it to be below the number of items.
    void SetItemIndex(int index) override { Index = index; }
    // The selected preset's id, -1 when none.
    int Selected() const { return Index < 0 ? -1 : Values.at(Index); }
    // An id that is not offered gives -1 from indexOf, which means nothing is selected.
    void Choose(int id) { Index = int(Values.indexOf(id)); }

    QStringList Captions;
    QList<int> Values;
    // A position in Values, not a preset id: with the ids 2, 3 and 5 offered, index 1 stands for
    // preset 3.
    int Index = -1;
    QString EmptyText;
};

// Holds one date, with EmptyDate for a cleared edit, so a test can tell "cleared" from "left as it
// was".
class TFakeEdit : public TQuickPeriodDateEdit {
public:
    TDateTime Date() const override { return Value; }
    void SetDate(TDateTime date) override { Value = date; }
    void Clear() override { Value = EmptyDate; }
    bool Visible() const override { return Shown; }
    TDateTime Value = EmptyDate;
    // The interface only reads the visibility; a test sets it here to hide the second period.
    bool Shown = true;
};

class QuickPeriodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // Removes the years the company may come with, so a test has exactly those it adds itself.
        Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
    }
    TDatabase& Db() { return company->Db(); }
    // Adds one financial year with its dates as ISO text. The year may start in any month, and a
    // transactionId other than 0 is how the tests mark it as archived.
    void Year(TDateTime start, TDateTime finish, int transactionId = 0)
    {
        Db().Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, transactionid) VALUES "
                                    "('FY', ?, ?, 1, ?)"),
                     {DateToIsoText(start), DateToIsoText(finish), transactionId});
    }
    void CalendarYears(std::initializer_list<int> years)
    {
        for (int y : years)
            Year(Ymd(y, 1, 1), Ymd(y, 12, 31));
    }
    std::unique_ptr<TQuickPeriod> Picker(unsigned char mode)
    {
        // The clock is a function that reads the fixture's day at each call, so changing today
        // also moves the clock of an existing picker. The added half day makes it noon, which
        // shows that the picker has to drop the time before it compares days.
        auto picker = std::make_unique<TQuickPeriod>(mode, &Db(), [this] { return today + 0.5; });
        // The picker gets plain pointers to fixture members. It must not outlive the fixture, and
        // a second picker finds the dates and the selection the first one left.
        picker->Combo = &combo;
        picker->FromEdit = &from;
        picker->ToEdit = &to;
        picker->From2Edit = &from2;
        picker->To2Edit = &to2;
        picker->DateEdit = &date;
        picker->Date2Edit = &date2;
        return picker;
    }
    // The offered ids of a context.
    QList<int> Offered(TQuickPeriod& picker, const char* context)
    {
        // Refills the shared combo, so the offers of an earlier context are gone; the returned
        // list is a copy.
        picker.FillChoices(QLatin1String(context));
        return combo.Values;
    }

    std::unique_ptr<TTempCompany> company;
    // A month end in a leap year, so going back a month or a year has to deal with months of
    // different length. A test that needs another day sets it before calling Picker.
    TDateTime today = Ymd(2016, 3, 31);
    TFakeCombo combo;
    TFakeEdit from, to, from2, to2, date, date2;
};

// The dates a preset should have, in the order the comparison below uses. As 0 switches a check
// off, this structure cannot express that a date must be empty.
struct TExpected {
    int Id;
    TDateTime From, To, From2, To2, Date1, Date2; // 0: not checked
};

void ExpectPresets(const TQuickPeriod& picker, std::initializer_list<TExpected> expected)
{
    for (const TExpected& e : expected) {
        SCOPED_TRACE(testing::Message() << "preset " << e.Id);
        // The position in Presets is the preset's id.
        const TPeriodData& p = picker.Presets[size_t(e.Id)];
        const TDateTime actual[] = {p.FromDate, p.ToDate, p.FromDate2, p.ToDate2, p.Date1, p.Date2};
        const TDateTime wanted[] = {e.From, e.To, e.From2, e.To2, e.Date1, e.Date2};
        for (int i = 0; i < 6; ++i) {
            if (wanted[i] != 0) {
                // Compared as text such as 2016-02-29, so a failure prints readable dates; the
                // field number counts from 0 for From to 5 for Date2.
                EXPECT_EQ(DateToIsoText(actual[i]), DateToIsoText(wanted[i])) << "field " << i;
            }
        }
    }
}

TEST_F(QuickPeriodTest, EveryPresetOnTheLastDayOfALeapMarch)
{
    CalendarYears({2014, 2015, 2016});
    const auto picker = Picker(TQuickPeriod::TwoPeriods);
    const TDateTime t = today;
    // Last month must be found by calendar month, not by days: 30 days before 31 March is 1 March,
    // yet preset 3 has to be 1 to 29 February. Preset 15 sets the year so far against the same
    // stretch of the year before, 1 January to 31 March in both. Presets 7 and 18, 8 and 19, 9 and
    // 20 have equal dates, which matters when typed dates are matched to a choice.
    ExpectPresets(*picker,
                  {
                      {0, t, t, 0, 0, t, 0},
                      {1, Ymd(2016, 3, 30), Ymd(2016, 3, 30), 0, 0, Ymd(2016, 3, 30), 0},
                      {2, Ymd(2016, 3, 1), t, 0, 0, 0, 0},
                      {3, Ymd(2016, 2, 1), Ymd(2016, 2, 29), 0, 0, 0, 0},
                      {4, Ymd(2016, 1, 1), Ymd(2016, 1, 31), 0, 0, 0, 0},
                      {5, Ymd(2016, 1, 1), t, 0, 0, 0, 0},
                      {6, Ymd(2015, 1, 1), Ymd(2015, 12, 31), 0, 0, 0, 0},
                      {7, Ymd(2016, 2, 29), Ymd(2016, 2, 29), 0, 0, Ymd(2016, 2, 29), 0},
                      {8, Ymd(2015, 12, 31), Ymd(2015, 12, 31), 0, 0, Ymd(2015, 12, 31), 0},
                      {9, Ymd(2014, 12, 31), Ymd(2014, 12, 31), 0, 0, Ymd(2014, 12, 31), 0},
                      {10, Ymd(2015, 3, 31), t, 0, 0, 0, 0},
                      {11, Ymd(2014, 1, 1), Ymd(2014, 12, 31), 0, 0, 0, 0},
                      {12, Ymd(2015, 1, 1), Ymd(2015, 12, 31), Ymd(2016, 1, 1), t, 0, 0},
                      {13, Ymd(2014, 1, 1), Ymd(2014, 12, 31), Ymd(2015, 1, 1), Ymd(2015, 12, 31), 0, 0},
                      {14, Ymd(2016, 1, 1), Ymd(2016, 1, 31), Ymd(2016, 2, 1), Ymd(2016, 2, 29), 0, 0},
                      {15, Ymd(2015, 1, 1), Ymd(2015, 3, 31), Ymd(2016, 1, 1), t, 0, 0},
                      {16, 0, 0, 0, 0, Ymd(2014, 12, 31), Ymd(2015, 12, 31)},
                      {17, 0, 0, 0, 0, Ymd(2015, 12, 31), t},
                      {18, Ymd(2016, 2, 29), Ymd(2016, 2, 29), 0, 0, Ymd(2016, 2, 29), 0},
                      {19, Ymd(2015, 12, 31), Ymd(2015, 12, 31), 0, 0, Ymd(2015, 12, 31), 0},
                      {20, Ymd(2014, 12, 31), Ymd(2014, 12, 31), 0, 0, Ymd(2014, 12, 31), 0},
                  });
    // With the financial years known, the captions name them; without them the general wording
    // such as "Last year" stays.
    EXPECT_EQ(picker->Presets[6].Caption, QStringLiteral("Year 2015"));
    EXPECT_EQ(picker->Presets[13].Caption, QStringLiteral("2014 and 2015"));
    EXPECT_EQ(picker->Presets[12].Caption, QStringLiteral("2015 and current year"));
    EXPECT_EQ(picker->Presets[9].Caption, QStringLiteral("End of 2014"));
    EXPECT_EQ(picker->Presets[17].Caption, QStringLiteral("Today (compare)"));
    // Three years are on file, enough for the whole set of presets to be enabled.
    for (const TPeriodData& p : picker->Presets)
        EXPECT_TRUE(p.Enabled) << p.Id;
}

TEST_F(QuickPeriodTest, MonthAndYearBoundaries)
{
    CalendarYears({2014, 2015, 2016});
    struct Case {
        TDateTime Today;
        TExpected Preset;
    };
    // One year before 29 February 2016 is clipped to 28 February 2015. On 1 January, last month is
    // December of the previous year and the one before it November. On 31 December 2015 the
    // current year is still 2015 although 2016 is on file, so the year is picked by the day and
    // not by being the latest. The zeros leave the second period unchecked.
    const Case cases[] = {
        {Ymd(2016, 2, 29), {10, Ymd(2015, 2, 28), Ymd(2016, 2, 29), 0, 0, 0, 0}},
        {Ymd(2016, 2, 29), {15, Ymd(2015, 1, 1), Ymd(2015, 2, 28), 0, 0, 0, 0}},
        {Ymd(2016, 1, 1), {3, Ymd(2015, 12, 1), Ymd(2015, 12, 31), 0, 0, 0, 0}},
        {Ymd(2016, 1, 1), {4, Ymd(2015, 11, 1), Ymd(2015, 11, 30), 0, 0, 0, 0}},
        {Ymd(2016, 1, 1), {7, Ymd(2015, 12, 31), Ymd(2015, 12, 31), 0, 0, 0, 0}},
        {Ymd(2016, 1, 1), {1, Ymd(2015, 12, 31), Ymd(2015, 12, 31), 0, 0, 0, 0}},
        {Ymd(2015, 12, 31), {5, Ymd(2015, 1, 1), Ymd(2015, 12, 31), 0, 0, 0, 0}},
        {Ymd(2015, 12, 31), {6, Ymd(2014, 1, 1), Ymd(2014, 12, 31), 0, 0, 0, 0}},
        {Ymd(2015, 5, 31), {3, Ymd(2015, 4, 1), Ymd(2015, 4, 30), 0, 0, 0, 0}},
        {Ymd(2015, 7, 1), {14, Ymd(2015, 5, 1), Ymd(2015, 5, 31), Ymd(2015, 6, 1), Ymd(2015, 6, 30), 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToIsoText(c.Today).toStdString());
        // The day is set before the picker is made, and each case gets a new picker, so no case
        // sees presets of the one before.
        today = c.Today;
        ExpectPresets(*Picker(TQuickPeriod::TwoPeriods), {c.Preset});
    }
}

TEST_F(QuickPeriodTest, YearsNotStartingInJanuary)
{
    // Three years from July to June, the last being 2014-07-01 to 2015-06-30.
    for (int y : {2012, 2013, 2014})
        Year(Ymd(y, 7, 1), Ymd(y + 1, 6, 30));
    today = Ymd(2015, 1, 15);
    const auto picker = Picker(TQuickPeriod::TwoPeriods);
    // 15 January 2015 lies in the year that began on 1 July 2014, so last year is 2013/14. Preset
    // 15 compares 1 July 2014 to today with 1 July 2013 to 15 January 2014, and preset 16 uses the
    // year ends of 30 June.
    ExpectPresets(*picker, {{5, Ymd(2014, 7, 1), today, 0, 0, 0, 0},
                            {6, Ymd(2013, 7, 1), Ymd(2014, 6, 30), 0, 0, 0, 0},
                            {11, Ymd(2012, 7, 1), Ymd(2013, 6, 30), 0, 0, 0, 0},
                            {15, Ymd(2013, 7, 1), Ymd(2014, 1, 15), Ymd(2014, 7, 1), today, 0, 0},
                            {16, 0, 0, 0, 0, Ymd(2013, 6, 30), Ymd(2014, 6, 30)}});
    // A year that spans two calendar years is written with both, the second in two digits; the
    // 1999 case below shows that the leading zero is kept, as in 1999/00.
    EXPECT_EQ(picker->Presets[6].Caption, QStringLiteral("Year 2013/14"));
    EXPECT_EQ(picker->Presets[16].Caption, QStringLiteral("2012/13 and 2013/14"));
    EXPECT_EQ(TQuickPeriod::YearText(Ymd(1999, 7, 1), Ymd(2000, 6, 30)), QStringLiteral("1999/00"));
}

TEST_F(QuickPeriodTest, TheChoicesFollowTheFinancialYears)
{
    // Calendar years up to today's 2016; a negative year is archived.
    const QList<int> noYear, current = {2016}, two = {2015, 2016}, three = {2014, 2015, 2016};
    const QList<int> archived1 = {2014, -2015, 2016}, archived2 = {-2014, 2015, 2016};
    struct Case {
        const char* Name;
        QList<int> Years;
        const char* Context;
        QList<int> Offered;
    };
    // The expected ids are in the order of the list, not sorted, and that order is checked too.
    // Archiving 2015 removes preset 6 from the user report and 8 from the general dates, while 9,
    // the end of 2014, stays. The lower-case context shows that the case of the letters does not
    // matter.
    const Case cases[] = {
        {"no year", noYear, "GENERAL-PERIOD", {2, 3, 5}},
        {"no year", noYear, "BALANCE", {0, 17, 18}},
        {"only the current year", current, "GENERAL-PERIOD", {2, 3, 5}},
        {"only the current year", current, "PROFIT", {3, 5, 15, 14}},
        {"only the current year", current, "GENERAL-DATE", {0, 7}},
        {"two years", two, "USERREPORT", {5, 12, 6}},
        {"two years", two, "BALANCE", {0, 17, 18, 19}},
        {"archived FY-1", archived1, "USERREPORT", {5, 12, 13}},
        {"archived FY-1", archived1, "GENERAL-DATE", {0, 7, 9}},
        {"archived FY-2", archived2, "BALANCE", {0, 17, 18, 19}},
        {"three years", three, "cashflowreport-compare", {15, 13}},
        {"three years", three, "GENERAL-PERIOD-EINVOICES", {2, 3}},
        {"three years", three, "CASHFLOWREPORT-GENERAL", {5, 6, 11}},
        {"three years", three, "NO-SUCH-CONTEXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << " " << c.Context);
        Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
        // The sign is split off here: -2015 becomes the year 2015 with transactionid 7, and 2015
        // the same year with 0.
        for (int y : c.Years)
            Year(Ymd(std::abs(y), 1, 1), Ymd(std::abs(y), 12, 31), y < 0 ? 7 : 0);
        // Made after the rows are in place, because the presets follow the years found in PERIODS.
        const auto picker = Picker(TQuickPeriod::TwoPeriods);
        // A marker text: if it is still there after the fill, the context was not recognised.
        combo.EmptyText = QStringLiteral("unchanged");
        // As std::vector: comparing two empty QLists passes memcmp a null pointer (Qt 6.4).
        const QList<int> offered = Offered(*picker, c.Context);
        EXPECT_EQ(std::vector<int>(offered.begin(), offered.end()),
                  std::vector<int>(c.Offered.begin(), c.Offered.end()));
        // An unknown context leaves the empty-state text alone.
        EXPECT_EQ(combo.EmptyText == QLatin1String("unchanged"), c.Offered.isEmpty());
    }
    // Without a year the captions keep their texts and "Current year" is today alone.
    Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
    const auto none = Picker(TQuickPeriod::OnePeriod);
    Offered(*none, "GENERAL-PERIOD");
    // The captions come in the order of the ids 2, 3 and 5, and none of them names a year.
    EXPECT_EQ(combo.Captions, (QStringList{QStringLiteral("Current month"), QStringLiteral("Last month"),
                                           QStringLiteral("Current year")}));
    EXPECT_EQ(combo.EmptyText, QStringLiteral("Period:"));
    ExpectPresets(*none, {{5, today, today, 0, 0, 0, 0}});
}

// Financial years that cannot be read leave the defaults, unreported.
TEST_F(QuickPeriodTest, UnreadableYearsLeaveTheDefaults)
{
    // The table is missing altogether, so reading the years fails, which is a different case from
    // finding none.
    Db().Execute(QStringLiteral("DROP TABLE PERIODS"));
    const auto picker = Picker(TQuickPeriod::OnePeriod);
    // An empty PERIODS table cuts this context down to 2, 3 and 5. After a failed read nothing is
    // known about the years, so 6 and 11 remain on offer as well.
    EXPECT_EQ(Offered(*picker, "GENERAL-PERIOD"), (QList<int>{2, 3, 5, 6, 11}));
    EXPECT_EQ(picker->Presets[6].Caption, QStringLiteral("Last year"));
    // Last month needs no financial year and is correct all the same; the current year has no
    // known start and shrinks to today.
    ExpectPresets(*picker,
                  {{5, today, today, 0, 0, 0, 0}, {3, Ymd(2016, 2, 1), Ymd(2016, 2, 29), 0, 0, 0, 0}});
}

// Past the last financial year the latest year counts as the current one.
TEST_F(QuickPeriodTest, TodayAfterTheLastYear)
{
    CalendarYears({2013, 2014, 2015});
    const auto picker = Picker(TQuickPeriod::TwoPeriods);
    // Today is 31 March 2016 and the years end with 2015. Taking 2015 as the current year makes
    // 2014 the last year and 2013 the one before, but 2015 does not contain today, so preset 5
    // covers today alone.
    ExpectPresets(*picker, {{5, today, today, 0, 0, 0, 0},
                            {6, Ymd(2014, 1, 1), Ymd(2014, 12, 31), 0, 0, 0, 0},
                            {11, Ymd(2013, 1, 1), Ymd(2013, 12, 31), 0, 0, 0, 0}});
}

TEST_F(QuickPeriodTest, ApplyingAChoiceFillsTheEditsOfTheMode)
{
    CalendarYears({2014, 2015, 2016});
    // One period: "Last month" on 31 March.
    auto picker = Picker(TQuickPeriod::OnePeriod);
    picker->FillChoices(QStringLiteral("GENERAL-PERIOD"));
    combo.Choose(3);
    // Turned off beforehand to show that ApplyChoice leaves syncing switched on when it is done.
    picker->SyncEnabled = false;
    picker->ApplyChoice();
    EXPECT_EQ(DateToIsoText(from.Value), QStringLiteral("2016-02-01"));
    EXPECT_EQ(DateToIsoText(to.Value), QStringLiteral("2016-02-29"));
    EXPECT_TRUE(picker->SyncEnabled);

    // Two periods: a compare choice fills the second period, another one clears it.
    picker = Picker(TQuickPeriod::TwoPeriods);
    picker->FillChoices(QStringLiteral("PROFIT"));
    combo.Choose(13);
    picker->ApplyChoice();
    // Four dates joined into one text, in the order from, to, second from, second to, so one
    // comparison covers both periods.
    EXPECT_EQ(DateToIsoText(from.Value) + DateToIsoText(to.Value) + DateToIsoText(from2.Value) +
                  DateToIsoText(to2.Value),
              QStringLiteral("2014-01-012014-12-312015-01-012015-12-31"));
    // Preset 5 has no second period. The 2015 dates left there by preset 13 must be cleared, or
    // the report would go on comparing.
    combo.Choose(5);
    picker->ApplyChoice();
    EXPECT_EQ(DateToIsoText(from.Value), QStringLiteral("2016-01-01"));
    EXPECT_EQ(from2.Value, EmptyDate);
    EXPECT_EQ(to2.Value, EmptyDate);

    // Two dates: "Today (compare)" fills both, a single date clears the second.
    picker = Picker(TQuickPeriod::TwoDates);
    picker->FillChoices(QStringLiteral("BALANCE"));
    combo.Choose(17);
    picker->ApplyChoice();
    EXPECT_EQ(DateToIsoText(date.Value) + DateToIsoText(date2.Value), QStringLiteral("2015-12-312016-03-31"));
    // Same rule for dates: preset 18 has one date, so the 31 March left in the second edit by
    // preset 17 has to go.
    combo.Choose(18);
    picker->ApplyChoice();
    EXPECT_EQ(DateToIsoText(date.Value), QStringLiteral("2016-02-29"));
    EXPECT_EQ(date2.Value, EmptyDate);

    // One date; nothing chosen applies nothing.
    picker = Picker(TQuickPeriod::OneDate);
    picker->FillChoices(QStringLiteral("GENERAL-DATE"));
    combo.Choose(8);
    picker->ApplyChoice();
    EXPECT_EQ(DateToIsoText(date.Value), QStringLiteral("2015-12-31"));
    combo.Index = -1;
    // No preset gives this date, so any write by ApplyChoice would show.
    date.Value = Ymd(2000, 1, 1);
    picker->ApplyChoice();
    EXPECT_EQ(date.Value, Ymd(2000, 1, 1));
}

TEST_F(QuickPeriodTest, TypedDatesSelectTheMatchingChoice)
{
    CalendarYears({2014, 2015, 2016});
    // The dates are those typed by the user and Selected is the preset id expected afterwards. An
    // expected -1 covers two situations: no preset has these dates, or the one that matches is not
    // offered in the context.
    struct Case {
        const char* Name;
        unsigned char Mode;
        const char* Context;
        TDateTime From, To, From2, To2;
        bool SecondShown;
        int Selected;
    };
    const TDateTime t = today, none = EmptyDate;
    const Case cases[] = {
        {"today", TQuickPeriod::OnePeriod, "GENERAL-PERIOD", t, t, none, none, true, -1}, // 0 is not offered
        {"last month", TQuickPeriod::OnePeriod, "GENERAL-PERIOD", Ymd(2016, 2, 1), Ymd(2016, 2, 29), none,
         none, true, 3},
        {"current year", TQuickPeriod::OnePeriod, "GENERAL-PERIOD", Ymd(2016, 1, 1), t, none, none, true, 5},
        {"no match", TQuickPeriod::OnePeriod, "GENERAL-PERIOD", Ymd(2016, 2, 2), t, none, none, true, -1},
        {"compare", TQuickPeriod::TwoPeriods, "PROFIT", Ymd(2014, 1, 1), Ymd(2014, 12, 31), Ymd(2015, 1, 1),
         Ymd(2015, 12, 31), true, 13},
        {"compare, other second", TQuickPeriod::TwoPeriods, "PROFIT", Ymd(2016, 2, 1), Ymd(2016, 2, 29),
         Ymd(2015, 1, 1), Ymd(2015, 12, 31), true, -1},
        // The hidden second period still holds dates, yet the first period alone decides.
        {"second hidden", TQuickPeriod::TwoPeriods, "PROFIT", Ymd(2016, 2, 1), Ymd(2016, 2, 29),
         Ymd(2015, 1, 1), Ymd(2015, 12, 31), false, 3},
        {"one date", TQuickPeriod::OneDate, "GENERAL-DATE", Ymd(2015, 12, 31), none, none, none, true, 8},
        {"compare dates", TQuickPeriod::TwoDates, "BALANCE", Ymd(2014, 12, 31), Ymd(2015, 12, 31), none, none,
         true, 16},
        // The end of last month matches preset 7 first, which the balance does not offer.
        {"end of last month", TQuickPeriod::TwoDates, "BALANCE", Ymd(2016, 2, 29), none, none, none, true,
         -1},
        // Likewise the end of the last year matches preset 8 before the balance's own 19.
        {"end of year", TQuickPeriod::TwoDates, "BALANCE", Ymd(2015, 12, 31), none, none, none, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto picker = Picker(c.Mode);
        picker->FillChoices(QLatin1String(c.Context));
        // Starts with the first entry selected, so an expected -1 shows that the sync really took
        // the selection away.
        combo.Index = 0;
        // From and To of a case go into the period edits or into the two date edits, depending on
        // the mode.
        const bool dates = c.Mode == TQuickPeriod::OneDate || c.Mode == TQuickPeriod::TwoDates;
        (dates ? date : from).Value = c.From;
        (dates ? date2 : to).Value = c.To;
        from2.Value = c.From2;
        to2.Value = c.To2;
        from2.Shown = to2.Shown = c.SecondShown;
        picker->SyncChoice();
        EXPECT_EQ(combo.Selected(), c.Selected);
    }
    // While an apply runs, syncing does nothing.
    const auto picker = Picker(TQuickPeriod::OnePeriod);
    picker->FillChoices(QStringLiteral("GENERAL-PERIOD"));
    combo.Index = 0;
    from.Value = Ymd(2016, 2, 1);
    to.Value = Ymd(2016, 2, 29);
    // The dates typed above are exactly those of preset 3, so with syncing on the selection would
    // move. It must stay on the first entry, preset 2.
    picker->SyncEnabled = false;
    picker->SyncChoice();
    EXPECT_EQ(combo.Selected(), 2);
}

// Left open past midnight, the next apply moves every today-based choice to the new day.
TEST_F(QuickPeriodTest, TheDayRefreshMovesTodayBasedChoices)
{
    const auto picker = Picker(TQuickPeriod::OnePeriod);
    picker->FillChoices(QStringLiteral("GENERAL-PERIOD"));
    // Only the clock moves; the picker keeps the presets it worked out for 31 March until the
    // choice is applied.
    today = Ymd(2016, 4, 1);
    combo.Choose(2);
    picker->ApplyChoice();
    // An exact comparison, although the clock returns noon, so the stored day has no time part.
    EXPECT_EQ(picker->Today, today);
    // On 1 April the current month is a single day, from the first of the month to today.
    EXPECT_EQ(DateToIsoText(from.Value) + DateToIsoText(to.Value), QStringLiteral("2016-04-012016-04-01"));
    // Presets that were not chosen move as well: last month is now the whole of March. The current
    // year is today alone because this test has no financial years.
    ExpectPresets(*picker, {{0, today, today, 0, 0, today, 0},
                            {3, Ymd(2016, 3, 1), Ymd(2016, 3, 31), 0, 0, 0, 0},
                            {5, today, today, 0, 0, 0, 0}});
}

} // namespace
