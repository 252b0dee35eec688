// The shipped VAT declaration definitions, read from the built files beside the program as the
// program reads them: names, ids, ranges that split only at month starts and never overlap, lines
// numbered 1..n with unique numbers, every summary column reaching a line, every formula suffix
// evaluating, the payable line, positions on existing lines and pages; the scripts run on an empty
// company for a month of each range. Then the script check that keeps definitions to memory tables,
// and the read-only opening.

#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationFormula.h"
#include "tests/support/uCompanyFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One shipped set as a test parameter: Country selects the expected name, the payable line and the
// company template, and Folder is resolved below the program folder. Ids is compared as a whole
// list, so a missing, extra or reordered definition fails the set.
struct TShippedSet {
    const char* Country;
    const char* Folder;
    std::vector<int> Ids;
};

// Hashes the whole content, so two calls on one path tell whether a byte changed between them. A
// file that does not open is recorded as a failure, and the result is then the hash of no bytes.
QByteArray ShippedFileHash(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class ShippedDeclarationSet : public ::testing::TestWithParam<TShippedSet> {
protected:
    QString Folder() const
    {
        return QDir(TTempCompany::ProgramFolder()).filePath(QLatin1String(GetParam().Folder));
    }
};

TEST_P(ShippedDeclarationSet, NamesIdsRangesLinesAndPositions)
{
    const TShippedSet set = GetParam();
    const QString country = QLatin1String(set.Country);
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions, Folder());
    const auto rows = ReadDeclarationDefinitions(definitions);
    std::vector<int> ids;
    for (const auto& row : rows)
        ids.push_back(row.Id);
    EXPECT_EQ(ids, set.Ids);

    // 0 means that no range has been read yet, so the first definition is not compared with a
    // predecessor. The check needs the rows in date order: after an end of 2013-12-31 the next
    // range has to begin on 2014-01-01.
    TDateTime previousEnd = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Id);
        EXPECT_EQ(row.Name, DeclarationKindName(country));
        EXPECT_GE(row.Id, FirstDefinitionId);
        // Ranges split only at month starts (a rate change) and follow each other without a gap or an
        // overlap.
        EXPECT_EQ(DayOf(row.Begin), 1);
        // DateOf on both sides drops the time of day, so an end stored as midnight and one stored
        // as the last moment of the month both pass.
        EXPECT_EQ(DateOf(row.End), DateOf(EndOfTheMonth(row.End)));
        if (previousEnd != 0) {
            EXPECT_EQ(DateOf(row.Begin), DateOf(previousEnd) + 1);
        }
        previousEnd = row.End;

        const auto lines = ReadDefinitionLines(definitions, row.Id);
        ASSERT_FALSE(lines.empty());
        QSet<QString> numbers;
        for (int i = 0; i < int(lines.size()); ++i) {
            EXPECT_EQ(lines[i].OrderNo, i + 1);
            EXPECT_FALSE(numbers.contains(lines[i].LineNo)) << lines[i].LineNo.toStdString();
            EXPECT_FALSE(lines[i].LineNo.contains(QLatin1Char('s')));
            numbers.insert(lines[i].LineNo);
        }
        EXPECT_TRUE(numbers.contains(DeclarationPayableLine(country)));

        // Every formula, with a summary value in front and every line token known, evaluates.
        for (const auto& line : lines) {
            TDeclarationFormulaContext context;
            context.CurrentLineNo = QStringLiteral("none");
            // The set of numbers is complete by now, so a formula may name a line further down. A
            // known line counts as 1; an unknown one yields no value, and a report through
            // LineNotFound fails the test.
            context.LineTotal = [&numbers](const QString& no) -> std::optional<QString> {
                if (!numbers.contains(no))
                    return std::nullopt;
                return QStringLiteral("1");
            };
            context.LineNotFound = [&line](const QString& no) {
                ADD_FAILURE() << "line " << line.LineNo.toStdString() << " names the missing line "
                              << no.toStdString();
            };
            // A new private in-memory database for each line, so nothing one expansion leaves
            // behind can help the next.
            TDatabase scratch;
            scratch.Open(QStringLiteral(":memory:"));
            // A suffix such as *0.24 is no expression by itself, so it is tested as 100*0.24, and
            // an empty one as plain 100. A formula that opens with a bracket, like [1R], is
            // already whole and gets no value in front.
            const QString formula = line.Calculation.startsWith(QLatin1Char('['))
                                        ? line.Calculation
                                        : QStringLiteral("100") + line.Calculation;
            // A formula with ARVETESUMMA takes its amount from the built-in sums of a company, so
            // it is not expanded here and a plain 0 goes on to the evaluation.
            const TFormulaExpansion expansion = line.Calculation.contains(QLatin1String("ARVETESUMMA"))
                                                    ? TFormulaExpansion{QStringLiteral("0"), false}
                                                    : ExpandDeclarationFormula(scratch, formula, context);
            EXPECT_FALSE(expansion.Failed) << line.LineNo.toStdString();
            EXPECT_TRUE(EvaluateDeclarationFormula(expansion.Text).has_value())
                << line.LineNo.toStdString() << ": " << expansion.Text.toStdString();
        }

        // The scripts run on an empty company for the range's first month; every summary column
        // reaches a line and is 0.
        const std::unique_ptr<TTempCompany> template_ = TTempCompany::FromTemplate(country);
        // Each definition gets its own company from the template, so memory tables left by the
        // previous definition cannot satisfy this one's scripts.
        TTempCompany& company = *template_;
        // The placeholders are filled before the check, so the text that is checked is the text
        // that runs. The statements then run one at a time, in script order.
        for (const QString& statement : CheckedDefinitionScript(
                 FillDefinitionPlaceholders(row.Details, row.Begin, EndOfTheMonth(row.Begin), 1)))
            company.Db().Execute(statement);
        // The summary has to come after the Details script and on the same database, where the
        // memory tables filled by that script can be read.
        if (!row.Summary.isEmpty()) {
            TQuery summary(&company.Db());
            summary.SetSQL(CheckedSummaryQuery(row.Summary));
            summary.Open();
            // Even without entries the summary must return a row; otherwise the columns below
            // would have no values to compare with 0.
            ASSERT_FALSE(summary.Eof());
            for (const QString& column : summary.FieldNames()) {
                EXPECT_TRUE(numbers.contains(SummaryColumnLineNo(column))) << column.toStdString();
                EXPECT_EQ(summary.FieldByName(column)->AsFloat(), 0) << column.toStdString();
            }
        }
        // Nothing is turnover at a rate no line counts in an empty company.
        if (!row.Uncounted.isEmpty()) {
            EXPECT_TRUE(company.Db().ExecuteRows(CheckedSummaryQuery(row.Uncounted)).empty());
        }
        if (!row.Report.isEmpty())
            for (const QString& statement : CheckedDefinitionScript(
                     FillDefinitionPlaceholders(row.Report, row.Begin, EndOfTheMonth(row.Begin), 1)))
                company.Db().Execute(statement);
        if (!row.ReportAccounts.isEmpty()) {
            QString script =
                FillDefinitionPlaceholders(row.ReportAccounts, row.Begin, EndOfTheMonth(row.Begin), 1);
            // The set has no fixed order, which does no harm: the closing # keeps #LINE3# from
            // matching inside #LINE3_1#. The number is copied because replace changes the string
            // it is called on.
            for (const QString& no : numbers)
                script.replace(
                    QStringLiteral("#LINE%1#").arg(QString(no).replace(QLatin1Char('.'), QLatin1Char('_'))),
                    QStringLiteral("-1"));
            for (const QString& statement : CheckedDefinitionScript(script))
                company.Db().Execute(statement);
        }

        // Positions of this definition sit on its pages, its amounts (type X) on its lines.
        for (const auto& position : ReadDefinitionPositions(definitions)) {
            // The positions of all definitions in the set are read together, so those of the
            // others are skipped here.
            if (position.Uid != row.Id)
                continue;
            if (position.TypeId == QLatin1String("X")) {
                EXPECT_TRUE(numbers.contains(position.LineNo)) << position.LineNo.toStdString();
            }
            // Pages count from 1, so with two form pages only 1 and 2 pass, and a definition
            // without pages may have no positions.
            EXPECT_GE(position.Page, 1);
            EXPECT_LE(position.Page, row.Form.size());
        }
    }
    // Every position belongs to a definition of the set.
    for (const auto& position : ReadDefinitionPositions(definitions))
        EXPECT_NE(std::find(ids.begin(), ids.end(), position.Uid), ids.end()) << position.Id;
}

