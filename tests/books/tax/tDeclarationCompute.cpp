// Computing a declaration from the shipped definitions on both engines over one fixture journal:
// the line totals of an Estonian month (by the scripts of the 2014 set, and by the built-in amounts of
// the 2010 set, which must agree) and of a Finnish quarter, worked out by hand in the table below;
// the account turnover of a listed account with a vendor's and a customer's payment; account choices
// carried over from the previous declaration; a typed amount kept on edit; the excluded accounts and
// the check of the accounts a line uses.

#include "app/uCodeRegisters.h"
#include "app/uCompanyCommands.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationSave.h"
#include "tests/books/tax/tDeclarationFixture.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <tuple>

#include <gtest/gtest.h>

namespace {

class DeclarationComputeTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void Start(const char* country)
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        FCountry = QLatin1String(country);
        company = std::make_unique<TEngineCompany>(GetParam(), FCountry);
        const bool finland = FCountry == QLatin1String("FI");
        journal = std::make_unique<TDeclarationJournal>(Db(), FCountry, finland ? 24 : 20, finland ? 14 : 9);
        OpenDeclarationDefinitions(
            definitions, QDir(TTempCompany::ProgramFolder()).filePath(finland ? "Forms_FI" : "Forms"));
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    // A saved declaration of the month before with accounts on line lineNo.
    int SavedWithAccounts(const char* lineNo, const QString& list, const char* start, const char* end)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES (?, ?, 2)"),
            {QLatin1String(start), QLatin1String(end)});
        const int id = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, HIDENLINENO, "
                                    "ACCOUNTIDLIST, TOTALSUM) VALUES (?, ?, 1, ?, '7')"),
                     {id, QLatin1String(lineNo), list});
        return id;
    }

    QMap<QString, QString> Totals()
    {
        QMap<QString, QString> totals;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT LINENO, TOTALSUM FROM memory.MTAXDECLARATION_DETAILS")))
            totals[row.value(0).toString()] = row.value(1).toString();
        return totals;
    }

    static double TotalValue(const QString& text) { return text.isEmpty() ? 0 : StrToFloatDef(text, -1e9); }
    void ExpectTotals(const std::vector<std::pair<const char*, double>>& expected)
    {
        const auto totals = Totals();
        for (const auto& [line, value] : expected) {
            ASSERT_TRUE(totals.contains(QLatin1String(line))) << line;
            // Totals are kept in the locale's number format.
            EXPECT_NEAR(TotalValue(totals.value(QLatin1String(line))), value, 1e-9)
                << "line " << line << ": " << totals.value(QLatin1String(line)).toStdString();
        }
    }

    TDeclarationBuildResult Build(TDateTime begin, TDateTime end, int saved, bool isNew = true)
    {
        TDeclarationBuild build;
        build.IsNew = isNew;
        build.Begin = begin;
        build.End = end;
        build.SavedDeclarationId = saved;
        build.BaseCurrencyId = 1;
        build.Country = FCountry;
        return BuildDeclarationFromDefinition(Db(), definitions, build);
    }

    std::optional<QString> Evaluate(TDateTime begin, TDateTime end, QStringList* missing = nullptr)
    {
        TDeclarationEvaluation evaluation;
        evaluation.Begin = begin;
        evaluation.End = end;
        evaluation.LineNotFound = [missing](const QString& no) {
            if (missing)
                *missing << no;
        };
        return EvaluateDeclarationLines(Db(), evaluation);
    }

    QString FCountry;
    std::unique_ptr<TEngineCompany> company;
    std::unique_ptr<TDeclarationJournal> journal;
    TDatabase definitions;
};

// Estonia, by hand: line 1 = R(1000.40 - 100) + R(1000 EU purchase) = 1900, plus the listed
// account's turnover 250 - 50 (vendor) + 80 / 2 (customer at rate 2) = 240; line 2 = 500 + 200;
// line 3 = 300 + 200 + 400 (the exempt 50 is line 8); 3.1 = 200 + 300; 3.1.1 = 300; 3.2 = 700 - 300;
// 5 = R(120 + 30.49) + R(1000 * 20 % + 200 * 9 %) = 150 + 218; 6 = 1000 + 200; 6.1 = 1000;
// 4 = 2140 * 0.2 + 700 * 0.09 = 491; 12 = 491 + 5 (typed on line 10) - 368 - 0.
const std::vector<std::pair<const char*, double>> EstonianMonth = {
    {"1", 2140}, {"2", 700},  {"3", 900},    {"3.1", 500}, {"3.1.1", 300}, {"3.2", 400}, {"4", 491},
    {"5", 368},  {"6", 1200}, {"6.1", 1000}, {"10", 5},    {"11", 0},      {"12", 128}};

