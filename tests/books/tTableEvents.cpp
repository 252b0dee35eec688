#include "app/uLocalization.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "tests/support/tDataFixture.h"

namespace {

class TableEventsTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        data->SetSessionActive(true);
    }
    // A journal entry's header and its line table, positioned on that header.
    TTable* Lines()
    {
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
    lines->FieldByName(QStringLiteral("FIRSTID"))->SetAsInteger(0);
    lines->FieldByName(QStringLiteral("TAXENTRY"))->SetAsBoolean(true);
    lines->Post();
    const int id = lines->FieldByName(QStringLiteral("ID"))->AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("FIRSTID"))->AsInteger(), id);
    EXPECT_EQ(
        company->Db().ExecuteScalar(QStringLiteral("select FIRSTID from ENTRIES where ID = ?"), {id}).toInt(),
        id);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("SHOWPAID"))->AsInteger(), 1);

    lines->Append();
    lines->FieldByName(QStringLiteral("FIRSTID"))->SetAsInteger(17);
    lines->Post();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("FIRSTID"))->AsInteger(), 17);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("SHOWPAID"))->AsInteger(), 0);
}

TEST_F(TableEventsTest, NewPaymentRowsStayWithinTheirTablesFilter)
{
    data->tblCPayments->Open();
    data->tblCPayments->Append();
    EXPECT_EQ(data->tblCPayments->FieldByName(QStringLiteral("BANKID"))->AsInteger(), 0);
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
    auto add = [this](const char* type, const char* name, const char* code, double eu) {
        company->Db().Execute(
            QStringLiteral("insert into COMBO (TYPE, VALUE1, CODE, VALUEFLOAT) values (?, ?, ?, ?)"),
            {QLatin1String(type), QLatin1String(name), QLatin1String(code), eu});
        return int(company->Db().LastInsertId());
    };
    const int estonia = add("country", "Eesti", " ee ", 1);
    const int norway = add("country", "Norra", "NO", 0);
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
    TData::AllocateSplitSums(projects.get(), expenses.get(), QStringLiteral("DETAILID=1"), 1, 1, 100.01);
    auto sums = [](TMemTable* table) {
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
    EXPECT_EQ(sums(projects.get()), (QList<double>{-30.00, -70.01, -10}));
    EXPECT_EQ(sums(expenses.get()), (QList<double>{30.00, 70.01, 5}));
}

} // namespace