// Id 16 stands in both sets without a clash, because each folder is opened as its own definitions
// database. The country becomes the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Sets, ShippedDeclarationSet,
                         ::testing::Values(TShippedSet{"EE", "Forms", {14, 15, 16}},
                                           TShippedSet{"FI", "Forms_FI", {16, 17, 18}}),
                         [](const auto& info) { return std::string(info.param.Country); });

TEST(DeclarationDefinitions, EstonianSetHasFormPagesAndPositionsForTheComputedLines)
{
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions,
                               QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms")));
    for (const auto& row : ReadDeclarationDefinitions(definitions)) {
        EXPECT_EQ(row.Form.size(), 2) << row.Id;
        // Positions of any type count here; a line passes as soon as one of them names it.
        QSet<QString> placed;
        for (const auto& position : ReadDefinitionPositions(definitions))
            if (position.Uid == row.Id)
                placed.insert(position.LineNo);
        for (const char* line : {"1", "2", "3", "3.1", "3.1.1", "3.2", "4", "5", "6", "6.1", "12"})
            EXPECT_TRUE(placed.contains(QLatin1String(line))) << row.Id << " " << line;
    }
}

TEST(DeclarationDefinitions, CoveringDefinitionCountsEveryRangeOfThePeriod)
{
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions,
                               QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms")));
    struct TCase {
        TDateTime Begin, End;
        int Id, Count;
    } cases[] = {
        {EncodeDate(2013, 12, 1), EncodeDate(2013, 12, 31), 14, 1},
        {EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), 15, 1},
        {EncodeDate(2013, 12, 1), EncodeDate(2014, 1, 31), 0, 0}, // over two ranges: none covers it
        {EncodeDate(2009, 12, 1), EncodeDate(2009, 12, 31), 0, 0},
        {EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 31), 14, 1},
    };
    // Count is the number of ranges that hold the whole period, not of those it touches: December
    // 2013 to January 2014 touches 14 and 15 and still gives 0, with Id 0.
    for (const TCase& c : cases) {
        const TDefinitionCover cover = CoveringDefinition(definitions, c.Begin, c.End);
        EXPECT_EQ(cover.Id, c.Id) << DateToIsoText(c.Begin).toStdString();
        EXPECT_EQ(cover.Count, c.Count) << DateToIsoText(c.Begin).toStdString();
    }
    // A Finnish quarter over the rate change of 2013 is refused; a month is not.
    TDatabase finnish;
    OpenDeclarationDefinitions(finnish,
                               QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms_FI")));
    // The last argument agrees with the length of the period in months: 3 for the two quarters, 1
    // for January 2009.
    EXPECT_TRUE(DefinitionChoiceRefused(
        CoveringDefinition(finnish, EncodeDate(2012, 12, 1), EncodeDate(2013, 2, 28)), 3));
    EXPECT_FALSE(DefinitionChoiceRefused(
        CoveringDefinition(finnish, EncodeDate(2013, 1, 1), EncodeDate(2013, 3, 31)), 3));
    EXPECT_FALSE(DefinitionChoiceRefused(
        CoveringDefinition(finnish, EncodeDate(2009, 1, 1), EncodeDate(2009, 1, 31)), 1));
}

