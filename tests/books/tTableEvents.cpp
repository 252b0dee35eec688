/*
 * Exercises the data module of an accounting company through its live tables and routines, then
 * compares field values and SQL results with fixed expectations. The journal tests get an opened
 * line table from the fixture, append a row, set fields so that the bound handlers run, and post
 * or cancel. Handlers sit on table objects that a whole test shares, so a test that overwrites one
 * must rebind before its next step. Other tests call period, country, ribbon command and split-sum
 * routines directly, the last on in-memory tables.
 */
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "platform/db/uQuery.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "tests/support/tDataFixture.h"

namespace {

class TableEventsTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // The base SetUp has to run first, because the session flag is set on the data module
        // right after it.
        data->SetSessionActive(true);
    }
    // A journal entry's header and its line table, positioned on that header.
    TTable* Lines()
    {
        // The header is inserted by SQL before tblEntriesMain opens, so the open sees it and
        // Last() has a row to land on. The line table opens only once the header is positioned.
        company->Db().Execute(QStringLiteral("insert into BATCHES (MODULEID, ISDELETED) values ('P', 0)"));
        data->tblEntriesMain->Open();
        data->tblEntriesMain->Last();
        data->tblEntries->Open();
        return data->tblEntries;
    }
};

TEST_F(TableEventsTest, AnAmountOnOneSideClearsTheOther)
{
    TTable* lines = Lines();
    lines->Append();
    TField* debit = lines->FieldByName(QStringLiteral("DEBITCURRENCY"));
    TField* credit = lines->FieldByName(QStringLiteral("CREDITCURRENCY"));
    credit->SetAsFloat(50);
    // Writing zero must not clear the other side: the credit of 50 survives this. Only a nonzero
    // amount does so, as the 100 below turns that 50 into 0, and the credit of 20 then turns the
    // 100 into 0.
    debit->SetAsFloat(0);
    EXPECT_EQ(credit->AsFloat(), 50);
    debit->SetAsFloat(100);
    EXPECT_EQ(credit->AsFloat(), 0);
    credit->SetAsFloat(20);
    EXPECT_EQ(debit->AsFloat(), 0);
    lines->Cancel();
}

TEST_F(TableEventsTest, ALineKeepsItsFirstIdAndShowsWhetherItIsATaxLine)
{
    TTable* lines = Lines();
    lines->Append();
    // Zero counts as no first ID, so the post replaces it with the line's own ID.
    lines->FieldByName(QStringLiteral("FIRSTID"))->SetAsInteger(0);
    lines->FieldByName(QStringLiteral("TAXENTRY"))->SetAsBoolean(true);
    lines->Post();
    const int id = lines->FieldByName(QStringLiteral("ID"))->AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("FIRSTID"))->AsInteger(), id);
    // Read back by SQL as well, since the field alone would not prove that the value reached the
    // ENTRIES row.
    EXPECT_EQ(
        company->Db().ExecuteScalar(QStringLiteral("select FIRSTID from ENTRIES where ID = ?"), {id}).toInt(),
        id);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("SHOWPAID"))->AsInteger(), 1);

    // The second line leaves TAXENTRY unset and brings its own FIRSTID. The 17 must survive the
    // post, and SHOWPAID must come out 0 instead of 1.
    lines->Append();
    lines->FieldByName(QStringLiteral("FIRSTID"))->SetAsInteger(17);
    lines->Post();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("FIRSTID"))->AsInteger(), 17);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("SHOWPAID"))->AsInteger(), 0);
}

