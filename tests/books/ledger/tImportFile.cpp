#include "ledger/uImportFile.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tFiles.h"
#include "ledger/uImportRun.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The work table is written on a company folder's connection and on a server's.
class ImportFileTest : public EngineCompanyTest {
protected:
    QString File(const QByteArray& bytes, const QString& name = QStringLiteral("in.txt"))
    {
        const QString path = dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }
    TImportFileRead Read(const QByteArray& bytes, bool payroll = false)
    {
        return ReadImportFile(Db(), work, File(bytes), QStringLiteral("EE"), payroll);
    }
    std::vector<QStringList> Rows()
    {
        std::vector<QStringList> out;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("select * from %1 order by Autoinc").arg(work.Table))) {
            QStringList cells;
            for (qsizetype i = 1; i < r.size(); ++i)
                cells << r[i].toString();
            out.push_back(cells);
        }
        return out;
    }

    QTemporaryDir dir;
    TImportWorkTable work;
};

TEST_P(ImportFileTest, ReadsHeaderRowsAndDateLinesAnywhere)
{
    // A date line before the header does not shift it; CR LF and LF mix; a tab at the end adds no
    // value, two adjacent tabs give an empty one; values are not trimmed or unquoted; a line
    // without a tab is skipped; a short row leaves the last fields empty.
    const TImportFileRead r = Read("transactiondate=20131231\r\nAcc\tDebit\tMemo\t\r\n"
                                   "100\t\t\"a; b\" \r\nno tab here\n200\t5,5\n");
    EXPECT_FALSE(r.Failed);
    EXPECT_TRUE(r.Messages.isEmpty());
    EXPECT_TRUE(r.DateFound);
    EXPECT_EQ(r.Date, EncodeDate(2013, 12, 31));
    EXPECT_EQ(r.Rows, 2);
    EXPECT_EQ(work.Columns, (QStringList{"Acc", "Debit", "Memo"}));
    const std::vector<QStringList> expected{{"100", "", "\"a; b\" "}, {"200", "5,5", ""}};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(ImportRowCount(Db(), work), 2);
    const auto mapping = BuildImportMapping(work);
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping[2].SourceField, "Memo");
    EXPECT_EQ(mapping[2].DestinationField, 0);
}

TEST_P(ImportFileTest, HeaderTextsNeverBecomeSql)
{
    // Quotes, semicolons, brackets and a 30-character name are column names like any other.
    const QByteArray header = "a\"; drop table ACCOUNTS; --\tb'c]\tA name longer than twenty chars\n";
    const TImportFileRead r = Read(header + "1\t2\t3\n");
    EXPECT_FALSE(r.Failed);
    EXPECT_TRUE(Db().TableExists(QStringLiteral("ACCOUNTS")));
    EXPECT_EQ(work.Columns.size(), 3);
    EXPECT_EQ(work.Columns[0], "a\"; drop table ACCOUNTS; --");
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "2", "3"}}));
}

TEST_P(ImportFileTest, MalformedFilesFailAndKeepTheRowsReadSoFar)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
        qint64 RowsKept;
        QString Message; // the line and the reason, when the failure has them
    };
    const QString opening = QLatin1String(ImportText::OpeningFailed);
    const Case cases[] = {
        {"row with more values than the header", "a\tb\n1\t2\n1\t2\t3\n4\t5\n", 1,
         QStringLiteral("Line 3: ") + QString::fromLatin1(ImportText::TooManyValues).arg(3).arg(2)},
        {"column named twice", "a\tA\n1\t2\n", 0, opening},
        {"header without a tab makes a row without a table", "a\n1\t2\n", 0, opening},
        // A spreadsheet's export would otherwise read as no rows at all.
        {"values separated by semicolons", "Code;Name\r\nC1;Alpha\r\n", 0,
         QStringLiteral("Line 1: ") + QLatin1String(ImportText::SemicolonSeparated)},
        {"empty column name", "a\t\tb\n1\t2\t3\n", 0, opening},
        {"byte the code page does not define", "a\tb\n1\t\x81\n", 0,
         QStringLiteral("Line 2: ") + QLatin1String(ImportText::NotText)},
        // A server would keep the text up to the NUL only.
        {"NUL in a value", QByteArray("a\tb\n1\t2\nx\0y\t3\n", 14), 1,
         QStringLiteral("Line 3: ") + QLatin1String(ImportText::Nul)},
        {"NUL in a value of the code page", QByteArray("a\tb\n\xF5\0\t3\n", 9), 0,
         QStringLiteral("Line 2: ") + QLatin1String(ImportText::Nul)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TImportFileRead r = Read(c.Bytes);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Messages,
                  c.Message == opening ? QStringList{opening} : (QStringList{c.Message, opening}));
        EXPECT_EQ(ImportRowCount(Db(), work), c.RowsKept);
    }
    // Payroll mode says so in its own words; a missing file is access denied first.
    TImportFileRead r = Read("a\tb\n1\t2\t3\n", true);
    EXPECT_EQ(r.Messages, QStringList{ImportText::PayrollNotSuitable});
    r = ReadImportFile(Db(), work, dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("EE"), false);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Messages, (QStringList{ImportText::AccessDenied, ImportText::OpeningFailed}));
    EXPECT_FALSE(work.Exists);
}