TEST(DeclarationDefinitions, ScriptsMayWriteOnlyMemoryTables)
{
    struct TCase {
        const char* Script;
        bool Passes;
    } cases[] = {
        {"SELECT 1", true},
        {"DROP TABLE IF EXISTS memory.KDDetails; CREATE TABLE memory.KDDetails AS SELECT * FROM ENTRIES",
         true},
        {"insert into memory.X select 1; update memory.X set a = 1; delete from memory.X", true},
        {"DROP TABLE memory.X", true},
        {"DELETE FROM ENTRIES", false},
        {"UPDATE ACCOUNTS SET CODE = ''", false},
        {"CREATE TABLE KDDetails AS SELECT 1", false},
        {"DROP TABLE ENTRIES", false},
        {"INSERT INTO ACCOUNTS (CODE) VALUES ('x')", false},
        {"-- harmless\nDELETE FROM ENTRIES", false},
        {"SELECT 1; DELETE FROM BATCHES", false},
        {"ATTACH DATABASE 'x' AS y", false},
        {"PRAGMA writable_schema = 1", false},
        {"DROP TABLE memory.X; DROP TABLE ENTRIES", false},
    };
    for (const TCase& c : cases) {
        bool passed = true;
        try {
            CheckedDefinitionScript(QString::fromUtf8(c.Script));
        } catch (const EDeclarationDefinition&) {
            passed = false;
        }
        EXPECT_EQ(passed, c.Passes) << c.Script;
    }
    // A summary is held to more than a script: it must be a single query, and even a write to a
    // memory table, which a script may do, is refused.
    EXPECT_THROW(CheckedSummaryQuery(QStringLiteral("SELECT 1; SELECT 2")), EDeclarationDefinition);
    EXPECT_THROW(CheckedSummaryQuery(QStringLiteral("DELETE FROM memory.X")), EDeclarationDefinition);
    // Only the lower-case s is taken off, with underscores turned into points; a name with a
    // capital S comes back unchanged.
    EXPECT_EQ(SummaryColumnLineNo(QStringLiteral("s3_1_1")), QStringLiteral("3.1.1"));
    EXPECT_EQ(SummaryColumnLineNo(QStringLiteral("S12")), QStringLiteral("S12"));
}