TEST_P(DeclarationComputeTest, EstonianMonthByScriptsAndByBuiltInAmountsAgree)
{
    Start("EE");
    for (int year : {2014, 2013}) { // the 2014 set computes by scripts, the 2010 set by [ARVETESUMMA]
        SCOPED_TRACE(year);
        const int month = year == 2014 ? 1 : 12;
        journal->WriteMonth(year, month);
        const TDateTime begin = EncodeDate(year, month, 1), end = EndOfTheMonth(begin);
        const int saved =
            SavedWithAccounts("1", QString::number(journal->JournalRevenue), "2010-01-01", "2010-01-31");
        const TDeclarationBuildResult result = Build(begin, DateOf(end), saved);
        EXPECT_EQ(result.DefinitionId, year == 2014 ? 15 : 14);
        EXPECT_EQ(result.Lines, year == 2014 ? 14 : 13); // the 2014 set has the exempt turnover, line 8
        // The carried-over account list and the line's turnover.
        EXPECT_EQ(Db().ExecuteScalar(
                          QStringLiteral("SELECT ACCOUNTIDLIST FROM memory.MTAXDECLARATION_DETAILS WHERE "
                                         "LINENO = '1'"))
                      .toString(),
                  QString::number(journal->JournalRevenue));
        EXPECT_DOUBLE_EQ(
            Db().ExecuteScalar(QStringLiteral("SELECT CalcSum2 FROM memory.MTAXDECLARATION_DETAILS WHERE "
                                              "LINENO = '1'"))
                .toDouble(),
            240);
        Db().Execute(
            QStringLiteral("UPDATE memory.MTAXDECLARATION_DETAILS SET TOTALSUM = '5' WHERE LINENO = '10'"));
        EXPECT_EQ(Evaluate(begin, DateOf(end)), std::nullopt);
        ExpectTotals(EstonianMonth);
        if (year == 2014)
            ExpectTotals({{"8", 50}});
        // The memory tables of the scripts are gone after the build.
        EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDDetails")));
    }
}

// Finland, a quarter ending with the month: 301 = 900.40 * 0.24 + 240 * 0.24 (the listed account's
// turnover times the line's factor) = 273.696, declared to the cent as 273.70; 302 = 500 * 0.14; 303 = 0; 305
// = 1000 * 24 %; 306 = 200 * 14 %; 307 = 120 + 30.49 + 305 + 306; 308 = 301 + 302 + 303 + 305 + 306 - 307;
// 309 = the export; 311..314 the EU sales and purchases.
TEST_P(DeclarationComputeTest, FinnishQuarter)
{
    Start("FI");
    journal->WriteMonth(2014, 3); // the sale after it falls on 1 April
    const int saved =
        SavedWithAccounts("301", QString::number(journal->JournalRevenue), "2013-10-01", "2013-12-31");
    const TDateTime begin = EncodeDate(2014, 1, 1), end = EncodeDate(2014, 3, 31);
    EXPECT_EQ(Build(begin, end, saved).DefinitionId, 17);
    EXPECT_EQ(Evaluate(begin, end), std::nullopt);
    const double l301 = 273.70, l307 = 120 + 30.49 + 240 + 28;
    ExpectTotals({{"301", l301},
                  {"302", 70},
                  {"303", 0},
                  {"305", 240},
                  {"306", 28},
                  {"307", l307},
                  {"308", l301 + 70 + 240 + 28 - l307},
                  {"309", 400},
                  {"311", 300},
                  {"312", 200},
                  {"313", 1000},
                  {"314", 200}});
}

TEST_P(DeclarationComputeTest, EditKeepsTypedAmountsAndRecomputesTheRest)
{
    Start("EE");
    journal->WriteMonth(2014, 1);
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES "
                                "('2014-01-01', '2014-01-31', 2)"));
    const int saved = int(Db().LastInsertId());
    for (const char* line : {"10", "2"})
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, TOTALSUM, CANENTER) VALUES "
                           "(?, ?, '33', 0)"),
            {saved, QLatin1String(line)});
    Build(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), saved, false);
    const auto totals = Totals();
    EXPECT_EQ(totals.value(QStringLiteral("10")), QStringLiteral("33")); // typed, kept
    EXPECT_EQ(totals.value(QStringLiteral("2")), QStringLiteral("700")); // computed again
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT STARTDATE FROM memory.MTAXDECLARATION"))
                  .toString()
                  .left(10),
              QStringLiteral("2014-01-01"));
}