TEST_P(ImportFileTest, TextIsUtf8OrTheCountryCodePage)
{
    Read("N\tX\n\xC3\xB5un\t1\n");
    Read("N\tX\n\xF5un\t1\n"); // windows-1257: o tilde
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{QString::fromUtf8("\xC3\xB5un"), "1"}}));
    Read("\xEF\xBB\xBFN\tX\n1\t2\n");
    EXPECT_EQ(work.Columns.first(), "N");
}

// A value is read whole or not at all: one past the work table's column fails the file, naming
// its line and column ("1000" after 198 zeros would otherwise be read as 10).
TEST_P(ImportFileTest, ValuesLongerThanTheColumnFailTheFile)
{
    const QByteArray full(ImportValueSize, 'v');
    EXPECT_FALSE(Read("A\tB\n" + full + "\t1\n").Failed);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{QString::fromLatin1(full), "1"}}));
    const TImportFileRead r = Read("A\tB\n1\t2\n0\t" + QByteArray(198, '0') + "1000\n");
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Messages,
              (QStringList{QStringLiteral("Line 3: ") +
                               QString::fromLatin1(ImportText::ValueTooLong).arg("B").arg(ImportValueSize),
                           ImportText::OpeningFailed}));
    EXPECT_EQ(ImportRowCount(Db(), work), 1);
}

// A write that fails while the file is read leaves no work table that an import could start from.
TEST_P(ImportFileTest, AFailingWriteLeavesNothingToImport)
{
    QByteArray file = "Acc\tD\tC\n";
    for (int i = 0; i < 450; ++i)
        file += "1000\t1\t\n";
    const QString path = File(file);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            ReadImportFile(Db(), work, path, QStringLiteral("EE"), false);
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(ImportRowCount(Db(), work), 0);
            EXPECT_EQ(QString::fromLatin1(CheckImportStart(Db(), {path, &work, BuildImportMapping(work)})),
                      QLatin1String(ImportRunText::NotValid));
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GE(n, 3);
        EXPECT_EQ(ImportRowCount(Db(), work), 450);
        break;
    }
}