// A window chains its handler to the FIRSTID rule; one that assigns over the rule is refused, and the
// line it posts still keeps its first ID.
TEST_F(TableEventsTest, AWindowChainsTheFirstIdRuleOrIsRefused)
{
    TTable* lines = Lines();
    // The chained handlers hold this list by reference, so it has to outlive every post that can
    // run them.
    QStringList ran;
    data->ChainEntriesBeforePost([&ran](TDataSet*) { ran << QStringLiteral("before"); });
    data->ChainEntriesAfterPost([&ran](TDataSet*) { ran << QStringLiteral("after"); });
    EXPECT_NO_THROW(data->CheckBoundEvents());
    lines->Append();
    lines->Post();
    const int id = lines->FieldByName(QStringLiteral("ID"))->AsInteger();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("FIRSTID"))->AsInteger(), id);
    EXPECT_TRUE(ran.contains(QStringLiteral("before")) && ran.contains(QStringLiteral("after")));

    // Assigned over BeforePost: the post is refused after its line got its first ID.
    lines->BeforePost = [](TDataSet*) {};
    // The check notices the replaced handler at once, without waiting for a post.
    EXPECT_THROW(data->CheckBoundEvents(), EDatabaseFailure);
    lines->Append();
    // The post throws although the row has been written, which is why the row is then looked up by
    // SQL as the highest ID.
    EXPECT_THROW(lines->Post(), EDatabaseFailure);
    const int second =
        int(company->Db().ExecuteScalar(QStringLiteral("select max(ID) from ENTRIES")).toInt());
    EXPECT_EQ(company->Db()
                  .ExecuteScalar(QStringLiteral("select FIRSTID from ENTRIES where ID = ?"), {second})
                  .toInt(),
              second);
    // Cancel only if the refused post left the table in an edit state.
    if (lines->State() != dsBrowse)
        lines->Cancel();
    // Puts the module's own handlers back, so that the next part starts with AfterPost as the only
    // one replaced.
    data->BindTableEvents();

    // Assigned over AfterPost: the post is refused before anything is written.
    lines->AfterPost = [](TDataSet*) {};
    // Counted before the append, so an equal count afterwards proves that the refused post added
    // no row.
    const int before = company->Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES")).toInt();
    lines->Append();
    EXPECT_THROW(lines->Post(), EDatabaseFailure);
    lines->Cancel();
    EXPECT_EQ(company->Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES")).toInt(), before);
    // Chaining is refused as well while a handler is overwritten, even though this asks for
    // BeforePost and the replaced one is AfterPost.
    EXPECT_THROW(data->ChainEntriesBeforePost({}), EDatabaseFailure);
    data->BindTableEvents();
}

// Routines of the data module use statements of their own: called inside a loop over one of the
// shared scratch queries (as windows still use them), they leave the loop's cursor where it is.
TEST_F(TableEventsTest, RoutinesCalledInsideALoopOverAScratchQueryLeaveItsCursorAlone)
{
    const TDateTime day = EncodeDate(2014, 5, 6);
    // Each scratch query takes a turn as the outer loop. A routine that reused it would replace
    // its SQL or move its cursor, and the loop would then end early or visit a wrong number of
    // rows.
    for (TQuery* loop : {data->queCheck, data->queCalc, data->queParam, data->queCurrency}) {
        SCOPED_TRACE(loop->Name().toStdString());
        loop->Close();
        loop->SetSQL(QStringLiteral("select ID from ACCOUNTS order by ID"));
        loop->Open();
        const int rows = loop->RecordCount();
        // With too few rows a displaced cursor could go unnoticed, so the test stops here unless
        // there are at least four.
        ASSERT_GT(rows, 3);
        int visited = 0;
        while (!loop->Eof()) {
            (void)data->GetPeriodIdOfDate(day);
            (void)data->GetPeriodBounds(day);
            (void)data->GetPeriodStartText(QStringLiteral("06.05.2014"));
            (void)data->GetPreviousPeriodDate(QStringLiteral("06.05.2014"), true);
            (void)data->IsRangeInOnePeriod(day, day);
            (void)data->IsDateInOpenPeriod(day);
            (void)data->GetUserSetting(QStringLiteral("company-name"));
            // The value changes on each pass (0, 1, 2 and so on), so the routine has something new
            // to store every time.
            data->SetUserSetting(QStringLiteral("loop-test"), QString::number(visited));
            (void)data->GetCompanyName();
            (void)data->GetCountryInfo(1);
            (void)data->GetBaseCurrencyId(day);
            (void)data->GetBaseCurrencyCodeOfDate(day);
            (void)GetLastArchivedPeriodEnd();
            ++visited;
            loop->Next();
        }
        EXPECT_EQ(visited, rows);
        loop->Close();
    }
}