TEST_P(DeclarationComputeTest, ExcludedAccountsRefuseALineNamingItsReason)
{
    Start("EE");
    Db().Execute(QStringLiteral("UPDATE TAXES SET SALESACCOUNTID = ? WHERE ID = ?"),
                 {journal->VatOut, journal->High});
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET VACCOUNTID = ? WHERE AutoInc = ?"),
                 {journal->JournalRevenue, journal->Vendor});
    BuildExcludedAccounts(Db());
    // No null from a rate or contact without an account lands in the list.
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("SELECT COUNT(*) FROM memory.KD_tmp_excludeAccounts WHERE EXCLUDEID IS "
                                     "NULL"))
                  .toInt(),
              0);
    Build(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), 0);
    EXPECT_EQ(ValidateLineAccounts(Db()), std::nullopt);
    Db().Execute(
        QStringLiteral("UPDATE memory.MTAXDECLARATION_DETAILS SET ACCOUNTIDLIST = ? WHERE LINENO = '2'"),
        {QStringLiteral("%1,%2").arg(journal->Revenue).arg(journal->JournalRevenue)});
    const auto refusal = ValidateLineAccounts(Db());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->AccountId, journal->JournalRevenue);
    EXPECT_EQ(refusal->Condition, 3);
    EXPECT_EQ(
        LineAccountRefusalText(*refusal, [](const QString& s) { return s; }),
        QStringLiteral("On the line no 2 you have selected the account T3100 which is in use as vendor debt "
                       "account.\nPlease cancel that selection."));
    // An account on two lines: the second line's choice names the first line.
    const int line3 =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MTAXDECLARATION_DETAILS WHERE LINENO = "
                                          "'3'"))
            .toInt();
    const auto inUse = AccountUsedOnAnotherLine(Db(), line3, {journal->VatIn, journal->Revenue});
    ASSERT_TRUE(inUse.has_value());
    EXPECT_EQ(inUse->LineNo, QStringLiteral("2"));
    EXPECT_EQ(inUse->AccountCode, QStringLiteral("T3000"));
}

TEST_P(DeclarationComputeTest, AccountTurnoverByCountryAndAPaymentWithoutARate)
{
    Start("EE");
    journal->WriteMonth(2014, 1);
    // A payment whose rate is 0 cannot be converted: it is left out instead of failing the sum.
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTS (DATE, PARTNERID, CURRENCYRATE, SUMMA) VALUES ('2014-01-23', ?, "
                       "0, 70)"),
        {journal->Customer});
    Db().Execute(
        QStringLiteral(
            "INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, SUMMA, PAYMENTDATE) VALUES (?, ?, 70, "
            "'2014-01-23')"),
        {Db().LastInsertId(), journal->JournalRevenue});
    const QString list = QString::number(journal->JournalRevenue);
    const TDateTime begin = EncodeDate(2014, 1, 1), end = EncodeDate(2014, 1, 31);
    EXPECT_DOUBLE_EQ(SumLineAccounts(Db(), list, end, begin, 0.5, QStringLiteral("EE")), 240); // no factor
    EXPECT_DOUBLE_EQ(SumLineAccounts(Db(), list, end, begin, 0.5, QStringLiteral("FI")), 120);
    EXPECT_DOUBLE_EQ(SumLineAccounts(Db(), list, end, begin, 0.5, QStringLiteral("UK")), 0);
    EXPECT_DOUBLE_EQ(SumLineAccounts(Db(), QString(), end, begin, 1, QStringLiteral("EE")), 0);
    // An earlier end leaves out the payments after it.
    EXPECT_DOUBLE_EQ(SumLineAccounts(Db(), list, EncodeDate(2014, 1, 20), begin, 1, QStringLiteral("EE")),
                     250);
}

