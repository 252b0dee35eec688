// A Finnish quarter whose tax per rate ends on a half cent, on both engines: built from the shipped
// definition, evaluated and saved as the declaration window does it. Each line declares its tax to
// the cent as the invoices booked it, line 308 is the sum of the lines as declared, and the closing
// transaction, the obligation and the declaration's amount owed agree with it.

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationSave.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class DeclarationCentsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("FI"));
        OpenDeclarationDefinitions(definitions,
                                   QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms_FI")));
        revenue = Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('C3000', "
                         "'C3000', 2, 0, 0)");
        vatOut = Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('C2410', "
                        "'C2410', 1, 0, 0)");
        vatIn = Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('C1510', "
                       "'C1510', 0, 0, 0)");
        taxDebt = Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('C2400', "
                         "'C2400', 1, 0, 0)");
        const int prepaid = Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                   "('C1500', 'C1500', 0, 0, 0)");
        Db().Execute(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, VPPACCOUNTID, "
                                    "ISTAXCOLLECTOR, Paymentterm_days) values ('CTAX', 'Verohallinto', ?, ?, "
                                    "1, 12)"),
                     {taxDebt, prepaid});
        collector = int(Db().LastInsertId());
        const int code = Insert("insert into BATCHCODES (CODE, NAME) values ('VE', 'Declarations')");
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QString::number(code));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(revenue));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(revenue));
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    int Insert(const char* sql)
    {
        Db().Execute(QLatin1String(sql));
        return int(Db().LastInsertId());
    }
    // One invoice's turnover at a rate and its VAT as the invoice booked it, to the cent.
    void Sale(const char* date, double rate, double net, double vat)
    {
        Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                    "TAXTYPEID) values (?, ?, ?, ?, ?, 1)"),
                     {QString::number(rate), QString::number(rate), rate, vatOut, vatIn});
        const int tax = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, ?, 'M', 0)"),
            {QLatin1String(date)});
        const int batch = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, "
                                    "TAXID) values (?, 1, ?, 0, ?, 'M', ?)"),
                     {batch, revenue, net, tax});
        Db().Execute(QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, "
                                    "VATID) values (?, 2, ?, 0, ?, 'M', ?)"),
                     {batch, vatOut, vat, tax});
    }
    // A stored line's amount, as text and as number.
    QString Line(int declarationId, const char* lineNo)
    {
        return RowsAsText(Db(),
                          QStringLiteral("select TOTALSUM, TOTALSUMNUM from TAXDECLARATION_DETAILS where "
                                         "PARENTID = ? and LINENO = ?"),
                          {declarationId, QLatin1String(lineNo)})
            .value(0);
    }

    std::unique_ptr<TEngineCompany> company;
    TDatabase definitions;
    int revenue = 0, vatOut = 0, vatIn = 0, taxDebt = 0, collector = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationCentsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// By hand: 33.75 at 14 % is 4.725 of tax, booked 4.73; 10.05 at 10 % is 1.005, booked 1.01. Line
// 302 declares 4.73, line 303 1.01, and line 308 = 301 + 302 + 303 + 305 + 306 - 307 = 5.74, the
// VAT booked. The closing transaction takes 5.74 off the sales VAT account and owes 5.74 to the tax
// office, with no rounding line; the obligation is 5.74.
TEST_P(DeclarationCentsTest, AQuarterOfHalfCentsDeclaresWhatWasBooked)
{
    Sale("2014-02-10", 14, 33.75, 4.73);
    Sale("2014-03-20", 10, 10.05, 1.01);
    const TDateTime begin = EncodeDate(2014, 1, 1), end = EncodeDate(2014, 3, 31);
    TDeclarationBuild build;
    build.Begin = begin;
    build.End = end;
    build.Country = QStringLiteral("FI");
    ASSERT_EQ(BuildDeclarationFromDefinition(Db(), definitions, build).DefinitionId, 17);
    TDeclarationEvaluation evaluation;
    evaluation.Begin = begin;
    evaluation.End = end;
    ASSERT_EQ(EvaluateDeclarationLines(Db(), evaluation), std::nullopt);

    TDeclarationHeader header;
    header.Begin = begin;
    header.End = end;
    header.DeclarationId = 17;
    header.TaxId = collector;
    header.CalcMethod = 2;
    TDeclarationSaveContext context;
    context.Country = QStringLiteral("FI");
    context.User = QStringLiteral("aino");
    context.BaseCurrencyId =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    std::vector<TDeclarationLine> lines = WorkingDeclarationLines(Db());
    const TDeclarationSaveResult saved = SaveDeclaration(Db(), header, lines, context);
    ASSERT_EQ(saved.Outcome, TDeclarationOutcome::Saved) << saved.Message.toStdString();

    // TOTALSUM is text in the locale's number format.
    EXPECT_EQ(Line(header.Id, "302"), FloatToStr(4.73) + QStringLiteral("|4.73"));
    EXPECT_EQ(Line(header.Id, "303"), FloatToStr(1.01) + QStringLiteral("|1.01"));
    EXPECT_EQ(Line(header.Id, "308"), FloatToStr(5.74) + QStringLiteral("|5.74"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, batchinfo, redbatch from TAXDECLARATION")),
              QStringList{QStringLiteral("5.74|VE - 1|-")});
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select ACCOUNTID, DEBIT, CREDIT from ENTRIES where BATCHID = ? "
                                  "order by NR"),
                   {saved.Closing.BatchId}),
        (QStringList{QStringLiteral("%1|5.74|0").arg(vatOut), QStringLiteral("%1|0|5.74").arg(taxDebt)}));
    EXPECT_FALSE(saved.Closing.Warn);
    EXPECT_EQ(saved.Closing.Difference, 0);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID, BILLNR from PAID2 where PARENTID = ?"),
                         {header.Id}),
              QStringList{QStringLiteral("5.74|0|VE-3-2014")});
}

} // namespace