// The ribbon commands that follow the company's country and name.
TEST(CountryCommands, FollowTheCountryAndTheSoleProprietorsName)
{
    // Flattens the list into text such as "menUserReports=0", so that one comparison covers the
    // commands, their order and their visibility.
    const auto visible = [](const std::vector<TCommandVisibility>& commands) {
        QStringList names;
        for (const TCommandVisibility& c : commands)
            names << QStringLiteral("%1=%2").arg(QLatin1String(c.Command)).arg(c.Visible);
        return names.join(QLatin1Char(' '));
    };
    EXPECT_EQ(visible(CountryStartCommands(QStringLiteral("EE"))), QString());
    EXPECT_EQ(visible(CountryStartCommands(QStringLiteral("PL"))),
              QStringLiteral("dxBarButton28=0 menCashFlowReport=0 menUserReports=0"));
    EXPECT_EQ(visible(CountryCompanyCommands(QStringLiteral("EE"), QStringLiteral("Mari Maasikas FIE"))),
              QStringLiteral("dxBarButton28=1 menTaxDeclarationSettings=0 Suhtleminepangaga1=1"));
    // FIE must stand as a word of its own: "FIELD OÜ" merely begins with those letters, so
    // dxBarButton28 stays hidden, while "Mari Maasikas FIE" shows it.
    EXPECT_EQ(visible(CountryCompanyCommands(QStringLiteral("EE"), QStringLiteral("FIELD OÜ"))),
              QStringLiteral("dxBarButton28=0 menTaxDeclarationSettings=0 Suhtleminepangaga1=1"));
    // The name rule holds for EE only, so the same word in a Finnish name changes nothing.
    EXPECT_EQ(visible(CountryCompanyCommands(QStringLiteral("FI"), QStringLiteral("Oy FIE"))),
              QStringLiteral("dxBarButton28=0 menTaxDeclarationSettings=1 Suhtleminepangaga1=1"));
    EXPECT_EQ(visible(CountryCompanyCommands(QStringLiteral("PL"), QStringLiteral("Sp. z o.o."))),
              QStringLiteral("dxBarButton28=0 menTaxDeclarationSettings=1 Suhtleminepangaga1=0"));
    EXPECT_EQ(visible(CountryCompanyCommands(QStringLiteral("GB"), QStringLiteral("Ltd"))),
              QStringLiteral("dxBarButton28=0 menTaxDeclarationSettings=0 Suhtleminepangaga1=0"));
}

TEST_F(TableEventsTest, NewPaymentRowsStayWithinTheirTablesFilter)
{
    data->tblCPayments->Open();
    data->tblCPayments->Append();
    EXPECT_EQ(data->tblCPayments->FieldByName(QStringLiteral("BANKID"))->AsInteger(), 0);
    // Zero and null are told apart here, because reading a null field as an integer can give 0
    // too, and a null would not satisfy a filter that compares with 0.
    EXPECT_FALSE(data->tblCPayments->FieldByName(QStringLiteral("BANKID"))->IsNull());
    EXPECT_EQ(data->tblCPayments->FieldByName(QStringLiteral("DATE"))->AsDateTime(), EncodeDate(2014, 5, 6));
    data->tblCPayments->Cancel();
    data->tblIPayments->Open();
    data->tblIPayments->Append();
    EXPECT_FALSE(data->tblIPayments->FieldByName(QStringLiteral("CASHID"))->IsNull());
    EXPECT_EQ(data->tblIPayments->FieldByName(QStringLiteral("CASHID"))->AsInteger(), 0);
    data->tblIPayments->Cancel();
}