TEST_P(DeclarationComputeTest, NewOffersTheFormulaMethodOnlyAfterFormulaDeclarations)
{
    Start("EE");
    EXPECT_FALSE(OfferFormulaMethod(Db())); // no declaration yet
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES "
                                "('2009-11-01', '2009-11-30', 1)"));
    EXPECT_FALSE(OfferFormulaMethod(Db())); // the latest ends before 2009-12-31
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES "
                                "('2009-12-01', '2009-12-31', NULL)"));
    EXPECT_TRUE(OfferFormulaMethod(Db())); // on the limit
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES "
                                "('2010-01-01', '2010-01-31', 2)"));
    EXPECT_FALSE(OfferFormulaMethod(Db())); // one was built from a definition
}

// Kept whole: a computed total of eleven characters reaches the save, which refuses it naming its
// line, instead of being cut to "12345678.9" on the way and stored short.
TEST_P(DeclarationComputeTest, AComputedTotalTooLongForItsColumnIsRefusedByTheSave)
{
    Start("EE");
    ResetWorkingDeclaration(Db());
    Db().Execute(
        QStringLiteral("INSERT INTO memory.MTAXDECLARATION (STARTDATE, ENDDATE) VALUES ('2014-03-01', "
                       "'2014-03-31')"));
    const int header = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MTAXDECLARATION")).toInt();
    for (const auto& [no, formula, order] : {std::tuple{"1", "12345678.91", 1}, std::tuple{"12", "[1R]", 2}})
        Db().Execute(
            QStringLiteral("INSERT INTO memory.MTAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, "
                           "CALCULATION, HIDENLINENO, CanEnter, CalcSum2) VALUES (?, ?, ?, ?, ?, 0, 0)"),
            {header, QLatin1String(no), QStringLiteral("Line"), QLatin1String(formula), order});
    ASSERT_EQ(Evaluate(EncodeDate(2014, 3, 1), EncodeDate(2014, 3, 31)), std::nullopt);
    EXPECT_DOUBLE_EQ(DeclarationLineTotal(Db(), QStringLiteral("1")), 12345678.91);
    EXPECT_DOUBLE_EQ(DeclarationLineTotal(Db(), QStringLiteral("12")), 12345678.91);

    std::vector<TDeclarationLine> lines;
    for (const QVariantList& row :
         Db().ExecuteRows(QStringLiteral("SELECT LINENO, DESCRIPTION, CALCULATION FROM "
                                         "memory.MTAXDECLARATION_DETAILS ORDER BY HIDENLINENO"))) {
        TDeclarationLine line;
        line.LineNo = row.value(0).toString();
        line.Description = row.value(1).toString();
        line.Calculation = row.value(2).toString();
        line.Total = DeclarationLineTotal(Db(), line.LineNo);
        lines.push_back(line);
    }
    TDeclarationHeader h;
    h.Begin = EncodeDate(2014, 3, 1);
    h.End = EncodeDate(2014, 3, 31);
    h.CalcMethod = 1;
    TDeclarationSaveContext context;
    context.Country = FCountry;
    const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
    EXPECT_EQ(r.Message, QString::fromUtf8(DeclarationSaveText::TooLong).arg(QStringLiteral("1")));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXDECLARATION")).toInt(), 0);
}