TEST(DeclarationDefinitions, PlaceholdersAreFilledInTheirOrder)
{
    // Each occurrence is filled, the repeated begin date too, and quotes come from the script
    // alone: the last date has none and stays bare.
    EXPECT_EQ(FillDefinitionPlaceholders(QStringLiteral("'#BEGINDATE#' '#ENDDATE#' #EEKID# #BEGINDATE#"),
                                         EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28), 3),
              QStringLiteral("'2014-02-01' '2014-02-28' 3 2014-02-01"));
}

TEST(DeclarationDefinitions, OpeningNeverWritesTheShippedFile)
{
    // Works on a copy, so that a write getting through would not spoil the shipped file for the
    // other tests.
    QTemporaryDir dir;
    const QString file = dir.filePath(QLatin1String(DeclarationDefinitionsFileName));
    ASSERT_TRUE(
        QFile::copy(QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms/company.db")), file));
    const QByteArray before = ShippedFileHash(file);
    {
        // The inner block closes the database before the second hash, so anything written on
        // closing would show as well.
        TDatabase definitions;
        OpenDeclarationDefinitions(definitions, dir.path());
        EXPECT_FALSE(ReadDeclarationDefinitions(definitions).empty());
        EXPECT_ANY_THROW(definitions.Execute(QStringLiteral("DELETE FROM DECLARATIONS")));
    }
    EXPECT_EQ(ShippedFileHash(file), before);
    // SQLite keeps its write-ahead log in a file of this name beside the database, a trace that
    // the hash of the main file would miss.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    QTemporaryDir empty;
    TDatabase none;
    // A folder without the definitions file must raise an error, not yield an empty database.
    EXPECT_THROW(OpenDeclarationDefinitions(none, empty.path()), EDeclarationDefinition);
}

} // namespace