// Each workstation's work table is its own: on a server a connection's memory tables are its own, so
// a second workstation reading another file changes nothing of the first's. (On the company file
// each workstation is a program of its own with its own memory database.)
TEST_P(ImportFileTest, ASecondWorkstationReadsIntoItsOwnWorkTable)
{
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "one process shares its memory database between its connections";
    Read("A\tB\n1\t2\n");
    TDatabase other;
    company->Connect(other);
    TImportWorkTable theirs;
    const QString path = File("X\tY\tZ\n7\t8\t9\n7\t8\t9\n", QStringLiteral("other.txt"));
    EXPECT_FALSE(ReadImportFile(other, theirs, path, QStringLiteral("EE"), false).Failed);
    EXPECT_EQ(ImportRowCount(other, theirs), 2);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"1", "2"}}));
    other.Close();
    EXPECT_EQ(ImportRowCount(Db(), work), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportFileTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(ImportDates, DateLinesAndPayrollNames)
{
    struct Case {
        const char* Line;
        bool Valid;
    };
    const Case lines[] = {{"TRANSACTIONDATE=20131231", true},
                          {"x=20140229", false},
                          {"x=20120229", true},
                          {"x=20131301", false},
                          {"x=19891231", false},
                          {"x=2013-12-31", false},
                          {"x=2013123", false},
                          {"x=20901231extra", true}};
    for (const Case& c : lines) {
        TDateTime d = 0;
        EXPECT_EQ(ReadImportDateLine(QLatin1String(c.Line), d), c.Valid) << c.Line;
    }
    EXPECT_EQ(PayrollDateFromFileName(QStringLiteral("/tmp/Payroll export 201403 postings12.txt")),
              EncodeDate(2014, 3, 31));
    EXPECT_EQ(PayrollDateFromFileName(QStringLiteral("Payroll export 201413 postings12.txt")),
              NoImportFileDate());
    EXPECT_EQ(PayrollDateFromFileName(QStringLiteral("ab 201403 postings12.txt")), NoImportFileDate());
}

TEST(ImportDestinationLists, KindsAndLists)
{
    EXPECT_EQ(ImportKindOf(QStringLiteral("kanneFROMJOURNALS")).Kind, TImportKind::Journal);
    EXPECT_TRUE(ImportKindOf(QStringLiteral("kanneFROMJOURNALS")).Payroll);
    EXPECT_FALSE(ImportKindOf(QStringLiteral("kanne")).Payroll);
    EXPECT_EQ(ImportKindOf(QStringLiteral("KANNE")).Kind, TImportKind::None);
    EXPECT_EQ(ImportDestinations(TImportKind::Journal).size(), 8u);
    EXPECT_EQ(ImportDestinations(TImportKind::Customers).size(), 21u);
    EXPECT_EQ(ImportDestinations(TImportKind::Vendors).size(), 22u);
    EXPECT_EQ(ImportDestinations(TImportKind::Vendors)[14].Caption, "GL Purchase Account");
    EXPECT_EQ(ImportDestinations(TImportKind::Items)[8].Caption, "VAT");
    EXPECT_EQ(ImportDestinations(TImportKind::Items)[9].Caption, "Type");
    EXPECT_EQ(ImportDestinations(TImportKind::Items)[0].Caption, "<->");
    EXPECT_TRUE(ImportDestinations(TImportKind::None).empty());
}

TEST(ImportSchemes, SaveOpenAndMemory)
{
    QTemporaryDir dir;
    const QString scheme = dir.filePath(QStringLiteral("s.sch"));
    std::vector<TImportMapping> five{{"a", 1}, {"b", 0}, {"c", 4}, {"d", 5}, {"e", 3}};
    WriteImportScheme(scheme, five);
    EXPECT_EQ(ReadBytes(scheme), "1\r\n0\r\n4\r\n5\r\n3\r\n");
    // A longer file: the last two stay at none; a shorter one ignores the extra lines.
    std::vector<TImportMapping> seven(7, TImportMapping{"x", 9});
    EXPECT_TRUE(ApplyImportScheme(scheme, seven));
    EXPECT_EQ(seven[2].DestinationField, 4);
    EXPECT_EQ(seven[5].DestinationField, 0);
    EXPECT_EQ(seven[6].DestinationField, 0);
    std::vector<TImportMapping> two(2, TImportMapping{"x", 0});
    EXPECT_TRUE(ApplyImportScheme(scheme, two));
    EXPECT_EQ(two[0].DestinationField, 1);
    // A line that is not an integer stops; the entries before keep their new destinations.
    WriteBytes(scheme, "2\n\nx\n7\n");
    std::vector<TImportMapping> four(4, TImportMapping{"x", 9});
    EXPECT_FALSE(ApplyImportScheme(scheme, four));
    EXPECT_EQ(four[0].DestinationField, 2);
    EXPECT_EQ(four[1].DestinationField, 0);
    EXPECT_EQ(four[2].DestinationField, 0);
    EXPECT_EQ(four[3].DestinationField, 9);
    EXPECT_FALSE(ApplyImportScheme(dir.filePath(QStringLiteral("none.sch")), four));

    const QString ini = dir.filePath(QStringLiteral("forms.ini"));
    EXPECT_EQ(ReadImportMemory(ini).LastBatchCodeId, 0);
    WriteBytes(ini, "[import]\nlastSchemeFile=lastSchemeFile\nlastBatchCodeid=lastBatchCodeid\n");
    EXPECT_TRUE(ReadImportMemory(ini).LastSchemeFile.isEmpty());
    EXPECT_EQ(ReadImportMemory(ini).LastBatchCodeId, 0);
    WriteImportMemory(ini, {scheme, 7});
    EXPECT_EQ(ReadImportMemory(ini).LastSchemeFile, scheme);
    EXPECT_EQ(ReadImportMemory(ini).LastBatchCodeId, 7);
}

} // namespace