// A line's formula is the summary value before the definition's suffix. One that fills its column
// (100 characters) is kept whole and computes as before; one a character longer is refused naming the
// line, the working lines left as the definition wrote them: no total, no formula cut to fit.
TEST_P(DeclarationComputeTest, AFormulaLongerThanItsColumnIsRefusedNamingTheLine)
{
    Start("FI");
    journal->WriteMonth(2014, 3);
    const TDateTime begin = EncodeDate(2014, 1, 1), end = EncodeDate(2014, 3, 31);
    const auto formulaOf301 = [this] {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT CALCULATION FROM memory.MTAXDECLARATION_DETAILS WHERE "
                                          "LINENO = '301'"))
            .toString();
    };
    ASSERT_EQ(Build(begin, end, 0).DefinitionId, 17);
    const QString shipped = formulaOf301();
    ASSERT_TRUE(shipped.endsWith(QLatin1String("*0.24"))) << shipped.toStdString();
    const qsizetype valueLength = shipped.size() - 5;
    ASSERT_EQ(Evaluate(begin, end), std::nullopt);
    const double total301 = DeclarationLineTotal(Db(), QStringLiteral("301"));
    const auto storedRows = [this] {
        return Db()
            .ExecuteScalar(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM TAXDECLARATION) + (SELECT COUNT(*) FROM "
                               "TAXDECLARATION_DETAILS)"))
            .toInt();
    };
    const int stored = storedRows();

    // A writable copy of the shipped definitions, line 301's suffix padded with added zeros.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QLatin1String(DeclarationDefinitionsFileName));
    ASSERT_TRUE(QFile::copy(QDir(TTempCompany::ProgramFolder())
                                .filePath(QStringLiteral("Forms_FI/%1").arg(DeclarationDefinitionsFileName)),
                            copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    for (const int length : {100, 101}) {
        SCOPED_TRACE(length);
        const QString suffix = QStringLiteral("*0.24+") + QString(length - valueLength - 6, QLatin1Char('0'));
        {
            TDatabase edit;
            edit.Open(copy, false);
            edit.Execute(
                QStringLiteral("UPDATE CALCULATIONS SET Calculation = ? WHERE DECLARATIONID = 17 AND "
                               "LineNo = '301'"),
                {suffix});
        }
        definitions.Close();
        OpenDeclarationDefinitions(definitions, folder.path());
        if (length == 100) {
            Build(begin, end, 0);
            EXPECT_EQ(formulaOf301().size(), 100);
            EXPECT_TRUE(formulaOf301().endsWith(suffix));
            ASSERT_EQ(Evaluate(begin, end), std::nullopt);
            EXPECT_DOUBLE_EQ(DeclarationLineTotal(Db(), QStringLiteral("301")), total301);
            continue;
        }
        try {
            Build(begin, end, 0);
            ADD_FAILURE() << "a formula of 101 characters was taken";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(
                e.Message(),
                QString::fromLatin1(ColumnTooLongText).arg(QStringLiteral("Line 301, Calculation")).arg(100));
        }
        EXPECT_EQ(formulaOf301(), suffix);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MTAXDECLARATION_DETAILS "
                                                    "WHERE TOTALSUM IS NOT NULL AND TOTALSUM <> ''"))
                      .toInt(),
                  0);
        EXPECT_EQ(storedRows(), stored);
    }
}

// The update of a few rows by their key in one statement: whole numbers reach number columns on a
// server too, which takes values of no stated type for texts, and only the named rows that meet the
// condition change.
TEST_P(DeclarationComputeTest, AnUpdateByKeySetsNumbersAndTextsOfTheNamedRowsOnly)
{
    Start("EE");
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD) VALUES "
                                "('2014-01-01', '2014-01-31', 2)"));
    const int saved = int(Db().LastInsertId());
    std::map<QString, int> ids;
    for (const auto& [line, canEnter] : {std::pair{"1", 1}, {"2", 0}, {"3", 1}}) {
        Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, HIDENLINENO, "
                                    "TOTALSUM, TOTALSUMNUM, CANENTER) VALUES (?, ?, 1, '9', 9, ?)"),
                     {saved, QLatin1String(line), canEnter});
        ids[QLatin1String(line)] = int(Db().LastInsertId());
    }
    const QString table = QStringLiteral("TAXDECLARATION_DETAILS");
    UpdateDeclarationRows(
        Db(), table, QStringLiteral("ID"),
        {QStringLiteral("HIDENLINENO"), QStringLiteral("TOTALSUMNUM"), QStringLiteral("TOTALSUM")},
        {{ids["1"], 5, 7, QStringLiteral("7")}, {ids["2"], 6, 2.5, QStringLiteral("2,50")}});
    UpdateDeclarationRows(
        Db(), table, QStringLiteral("LINENO"), {QStringLiteral("TOTALSUM")},
        {{QStringLiteral("2"), QStringLiteral("x")}, {QStringLiteral("3"), QStringLiteral("y")}},
        QStringLiteral("CANENTER = 1"));
    std::map<QString, std::tuple<int, double, QString>> got;
    for (const QVariantList& r : Db().ExecuteRows(
             QStringLiteral("SELECT LINENO, HIDENLINENO, TOTALSUMNUM, TOTALSUM FROM TAXDECLARATION_DETAILS "
                            "WHERE ID IN (?, ?, ?)"),
             {ids["1"], ids["2"], ids["3"]}))
        got[r[0].toString().trimmed()] = {r[1].toInt(), r[2].toDouble(), r[3].toString().trimmed()};
    const std::map<QString, std::tuple<int, double, QString>> expected = {
        {QStringLiteral("1"), {5, 7, QStringLiteral("7")}},
        {QStringLiteral("2"), {6, 2.5, QStringLiteral("2,50")}}, // CanEnter 0: not by the condition
        {QStringLiteral("3"), {1, 9, QStringLiteral("y")}}};     // not named by ID: as it was
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationComputeTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