TEST_F(TableEventsTest, CountryInfo)
{
    TLocalization localization;
    localization.Country = QStringLiteral("EE");
    // Returns the new row's ID, read straight after the insert so that no other insert can come
    // between.
    auto add = [this](const char* type, const char* name, const char* code, double eu) {
        company->Db().Execute(
            QStringLiteral("insert into COMBO (TYPE, VALUE1, CODE, VALUEFLOAT) values (?, ?, ?, ?)"),
            {QLatin1String(type), QLatin1String(name), QLatin1String(code), eu});
        return int(company->Db().LastInsertId());
    };
    // The code is stored in lower case with blanks around it. It must come back as "EE" and still
    // match the home country.
    const int estonia = add("country", "Eesti", " ee ", 1);
    const int norway = add("country", "Norra", "NO", 0);
    // A row of another type: its ID exists in COMBO, yet the lookup must answer -1 just as for an
    // unknown ID.
    const int other = add("unit", "tk", "TK", 1);

    const TData::TCountryInfo home = data->GetCountryInfo(estonia);
    EXPECT_EQ(home.Id, estonia);
    EXPECT_EQ(home.Name, QStringLiteral("Eesti"));
    EXPECT_EQ(home.Code, QStringLiteral("EE"));
    EXPECT_TRUE(home.IsEU);
    EXPECT_TRUE(home.IsHomeCountry);
    const TData::TCountryInfo abroad = data->GetCountryInfo(norway);
    EXPECT_FALSE(abroad.IsEU);
    EXPECT_FALSE(abroad.IsHomeCountry);
    EXPECT_EQ(data->GetCountryInfo(other).Id, -1);
    EXPECT_EQ(data->GetCountryInfo(99999).Id, -1);
}

TEST(SplitSums, SharesAreWholeCentsNegatedForProjects)
{
    // Builds a table with two rows for detail 1 (30 and 70 percent) and one for detail 2 (100
    // percent). SUMMA starts at 5 everywhere, which marks the rows that an allocation did not
    // touch.
    auto split = [](const char* name) {
        auto table = std::make_unique<TMemTable>(QLatin1String(name));
        table->AddFieldDef(QStringLiteral("ID"), TFieldType::ftAutoInc);
        table->AddFieldDef(QStringLiteral("DETAILID"), TFieldType::ftInteger);
        table->AddFieldDef(QStringLiteral("PERCENT"), TFieldType::ftFloat);
        table->AddFieldDef(QStringLiteral("SUMMA"), TFieldType::ftFloat);
        table->CreateTable(true);
        table->Open();
        for (const auto& [detail, percent] :
             std::initializer_list<std::pair<int, double>>{{1, 30.0}, {1, 70.0}, {2, 100.0}}) {
            table->Append();
            table->FieldByName(QStringLiteral("DETAILID"))->SetAsInteger(detail);
            table->FieldByName(QStringLiteral("PERCENT"))->SetAsFloat(percent);
            table->FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(5);
            table->Post();
        }
        return table;
    };
    auto projects = split("TSPLITP");
    auto expenses = split("TSPLITE");
    // Of 100.01, 30 percent is 30.003 and becomes 30.00, and 70 percent is 70.007 and becomes
    // 70.01, so the shares still add up to the whole. The row of detail 2 falls outside the filter
    // and keeps its 5.
    TData::AllocateSplitSums(projects.get(), expenses.get(), QStringLiteral("DETAILID=1"), 1, 1, 100.01);
    auto sums = [](TMemTable* table) {
        // The filter is switched off so that all three rows are read, whatever the allocation left
        // set.
        table->SetFiltered(false);
        QList<double> result;
        for (table->First(); !table->Eof(); table->Next())
            result << table->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
        return result;
    };
    EXPECT_EQ(sums(projects.get()), (QList<double>{-30.00, -70.01, 5}));
    EXPECT_EQ(sums(expenses.get()), (QList<double>{30.00, 70.01, 5}));
    // A zero cost-centre sum leaves those rows alone.
    TData::AllocateSplitSums(projects.get(), expenses.get(), QStringLiteral("DETAILID=2"), 1, 0, 10);
    // The full 10 goes to the single row of detail 2, negated, while the results of the first call
    // stay.
    EXPECT_EQ(sums(projects.get()), (QList<double>{-30.00, -70.01, -10}));
    EXPECT_EQ(sums(expenses.get()), (QList<double>{30.00, 70.01, 5}));
}

} // namespace
